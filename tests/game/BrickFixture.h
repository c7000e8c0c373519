#pragma once
// Bricks built the way the level builds them: a template read from a
// "brick_template" element, a level description naming it, a fresh physics
// world, the game's timer tree ticked by hand, scripted random draws and the
// constants, feedback templates and marker effects the brick reads.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "GameplayFixture.h"
#include "game/play/bricks/Brick.h"
#include "game/campaign/BrickTemplate.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/Settings.h"

namespace bricktest {

typedef qv::misc::Vector<float> Vec;

inline const char* kBrickConstants =
    "<feed_back_bricks><phisycal_bricks pre_dead_delay=\"500\"/></feed_back_bricks>"
    "<collisions><sounds collision_ball_brick_1=\"hit_one\" collision_ball_brick_2=\"hit_two\""
    " collision_ball_brick_3=\"hit_many\"/></collisions>"
    "<bonus min_fall_speed=\"100\" max_fall_speed=\"300\"/>"
    "<max_brick_velocity max_vel=\"400\"/>";

inline const char* kFeedbackTemplates =
    "<Templates><feed_back_templates>"
    "<feed_back_template id=\"swell\" type=\"resize\" awaking_time=\"100\" sleeping_time=\"200\" resize_x=\"0.2\""
    " resize_y=\"0.1\"/>"
    "<feed_back_template id=\"swell_no_time\" type=\"resize\" resize_x=\"0.2\" resize_y=\"0.1\"/>"
    "<feed_back_template id=\"shake\" type=\"random_shake\" shake_time=\"300\" new_pos_time=\"50\""
    " random_offset_interval=\"10 6\" random_min_limit=\"2 1\"/>"
    "<feed_back_template id=\"spin\" type=\"spin\"/>"
    "</feed_back_templates></Templates>";

inline const char* kMarkerEffects =
    "<Effects>"
    "<effect id=\"RectangleBonusParticle\" type=\"particle_effect\" name=\"marker_rectangle\"/>"
    "<effect id=\"TriangleBonusParticle\" type=\"particle_effect\" name=\"marker_triangle\"/>"
    "<effect id=\"CircleBonusParticle\" type=\"particle_effect\" name=\"marker_circle\"/>"
    "<effect id=\"DefaultBonusParticle\" type=\"particle_effect\" name=\"marker_default\"/>"
    "</Effects>";

/// A template read from one "brick_template" element's attributes (and children).
inline boost::intrusive_ptr<kd::CBrickTemplate> MakeTemplate(const std::string& attributes,
                                                             const std::string& children = "")
{
    qv::core::CSettings doc;
    EXPECT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?><brick_template id=\"t\" " + attributes + ">" +
                                      children + "</brick_template>"));
    return boost::intrusive_ptr<kd::CBrickTemplate>(new kd::CBrickTemplate(doc.GetFirstChild()));
}

/// A brick of `level` at `pos`, 50 x 26 (a circle of 50 for shape="2"), with
/// 3 hit points, the physical state and the three script bodies (brick
/// collision, ball collision, destroy), built from a template of those attributes.
inline boost::intrusive_ptr<kd::CBrick> AddLevelBrick(kd::CLevel& level, const std::string& id,
                                                      const std::string& templateAttributes, int state,
                                                      qv::misc::Vector<float> pos,
                                                      const std::array<std::string, 3>& scripts = {"", "", ""})
{
    kd::le::Brick d;
    d.Template = MakeTemplate(templateAttributes);
    d.Id = id;
    d.Pos = pos;
    d.Size = qv::misc::Vector<float>(50.0f, 26.0f);
    d.Hp = 3;
    d.PhysicalState = state;
    d.Scripts = scripts;
    boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
    level.AddBrick(brick);
    EXPECT_TRUE(brick->Init(d));
    return brick;
}

class BrickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        World().ResetWithWalls();
        gametest::InstallConstants(kBrickConstants);
        gametest::InstallGroup("Templates", kFeedbackTemplates);
        gametest::InstallGroup("Effects", kMarkerEffects);
    }
    void TearDown() override { World().ResetWithWalls(); }

    static kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

    /// A description at (200, 150), 50 x 26, 3 hit points, naming `tmpl`.
    static kd::le::Brick Description(const boost::intrusive_ptr<kd::CBrickTemplate>& tmpl)
    {
        kd::le::Brick d;
        d.Template = tmpl;
        d.Id = "b1";
        d.Pos = Vec(200.0f, 150.0f);
        d.Size = Vec(50.0f, 26.0f);
        d.Hp = 3;
        return d;
    }

    /// A brick built from the template's attributes; `edit` changes the description first.
    boost::intrusive_ptr<kd::CBrick> Build(const std::string& templateAttributes,
                                           const std::function<void(kd::le::Brick&)>& edit = {})
    {
        kd::le::Brick d = Description(MakeTemplate(templateAttributes));
        if (edit)
            edit(d);
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        EXPECT_TRUE(brick->Init(d));
        return brick;
    }

    /// One frame of `ms` through the timer tree, then the brick's own update.
    void Frame(kd::CBrick& brick, float ms)
    {
        timers.Tick(ms);
        brick.Tick();
    }

    gametest::GameTimerTree timers;
    gametest::ScriptedRandom random;
};

} // namespace bricktest
