// One physics step of a full level: 300 fixed bricks, 3 balls, 20 bonuses
// and 10 sensors, stepped through the game's world (contact filter and report)
// and, as the reference, the same bodies in a bare b2World doing the very same
// motion: the game's pairs as Box2D's own category and mask bits, and a
// listener of a few lines that turns a ball in PreSolve exactly as the game
// does (the same mirror and the same random turn from the same seed).
// As in the game, a turn made inside a step changes only the velocity the
// ball keeps; the ball hands it to its body after the step (its update does
// so every frame). The bricks are fixed (a level's static bricks) and
// immortal: bricks that balls push about collide among themselves in an order
// that follows the broad phase's history, which differs between a world
// built through the game's bodies and a copy, so the motion could not be the
// same in both; and a brick that dies changes the pairs on one side only.
// The ratio is thus the glue's own cost per step: the
// wrapper lookups, the kind-pair filter, the report's dispatch and the
// end-of-step bookkeeping. Each iteration builds the scene afresh (not timed)
// and times 100 steps of 16 ms. Before timing, both worlds run the same 100
// steps once: when their bodies end up apart, or a different number of them
// moved, the two sides did different work and the program stops with exit
// status 1 instead of printing a ratio.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "RatioReport.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/bricks/Brick.h"
#include "game/services/GameSettingsTree.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PhysicsReport.h"
#include "game/play/paddle/Ball.h"

namespace {

using kd::physics::CPhysicsWorld;

const int StepsPerIteration = 100;
const unsigned Seed = 1234;
// Largest random turn of a reflected ball, degrees, in both worlds.
const float BounceAngle = 5.0f;
// The motion check: bodies of the two worlds may end at most this far apart.
const float MotionTolerancePixels = 0.5f;

class Sensor : public kd::CTriggerObject
{
public:
    Sensor(float x, float y)
    {
        m_Body.SetKind(kd::physics::KindBlackHole);
        m_Body.SetCircleShape(40.0f);
        m_Body.SetPosition(x, y);
    }
};

struct Scene
{
    std::vector<std::unique_ptr<kd::CLevelObject>> objects;
    std::vector<kd::CBall*> balls;

    Scene()
    {
        CPhysicsWorld& world = CPhysicsWorld::Instance();
        world.ResetWithWalls();
        world.GetReport().SetSoundSink([](const char*, const qv::misc::Vector<float>&) {});
        world.GetReport().SetBounceAngle(BounceAngle);
        for (int row = 0; row < 15; ++row)
            for (int column = 0; column < 20; ++column)
            {
                kd::CBrick* brick = new kd::CBrick();
                brick->GetBody().SetBoxShape(48.0f, 24.0f);
                brick->GetBody().SetPosition(37.0f + column * 50.0f, 40.0f + row * 27.0f);
                // Fixed, like a level's static bricks, and never destroyed by a hit.
                brick->SetPhysicalState(kd::CBrick::PhysicalStatic);
                brick->RaiseFlag(kd::CBrick::FlagImmortal);
                objects.emplace_back(brick);
            }
        for (int i = 0; i < 3; ++i)
        {
            kd::CBall* ball = new kd::CBall();
            ball->GetBody().RaiseFlag(kd::physics::BodyFlagNoDamping);
            ball->GetBody().SetCircleShape(20.0f);
            ball->GetBody().SetPosition(300.0f + i * 200.0f, 650.0f);
            // The ball keeps its own velocity; bounces only turn it.
            const float vx = 250.0f - i * 200.0f;
            ball->SetSpeed(std::sqrt(vx * vx + 400.0f * 400.0f));
            ball->SetDirection(vx, -400.0f);
            objects.emplace_back(ball);
            balls.push_back(ball);
        }
        for (int i = 0; i < 20; ++i)
        {
            kd::CBonus* bonus =
                new kd::CBonus("bench_bonus", qv::misc::Vector<float>(50.0f + i * 48.0f, 520.0f), 120.0f, false);
            bonus->GetBody().SetCircleShape(30.0f);
            objects.emplace_back(bonus);
        }
        for (int i = 0; i < 10; ++i)
            objects.emplace_back(new Sensor(80.0f + i * 95.0f, 470.0f));
    }
};

// Box2D category bits standing for the game's kinds in this scene.
enum : uint16
{
    CatWall = 1,
    CatBrick = 2,
    CatBall = 4,
    CatBonus = 8,
    CatSensor = 16
};

// The pairs the game's filter lets touch in this scene (no paddle in it).
b2Filter PairsOf(const b2Body* body)
{
    b2Filter filter;
    const auto* wrapper = reinterpret_cast<const kd::physics::CPhysicsBody*>(
        const_cast<b2Body*>(body)->GetUserData().pointer);
    const int kind = wrapper ? wrapper->GetKind() : -1;
    switch (kind)
    {
    case -1:
        // The bottom wall lets balls out: losing them is the game's business.
        filter.categoryBits = CatWall;
        filter.maskBits = body == CPhysicsWorld::Instance().GetWall(3) ? CatBrick : CatBrick | CatBall;
        break;
    case kd::physics::KindBrick: filter.categoryBits = CatBrick; filter.maskBits = CatWall | CatBrick | CatBall; break;
    case kd::physics::KindBall: filter.categoryBits = CatBall; filter.maskBits = CatWall | CatBrick | CatSensor; break;
    case kd::physics::KindBonus: filter.categoryBits = CatBonus; filter.maskBits = 0; break;
    default: filter.categoryBits = CatSensor; filter.maskBits = CatBall; break;
    }
    return filter;
}

// Answers ball contacts as the game's report does, with nothing else: the
// velocity the ball keeps is mirrored about the contact normal (turned by the
// report's own Reflect, so the random turn is the same), keeping its speed,
// and handed to the body after the step, as the game's ball does. The
// arithmetic is the ball's own (CBall::SetDirection and SetSpeed), step for
// step, so that both worlds see the very same numbers.
class BareBallListener : public b2ContactListener
{
public:
    /// A ball of the bare world and the velocity (pixels a second) it starts with.
    void AddBall(b2Body* body, const qv::misc::Vector<float>& velocity)
    {
        Kept& k = m_Balls[body];
        k.Velocity = velocity;
        k.SpeedSquared = velocity.X * velocity.X + velocity.Y * velocity.Y;
    }

    /// After a step: every ball hands its kept velocity to its body (CBall::SetSpeed of its own speed).
    void PushVelocities()
    {
        for (auto& ball : m_Balls)
        {
            Kept& k = ball.second;
            const float speed = std::sqrt(k.Velocity.X * k.Velocity.X + k.Velocity.Y * k.Velocity.Y);
            if (k.SpeedSquared > 0.1f)
            {
                if (speed > 0.0001f)
                    k.Velocity = qv::misc::Vector<float>(k.Velocity.X / speed * speed, k.Velocity.Y / speed * speed);
                else
                    k.Velocity = qv::misc::Vector<float>(speed, 0.0f);
            }
            else
                k.Velocity = qv::misc::Vector<float>(speed, 0.0f);
            k.SpeedSquared = speed * speed;
            const b2Vec2 v(kd::physics::ToMetres(k.Velocity.X), kd::physics::ToMetres(k.Velocity.Y));
            ball.first->SetLinearVelocity(v);
            if (v.x != 0.0f || v.y != 0.0f)
                ball.first->SetAwake(true);
        }
    }

    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        const bool ballA = fa->GetFilterData().categoryBits == CatBall;
        if (!ballA && fb->GetFilterData().categoryBits != CatBall)
            return;
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        qv::misc::Vector<float> normal(kd::physics::ToPixels(manifold.normal.x), kd::physics::ToPixels(manifold.normal.y));
        const float length = std::sqrt(normal.X * normal.X + normal.Y * normal.Y);
        if (length > 0.0f)
            normal = qv::misc::Vector<float>(normal.X / length, normal.Y / length);
        if (ballA)
            normal = -normal;
        auto ball = m_Balls.find((ballA ? fa : fb)->GetBody());
        if (ball == m_Balls.end())
            return;
        Kept& k = ball->second;
        qv::misc::Vector<float> direction = k.Velocity;
        if (!CPhysicsWorld::Instance().GetReport().Reflect(normal, direction))
            return;
        const float x = direction.X, y = direction.Y;
        const float squared = x * x + y * y;
        if (squared < 0.01f)
            return;
        const float turned = std::sqrt(squared);
        const float speed = std::sqrt(k.SpeedSquared);
        k.Velocity = qv::misc::Vector<float>(x / turned * speed, y / turned * speed);
    }

private:
    struct Kept
    {
        qv::misc::Vector<float> Velocity;
        float SpeedSquared = 0.0f;
    };
    std::map<b2Body*, Kept> m_Balls;
};

// The same bodies, one for one and in the order they were made, in a world
// with the game's pairs and the ball listener, which learns the balls and the
// velocities they keep.
std::unique_ptr<b2World> CopyToBareWorld(b2World& from, BareBallListener& listener)
{
    std::unique_ptr<b2World> to(new b2World(b2Vec2(0.0f, 0.0f)));
    to->SetAllowSleeping(true);
    to->SetWarmStarting(false);
    to->SetContinuousPhysics(false);
    to->SetContactListener(&listener);
    // Box2D lists the newest body first.
    std::vector<b2Body*> bodies;
    for (b2Body* b = from.GetBodyList(); b; b = b->GetNext())
        bodies.push_back(b);
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
    {
        b2Body* b = *it;
        b2BodyDef def;
        def.type = b->GetType();
        def.position = b->GetPosition();
        def.angle = b->GetAngle();
        def.linearVelocity = b->GetLinearVelocity();
        def.angularVelocity = b->GetAngularVelocity();
        def.linearDamping = b->GetLinearDamping();
        def.angularDamping = b->GetAngularDamping();
        def.fixedRotation = b->IsFixedRotation();
        def.bullet = b->IsBullet();
        b2Body* copy = to->CreateBody(&def);
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        {
            b2FixtureDef fixture;
            fixture.shape = f->GetShape();
            fixture.density = f->GetDensity();
            fixture.friction = f->GetFriction();
            fixture.restitution = f->GetRestitution();
            fixture.isSensor = f->IsSensor();
            fixture.filter = PairsOf(b);
            copy->CreateFixture(&fixture);
        }
        // The game sets masses itself: the copy's must not come from the densities.
        b2MassData mass;
        b->GetMassData(&mass);
        copy->SetMassData(&mass);
        const auto* wrapper = reinterpret_cast<const kd::physics::CPhysicsBody*>(b->GetUserData().pointer);
        if (wrapper && wrapper->GetKind() == kd::physics::KindBall)
            if (const kd::CBall* ball = dynamic_cast<const kd::CBall*>(wrapper->GetOwner()))
                listener.AddBall(copy, ball->GetVel());
    }
    return to;
}

// A frame's physics as the level runs it: the step, its events, and each
// ball handing the velocity it keeps to its body (what the ball's update does
// every frame: SetSpeed of its own speed, here without acceleration).
void StepGame(const Scene& scene)
{
    for (int i = 0; i < StepsPerIteration; ++i)
    {
        CPhysicsWorld::Instance().Step(16.0f);
        CPhysicsWorld::Instance().ProcessEvents();
        for (kd::CBall* ball : scene.balls)
            ball->SetSpeed(ball->GetSpeed());
    }
}

void StepBare(b2World& world, BareBallListener& listener)
{
    for (int i = 0; i < StepsPerIteration; ++i)
    {
        world.Step(0.016f, 4, 2);
        listener.PushVelocities();
    }
}

// Runs both worlds through the same 100 steps and prints how far apart their
// bodies end up, and how many bodies moved at all in each. The two figures
// below compare like with like only when these agree: answers whether they do.
bool MotionCheck()
{
    BareBallListener listener;
    std::unique_ptr<Scene> scene(new Scene());
    b2World& game = CPhysicsWorld::Instance().GetWorld();
    std::unique_ptr<b2World> bare = CopyToBareWorld(game, listener);
    std::vector<b2Vec2> start;
    for (b2Body* b = game.GetBodyList(); b; b = b->GetNext())
        start.push_back(b->GetPosition());
    std::srand(Seed);
    StepGame(*scene);
    std::srand(Seed);
    StepBare(*bare, listener);
    float largest = 0.0f;
    int movedGame = 0, movedBare = 0, count = 0;
    const b2Body* g = game.GetBodyList();
    const b2Body* r = bare->GetBodyList();
    for (size_t i = 0; g && r; g = g->GetNext(), r = r->GetNext(), ++i, ++count)
    {
        largest = std::fmax(largest, kd::physics::ToPixels((g->GetPosition() - r->GetPosition()).Length()));
        movedGame += kd::physics::ToPixels((g->GetPosition() - start[i]).Length()) > 0.01f;
        movedBare += kd::physics::ToPixels((r->GetPosition() - start[i]).Length()) > 0.01f;
    }
    std::printf("Motion check after %d steps: %d bodies (bare world %d); moved: game %d, bare %d; "
                "largest position difference %.4g px\n\n",
                StepsPerIteration, count, bare->GetBodyCount(), movedGame, movedBare, largest);
    const bool same = count == bare->GetBodyCount() && count == game.GetBodyCount() && movedGame == movedBare &&
                      largest <= MotionTolerancePixels;
    if (!same)
        std::fprintf(stderr,
                     "Motion check failed: the two worlds did not do the same work (tolerance %.2g px); "
                     "no ratio is measured\n",
                     MotionTolerancePixels);
    std::fflush(stdout);
    return same;
}

void BM_GameWorldStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Scene> scene(new Scene());
        std::srand(Seed);
        state.ResumeTiming();
        StepGame(*scene);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GameWorldStep)->Unit(benchmark::kMillisecond);

void BM_BareBox2DSameMotionStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        BareBallListener listener;
        std::unique_ptr<Scene> scene(new Scene());
        std::unique_ptr<b2World> bare = CopyToBareWorld(CPhysicsWorld::Instance().GetWorld(), listener);
        scene.reset();
        std::srand(Seed);
        state.ResumeTiming();
        StepBare(*bare, listener);
        state.PauseTiming();
        bare.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareBox2DSameMotionStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The bonuses of the scene need their definition, or they are dead from the start.
    kd::GetSettingsTree().LoadXmlFromString("<?xml version=\"1.0\"?><Bonuses><bonus id=\"bench_bonus\"/></Bonuses>");
    if (!MotionCheck())
        return 1;
    return bench::RunAlternated(
        argc, argv, {{"100 steps, game vs bare (same motion)", "BM_GameWorldStep", "BM_BareBox2DSameMotionStep", 1.0 / 1.3}});
}
