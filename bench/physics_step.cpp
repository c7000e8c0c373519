// One physics step of a full level: 300 dynamic bricks, 3 balls, 20 bonuses
// and 10 sensors, stepped through the game's world (contact filter and report)
// and, as the reference, the same bodies in a bare b2World doing the very same
// motion: the game's pairs as Box2D's own category and mask bits, and a
// listener of a few lines that turns a ball in PreSolve exactly as the game
// does (the same mirror and the same random turn from the same seed). Balls
// then never push bricks in either world, so the ratio is the glue's own cost
// per step: the wrapper lookups, the kind-pair filter, the report's dispatch
// and the end-of-step bookkeeping. Each iteration builds the scene afresh (not
// timed) and times 100 steps of 16 ms. Before timing, both worlds run the
// same 100 steps once and the largest difference in body positions is printed.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
// ball's velocity mirrored about the contact normal (turned by the report's own
// Reflect, so the random turn is the same), keeping its speed.
class BareBallListener : public b2ContactListener
{
public:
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
        b2Body* ball = (ballA ? fa : fb)->GetBody();
        const b2Vec2 v = ball->GetLinearVelocity();
        qv::misc::Vector<float> direction(kd::physics::ToPixels(v.x), kd::physics::ToPixels(v.y));
        if (!CPhysicsWorld::Instance().GetReport().Reflect(normal, direction))
            return;
        // In pixels per second, as the ball sets its direction.
        const float x = direction.X, y = direction.Y;
        if (x * x + y * y < 0.01f)
            return;
        const qv::misc::Vector<float> pixels(kd::physics::ToPixels(v.x), kd::physics::ToPixels(v.y));
        const float speed = std::sqrt(pixels.X * pixels.X + pixels.Y * pixels.Y);
        const float turned = std::sqrt(x * x + y * y);
        ball->SetLinearVelocity(
            b2Vec2(kd::physics::ToMetres(x / turned * speed), kd::physics::ToMetres(y / turned * speed)));
    }
};

// The same bodies, one for one and in the order they were made, in a world
// with the game's pairs and the ball listener.
std::unique_ptr<b2World> CopyToBareWorld(b2World& from, b2ContactListener& listener)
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
    }
    return to;
}

void StepGame()
{
    for (int i = 0; i < StepsPerIteration; ++i)
    {
        CPhysicsWorld::Instance().Step(16.0f);
        CPhysicsWorld::Instance().ProcessEvents();
    }
}

void StepBare(b2World& world)
{
    for (int i = 0; i < StepsPerIteration; ++i)
        world.Step(0.016f, 4, 2);
}

// Runs both worlds through the same 100 steps and prints how far apart their
// bodies end up, and how many bodies moved at all in each: the two figures
// below compare like with like only when these agree.
void PrintMotionCheck()
{
    BareBallListener listener;
    std::unique_ptr<Scene> scene(new Scene());
    b2World& game = CPhysicsWorld::Instance().GetWorld();
    std::unique_ptr<b2World> bare = CopyToBareWorld(game, listener);
    std::vector<b2Vec2> start;
    for (b2Body* b = game.GetBodyList(); b; b = b->GetNext())
        start.push_back(b->GetPosition());
    std::srand(Seed);
    StepGame();
    std::srand(Seed);
    StepBare(*bare);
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
}

void BM_GameWorldStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Scene> scene(new Scene());
        std::srand(Seed);
        state.ResumeTiming();
        StepGame();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GameWorldStep)->Unit(benchmark::kMillisecond);

void BM_BareBox2DSameMotionStep(benchmark::State& state)
{
    BareBallListener listener;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Scene> scene(new Scene());
        std::unique_ptr<b2World> bare = CopyToBareWorld(CPhysicsWorld::Instance().GetWorld(), listener);
        scene.reset();
        std::srand(Seed);
        state.ResumeTiming();
        StepBare(*bare);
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
    PrintMotionCheck();
    return bench::RunWithComparisons(
        argc, argv, {{"100 steps, game vs bare (same motion)", "BM_GameWorldStep", "BM_BareBox2DSameMotionStep", 1.0 / 1.3}});
}
