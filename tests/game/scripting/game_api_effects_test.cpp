// The effects in the main state: level effects made by id through the
// factory and their pointer classes, given by a bonus script to a real ball
// and paddle, and the game's widget effects animating and removing widgets on
// a hand-moved clock, with what collection may and may not free.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../GameplayFixture.h"
#include "../PlayfieldFixture.h"
#include "../WidgetClock.h"
#include "GameApiFixture.h"
#include "LuaObjects.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallEffect.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/BoardEffect.h"
#include "game/scene/Effect.h"
#include "game/play/weapons/WeaponTransformEffect.h"
#include "game/screens/WindowEffects.h"
#include "game/scripting/GameApi.h"
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"
#include "qv/gui/Widget.h"

namespace {

using gametest::GameApiTest;

// Lua scripts run in the main state here, and the C++ side then checks the native effects they
// made or touched. Scripts leave their results in Lua globals, which the tests read back as bare
// pointers to compare identity, names and reference counts. A count means something only after a
// collection, because an uncollected Lua object still holds its reference. The widget tests move a
// clock by hand and update the widget after each move, while the bonus tests build a main state of
// their own over a playfield and hand effects to a real ball and paddle.
class EffectsApi : public GameApiTest
{
protected:
    // The ids the scripts ask for, such as "float", "angry", "life_loss" and "transform", come
    // from this group.
    gametest::ScopedGroup effects{"Effects", "script_effects.xml"};
    gametest::GameTimerTree timers;

    // Gives the bare native pointer behind a Lua global. It adds no reference, as the counts of 1
    // checked below show, so the result is good only while that global or another owner keeps the
    // effect.
    template <class X>
    X* Held(const char* name)
    {
        return gametest::HeldIn<X>(L(), name);
    }
};

TEST_F(EffectsApi, CreateAndLoadEffectAlwaysGivesAPointerObject)
{
    // A bad id must give a pointer object that is not nil itself but whose get() is nil, so a
    // script can call get() on the result without testing it first. The names a and b are globals
    // rather than locals so that Held can find them once the script has ended.
    EXPECT_TRUE(Run(R"lua(
local factory = kd.g_EffectsFactory.Instance()
test.cases({"missing", "unregistered", ""}, function(id)
  local p = factory.CreateAndLoadEffect(id)
  assert(p ~= nil, "never nil")
  test.eq(p.get(), nil, "empty")
end)
a = factory.CreateAndLoadEffect("float")
b = kd.g_EffectsFactory.Instance().CreateAndLoadEffect("float")
assert(a.get() ~= nil and b.get() ~= nil)
)lua"));
    Collect(); // the plain objects `get` made hold references until collected
    kd::CEffect* a = Held<kd::CEffect>("a");
    kd::CEffect* b = Held<kd::CEffect>("b");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "two calls make two effects";
    EXPECT_EQ(1u, a->GetRefCount()) << "the pointer object holds the only reference";
    EXPECT_EQ("float", a->GetName());
}

TEST_F(EffectsApi, SetNameReachesTheHeldEffectAndCastsFindTheKinds)
{
    // One name is set through the pointer object and the other through the plain object from
    // get(); both must reach the effect itself. The casts go by the effect's real kind:
    // "transform" answers as both CWeaponTransformEffect and its base CBoardEffect, while
    // "life_loss" answers as CBoardEffect but not as the derived kind.
    EXPECT_TRUE(Run(R"lua(
local f = kd.g_EffectsFactory.Instance()
ball = f.CreateAndLoadEffect("angry")
board = f.CreateAndLoadEffect("life_loss")
transform = f.CreateAndLoadEffect("transform")
ball.SetName("renamed")
board.get().SetName("")
assert(__cast(ball.get(), kd.CBallEffect) ~= nil)
assert(__cast(ball.get(), kd.CBoardEffect) == nil)
assert(__cast(board.get(), kd.CBoardEffect) ~= nil)
assert(__cast(board.get(), kd.CBallEffect) == nil)
assert(__cast(board.get(), kd.CWeaponTransformEffect) == nil)
local t = __cast(transform.get(), kd.CWeaponTransformEffect)
t.SetWeaponEffectId("cannon_effect")
-- a kind answers its base's methods
__cast(transform.get(), kd.CBoardEffect).SetName("changed")
)lua"));
    EXPECT_EQ("renamed", Held<kd::CEffect>("ball")->GetName());
    EXPECT_EQ("", Held<kd::CEffect>("board")->GetName());
    // Held is asked only for the base class, so the real type has to be found here before the
    // derived GetWeaponEffectId can be called.
    auto* transform = dynamic_cast<kd::CWeaponTransformEffect*>(Held<kd::CEffect>("transform"));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ("cannon_effect", transform->GetWeaponEffectId());
    EXPECT_EQ("changed", transform->GetName());
}

TEST_F(EffectsApi, PointerClassesSwapAndEmptyOnesRefuseCalls)
{
    // The swap leaves a empty and b with the effect, which is why the later a.SetName must be
    // reported rather than run. The typed object is then built from b's effect, so two pointer
    // objects of different classes share it.
    EXPECT_TRUE(Run(R"lua(
local f = kd.g_EffectsFactory.Instance()
a = f.CreateAndLoadEffect("angry")
b = kd.CEffectPtrT(nil)
test.eq(b.get(), nil)
a.swap(b)
test.eq(a.get(), nil)
assert(b.get() ~= nil)
test.eq(kd.CBallEffectPtrT(nil).get(), nil)
test.expect_report("", function() a.SetName("x") end)
-- a typed pointer object from a cast object
typed = kd.CBallEffectPtrT(__cast(b.get(), kd.CBallEffect))
)lua"));
    // The get() and cast results above are plain objects with references of their own;
    // uncollected, they would push the count below past 2.
    Collect();
    kd::CEffect* held = Held<kd::CEffect>("b");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held, Held<kd::CBallEffect>("typed"));
    EXPECT_EQ(2u, held->GetRefCount()) << "b and typed; the swap moved no count";
    Collect();
    // These are the last two holders, so the effect goes with the collection that follows, and
    // `held` must not be read from here on.
    EXPECT_TRUE(Run("b = nil typed = nil"));
    Collect();
}

TEST_F(EffectsApi, AFactoryEffectDroppedByTheScriptLivesOnInItsOwner)
{
    boost::intrusive_ptr<kd::CEffectOwner> owner(new kd::CEffectOwner());
    Declare([&](qv::lua::CLua& lua) {
        qvbind::i::Namespace* ns = qvbind::NewNamespace("fixture");
        // The bound lambda is turned into a plain function pointer by the unary plus and so can
        // capture nothing; it reaches the owner through this static, which is set anew on each
        // run.
        static kd::CEffectOwner* current = nullptr;
        current = owner.get();
        qvbind::AddFunction(ns, qvbind::Function("Give", +[](const kd::EffectPtr& e) { return current->AddEffect(e); }));
        lua.Insert(ns);
    });
    // Give passes on what AddEffect returns, so the second call shows the refusal as false.
    // Dropping p and collecting inside the script leaves the owner as the only possible holder.
    EXPECT_TRUE(Run(R"lua(
local p = kd.g_EffectsFactory.Instance().CreateAndLoadEffect("float")
test.eq(fixture.Give(p), true)
test.eq(fixture.Give(p), false, "an effect has one owner")
p = nil
test.collect()
)lua"));
    kd::CEffect* effect = owner->FindEffect("float");
    ASSERT_NE(effect, nullptr);
    // A count of 1 shows both that the script's reference is gone and that the refused second Give
    // left none behind.
    EXPECT_EQ(1u, effect->GetRefCount());
}

/// The widget effects on the time manager's clock, moved by hand.
class GuiEffectsApi : public GameApiTest
{
protected:
    gametest::WidgetClock clock;

    /// Advances the clock and updates the widget in the Lua global `w`.
    void Step(double ms)
    {
        // The clock moves first because Update takes no time argument: the effects see only what
        // the clock says. A failed assertion below ends just this helper, not the test that called
        // it.
        clock.Advance(ms);
        ASSERT_TRUE(Run("w.Update()"));
    }
};

TEST_F(GuiEffectsApi, ColourAndPositionChangeAfterTheirDelayCountedFromAttachment)
{
    // The last two numbers are duration and delay. Counted from attachment, the colour runs from
    // 500 to 1500 ms, and the position jumps to its target once 200 ms have passed.
    ASSERT_TRUE(Run(R"lua(
w = qv.gui.CWidgetPtrT(qv.gui.CWidget("w", 0, 0))
w.SetColor(qv.graphics.Color(0, 0, 0))
w.SetOffset(0, 0)
colour = kd.CColorChangeEffect(qv.graphics.Color(200, 100, 50), 1000, 500)
position = kd.CPositionChangeEffect(qv.misc.FloatVector(100, 40), 0, 200)
)lua"));
    // Built long before the attachment: the delays still count from it.
    clock.Advance(3000);
    // The script's own references are dropped and collected at once, so the effects can go on
    // working only if the widget holds them.
    ASSERT_TRUE(Run("w.AddEffect(colour) w.AddEffect(position) colour = nil position = nil collectgarbage()"));
    Step(100);
    EXPECT_TRUE(Run("local o = w.GetOffset() test.eq(o.X, 0) test.eq(w.GetColor().Red, 0)"));
    // Now 250 ms after attachment: past the position's delay of 200, still short of the colour's
    // 500.
    Step(150);
    EXPECT_TRUE(Run("local o = w.GetOffset() test.eq(o.X, 100, 'duration 0: at the target once the delay passed') "
                    "test.eq(o.Y, 40) test.eq(w.GetColor().Red, 0)"));
    // Now 1000 ms after attachment, 500 of them past the delay: half of the 1000 ms duration,
    // hence half of (200, 100, 50).
    Step(750);
    EXPECT_TRUE(Run("local c = w.GetColor() test.eq(c.Red, 100) test.eq(c.Green, 50) test.eq(c.Blue, 25)"));
    // Now 1600 ms, beyond the end at 1500. The colour has to stop at its target; carried on at the
    // same rate, red would be 220.
    Step(600);
    EXPECT_TRUE(Run("local c = w.GetColor() test.eq(c.Red, 200) test.eq(c.Green, 100) test.eq(c.Blue, 50)"));
}

TEST_F(GuiEffectsApi, ARemoveEffectMarksItsWidgetDeadAndTheParentDropsIt)
{
    // The script keeps `child` in a global of its own, so its flags can still be read whatever the
    // parent does with it.
    ASSERT_TRUE(Run(R"lua(
w = qv.gui.CWidgetPtrT(qv.gui.CWidget("parent", 0, 0))
child = qv.gui.CWidget("child", 0, 0)
w.AddWidget(child)
child.AddEffect(kd.CRemoveWidgetEffectPtrT(kd.CRemoveWidgetEffect(0)))
)lua"));
    Step(16);
    // Dividing and taking the remainder tests a single bit without bit operators. With a flag of
    // 4, flags of 6 give floor(1.5) % 2 = 1, and flags of 10 give floor(2.5) % 2 = 0.
    EXPECT_TRUE(Run("test.eq(math.floor(child.GetFlags() / qv.gui.CBaseWidget.FlagDead) % 2, 1, 'dead')"));
    Step(16);
    // Both nil and an empty pointer object count as gone.
    EXPECT_TRUE(Run("local c = w.GetWidget('child') test.eq(c == nil or c.get() == nil, true, 'dropped by the parent')"));
}

TEST_F(GuiEffectsApi, CollectionFreesOnlyWhatNothingHolds)
{
    ASSERT_TRUE(Run(R"lua(
kept = kd.CColorChangeEffect(qv.graphics.Color(1, 2, 3, 4), 10, 0)
held = kd.CColorChangeEffectPtrT(kept)
lone = kd.CRemoveWidgetEffect(5)
)lua"));
    qv::gui::CEffect* kept = gametest::HeldIn<kd::CColorChangeEffect>(L(), "held");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(2u, kept->GetRefCount()) << "the plain object and the pointer object";
    ASSERT_TRUE(Run("kept = nil lone = nil"));
    Collect();
    EXPECT_EQ(1u, kept->GetRefCount()) << "the pointer object keeps it";
    // The reference passes from the script to the widget. The bare pointer `kept` stays readable
    // only because the global w keeps that widget alive.
    ASSERT_TRUE(Run("w = qv.gui.CWidgetPtrT(qv.gui.CWidget('w', 0, 0)) w.AddEffect(held) held = nil"));
    Collect();
    EXPECT_EQ(1u, kept->GetRefCount()) << "now the widget's";
}

TEST_F(GuiEffectsApi, ConstructorsRefuseWrongArguments)
{
    // The first call lacks its third argument and the second gives a text where a number is
    // needed; neither may build an object.
    EXPECT_TRUE(Run(R"lua(
test.expect_report("Can't match constructor", function() return kd.CColorChangeEffect(qv.graphics.Color(1, 2, 3, 4), 10) end)
test.expect_report("Can't match constructor", function() return kd.CRemoveWidgetEffect("soon") end)
local e = kd.CRemoveWidgetEffect(true)
assert(e ~= nil, "a boolean is a number")
)lua"));
}

/// A bonus script in the main state over a real level: effects made by id and
/// given to a ball and to the paddle through the casts.
class BonusScript : public playfieldtest::PlayfieldFixture
{
protected:
    void SetUp() override
    {
        playfieldtest::PlayfieldFixture::SetUp();
        gametest::InstallGroup("Effects", playfieldtest::InsertInto(playfieldtest::kEffects, "Effects", kBonusEffects));
        // Set before the state is made, so reports from registering the API are caught too. The
        // observer captures this fixture, so TearDown has to take it away.
        qvbind::CHost::SetErrorReportObserver([this](qvbind::CHost&, const std::string& text) { Reports.push_back(text); });
        Main = std::make_unique<qv::lua::CLua>("main", false);
        qv::lua::BindQV(*Main);
        kd::RegisterGameLuaApi(*Main);
        Board.reset(new kd::CBoard());
        ASSERT_TRUE(Board->Load(BoardTemplate()));
        Level->SetBoard(Board);
        Board->SetPos(512.0f, 700.0f);
        Ball = MakeBall();
        Published = this;
        ASSERT_TRUE(qvbind::BeginDeclarations(Main.get()));
        qvbind::i::Namespace* ns = qvbind::NewNamespace("fixture");
        qvbind::AddFunction(ns, qvbind::Function("Ball", +[]() { return Published->Ball.get(); }));
        qvbind::AddFunction(ns, qvbind::Function("Board", +[]() { return Published->Board.get(); }));
        Main->Insert(ns);
        qvbind::EndDeclarations();
    }
    void TearDown() override
    {
        // The state goes first, while the ball and paddle its Lua objects may refer to still exist
        // and the observer can still take reports.
        Main.reset();
        qvbind::CHost::SetErrorReportObserver(nullptr);
        Ball.reset();
        Board.reset();
        playfieldtest::PlayfieldFixture::TearDown();
    }
    bool Run(const std::string& code)
    {
        qvbind::CurrentHostScope scope(Main.get());
        return Main->Run(code);
    }

    // The least and greatest direction times are equal, which leaves the angry ball no range to
    // vary in.
    static constexpr const char* kBonusEffects =
        "<effect id=\"angry\" type=\"angry_ball_effect\" name=\"angry\" time=\"5000\" min_change_direction_time=\"300\""
        " max_change_direction_time=\"300\" effect_active_height=\"100\"/>"
        "<effect id=\"life_loss\" type=\"life_loss_effect\" name=\"life_loss\"/>";
    // The bound functions capture nothing and find the running fixture through this pointer when
    // they are called.
    static BonusScript* Published;

    std::unique_ptr<qv::lua::CLua> Main;
    std::vector<std::string> Reports;
    boost::intrusive_ptr<kd::CBoard> Board;
    boost::intrusive_ptr<kd::CBall> Ball;
};
BonusScript* BonusScript::Published = nullptr;

TEST_F(BonusScript, EffectsMadeByIdGoToTheBallAndThePaddleOnce)
{
    ASSERT_TRUE(Run(R"lua(
local f = kd.g_EffectsFactory.Instance()
local p = f.CreateAndLoadEffect("angry")
local ball = fixture.Ball()
assert(ball.AddBallEffect(__cast(p.get(), kd.CBallEffect)) == true)
assert(ball.AddBallEffect(__cast(p.get(), kd.CBallEffect)) == false, "one owner")
local q = f.CreateAndLoadEffect("life_loss")
assert(fixture.Board().AddBoardEffect(__cast(q.get(), kd.CBoardEffect)) == true)
assert(fixture.Board().AddBoardEffect(__cast(q.get(), kd.CBoardEffect)) == false)
p = nil q = nil
collectgarbage() collectgarbage()
)lua"));
    // Reports.front() is evaluated only when the check fails, that is when there is a report to
    // show.
    EXPECT_TRUE(Reports.empty()) << Reports.front();
    kd::CEffect* angry = Ball->FindEffect("angry");
    ASSERT_NE(angry, nullptr) << "the ball keeps the effect the script dropped";
    // The count is compared with itself across another collection, not with a fixed number: a drop
    // would mean a Lua object had still been holding the effect.
    ASSERT_NE(Board->FindEffect("life_loss"), nullptr);
    // Only the owners hold them now: a frame runs them (ASan would catch a freed one).
    const uint32_t held = angry->GetRefCount();
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
    EXPECT_EQ(held, angry->GetRefCount());
    Frame();
    EXPECT_EQ(angry, Ball->FindEffect("angry"));
    EXPECT_NE(Board->FindEffect("life_loss"), nullptr);
}

} // namespace
