// Slider (values from points, dragging), progress bar (partial picture) and
// clip widget (hosting and restart).
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "qv/gui/ClipWidget.h"
#include "qv/gui/ProgressBarWidget.h"
#include "qv/gui/SliderWidget.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

// Track 24 x 4, thumb 4 x 8: the slider is 24 x 8 at (0, 0) with 2-unit travel margins.
const char kSliderXml[] = R"(<w><slider_widget id="s" abs_pos="true" slider_template="t" value="0.5"/></w>
    <templates><slider_template id="t" sound="tick" slider_image="track" thumb_image="thumb">
        <insets left="2" right="2"/></slider_template></templates>)";

} // namespace

TEST(SliderWidget, LoadsAndPlacesTheThumbFromTheValue)
{
    // The textures come first, because the slider takes its size from its pictures: the track's
    // width of 24 and the larger of the two heights, the thumb's 8.
    ControlTextures();
    auto root = BuildRoot(kSliderXml);
    CSliderWidget* s = Find<CSliderWidget>(*root, "s");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetSize(), Vector<float>(24, 8));
    EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
    // (24 - 2 - 2 - 4) x 0.5 + 2 = 10.
    EXPECT_FLOAT_EQ(s->GetThumb()->GetOffset().X, 10.0f);
    EXPECT_EQ(s->GetTrack()->GetOffset(), Vector<float>(0, 0));
    EXPECT_EQ(s->GetTrack()->GetSize(), Vector<float>(24, 8));
    // Values outside 0 to 1 are clamped, so 1.5 puts the thumb at 16 + 2 = 18 and its right edge
    // at 18 + 4 = 22.
    s->SetValue(1.5f, false);
    EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(s->GetThumb()->GetOffset().X + 4.0f, 22.0f); // against the right inset
    s->SetValue(-1.0f, false);
    EXPECT_FLOAT_EQ(s->GetValue(), 0.0f);
    s->SetSize(40, 99); // the height is the preferred one
    EXPECT_EQ(s->GetSize(), Vector<float>(40, 8));
}

TEST(SliderWidget, TrackClickJumpsTheThumbCentreUnderThePointer)
{
    CSoundRecorder sounds;
    ControlTextures();
    auto root = BuildRoot(kSliderXml);
    CSliderWidget* s = Find<CSliderWidget>(*root, "s");
    root->Actions.clear();
    Down(*root, 6, 3); // left of the middle, on the track, off the thumb (x 10..14)
    // p = (6 - 2) - 2 = 2 of 16.
    EXPECT_FLOAT_EQ(s->GetValue(), 2.0f / 16.0f);
    // The thumb is now at 16 x 0.125 + 2 = 4; half its width more gives the pointer's x of 6.
    EXPECT_FLOAT_EQ(s->GetThumb()->GetOffset().X + 2.0f, 6.0f);
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"tick"}));
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>{"value_changed"}));
    EXPECT_FALSE(s->IsDragging());
    // Below the track and off the thumb: nothing.
    EXPECT_FALSE(s->OnMouseDown(Vector<int>(20, 9), CBaseWidget::LeftButton, 0, false));
}

TEST(SliderWidget, DragGoesOnOutsideAndSendsTwiceOverTheSlider)
{
    CSoundRecorder sounds;
    ControlTextures();
    auto root = BuildRoot(kSliderXml);
    CSliderWidget* s = Find<CSliderWidget>(*root, "s");
    Down(*root, 11, 4); // on the thumb
    EXPECT_TRUE(s->IsDragging());
    root->Actions.clear();
    Move(*root, 14, 4); // over the slider: both passes
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>(2, "value_changed")));
    // The thumb was taken at 11, one unit left of its centre at 12, but that distance is not kept:
    // the centre goes to the pointer, (14 - 2 - 2) / 16. Keeping it would have given 11 / 16.
    EXPECT_FLOAT_EQ(s->GetValue(), 10.0f / 16.0f);
    Move(*root, 300, 50); // outside: the broadcast pass only
    EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
    // Two actions from the move over the slider plus one from the move outside.
    EXPECT_EQ(root->Actions.size(), 3u);
    // The release takes the value from its own point as well as ending the drag; x = -40 lies left
    // of the travel and clamps to 0.
    Up(*root, -40, 50);
    EXPECT_FALSE(s->IsDragging());
    EXPECT_FLOAT_EQ(s->GetValue(), 0.0f);
    // Two ticks for the whole drag against at least three value_changed actions: the sound does
    // not follow each change.
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"tick", "tick"}));
}

TEST(SliderWidget, NoTravelGivesValueZero)
{
    ControlTextures();
    using qv::graphics::CImage;
    CSliderWidget s(CImage(qv::StringA88("track")), CImage(qv::StringA88("thumb")), "s", 0, 0);
    s.SetInsets(FloatInsets(10, 10, 0, 0)); // 24 - 20 - 4 = 0
    // The travel is the divisor in value = (x - left inset - half thumb) / travel. Here that would
    // be (20 - 10 - 2) / 0, so the slider has to answer 0 instead of dividing.
    s.SetValueFromPoint(20);
    EXPECT_FLOAT_EQ(s.GetValue(), 0.0f);
}

TEST(ProgressBarWidget, ShowsTheLeftPartAtFullWidth)
{
    ControlTextures();
    auto root = BuildRoot(R"(<w><progress_bar_widget id="p" abs_pos="true" frame="frame" progress="progress"
        width="200" height="6"/></w>)");
    CProgressBarWidget* p = Find<CProgressBarWidget>(*root, "p");
    ASSERT_TRUE(p);
    p->SetValue(0.25f);
    // A quarter of 200 is 50 for the widget, while the picture's own rectangle stays 200 wide. The
    // clip flag cuts off the rest, so the picture is uncovered as the value grows and not
    // stretched.
    EXPECT_EQ(p->GetProgress()->GetSize(), Vector<float>(50, 6));
    EXPECT_FLOAT_EQ(p->GetProgress()->GetImage().GetRect().Width, 200.0f);
    EXPECT_TRUE(p->GetProgress()->GetFlags() & CBaseWidget::FlagClipDraw);
    EXPECT_EQ(p->GetProgress()->GetImage().GetFlags(), uint32_t(qv::graphics::CImage::FlagBoxImage));
    EXPECT_EQ(p->GetFrame()->GetSize(), Vector<float>(200, 6));
    p->SetValue(7.0f);
    EXPECT_FLOAT_EQ(p->GetValue(), 1.0f);
}

TEST(ProgressBarWidget, WithoutSizeTakesTheProgressTextureSize)
{
    ControlTextures();
    auto root = BuildRoot(R"(<w><vbox><progress_bar_widget id="p" frame="frame" progress="progress"/></vbox></w>)");
    CProgressBarWidget* p = Find<CProgressBarWidget>(*root, "p");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetSize(), Vector<float>(24, 6));
}

TEST(ClipWidget, EmptyClipKeyGivesAnEmptyClipOfSizeZero)
{
    auto root = BuildRoot(R"(<w><clip_widget id="c" abs_pos="true" clip=""/></w>)");
    CClipWidget* c = Find<CClipWidget>(*root, "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetSize(), Vector<float>(0, 0));
    EXPECT_TRUE(c->GetClip().GetObjects().empty());
    // A new widget size is handed on to the hosted clip, even when the clip holds no objects.
    c->SetSize(30, 20);
    EXPECT_EQ(c->GetClip().GetSize(), Vector<float>(30, 20));
}
