// One physics step of a full level: 300 dynamic bricks, 3 balls, 20 bonuses
// and 10 sensors, stepped through the game's world (contact filter and report)
// and, as the reference, the same bodies in a bare b2World with no filter and
// no listener. Each iteration builds the scene afresh (not timed) and times
// 100 steps of 16 ms; the figure to compare is the glue's overhead.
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

// The same bodies, one for one, in a world with Box2D's defaults otherwise.
std::unique_ptr<b2World> CopyToBareWorld(b2World& from)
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

void BM_BareBox2DStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Scene> scene(new Scene());
        std::unique_ptr<b2World> bare = CopyToBareWorld(CPhysicsWorld::Instance().GetWorld());
        scene.reset();
        state.ResumeTiming();
        for (int i = 0; i < StepsPerIteration; ++i)
            bare->Step(0.016f, 4, 2);
    }
}
BENCHMARK(BM_BareBox2DStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithComparisons(
        argc, argv, {{"100 steps, game filter+report vs bare", "BM_GameWorldStep", "BM_BareBox2DStep", 1.0 / 1.3}});
}
