#pragma once
// Special objects in a headless level: the level builder's road for a
// description, balls with real bodies in the physics world, and frames of the
// special objects ticked by hand on the game's timer tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BallVelocity.h"
#include "LevelFixture.h"
#include "game/play/world/Physics.h"
#include "game/play/bricks/SpecialObject.h"
#include "game/campaign/ObjectDescriptions.h"

namespace specialtest {

typedef qv::misc::Vector<float> Vec;

/// A ball that counts its updates and records what is done to its trail.
class TrailBall : public kd::CBall
{
public:
    TrailBall(const Vec& pos, const Vec& vel)
    {
        m_Body.RaiseFlag(kd::physics::BodyFlagNoDamping);
        m_Body.SetCircleShape(10.0f);
        m_Body.SetPosition(pos.X, pos.Y);
        gametest::SetBallVelocity(*this, vel.X, vel.Y);
    }
    void DoUpdate() override { ++Updates; }
    void SetEmissionStopped(bool stopped) override { Trail.push_back(stopped ? "stop" : "resume"); }
    void DropParticleTrail() override { Trail.push_back("drop"); }
    void SetTrailStaticHidden(bool hidden) override { Trail.push_back(hidden ? "hide static" : "show static"); }
    int Updates = 0;
    std::vector<std::string> Trail;
};

/// A description of an object of that template; an exit id gives it
/// portal parameters.
inline kd::le::SpecialObject Describe(const std::string& templateId, const std::string& id, const Vec& pos,
                                      const std::string& exit = std::string())
{
    kd::le::SpecialObject d;
    d.Template = templateId;
    d.Id = id;
    d.Pos = pos;
    if (!exit.empty())
    {
        auto* portal = new kd::le::CPortalParam;
        portal->ExitPortal = exit;
        d.Params = portal;
    }
    return d;
}

class SpecialObjectFixture : public leveltest::LevelFixture
{
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        World().ResetWithWalls();
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        World().ResetWithWalls();
    }
    kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

    /// The level builder's road for one description: null when left out.
    kd::SpecialObjectPtr Build(const kd::le::SpecialObject& d)
    {
        kd::SpecialObjectPtr object = kd::CSpecialObjectsFactory::Instance().CreateFromDescription(d);
        if (!object)
            return object;
        object->SetLevel(Level.get());
        if (!object->InitFromDescription(d))
            return kd::SpecialObjectPtr();
        Level->GetSpecialObjects().push_front(object);
        Level->RegisterForDrawing(object.get());
        return object;
    }

    /// Build for a kind that must come out.
    template <class Kind>
    boost::intrusive_ptr<Kind> Place(const std::string& templateId, const std::string& id, const Vec& pos,
                                     const std::string& exit = std::string())
    {
        boost::intrusive_ptr<Kind> object(dynamic_cast<Kind*>(Build(Describe(templateId, id, pos, exit)).get()));
        EXPECT_TRUE(object) << templateId;
        return object;
    }

    /// Takes every special object out of the level.
    void ClearSpecialObjects()
    {
        for (const kd::SpecialObjectPtr& object : Level->GetSpecialObjects())
            Level->UnregisterFromDrawing(object.get());
        Level->GetSpecialObjects().clear();
    }

    boost::intrusive_ptr<TrailBall> AddBall(const Vec& pos, const Vec& vel)
    {
        boost::intrusive_ptr<TrailBall> ball(new TrailBall(pos, vel));
        EXPECT_TRUE(Level->AddBall(ball));
        return ball;
    }

    /// One frame of the special objects as the level runs them, then 20 ms pass.
    void Tick(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            for (const kd::SpecialObjectPtr& object : Level->GetSpecialObjects())
                object->AnimateAndUpdate();
            Timers.Tick(20.0f);
        }
    }

    void ClearBalls()
    {
        for (const auto& ball : Level->GetBalls())
            Level->UnregisterFromDrawing(ball.get());
        Level->GetBalls().clear();
    }

    static bool Holds(const kd::CLevel::BallList& list, const kd::CBall* ball)
    {
        for (const auto& b : list)
            if (b.get() == ball)
                return true;
        return false;
    }

    gametest::ScopedGroup Templates{"SpecialObjects", "special_objects.xml"};
};

} // namespace specialtest
