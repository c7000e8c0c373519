/*
 * Stands in for the game objects that physics contacts reach, and records which of their callbacks
 * ran. Each double overrides its callbacks without calling the base class, so a contact leaves a
 * text entry in a shared CallLog and has no gameplay effect. The fixture drives the one world
 * instance through its steps, collects the sounds that the world's report emits, and puts the
 * world back after each test. Tests then compare entry and sound counts.
 */
#pragma once
// Recording doubles of the parties the contact report calls, and a fixture
// that gives every test a fresh world with its walls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BallVelocity.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PhysicsReport.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/bricks/Brick.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/Ball.h"

namespace kdtest {

typedef qv::misc::Vector<float> Vec;

struct CallLog
{
    std::vector<std::string> calls;
    // Matches the whole string, and each match adds 1 because the comparison converts to int. With
    // "ball:spark" logged twice, Count("ball:spark") is 2 and Count("ball") is 0.
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }
};

class RecordingBall : public kd::CBall
{
public:
    RecordingBall(CallLog& log, float x, float y, float diameter = 20.0f) : m_Log(log)
    {
        m_Body.RaiseFlag(kd::physics::BodyFlagNoDamping);
        m_Body.SetCircleShape(diameter);
        m_Body.SetPosition(x, y);
    }
    void OnBrickHit(kd::CBrick*, const Vec&, const Vec&) override { m_Log.calls.push_back("ball:brick_hit"); }
    void AddSparkEffect(const Vec& point, const Vec&) override
    {
        m_Log.calls.push_back("ball:spark");
        // Overwritten by each spark, so after several only the last point remains; the log still
        // counts them all.
        LastSpark = point;
    }
    bool IsInAir() const override { return InAir; }
    // Set by the test to choose what IsInAir answers.
    bool InAir = false;
    Vec LastSpark;

private:
    // Not owned: the log must outlive the ball, as the fixture's does for doubles local to a test
    // body.
    CallLog& m_Log;
};

class RecordingBrick : public kd::CBrick
{
public:
    RecordingBrick(CallLog& log, float x, float y, float w = 50.0f, float h = 26.0f) : m_Log(log)
    {
        m_Body.SetBoxShape(w, h);
        m_Body.SetPosition(x, y);
    }
    void OnBallCollision(kd::CBall*) override { m_Log.calls.push_back("brick:ball_collision"); }
    void OnBrickCollision(kd::CBrick*) override { m_Log.calls.push_back("brick:brick_collision"); }
    void OnSideCollision() override { m_Log.calls.push_back("brick:side_collision"); }

private:
    CallLog& m_Log;
};

class RecordingBoard : public kd::CBoard
{
public:
    RecordingBoard(CallLog& log, float x, float y, float w = 100.0f, float h = 20.0f) : m_Log(log)
    {
        m_Body.RaiseFlag(kd::physics::BodyFlagKinematic);
        m_Body.SetBoxShape(w, h);
        SetPos(x, y);
    }
    void OnBallHit(kd::CBall*) override { m_Log.calls.push_back("board:ball_hit"); }
    bool IsLifeLossActive() const override { return LifeLoss; }
    // Set by the test to choose what IsLifeLossActive answers.
    bool LifeLoss = false;

private:
    CallLog& m_Log;
};

class RecordingBonus : public kd::CBonus
{
public:
    RecordingBonus(CallLog& log, float x, float y) : m_Log(log)
    {
        m_Body.SetCircleShape(20.0f);
        m_Body.SetPosition(x, y);
    }

protected:
    void OnCaught(kd::CBoard*) override { m_Log.calls.push_back("bonus:caught"); }

private:
    CallLog& m_Log;
};

class RecordingTrigger : public kd::CTriggerObject
{
public:
    RecordingTrigger(CallLog& log, int kind, float x, float y, float diameter = 30.0f) : m_Log(log)
    {
        m_Body.SetKind(kind);
        m_Body.SetCircleShape(diameter);
        m_Body.SetPosition(x, y);
    }
    void OnBrickContact(kd::CLevelObject*) override { m_Log.calls.push_back("trigger:brick"); }
    void OnBallContact(kd::CLevelObject*) override { m_Log.calls.push_back("trigger:ball"); }
    void OnBoardContact(kd::CLevelObject*) override { m_Log.calls.push_back("trigger:board"); }

private:
    CallLog& m_Log;
};

struct SoundCall
{
    // An owned copy of the key, so it stays valid after the sink call returns.
    std::string key;
    Vec position;
};

class PhysicsWorldTest : public ::testing::Test
{
protected:
    kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }
    void SetUp() override
    {
        World().ResetWithWalls();
        World().GetReport().SetBounceAngle(0.0f);
        // The sink captures this fixture, while the world instance outlives it; TearDown has to
        // remove the sink.
        World().GetReport().SetSoundSink([this](const char* key, const Vec& p) { sounds.push_back({key, p}); });
    }
    void TearDown() override
    {
        // Detached before the reset, so nothing can reach the captured fixture once it is
        // destroyed.
        World().GetReport().SetSoundSink(nullptr);
        World().ResetWithWalls();
    }
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            World().Step(16.0f);
            // Events are handled after every step rather than once at the end: Step(3) makes three
            // 16 ms steps with three rounds of callbacks.
            World().ProcessEvents();
        }
    }
    int SoundCount(const std::string& key) const
    {
        int n = 0;
        for (const SoundCall& s : sounds)
            n += s.key == key;
        return n;
    }

    CallLog log;
    std::vector<SoundCall> sounds;
};

} // namespace kdtest
