// Button: state strip, cross-fade on the signed-speed timer, state machine
// driven through the routing passes, size steps, sounds and actions.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "qv/core/TimeManager.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/Cursor.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

// Each test picks a template by id. "plain" has no fade time, so its pictures switch at the next
// update, while "fading" takes 100 ms. The normal and over colours differ in every channel, so a
// mixed label colour shows how far the fade has come.
const char kTemplates[] = R"(<templates>
    <button_template id="plain" image="strip" sound_on_press="click" sound_on_over="hover"
                     sound_on_disabled_press="nope" color_normal="#255 10 20 30" color_over="#255 110 120 130"/>
    <button_template id="fading" image="strip" image_fade_time="100"
                     color_normal="#255 0 0 0" color_over="#255 200 100 50"/>
    <button_template id="tiled" image="tile30" tile_step_x="8"/>
    <button_template id="empty"/>
</templates>)";

// A root with one button at (10, 10) of the given template; the button is 12 x 8.
boost::intrusive_ptr<CTestRoot> Root(const std::string& tmpl, const std::string& extra = "")
{
    // Comes before the tree is built, because the templates refer to their pictures by name. The
    // button covers x 10 to 22 and y 10 to 18, so the tests use (15, 14) as a point inside and
    // (40, 40) as one outside.
    ControlTextures();
    return BuildRoot("<w><button_widget id=\"b\" abs_pos=\"true\" x=\"10\" y=\"10\" button_template=\"" + tmpl +
                     "\" " + extra + "/></w>" + kTemplates);
}

// The button must have state pictures. With the "empty" template GetStateImage returns null and
// this would crash.
int Alpha(const CButtonWidget& b, int state)
{
    return b.GetStateImage(state)->GetColor().Alpha;
}

// Looks at the hidden flag alone. A picture can count as shown here and still be fully
// transparent, as the over picture is after loading.
bool Shown(const CButtonWidget& b, int state)
{
    return !(b.GetStateImage(state)->GetFlags() & CBaseWidget::FlagHidden);
}

} // namespace

TEST(ButtonWidget, StripIsCutIntoFourStatePicturesInDrawingOrder)
{
    auto root = Root("plain");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSize(), Vector<float>(12, 8));
    // Front-most first: normal, over, pressed, disabled.
    std::vector<CWidget*> children;
    for (const WidgetPtr& c : b->GetWidgets())
        children.push_back(c.get());
    ASSERT_EQ(children.size(), 4u);
    // The states lie side by side in the strip, each 12 wide: state 2, for example, is cut from x
    // = 24. The list order is compared too, because it decides which picture covers which.
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ(children[size_t(s)], b->GetStateImage(s));
        const qv::misc::Rect<short>& src = b->GetStateImage(s)->GetImage().GetSourceRect();
        EXPECT_EQ(src.X, 12 * s);
        EXPECT_EQ(src.Width, 12);
        EXPECT_EQ(src.Height, 8);
        EXPECT_EQ(b->GetStateImage(s)->GetSize(), Vector<float>(12, 8));
        EXPECT_EQ(b->GetStateImage(s)->GetImage().GetFlags() & 3u, 3u);
    }
    EXPECT_TRUE(b->GetBroadcastMask() & CWidget::BroadcastOnMouseMove);
    EXPECT_TRUE(b->GetBroadcastMask() & CWidget::BroadcastOnMouseUp);
}

TEST(ButtonWidget, WithoutImageAndLabelItIsEmpty)
{
    auto root = Root("empty");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSize(), Vector<float>(0, 0));
    EXPECT_EQ(b->GetStateImage(0), nullptr);
    root->Update(); // nothing to fade, nothing breaks
}

TEST(ButtonWidget, EnterAndLeaveWithoutFadeTime)
{
    CSoundRecorder sounds;
    CCursorRecorder cursor;
    auto root = Root("plain");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    root->Update();
    // Loaded: the fade runs forwards, the normal picture is on top, opaque.
    EXPECT_EQ(Alpha(*b, 0), 255);
    EXPECT_EQ(Alpha(*b, 1), 0);

    // Entering turns the fade timer backwards, towards the over picture. The pictures themselves
    // change only at the next Update, so each alpha check below follows one.
    Move(*root, 15, 14);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateOver);
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>{"overed"}));
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"hover"}));
    EXPECT_EQ(cursor.Kind(), CursorHand);
    cursor.Clear();
    MovePass(*root, 15, 14, true); // the broadcast pass over the button asks again
    EXPECT_EQ(cursor.Kind(), CursorHand);
    cursor.Clear();
    // The sign of the speed is the direction: negative runs down to 0, the over picture, and
    // positive runs up to the fade time, the normal picture. With a fade time of 0 either change
    // is complete at once.
    EXPECT_EQ(b->GetFadeTimer()->GetSpeed(), -1000);
    root->Update();
    EXPECT_EQ(Alpha(*b, 0), 0);
    EXPECT_EQ(Alpha(*b, 1), 255);
    // The colour stored for a state does not change with the fade, so state 0 keeps its red of 10
    // while the over picture is showing.
    EXPECT_EQ(b->GetLabelColor(0).Red, 10);

    Move(*root, 40, 40);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(cursor.Kind(), CursorPointer); // away from the button: no hand
    // The list keeps growing through the test, so the earlier "overed" is still in it.
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>{"overed", "lost_over"}));
    EXPECT_EQ(b->GetFadeTimer()->GetSpeed(), 1000);
    root->Update();
    EXPECT_EQ(Alpha(*b, 0), 255);
    EXPECT_EQ(Alpha(*b, 1), 0);
    EXPECT_EQ(sounds.Played.size(), 1u);
}

TEST(ButtonWidget, ClickSendsPressedOnceOverBothPasses)
{
    CSoundRecorder sounds;
    auto root = Root("plain");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    Move(*root, 15, 14);
    b->GetFadeTimer()->SetTime(0.0f); // the pointer rested: the fade is over
    Down(*root, 15, 14);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StatePressed);
    EXPECT_TRUE(Shown(*b, 1));
    EXPECT_TRUE(Shown(*b, 2));
    EXPECT_FALSE(Shown(*b, 0));
    // With the fade resting on the over picture, the press fades from that one: over is in front,
    // pressed lies behind it, and the normal picture is hidden.
    EXPECT_EQ(b->GetFrontState(), 1);
    EXPECT_EQ(b->GetBackState(), 2);

    // One release arrives in two passes. The direct pass takes it, sends "pressed" and returns the
    // button to the over state. The broadcast pass then finds nothing left to do and returns
    // false, so the action is sent once.
    EXPECT_TRUE(UpPass(*root, 15, 14, false));
    EXPECT_FALSE(UpPass(*root, 15, 14, true));
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateOver);
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>{"overed", "pressed"}));
    EXPECT_EQ(root->Actions.back().second, b);
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"hover", "click"}));
}

TEST(ButtonWidget, PressMoveOutAndReleaseOutsideSendsNothing)
{
    auto root = Root("plain");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    Move(*root, 15, 14);
    Down(*root, 15, 14);
    // Leaving with the button held keeps the pressed state but turns the fade towards the normal
    // picture. Coming back turns it round again. Only the release decides, and outside the button
    // it gives the normal state without an action.
    Move(*root, 40, 40);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StatePressed);
    EXPECT_EQ(b->GetFadeTimer()->GetSpeed(), 1000);
    Move(*root, 15, 14); // back in while pressed: pressed picture again
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StatePressed);
    EXPECT_EQ(b->GetFadeTimer()->GetSpeed(), -1000);
    Move(*root, 40, 40);
    Up(*root, 40, 40);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateNormal);
    for (const std::string& a : ActionNames(*root))
        EXPECT_NE(a, "pressed");
}

TEST(ButtonWidget, DoubleClickPressesLikeMouseDown)
{
    auto root = Root("plain");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    // Called on the button itself, so the position is relative to its corner. Only the direct call
    // is taken; the broadcast one is declined.
    EXPECT_TRUE(b->OnDoubleClick(Vector<int>(2, 2), 0, false));
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StatePressed);
    EXPECT_FALSE(b->OnDoubleClick(Vector<int>(2, 2), 0, true));
}

TEST(ButtonWidget, DisabledButtonPlaysItsSoundAndSendsNothing)
{
    CSoundRecorder sounds;
    auto root = Root("plain", "disabled=\"true\"");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateDisabled);
    EXPECT_TRUE(Shown(*b, 3));
    EXPECT_FALSE(Shown(*b, 0));
    b->DisableButton(true); // again: nothing
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateDisabled);

    Move(*root, 15, 14);
    Down(*root, 15, 14);
    EXPECT_FALSE(UpPass(*root, 15, 14, false));
    EXPECT_TRUE(root->Actions.empty());
    // Only the sound for a disabled press is heard: moving over the button plays no hover sound,
    // and the release adds nothing.
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"nope"}));

    b->DisableButton(false);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_TRUE(Shown(*b, 0));
    for (int s = 1; s < 4; ++s)
        EXPECT_FALSE(Shown(*b, s));
}

TEST(ButtonWidget, FadesFromOverToNormalDuringTheFirstFadeTime)
{
    auto root = Root("fading");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    ASSERT_FLOAT_EQ(b->GetImageFadeTime(), 100.0f);
    // The tests set the timer by hand, so the results do not depend on how long the test takes.
    b->GetFadeTimer()->SetTime(0.0f);
    root->Update();
    EXPECT_EQ(Alpha(*b, 0), 0);   // the over picture shows first
    EXPECT_EQ(Alpha(*b, 1), 255);
    EXPECT_EQ(b->GetLabelColor(1).Red, 200);

    // Half of 100 ms gives 255 * 0.5 = 127.5, cut to 127, for the normal picture in front. The
    // over picture behind it stays opaque until the fade is complete, so the background does not
    // shine through halfway.
    b->GetFadeTimer()->SetTime(50.0f);
    root->Update();
    EXPECT_EQ(Alpha(*b, 0), 127);
    EXPECT_EQ(Alpha(*b, 1), 255);

    b->GetFadeTimer()->SetTime(250.0f); // beyond: clamped to the fade time
    root->Update();
    // The limit is written back to the timer. Without that, a fade turned round after a long rest
    // would first have to run off the extra time.
    EXPECT_FLOAT_EQ(b->GetFadeTimer()->GetTime(), 100.0f);
    EXPECT_EQ(Alpha(*b, 0), 255);
    EXPECT_EQ(Alpha(*b, 1), 0);

    b->GetFadeTimer()->SetTime(-5.0f);
    root->Update();
    EXPECT_FLOAT_EQ(b->GetFadeTimer()->GetTime(), 0.0f);
}

TEST(ButtonWidget, LabelColourFollowsTheFade)
{
    ControlTextures();
    LabelWidgetPtr label(new CLabelWidget());
    // The button lives on the stack although widgets are reference counted, so no counted pointer
    // may take it over: releasing the last one would try to delete it.
    CButtonWidget b(qv::graphics::CImage(qv::StringA88("strip")), label, "b", 0, 0);
    b.SetImageFadeTime(100.0f);
    b.SetLabelColor(CButtonWidget::StateNormal, qv::graphics::Color(255, 0, 0, 0));
    b.SetLabelColor(CButtonWidget::StateOver, qv::graphics::Color(255, 200, 100, 50));
    // The first state is the picture in front and the second the one behind, which are also the
    // two label colours to mix.
    b.ShowStateImages(CButtonWidget::StateNormal, CButtonWidget::StateOver);
    b.GetFadeTimer()->SetTime(25.0f);
    b.DoUpdate();
    // f = 0.25: a quarter of the way from the over colour to the normal one.
    EXPECT_EQ(label->GetColor().Red, 150);
    EXPECT_EQ(label->GetColor().Green, 75);
    // The over colour's blue is 50, and 50 * 0.75 = 37.5 is cut to 37, not rounded up.
    EXPECT_EQ(label->GetColor().Blue, 37);
}

TEST(ButtonWidget, ConstructedButtonRestsOnOverPictureUntilPointerIsSeenOutside)
{
    ControlTextures();
    auto root = BuildRoot("<w/>");
    boost::intrusive_ptr<CButtonWidget> b(
        new CButtonWidget(qv::graphics::CImage(qv::StringA88("strip")), LabelWidgetPtr(), "arrow", 0, 0));
    root->AddWidget(b);
    root->Update();
    EXPECT_EQ(Alpha(*b, 0), 0);
    EXPECT_EQ(Alpha(*b, 1), 255);
    // The first move seen outside turns the fade towards the normal picture. No fade time is set,
    // so the next Update completes it.
    Move(*root, 40, 40);
    root->Update();
    EXPECT_EQ(Alpha(*b, 0), 255);
}

TEST(ButtonWidget, TileStepRoundsTheInnerPartUp)
{
    auto root = Root("tiled");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    ASSERT_EQ(b->GetTileStepX(), 8);
    // Only the part between the borders is rounded: 45 - 20 = 25 goes up to 32, four steps of 8,
    // and 32 + 20 = 52. The height has no step and stays at 12.
    b->SetSize(45, 12);
    // Texture 30 wide: borders 20, 25 beyond them rounds up to 32.
    EXPECT_FLOAT_EQ(b->GetSize().X, 52.0f);
    EXPECT_FLOAT_EQ(b->GetSize().Y, 12.0f);
    // 36 - 20 = 16 is already two whole steps, so the width is kept and no extra step is added.
    b->SetSize(36, 12);
    EXPECT_FLOAT_EQ(b->GetSize().X, 36.0f);
}

TEST(ButtonWidget, BadTemplateNumberIsLoggedAndDefaultKept)
{
    ControlTextures();
    // Must exist before the tree is built, because the bad number is reported while the template
    // is read.
    CLogCapture log;
    auto root = BuildRoot(R"(<w><button_widget id="b" button_template="bad"/></w>
        <templates><button_template id="bad" image="strip" image_fade_time="slow"/></templates>)");
    CButtonWidget* b = Find<CButtonWidget>(*root, "b");
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(b->GetImageFadeTime(), 0.0f);
    EXPECT_TRUE(log.Contains("image_fade_time"));
}
