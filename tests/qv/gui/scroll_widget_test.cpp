// Scroll bar: value, max value and page numbers, thumb sizing, trough page
// jumps, arrow steps on release, thumb dragging and the wheel.
#include <gtest/gtest.h>

#include <cmath>

#include "ControlTestSupport.h"
#include "qv/gui/ScrollWidget.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

// A vertical bar at (0, 0): arrows 8 x 8 at both ends, trough 8 x 64 from y 8 to 72.
const char kScrollXml[] = R"(<w><scroll_widget id="s" abs_pos="true" height="80" scroll_template="t"
        max_value="10" page_size="4" button_value="2"/></w>
    <templates><scroll_template id="t" vertical="true" thumb_image="sthumb" top_image="arrow"
        bottom_image="arrow" back_image="trough" sound_on_drag_and_drop="drag"
        sound_on_button_press="step" sound_on_set_value="page"/></templates>)";

// root owns the widgets and s only points into its tree, so s must not be used once root is
// replaced or released.
struct Fixture
{
    Fixture()
    {
        // The textures come first because the template in the XML names them for the thumb, the
        // arrows and the trough.
        ControlTextures();
        root = BuildRoot(kScrollXml);
        s = Find<CScrollWidget>(*root, "s");
        if (s)
            s->SetSize(0, 80);
        // Drops the actions sent during loading and sizing, so that tests can count their own from
        // zero.
        root->Actions.clear();
    }
    boost::intrusive_ptr<CTestRoot> root;
    CScrollWidget* s = nullptr;
};

// Measured from the top of the bar and not of the trough, so value 0 gives 8, the height of the
// top arrow. Both helpers read Y and suit only a vertical bar.
float ThumbStart(const CScrollWidget& s)
{
    return s.GetThumb()->GetOffset().Y;
}
float ThumbLength(const CScrollWidget& s)
{
    return s.GetThumb()->GetSize().Y;
}

} // namespace

TEST(ScrollWidget, LoadsLayoutAndNumbers)
{
    Fixture f;
    ASSERT_TRUE(f.s);
    EXPECT_TRUE(f.s->IsVertical());
    EXPECT_EQ(f.s->GetSize(), Vector<float>(8, 80));
    EXPECT_EQ(f.s->GetBackImage()->GetOffset(), Vector<float>(0, 8));
    // 80 less two arrows of 8 leaves 64.
    EXPECT_EQ(f.s->GetBackImage()->GetSize(), Vector<float>(8, 64));
    EXPECT_EQ(f.s->GetBottomButton()->GetOffset(), Vector<float>(0, 72));
    EXPECT_FLOAT_EQ(f.s->GetMaxValue(), 10.0f);
    EXPECT_FLOAT_EQ(f.s->GetPageSize(), 4.0f);
    EXPECT_FLOAT_EQ(f.s->GetButtonValue(), 2.0f);
    EXPECT_FLOAT_EQ(f.s->GetWheelFactor(), 1.0f);
    // ceil(4 / 10 x 64) = 26.
    EXPECT_FLOAT_EQ(ThumbLength(*f.s), 26.0f);
    EXPECT_FLOAT_EQ(ThumbStart(*f.s), 8.0f);
    // Children back to front: trough, thumb, arrows.
    EXPECT_EQ(f.s->GetWidgets().back().get(), f.s->GetBackImage());
}

TEST(ScrollWidget, MaxValueAndPageSizeRules)
{
    Fixture f;
    f.s->SetMaxValue(0);
    // The maximum may not reach 0, since the thumb's length is a share of page size over maximum.
    EXPECT_FLOAT_EQ(f.s->GetMaxValue(), 1.0f);
    f.s->SetMaxValue(3);
    f.s->SetPageSize(5);
    // A page of 5 is cut to the maximum of 3, and the thumb then fills the whole trough.
    EXPECT_FLOAT_EQ(f.s->GetPageSize(), 3.0f);
    EXPECT_FLOAT_EQ(ThumbLength(*f.s), 64.0f);

    // The maximum is raised before the page size is set; with it still at 3, a page of 4 would be
    // cut.
    f.s->SetMaxValue(10);
    f.s->SetPageSize(4);
    f.s->SetValue(5);
    f.s->SetMaxValue(5);
    // 5 x 5 / 10 = 2.5: the value keeps its share of the maximum.
    EXPECT_FLOAT_EQ(f.s->GetValue(), 2.5f); // proportional, not clamped to 1
    EXPECT_FLOAT_EQ(f.s->GetPageSize(), 4.0f);
}

TEST(ScrollWidget, SetValueClampsPlacesAndAlwaysNotifies)
{
    Fixture f;
    f.s->SetValue(100);
    // The highest value is maximum less page size, 10 - 4 = 6.
    EXPECT_FLOAT_EQ(f.s->GetValue(), 6.0f);
    // The thumb starts at 8 + 6 x 6.4 = 46.4 and is 26 long, so it ends at 72.4.
    EXPECT_NEAR(ThumbStart(*f.s) + ThumbLength(*f.s), 72.0f, 1.0f); // the ceil'ed length may pass it by < 1
    f.s->SetValue(6);
    f.s->SetValue(-3);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 0.0f);
    // Three calls give three actions, including the second, which sets 6 while the value is
    // already 6.
    EXPECT_EQ(ActionNames(*f.root), (std::vector<std::string>(3, "value_changed")));
    EXPECT_EQ(f.root->Actions[0].second, f.s);
}

TEST(ScrollWidget, TroughClicksJumpAPage)
{
    CSoundRecorder sounds;
    Fixture f;
    f.s->SetValue(3); // thumb from 8 + 19.2 = 27.2
    // The thumb ends at 27.2 + 26 = 53.2, so y 65 is past it: 3 + 4 = 7, cut to 6. The thumb then
    // starts at 46.4, and y 20 before it goes back a page to 2.
    Down(*f.root, 4, 65);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 6.0f);
    Down(*f.root, 4, 20);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 2.0f);
    // Only the two clicks play a sound; the direct SetValue(3) is silent.
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"page", "page"}));
    // Exactly at the thumb's start counts as below it. Value 5: thumb from 40.
    f.s->SetValue(5);
    f.s->GetThumb()->AddFlags(CBaseWidget::FlagDisabled); // let the press reach the trough
    Down(*f.root, 4, 40);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 6.0f);
}

TEST(ScrollWidget, ArrowsStepOnRelease)
{
    CSoundRecorder sounds;
    Fixture f;
    f.s->SetValue(3);
    Down(*f.root, 4, 75);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 3.0f); // not on the press
    Up(*f.root, 4, 75);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 5.0f);
    Down(*f.root, 4, 3);
    Up(*f.root, 4, 3);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 3.0f);
    // One sound for each press and release pair, not one for each half.
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"step", "step"}));
}

TEST(ScrollWidget, ThumbDragFollowsThePointerAlsoOutside)
{
    CSoundRecorder sounds;
    Fixture f;
    Down(*f.root, 4, 10); // grab 2 units into the thumb
    EXPECT_EQ(f.s->GetThumb()->GetButtonState(), CButtonWidget::StatePressed);
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"drag"}));
    f.root->Actions.clear();
    // 6 is the value range, 10 - 4, and 38 the thumb's free travel, 64 - 26. The 2 is where the
    // thumb was grabbed, which keeps it from jumping under the pointer.
    Move(*f.root, 30, 29); // outside the bar: (29 - 2 - 8) x 6 / 38 = 3
    EXPECT_FLOAT_EQ(f.s->GetValue(), 3.0f);
    Move(*f.root, 30, 200);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 6.0f);
    Up(*f.root, 30, 200);
    EXPECT_NE(f.s->GetThumb()->GetButtonState(), CButtonWidget::StatePressed);
    // The same move gave 3 during the drag; after the release it must change nothing.
    Move(*f.root, 30, 29);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 6.0f);
}

TEST(ScrollWidget, FullLengthThumbCannotBeDragged)
{
    Fixture f;
    // With the page equal to the maximum, both the range and the free travel are 0, so the drag
    // formula would come to 0 / 0. The value must stay 0 and no action may be sent.
    f.s->SetPageSize(10);
    ASSERT_FLOAT_EQ(ThumbLength(*f.s), 64.0f);
    Down(*f.root, 4, 20);
    f.root->Actions.clear();
    Move(*f.root, 4, 50);
    EXPECT_FLOAT_EQ(f.s->GetValue(), 0.0f);
    EXPECT_TRUE(f.root->Actions.empty());
}

TEST(ScrollWidget, WheelMovesTowardsZero)
{
    Fixture f;
    f.s->SetValue(5);
    f.root->OnMouseWheel(Vector<int>(4, 20), 3, 0, false);
    // A turn of 3 at factor 1 takes 5 down to 2. Below, -2 at factor 0.5 adds 1 and gives 3.
    EXPECT_FLOAT_EQ(f.s->GetValue(), 2.0f);
    f.s->SetWheelFactor(0.5f);
    EXPECT_TRUE(f.s->OnMouseWheel(Vector<int>(4, 20), -2, 0, false));
    EXPECT_FLOAT_EQ(f.s->GetValue(), 3.0f);
}

TEST(ScrollWidget, KeepsItsAcrossSizeWhenStretched)
{
    Fixture f;
    // The width of 0 is ignored, as the bar keeps the 8 of its images. The trough becomes 300 - 16
    // = 284 and the thumb ceil(113.6) = 114.
    f.s->SetSize(0, 300);
    EXPECT_EQ(f.s->GetSize(), Vector<float>(8, 300));
    EXPECT_FLOAT_EQ(f.s->GetBackImage()->GetSize().Y, 284.0f);
    EXPECT_FLOAT_EQ(ThumbLength(*f.s), std::ceil(4.0f / 10.0f * 284.0f));
}

TEST(ScrollWidget, HorizontalConstructorLayout)
{
    ControlTextures();
    using qv::graphics::CImage;
    CScrollWidget s(CImage(qv::StringA88("trough")), CImage(qv::StringA88("sthumb")), CImage(qv::StringA88("arrow")),
                    CImage(qv::StringA88("arrow")), false, "h", 0, 0);
    // 24 is two arrows of 8 plus a trough of 8, now along x; the thumb fills that trough.
    EXPECT_EQ(s.GetSize(), Vector<float>(24, 8));
    EXPECT_EQ(s.GetBackImage()->GetOffset(), Vector<float>(8, 0));
    EXPECT_EQ(s.GetBottomButton()->GetOffset(), Vector<float>(16, 0));
    EXPECT_EQ(s.GetPreferredSize(), Vector<float>(24, 8));
    EXPECT_FLOAT_EQ(s.GetThumb()->GetSize().X, 8.0f);
}
