// The stepped slider: the step of a pointer position, the different edges of
// moves and presses, clamping, "value_changed", loading from its template and
// the clipped drawing of the select and blink pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ActionRecorder.h"
#include "GameplayFixture.h"
#include "GuiTestApp.h"
#include "TestTextures.h"
#include "game/screens/FixedSliderWidget.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/WidgetFactory.h"

using kd::CFixedSliderWidget;
// The fixture parses a small XML document, attaches a slider to a recording parent and loads it
// from the shared "stars" template; the tests then call the pointer methods directly and read back
// value, preview and recorded actions. Temporary 40 x 10 frames stand behind the three pictures,
// so sizes and drawn edges are known numbers. Drawing is checked by reducing the recorded vertices
// to horizontal spans with an alpha. Loading itself reports a value change, so tests that count
// reports clear the recorder first.
typedef qv::misc::Vector<int> P;

namespace {

typedef gametest::ActionRecorder RecordingParent;

// The four insets all differ, so two sides swapped while loading would show.
const char* const kSliderTemplates =
    "<fixed_slider_template id=\"stars\" min_value=\"1\" max_value=\"5\" back_image=\"fx_still\" "
    "select_image=\"bg_rock\" blink_image=\"fx_anim\"><insets left=\"2\" top=\"1\" right=\"3\" bottom=\"4\"/>"
    "</fixed_slider_template>";

} // namespace

class FixedSlider : public ::testing::Test
{
protected:
    FixedSlider() { parent.reset(new RecordingParent()); }

    /// A slider loaded from the "stars" template (range 1..5, back picture 40 x 10).
    boost::intrusive_ptr<CFixedSliderWidget> Load(const std::string& attributes)
    {
        // The document is held by the fixture, so the groups handed to the slider outlive this
        // method. A second Load in the same test replaces it.
        m_Doc = std::make_unique<qv::core::CSettings>();
        m_Doc->LoadXmlFromString("<?xml version=\"1.0\"?><doc><fixed_slider_widget id=\"s\" "
                                 "fixed_slider_template=\"stars\" " +
                                 attributes + "/><templates>" + kSliderTemplates + "</templates></doc>");
        // The slider element is found by position, as the first child of <doc>, and the templates
        // by name; the slider has to stay first in the text above.
        const qv::core::CSettingsGroup& top = m_Doc->GetFirstChild();
        boost::intrusive_ptr<CFixedSliderWidget> s(new CFixedSliderWidget());
        // Attached before loading, because Load already sends "value_changed" and a slider without
        // a parent reports nothing.
        parent->AddWidget(s);
        s->Load(top.GetFirstChild(), top.GetChild("templates"));
        return s;
    }

    // Declared ahead of the frames below: members are initialised in order, so the textures are
    // declared before a ScopedFrame asks for one by name.
    const bool m_Declared = gametest::DeclareTestTextures();
    gametest::ScopedFrame m_Back{"fx_still", 40, 10};
    gametest::ScopedFrame m_Select{"bg_rock", 40, 10};
    gametest::ScopedFrame m_Blink{"fx_anim", 40, 10};
    boost::intrusive_ptr<RecordingParent> parent;
    std::unique_ptr<qv::core::CSettings> m_Doc;
};

TEST_F(FixedSlider, LoadClampsTheValueAndReportsItOnce)
{
    ASSERT_TRUE(m_Declared);
    // 9 lies above the template's maximum and is clamped to 5; the parent hears of it once, not
    // once for the raw value and again for the clamped one.
    boost::intrusive_ptr<CFixedSliderWidget> s = Load("value=\"9\" editable_flag=\"true\"");
    EXPECT_EQ(1, s->GetMinValue());
    EXPECT_EQ(5, s->GetMaxValue());
    EXPECT_EQ(5, s->GetValue());
    EXPECT_TRUE(s->IsEditable());
    EXPECT_EQ(std::vector<std::string>{"value_changed"}, parent->actions);
    EXPECT_EQ(s.get(), parent->senders.back());
    EXPECT_EQ(qv::misc::Vector<float>(40, 10), s->GetSize());
    EXPECT_FLOAT_EQ(2.0f, s->GetInsets().Left);
    EXPECT_FLOAT_EQ(3.0f, s->GetInsets().Right);
    EXPECT_FLOAT_EQ(1.0f, s->GetInsets().Top);
    EXPECT_FLOAT_EQ(4.0f, s->GetInsets().Bottom);
    // The pictures are hidden children that follow the slider's size.
    ASSERT_NE(nullptr, s->GetBlinkImage());
    EXPECT_EQ(s.get(), s->GetBackImage()->GetParentWidget());
    EXPECT_TRUE(s->GetSelectImage()->GetFlags() & qv::gui::CBaseWidget::FlagHidden);
    EXPECT_EQ(15, s->GetBlinkImage()->GetAnchors());

    // The width is taken over and the height is not: 55 is dropped in favour of the back picture's
    // 10, and the child picture follows to 100 x 10.
    s->SetSize(100, 55);
    EXPECT_EQ(qv::misc::Vector<float>(100, 10), s->GetSize()) << "the height stays the back picture's";
    EXPECT_EQ(qv::misc::Vector<float>(100, 10), s->GetBackImage()->GetSize());

    // Not editable unless the element says "true"; an empty value reads 0, clamped to 1.
    boost::intrusive_ptr<CFixedSliderWidget> t = Load("value=\"\" editable_flag=\"yes\"");
    EXPECT_FALSE(t->IsEditable());
    EXPECT_EQ(1, t->GetValue());
}

TEST_F(FixedSlider, StepTableForMaximumFiveAndWidthHundred)
{
    boost::intrusive_ptr<CFixedSliderWidget> s = Load("editable_flag=\"true\"");
    s->SetSize(100, 10);
    // The position becomes t = x * 5 / 100. A whole t is its own step, a small excess such as 1.05
    // or 2.05 still belongs to the step before, and 1.15 or 2.15 already goes up to the next. The
    // minimum takes no part in t; it just clamps the result.
    const struct
    {
        int x, step;
    } cases[] = {
        {20, 1}, // t = 1
        {21, 1}, // t = 1.05: still the step before
        {23, 2}, // t = 1.15
        {1, 1},  // t = 0.05 gives 0, clamped up to the minimum
        {40, 2}, {41, 2}, {43, 3}, {99, 5}, {100, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.step, s->StepAt(c.x)) << "x = " << c.x;

    // A move previews, a press sets and reports.
    EXPECT_TRUE(s->OnMouseMove(P(23, 5), 0, false));
    EXPECT_EQ(2, s->GetHoverValue());
    // Drops the report made while loading, so that the one counted below belongs to the press.
    parent->actions.clear();
    EXPECT_TRUE(s->OnMouseDown(P(23, 5), qv::gui::CBaseWidget::RightButton, 0, false)) << "any button counts";
    EXPECT_EQ(2, s->GetValue());
    EXPECT_EQ(std::vector<std::string>{"value_changed"}, parent->actions);
}

TEST_F(FixedSlider, MovesAndPressesHaveDifferentEdges)
{
    boost::intrusive_ptr<CFixedSliderWidget> s = Load("value=\"3\" editable_flag=\"true\"");
    s->SetSize(100, 10);
    parent->actions.clear();
    // x = 0: a press sets the lowest step, a move clears the preview.
    EXPECT_TRUE(s->OnMouseMove(P(50, 5), 0, false));
    // The two ranges are shifted against each other: a move needs 0 < x <= width, a press 0 <= x <
    // width. Here x = 0 is outside for the move, so the preview goes back to -1, the mark for
    // none.
    EXPECT_FALSE(s->OnMouseMove(P(0, 5), 0, false));
    EXPECT_EQ(-1, s->GetHoverValue());
    EXPECT_TRUE(s->OnMouseDown(P(0, 5), qv::gui::CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(1, s->GetValue());
    // x = w: a move previews the last step, a press does nothing.
    EXPECT_TRUE(s->OnMouseMove(P(100, 10), 0, false));
    // The lower edge counts as inside for a move as well, since y = 10 equals the height; y = 11
    // further down is outside.
    EXPECT_EQ(5, s->GetHoverValue());
    EXPECT_FALSE(s->OnMouseDown(P(100, 5), qv::gui::CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(1, s->GetValue());
    // One report for the one press that was accepted, at x = 0. Previews and refused presses send
    // nothing.
    EXPECT_EQ(1u, parent->actions.size());
    // Outside above or below.
    EXPECT_FALSE(s->OnMouseMove(P(50, 11), 0, true));
    EXPECT_EQ(-1, s->GetHoverValue());
    EXPECT_FALSE(s->OnMouseDown(P(50, -1), qv::gui::CBaseWidget::LeftButton, 0, false));
}

TEST_F(FixedSlider, ANonEditableSliderIgnoresThePointer)
{
    // The element has no editable_flag, and a slider is not editable without it.
    boost::intrusive_ptr<CFixedSliderWidget> s = Load("value=\"2\"");
    s->SetSize(100, 10);
    parent->actions.clear();
    EXPECT_FALSE(s->OnMouseMove(P(50, 5), 0, false));
    EXPECT_EQ(-1, s->GetHoverValue());
    EXPECT_FALSE(s->OnMouseDown(P(50, 5), qv::gui::CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(2, s->GetValue());
    EXPECT_TRUE(parent->actions.empty());
}

TEST_F(FixedSlider, SetValueClampsAndNotifiesOnlyWhenAsked)
{
    boost::intrusive_ptr<CFixedSliderWidget> s = Load("value=\"2\"");
    parent->actions.clear();
    s->SetValue(4, false);
    EXPECT_EQ(4, s->GetValue());
    EXPECT_TRUE(parent->actions.empty());
    s->SetValue(4, true);
    EXPECT_EQ(1u, parent->actions.size()) << "notify sends even without a change";
    // Clamped to the minimum 1 without a report; the count checked above is not touched by it.
    s->SetValue(-7, false);
    EXPECT_EQ(1, s->GetValue());

    // A slider without a parent reports nothing and does not fail.
    CFixedSliderWidget orphan;
    orphan.SetValue(3, true);
    EXPECT_EQ(1, orphan.GetValue()) << "the factory's range is 0..1";
}

TEST_F(FixedSlider, FactoryMakesTheKind)
{
    // The factory can make the kind by name after its registration, so this has to come before
    // Create.
    kd::RegisterGameWidgets();
    qv::gui::WidgetPtr w = qv::gui::CWidgetFactory::Instance().Create(qv::StringA88("fixed_slider_widget"));
    ASSERT_NE(nullptr, dynamic_cast<CFixedSliderWidget*>(w.get()));
    EXPECT_EQ(qv::gui::CWidget::BroadcastOnMouseMove | qv::gui::CWidget::BroadcastOnMouseUp,
              w->GetBroadcastMask());
}

namespace {

struct Span
{
    float x0, x1;
    int alpha;
};

/// x range and alpha of each textured draw.
std::vector<Span> Spans(const gametest::RecordingRenderer& r)
{
    std::vector<Span> out;
    for (const auto& v : r.Device->Draws()) {
        if (v.empty())
            continue;
        // The span starts as a point at the first vertex and is widened by the loop. Alpha is the
        // top byte of the diffuse colour, read from the first vertex: 0x96 there gives 150.
        Span s{v[0].x, v[0].x, static_cast<int>(v[0].Diffuse >> 24)};
        for (const auto& p : v) {
            s.x0 = std::min(s.x0, p.x);
            s.x1 = std::max(s.x1, p.x);
        }
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST_F(FixedSlider, DrawingClipsTheSelectAndBlinkPictures)
{
    boost::intrusive_ptr<CFixedSliderWidget> s = Load("value=\"2\" editable_flag=\"true\"");
    s->SetSize(100, 10);
    // At width 100 a step is 20 wide, so the value 2 fills 0 to 40. A pointer at 80 previews step
    // 4 and adds the blink picture from 40 to 80. At 20 it previews step 1, so the opaque fill
    // shrinks to 20 and the rest, 20 to 40, turns translucent.
    const struct
    {
        const char* what;
        int hoverX; // -1: no hover
        std::vector<Span> spans;
    } cases[] = {
        {"no hover: the value", -1, {{0, 100, 255}, {0, 40, 255}}},
        {"hover above: blink part", 80, {{0, 100, 255}, {0, 40, 255}, {40, 80, 150}}},
        {"hover below: select part", 20, {{0, 100, 255}, {0, 20, 255}, {20, 40, 150}}},
        {"hover at the value: nothing translucent", 40, {{0, 100, 255}, {0, 40, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One slider serves all cases, so each sets its own preview first; the move to x = -5 is
        // outside and clears whatever an earlier case left.
        if (c.hoverX >= 0)
            ASSERT_TRUE(s->OnMouseMove(P(c.hoverX, 5), 0, false));
        else
            s->OnMouseMove(P(-5, 5), 0, false);
        gametest::RecordingRenderer r;
        r->SetSourceResolution(1024, 768);
        s->Draw(r.get());
        const std::vector<Span> got = Spans(r);
        // Ends the test on a different number of draws, since the loop below indexes `got` by the
        // expected count.
        ASSERT_EQ(c.spans.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(c.spans[i].x0, got[i].x0, 0.5f) << i;
            EXPECT_NEAR(c.spans[i].x1, got[i].x1, 0.5f) << i;
            EXPECT_EQ(c.spans[i].alpha, got[i].alpha) << i;
        }
    }
}

TEST_F(FixedSlider, AZeroMaximumDrawsNoFill)
{
    // Built by hand because the fixture's Load is tied to the "stars" template. This one gives no
    // value and a maximum of 0.
    m_Doc = std::make_unique<qv::core::CSettings>();
    m_Doc->LoadXmlFromString("<?xml version=\"1.0\"?><doc><fixed_slider_widget fixed_slider_template=\"z\"/>"
                             "<templates><fixed_slider_template id=\"z\" max_value=\"0\" back_image=\"fx_still\" "
                             "select_image=\"bg_rock\"/></templates></doc>");
    const qv::core::CSettingsGroup& top = m_Doc->GetFirstChild();
    boost::intrusive_ptr<CFixedSliderWidget> s(new CFixedSliderWidget());
    s->Load(top.GetFirstChild(), top.GetChild("templates"));
    gametest::RecordingRenderer r;
    r->SetSourceResolution(1024, 768);
    s->Draw(r.get());
    for (const Span& span : Spans(r)) {
        // The filled share is value over maximum, which would be 0 / 0 here; a NaN from it would
        // end up in the vertex positions.
        EXPECT_TRUE(std::isfinite(span.x0));
        EXPECT_TRUE(std::isfinite(span.x1));
    }
    // With a maximum of 0 every position scales to t = 0, here 10 * 0 / 40, so the step is 0.
    EXPECT_EQ(0, s->StepAt(10));
}
