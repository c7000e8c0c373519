// One physics step of a full level: 300 dynamic bricks, 3 balls, 20 bonuses
// and 10 sensors, stepped through the game's world (contact filter and report)
// and, as the reference, the same bodies in a bare b2World with no filter and
// no listener. Each iteration builds the scene afresh (not timed) and times
// 100 steps of 16 ms.
// The bare world lets every pair touch (bonuses push bricks, sensors report to
// no one), so it solves more contacts than the game; the second reference
// gives the bare world the game's pairs through Box2D's own category and mask
// bits. Neither runs the very same motion: the game turns a ball before Box2D
// solves its contact, so balls never push bricks, while in the bare worlds
// they do and the bricks knock into each other.
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "RatioReport.h"
#include "game/Physics.h"
#include "game/PhysicsReport.h"
#include "game/PhysicsStandIns.h"

namespace {

using kd::physics::CPhysicsWorld;

const int StepsPerIteration = 100;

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
            ball->GetBody().SetVelocity(250.0f - i * 200.0f, -400.0f);
            objects.emplace_back(ball);
        }
        for (int i = 0; i < 20; ++i)
        {
            kd::CBonus* bonus = new kd::CBonus();
            bonus->GetBody().SetCircleShape(30.0f);
            bonus->GetBody().SetPosition(50.0f + i * 48.0f, 520.0f);
            bonus->GetBody().SetVelocity(0.0f, 120.0f);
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

// The same bodies, one for one, in a world with Box2D's defaults otherwise;
// with `samePairs` the game's pairs as category and mask bits.
std::unique_ptr<b2World> CopyToBareWorld(b2World& from, bool samePairs)
{
    std::unique_ptr<b2World> to(new b2World(b2Vec2(0.0f, 0.0f)));
    to->SetAllowSleeping(true);
    to->SetWarmStarting(false);
    to->SetContinuousPhysics(false);
    for (b2Body* b = from.GetBodyList(); b; b = b->GetNext())
    {
        b2BodyDef def;
        def.type = b->GetType();
        def.position = b->GetPosition();
        def.angle = b->GetAngle();
        def.linearVelocity = b->GetLinearVelocity();
        def.angularVelocity = b->GetAngularVelocity();
        def.linearDamping = b->GetLinearDamping();
        def.angularDamping = b->GetAngularDamping();
        b2Body* copy = to->CreateBody(&def);
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        {
            b2FixtureDef fixture;
            fixture.shape = f->GetShape();
            fixture.density = f->GetDensity();
            fixture.friction = f->GetFriction();
            fixture.restitution = f->GetRestitution();
            fixture.isSensor = f->IsSensor();
            if (samePairs)
                fixture.filter = PairsOf(b);
            copy->CreateFixture(&fixture);
        }
    }
    return to;
}

void BM_GameWorldStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Scene> scene(new Scene());
        state.ResumeTiming();
        for (int i = 0; i < StepsPerIteration; ++i)
        {
            CPhysicsWorld::Instance().Step(16.0f);
            CPhysicsWorld::Instance().ProcessEvents();
        }
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GameWorldStep)->Unit(benchmark::kMillisecond);

void BareSteps(benchmark::State& state, bool samePairs)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Scene> scene(new Scene());
        std::unique_ptr<b2World> bare = CopyToBareWorld(CPhysicsWorld::Instance().GetWorld(), samePairs);
        scene.reset();
        state.ResumeTiming();
        for (int i = 0; i < StepsPerIteration; ++i)
            bare->Step(0.016f, 4, 2);
    }
}
void BM_BareBox2DStep(benchmark::State& state) { BareSteps(state, false); }
BENCHMARK(BM_BareBox2DStep)->Unit(benchmark::kMillisecond);

void BM_BareBox2DSamePairsStep(benchmark::State& state) { BareSteps(state, true); }
BENCHMARK(BM_BareBox2DSamePairsStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithComparisons(
        argc, argv,
        {{"100 steps, game vs bare (no filter)", "BM_GameWorldStep", "BM_BareBox2DStep", 1.0 / 1.3},
         {"100 steps, game vs bare (same pairs)", "BM_GameWorldStep", "BM_BareBox2DSamePairsStep", 1.0 / 1.3}});
}
