// The player, effect owner, level object, paddle, ball, animated object and
// bonus bindings on a real level, as level scripts (and, for effects, the
// main state) use them.
#include "GameApiFixture.h"
#include "LevelObjectsFixture.h"

#include "game/scene/Animation.h"
#include "game/play/bricks/Bonus.h"
#include "game/scripting/LevelApi.h"
#include "qv/lua/PointerClass.h"

namespace {

using leveltest::LevelObjectsTest;

// The functions published to scripts are plain function pointers and can carry no state, so what
// they need sits in these globals. A test fills them before it runs a script, and TearDown empties
// them so that nothing points at the level of a finished test.
kd::CLevel* g_AddTarget = nullptr;
// An owning reference: it counts as one in the reference count the clone test checks.
boost::intrusive_ptr<kd::CBall> g_LastAdded;

// Stands for the level's own AddBall while the test needs only that.
bool TestAddBall(const boost::intrusive_ptr<kd::CBall>& ball)
{
    // Recorded before the target is looked at, so the ball is kept even when there is no target or
    // AddBall refuses it.
    g_LastAdded = ball;
    return g_AddTarget && g_AddTarget->AddBall(ball);
}

// Scripts cannot compare two values of one object (each is a record of its
// own): these answer natively which object a value holds.
const kd::CLevel* g_ExpectedLevel = nullptr;
// Only the address is compared; the object is never reached through this pointer and is not kept
// alive by it.
const kd::CLevelObject* g_ExpectedObject = nullptr;
// Null gives false even while the expected pointer is null too, so a script cannot pass this check
// with a missing level.
bool IsTheLevel(const kd::CLevel* level) { return level && level == g_ExpectedLevel; }
bool IsTheObject(const kd::CLevelObject* object) { return object && object == g_ExpectedObject; }

// Holds a bonus past the collection of the script values that led to it, so a test can look at its
// reference count afterwards.
boost::intrusive_ptr<kd::CBonus> g_KeptBonus;
void TestKeepBonus(const boost::intrusive_ptr<kd::CBonus>& bonus) { g_KeptBonus = bonus; }

class LevelObjects : public LevelObjectsTest
{
protected:
    void TearDown() override
    {
        g_AddTarget = nullptr;
        // The references go before the base fixture's TearDown runs, so no ball or bonus is still
        // held from here when it starts.
        g_LastAdded.reset();
        g_KeptBonus.reset();
        g_ExpectedLevel = nullptr;
        g_ExpectedObject = nullptr;
        LevelObjectsTest::TearDown();
    }
    /// IsTheLevel(l) and IsTheObject(o) for scripts, answering for this level and `object`.
    void PublishIdentity(const kd::CLevelObject* object)
    {
        // One expected object at a time: a second call replaces the first. Call it before running
        // a script that uses either function.
        g_ExpectedLevel = Level.get();
        g_ExpectedObject = object;
        PublishFunction("IsTheLevel", &IsTheLevel);
        PublishFunction("IsTheObject", &IsTheObject);
    }
};

// Constants are inherited through registered bases, which is why CBrick answers AnimLoop. The
// pointer classes forward methods but give nil for the constants.
TEST_F(LevelObjects, ClassesCarryTheirConstantsAndPointerClassesCarryNone)
{
    EXPECT_TRUE(Run("assert(CAnimatedObject.AnimOne == 0 and CAnimatedObject.AnimLoop == 1)\n"
                    "assert(CAnimatedObject.AnimPingPong == 2 and CAnimatedObject.AnimInverse == 3)\n"
                    "assert(CPlayer and CEffectOwner and CLevelObject and CBoard and CBoardPtrT and CBall)\n"
                    "assert(CBallPtrT and CAnimatedObject and CBrickPtrT and CBonus and CBonusPtrT)\n"
                    "assert(CBrick.AnimLoop == 1, 'constants of a registered base')\n"
                    "assert(CBrickPtrT.ShapeCircle == nil and CBrickPtrT.AnimLoop == nil)\n"
                    "assert(CBallPtrT.AnimLoop == nil and CBonusPtrT.AnimLoop == nil)"));
    // A failed method match is reported but does not make Run return false, so a passing script
    // alone proves too little: the error lines must be empty as well.
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, BrickPointersHoldTheirBrick)
{
    kd::CBrick* brick = Bricks[0].get();
    Publish("b", brick);
    PublishIdentity(brick);
    // Taken after publishing, so whatever the published value holds is already part of the
    // baseline.
    const uint32_t references = brick->GetRefCount();
    // The behavior is set through the pointer and read back natively below, which shows that the
    // call reaches the brick itself. After the swap q holds the brick and p holds nothing.
    EXPECT_TRUE(Run("assert(CBrickPtrT(nil).get() == nil)\n"
                    "local p = CBrickPtrT(b)\n"
                    "assert(IsTheObject(p.get()) and IsTheObject(p))\n"
                    "assert(IsTheLevel(p.GetLevel()))\n"
                    "p.SetAnimationBehavior(CBrick.AnimInverse)\n"
                    "local q = CBrickPtrT(nil)\n"
                    "q.swap(p)\n"
                    "assert(p.get() == nil and IsTheObject(q.get()))"));
    EXPECT_EQ(kd::CAnimatedObject::AnimInverse, Bricks[0]->GetAnimationBehavior());
    // The locals p and q are garbage once the script has ended, but their references are released
    // only when they are collected.
    Collect();
    EXPECT_EQ(references, brick->GetRefCount()) << "collected, the script's values hold nothing";
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, BallSpeedVelocityAndDirection)
{
    auto ball = MakeBall();
    // A 3-4-5 triangle: velocity (3, 4) gives speed 5, the number the script expects.
    Launch(*ball, 3.0f, 4.0f);
    Publish("ball", ball.get());
    // SetDirection changes the heading and keeps the speed. (0.05, 0.05) is about 0.07 long and
    // leaves the velocity at (3, 4); (0, -2) is scaled to the speed of 5 and gives (0, -5), not
    // (0, -2).
    EXPECT_TRUE(Run("assert(math.abs(ball.GetSpeed() - 5) < 1e-4, ball.GetSpeed())\n"
                    "local v = ball.GetVel()\n"
                    "assert(math.abs(v.X - 3) < 1e-4 and math.abs(v.Y - 4) < 1e-4)\n"
                    "v.X = 100\n"
                    "assert(math.abs(ball.GetVel().X - 3) < 1e-4, 'GetVel gives a copy')\n"
                    // Too short a direction is ignored.
                    "ball.SetDirection(0.05, 0.05)\n"
                    "assert(math.abs(ball.GetVel().X - 3) < 1e-4)\n"
                    "ball.SetDirection(0, -2)\n"
                    "local w = ball.GetVel()\n"
                    "assert(math.abs(w.X) < 1e-4 and math.abs(w.Y + 5) < 1e-4)\n"
                    "assert(math.abs(ball.GetSpeed() - 5) < 1e-4)"));
    EXPECT_NEAR(-5.0f, ball->GetVel().Y, 1e-4f);
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, ACloneJoinsTheLevelOnlyWhenAdded)
{
    auto ball = MakeBall();
    Launch(*ball, 0.0f, -300.0f);
    Publish("ball", ball.get());
    PublishFunction("TestAddBall", &TestAddBall);
    PublishIdentity(ball.get());
    g_AddTarget = Level.get();
    // The fixture's ball is already in the level, so the counts below start from one.
    ASSERT_EQ(1u, Level->EnumBalls());
    // The clone takes over the velocity: (0, -300) gives it speed 300. It is never added, so the
    // count is still one afterwards.
    EXPECT_TRUE(Run("local clone = ball.Clone()\n"
                    "assert(IsTheObject(ball) and clone.get() ~= nil and not IsTheObject(clone))\n"
                    "assert(IsTheLevel(clone.GetLevel()), 'a clone knows the level before it joins')\n"
                    "assert(math.abs(clone.GetSpeed() - 300) < 1e-3, 'the pointer answers the ball methods')\n"));
    EXPECT_EQ(1u, Level->EnumBalls());
    // A second clone, this time handed to native code as a pointer, which is how it gets into the
    // level.
    EXPECT_TRUE(Run("local c = ball.Clone()\n"
                    "assert(TestAddBall(c))\n"));
    EXPECT_EQ(2u, Level->EnumBalls());
    ASSERT_TRUE(g_LastAdded);
    // What joined is a separate object, not the original added twice.
    EXPECT_NE(ball, g_LastAdded);
    // The script's value held one reference; collected, the level's and ours remain.
    Collect();
    EXPECT_EQ(2u, g_LastAdded->GetRefCount());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, LevelObjectsReachTheirLevelAndDeadFlag)
{
    auto ball = MakeBall();
    Publish("ball", ball.get());
    // The cast makes the published type a pointer to const, so scripts see the same ball through
    // its const methods only.
    Publish("frozen", static_cast<const kd::CBall*>(ball.get()));
    PublishIdentity(ball.get());
    EXPECT_TRUE(Run("assert(IsTheLevel(ball.GetLevel()) and IsTheLevel(frozen.GetLevel()))\n"
                    "assert(not ball.IsDead())\n"
                    "assert(not frozen.GetLevel().IsComplete())\n"
                    "assert(frozen.IsDead() == false)\n"));
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);

    // A const object gets a read-only level; non-const methods match nothing.
    EXPECT_TRUE(Run("frozen.GetLevel().SetComplete()"));
    EXPECT_FALSE(Level->IsCompleteRequested());
    EXPECT_TRUE(Errors.Contains("SetComplete")) << leveltest::Joined(Errors.Lines);
    // Cleared so that the next check can only find the report of its own call.
    Errors.Lines.clear();
    EXPECT_TRUE(Run("frozen.SetDead(true)"));
    EXPECT_FALSE(ball->IsDead());
    EXPECT_TRUE(Errors.Contains("SetDead")) << leveltest::Joined(Errors.Lines);
    Errors.Lines.clear();

    // Comes after the checks that need a living ball, since the flag stays set from here on.
    EXPECT_TRUE(Run("ball.SetDead(true) assert(ball.IsDead())"));
    EXPECT_TRUE(ball->IsDead());

    // An object outside any level has no level.
    boost::intrusive_ptr<kd::CBall> loose(new kd::CBall());
    Publish("loose", loose.get());
    EXPECT_TRUE(Run("assert(loose.GetLevel() == nil)"));
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, PlayerLives)
{
    Publish("player", Level->GetPlayer());
    // 7.9 arrives as 7: the fraction is dropped, not rounded up to 8.
    EXPECT_TRUE(Run("player.SetLives(3) assert(player.GetLives() == 3)\n"
                    "player.SetLives(7.9) assert(player.GetLives() == 7, 'an int parameter truncates')"));
    // Read from the fixture's own player, which shows that the level handed out that object and
    // not a copy.
    EXPECT_EQ(7, Player.GetLives());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, PaddleAlphaAndTheIgnoredPhysicsSwitch)
{
    auto board = MakeBoard();
    Publish("board", board.get());
    PublishIdentity(board.get());
    const uint32_t references = board->GetRefCount();
    EXPECT_FLOAT_EQ(255.0f, board->GetAlpha());
    // select('#', ...) counts returned values: 0 means nothing came back, while a returned nil
    // would count as 1.
    EXPECT_TRUE(Run("assert(select('#', board.SetIgnorePhysObjects(true)) == 0)\n"
                    "board.SetAlpha(0)"));
    // Checked between the two scripts, because the next one sets the alpha back to 255.
    EXPECT_FLOAT_EQ(0.0f, board->GetAlpha());
    EXPECT_TRUE(Run("board.SetAlpha(255)\n"
                    "assert(IsTheLevel(board.GetLevel()))\n"
                    "local p = CBoardPtrT(board)\n"
                    "assert(IsTheObject(p.get()) and IsTheObject(p))\n"
                    "assert(CBoardPtrT(nil).get() == nil)"));
    EXPECT_FLOAT_EQ(255.0f, board->GetAlpha());
    Collect();
    EXPECT_EQ(Level->GetBoard(), board.get());
    EXPECT_EQ(references, board->GetRefCount()) << "the pointer's reference went with its value";
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, AnimationControls)
{
    kd::CAnimatedObject* animated = Bricks[0].get();
    Publish("obj", animated);
    // 7 lies outside the four named behaviors, 0 to 3, yet it is stored as given, neither refused
    // nor clamped. Of stop, pause and play, only that they can be called is checked, and that stop
    // returns nothing.
    EXPECT_TRUE(Run("obj.SetAnimationBehavior(CAnimatedObject.AnimPingPong)\n"
                    "assert(obj.GetAnimationBehavior() == 2)\n"
                    "obj.SetAnimationBehavior(7)\n"
                    "assert(obj.GetAnimationBehavior() == 7)\n"
                    "assert(select('#', obj.StopAnimation()) == 0)\n"
                    "obj.PauseAnimation() obj.PlayAnimation()\n"
                    "obj.SetSnap(true) assert(obj.IsSnap())\n"
                    "obj.SetSnap(false) assert(not obj.IsSnap())"));
    EXPECT_EQ(7, animated->GetAnimationBehavior());
    EXPECT_FALSE(animated->IsSnap());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, BonusesMadeByScripts)
{
    auto ball = MakeBall();
    Publish("ball", ball.get());
    PublishFunction("TestKeepBonus", &TestKeepBonus);
    // The ball's velocity serves as a position: level scripts get vectors only from the API.
    EXPECT_TRUE(Run("local b = CBonus('nope', ball.GetVel(), 100, false)\n"
                    "assert(b.IsDead(), 'an unknown id makes a dead bonus')\n"
                    "assert(b.GetLevel() == nil)\n"
                    "local thrown = CBonus('nope', ball.GetVel(), true, 1)\n"
                    "assert(thrown.IsDead())\n"
                    "TestKeepBonus(CBonusPtrT(b))\n"
                    "assert(CBonusPtrT(nil).get() == nil)"));
    EXPECT_TRUE(Errors.Contains("no bonus definition \"nope\"")) << leveltest::Joined(Errors.Lines);
    Errors.Lines.clear();
    Collect();
    // The pointer took the bonus over: collecting the script's values leaves it alive.
    ASSERT_TRUE(g_KeptBonus);
    // The one reference is g_KeptBonus itself; the script's plain value and its pointer value no
    // longer hold any.
    EXPECT_EQ(1u, g_KeptBonus->GetRefCount());
    EXPECT_TRUE(g_KeptBonus->IsDead());

    // Exactly four arguments.
    EXPECT_TRUE(Run("assert(CBonus('nope', ball.GetVel(), 100) == nil)"));
    EXPECT_TRUE(Errors.Contains("CBonus")) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelObjects, EffectsCannotBeAttachedInALevelState)
{
    auto ball = MakeBall();
    auto board = MakeBoard();
    Publish("ball", ball.get());
    Publish("board", board.get());
    // Baselines for the end of the test, where neither owner may have gained an effect from any of
    // the calls.
    const size_t ballEffects = ball->GetEffectCount();
    const size_t boardEffects = board->GetEffectCount();
    // The call to make, its result as text, and whether a failed match must be reported. Text
    // keeps nil (no method matched) apart from false (the method ran and refused). A nil effect
    // does match, so those cases report nothing.
    struct Case
    {
        const char* call;
        const char* result;
        bool reported;
    } cases[] = {
        {"ball.AddEffect(ball, 'x')", "nil", true}, {"ball.AddEffect(5)", "nil", true},
        {"ball.AddBallEffect(ball)", "nil", true},  {"board.AddBoardEffect(board)", "nil", true},
        {"ball.AddBallEffect({})", "nil", true},    {"ball.AddEffect(nil)", "false", false},
        {"ball.AddBallEffect(nil)", "false", false}, {"board.AddBoardEffect(nil)", "false", false},
    };
    for (const Case& c : cases)
    {
        Errors.Lines.clear();
        // The first case becomes "local r = ball.AddEffect(ball, 'x') assert(tostring(r) ==
        // 'nil')".
        EXPECT_TRUE(Run(std::string("local r = ") + c.call + " assert(tostring(r) == '" + c.result + "')")) << c.call;
        // One mistake, one report: the failed match, and nothing about classes
        // the level's state would lack.
        size_t unmatched = 0;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test;
        // each line that passes adds one.
        for (const std::string& line : Errors.Lines)
            unmatched += line.rfind("report: Can't match method to call", 0) == 0;
        size_t reports = 0;
        for (const std::string& line : Errors.Lines)
            reports += line.rfind("report: ", 0) == 0;
        // The two counts work together: one unmatched call and one report in total mean that the
        // failed match is the only thing reported.
        EXPECT_EQ(c.reported ? 1u : 0u, unmatched) << c.call << ": " << leveltest::Joined(Errors.Lines);
        EXPECT_EQ(c.reported ? 1u : 0u, reports) << c.call << ": " << leveltest::Joined(Errors.Lines);
        EXPECT_FALSE(Errors.Contains("can't find generic class")) << c.call;
    }
    EXPECT_EQ(ballEffects, ball->GetEffectCount());
    EXPECT_EQ(boardEffects, board->GetEffectCount());
}

TEST_F(LevelObjects, GemsCanBeGivenToTheLevel)
{
    // Empties the output gathered so far, so that the next Take returns only what AddGem prints.
    Out.Take();
    // Nil fits the gem parameter, so the call goes through and prints its own message. The level
    // in the second call is no gem, so that one fails at matching instead.
    EXPECT_TRUE(Run("g_Level.AddGem(nil)"));
    EXPECT_EQ("AddGem: no gem given\n", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
    EXPECT_TRUE(Run("g_Level.AddGem(g_Level)"));
    EXPECT_TRUE(Errors.Contains("report: Can't match method to call")) << leveltest::Joined(Errors.Lines);
    EXPECT_FALSE(Errors.Contains("can't find generic class")) << leveltest::Joined(Errors.Lines);
}

// ---------------------------------------------------------------- main state

class MainStateEffectOwner : public gametest::GameApiTest
{
protected:
    // Effects can be pushed to scripts only once their classes are declared, so this fills in
    // whichever of the two is absent.
    void SetUp() override
    {
        // The game API declares the effect pointer class; until it does, the
        // test declares it itself (a class is declared once per host).
        qvbind::CurrentHostScope scope(&Lua());
        // Looked up by C++ type, so a class counts as declared whatever its script name is, and
        // the test's own names can differ.
        const bool effect = Lua().FindGenericClass(qvbind::i::ClassIdentity<kd::CEffect>()) != nullptr;
        const bool pointer = Lua().FindGenericClass(qvbind::i::ClassIdentity<kd::EffectPtr>()) != nullptr;
        Declare([effect, pointer](qv::lua::CLua& host) {
            qvbind::i::Namespace* ns = qvbind::NewNamespace("");
            // Each class is added only if its lookup failed, which keeps to one declaration per
            // host.
            if (!effect)
                qvbind::AddClass(ns, qvbind::Class<kd::CEffect>("TestEffect"));
            if (!pointer)
                qvbind::AddClass(ns, qv::lua::DeclarePointerClass<kd::CEffect>("TestEffectPtrT"));
            host.Insert(ns);
        });
    }

    // The host is made current for the conversion, then lua_setglobal takes the value off the
    // stack and binds it to the name.
    void Push(const char* name, kd::CLevelObject* owner)
    {
        qvbind::CurrentHostScope scope(&Lua());
        qvbind::i::Result<kd::CLevelObject*>::Push(&Lua(), L(), owner);
        lua_setglobal(L(), name);
    }
    // Pushes the effect as its pointer class, the form in which AddEffect takes it.
    void Push(const char* name, const kd::EffectPtr& effect)
    {
        qvbind::CurrentHostScope scope(&Lua());
        qvbind::i::Result<kd::EffectPtr>::Push(&Lua(), L(), effect);
        lua_setglobal(L(), name);
    }

    // Effect names in list order, joined by single spaces, so one string comparison checks both
    // content and order.
    static std::string Names(const kd::CEffectOwner& owner)
    {
        std::string names;
        for (auto it = owner.GetEffects(); !it.AtEnd(); it.Next())
            names += (names.empty() ? "" : " ") + it.Get()->GetName();
        return names;
    }
};

kd::EffectPtr Named(const char* name) { return kd::EffectPtr(new kd::CEffect(name)); }

TEST_F(MainStateEffectOwner, NamedAddPlacesBeforeTheFirstOfThatName)
{
    boost::intrusive_ptr<kd::CLevelObject> owner(new kd::CLevelObject());
    // Two effects named x, so that placing before the first one can be told from placing before
    // the last.
    owner->AddEffect(Named("a"));
    owner->AddEffect(Named("x"));
    owner->AddEffect(Named("x"));
    Push("owner", owner.get());
    kd::EffectPtr e = Named("e");
    kd::EffectPtr f = Named("f");
    kd::EffectPtr g = Named("g");
    Push("e", e);
    Push("f", f);
    Push("g", g);
    // From "a x x", e goes before the first x: "a e x x". No effect is named none, so f goes to
    // the end, and g, given without a name, follows it. The last two calls change nothing.
    EXPECT_TRUE(Run("assert(owner.AddEffect(e, 'x') == true)\n"
                    "assert(owner.AddEffect(f, 'none') == true)\n"
                    "assert(owner.AddEffect(g) == true)\n"
                    // Once attached, an effect is refused, here and elsewhere.
                    "assert(owner.AddEffect(e) == false)\n"
                    "assert(owner.AddEffect(e, 'a') == false)"));
    EXPECT_EQ("a e x x f g", Names(*owner));
    boost::intrusive_ptr<kd::CLevelObject> other(new kd::CLevelObject());
    Push("other", other.get());
    // e still belongs to the first owner, so this one refuses it; nil is refused even with a name
    // given.
    EXPECT_TRUE(Run("assert(other.AddEffect(e) == false)\n"
                    "assert(other.AddEffect(nil, 'x') == false)"));
    EXPECT_EQ(0u, other->GetEffectCount());
    // In this state the classes are reached through the kd table, where level scripts use them as
    // globals, and there is no g_Level in it.
    EXPECT_TRUE(Run("assert(kd.CBall and kd.CBallPtrT and kd.CAnimatedObject.AnimInverse == 3)\n"
                    "assert(kd.CBrick.AnimLoop == 1 and kd.CBrickPtrT.ShapeCircle == nil and kd.g_Level == nil)"));
}

} // namespace
