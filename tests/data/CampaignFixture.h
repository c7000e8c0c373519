#pragma once
// Plays levels of the shipped stock campaign headless inside the real game
// (gametest::RunRealGame: the built game.pack, the shipped main script, a
// throw-away home folder): a real game window, player, level and a level
// widget of the shipped game window's playfield size, time ticked by hand in
// the program's frame order,
// and a paddle that follows the ball. What one run saw is kept in a
// LevelRun; what the level scripts wrote to the error stream (their
// refusals and Error calls) is caught too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../game/GameTestEnv.h"
#include "../game/LevelFixture.h"
#include "../game/RealGameRun.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/screens/GameWindow.h"
#include "game/play/world/Level.h"
#include "game/screens/LevelWidget.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PhysicsFilter.h"
#include "game/play/world/PlayerState.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/gui/BaseWidget.h"
#include "qv/lua/Lua.h"
#include "support/TestPaths.h"

namespace campaigntest {

/// The stock campaign's container as the game installs it.
inline std::string StockCampaignFile() { return std::string(kd::le::CCampaigns::StockFolder) + "/000001.tpk"; }

/// A file of the staged data set (the data folder before packing).
inline std::string StagedFile(const std::string& name)
{
    return std::string(qvtest::BinaryDir()) + "/data_stage/" + name;
}

/// A staged property file's text without its XML declaration, as
/// gametest::InstallGroup takes it.
inline std::string StagedGroup(const std::string& name)
{
    std::string xml = gametest::ReadFile(StagedFile(name));
    if (xml.compare(0, 5, "<?xml") == 0)
        xml.erase(0, xml.find("?>") + 2);
    return xml;
}

/// Every value below `group` (named by `path`) that nothing has read, as
/// `path`, the elements below it with their ids, and the key.
inline void Unread(const qv::core::CSettingsGroup& group, const std::string& path, std::vector<std::string>& out)
{
    const qv::StringA88 idKey("id");
    for (unsigned long i = 0; i < group.EnumAttributes(); ++i)
        if (!group.IsValueRead(group.GetAttribute(i)))
            out.push_back(path + " \"" + group.GetAttribute(i).c_str() + "\"");
    for (const qv::core::CSettingsGroup* c = group.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
    {
        const std::string id = c->IsValue(idKey) ? "[" + c->GetValue(idKey) + "]" : std::string();
        Unread(*c, path + "/" + c->GetId().c_str() + id, out);
    }
}

/// What one level's run showed.
struct LevelRun
{
    std::string Name;
    bool HasScript = false;       ///< the description holds a level script
    size_t BricksAtStart = 0;
    size_t BricksLeft = 0;
    std::string Left;             ///< the identifiers and places of the bricks left
    bool ScriptDefined = false;   ///< "level_init" is a function of the level's state
    bool OpeningDone = false;     ///< the gameplay stage was reached
    bool Complete = false;        ///< the level won: its play over, its closing show begun
    int FramesToComplete = -1;
    size_t BricksMoved = 0;       ///< bricks that left their place at some time (scripts, paths, pushes)
    int32_t LivesAtStart = 0;
    int32_t Lives = 0;
    int32_t Score = 0;
    size_t MovingDescribed = 0;   ///< bricks the description makes in a state other than static
    size_t MovingAtStart = 0;     ///< bricks not static once the level is built
    size_t PastLimits = 0;        ///< what the level's limits refused or made static
    std::string ErrorStream;      ///< what scripts wrote to the error stream
    std::vector<std::string> Problems; ///< log lines at warning level and above
};

inline bool FunctionDefined(qv::lua::CLua* lua, const char* name)
{
    if (!lua)
        return false;
    lua_State* L = lua->GetLuaState();
    lua_getglobal(L, name);
    const bool is = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return is;
}

/// The playfield of the game window the game ships: the size of the level
/// widget of its template "kd_game_window" (1024 x 768 without one).
inline qv::misc::Vector<float> PlayfieldSize()
{
    const qv::StringA88 window("window"), widget("kd_level_widget"), id("id");
    const qv::core::CSettingsGroup* game = kd::GetGUISettings().GetChildByAttributeRef(window, id, "kd_game_window", true);
    const qv::core::CSettingsGroup* field = game ? game->GetChildByAttributeRef(widget, id, "kd_level_widget", true) : nullptr;
    if (!field)
        return qv::misc::Vector<float>(1024.0f, 768.0f);
    return qv::misc::Vector<float>(kd::GetDataFloat(*field, "width", 1024.0f), kd::GetDataFloat(*field, "height", 768.0f));
}

/// Where the paddle goes for a ball at `ballX`: under the ball, a little to
/// the side away from the nearest brick still to be broken, so that the
/// bounce leans towards that brick (a paddle hit off its centre sends the
/// ball off at an angle; right under the centre, straight up).
inline float PaddleUnder(const kd::CLevel& level, float ballX)
{
    float target = ballX;
    float best = 1e9f;
    for (const boost::intrusive_ptr<kd::CBrick>& brick : level.GetBricks())
        if (!brick->ReadFlag(kd::CBrick::FlagNotNeedToWin) && std::fabs(brick->GetPosition().X - ballX) < best)
        {
            best = std::fabs(brick->GetPosition().X - ballX);
            target = brick->GetPosition().X;
        }
    const float lean = std::max(-30.0f, std::min(30.0f, (target - ballX) * 0.2f));
    return ballX - lean;
}

/// Plays level `index` of `campaign` for at most `frames` frames of 16 ms
/// (stopping early once it is won): the opening runs, a click launches the
/// ball, and the paddle then stays under the first ball (PaddleUnder). `problems` is the
/// list RunRealGame fills; the lines it gains meanwhile go to the run.
inline void PlayLevel(kd::le::CCampaign& campaign, unsigned index, int frames,
                      const std::vector<std::string>& problems, LevelRun& run)
{
    size_t problemsBefore = problems.size();
    leveltest::CapturedStderr errors;
    {
        kd::le::CLevelEntry* entry = campaign.GetLevel(index);
        ASSERT_NE(entry, nullptr) << "level " << index;
        run.Name = entry->GetName();
        run.HasScript = !entry->GetData().Script.empty();
        const qv::misc::Vector<float> playfield = PlayfieldSize();
        kd::CGameWindow window;
        // What the window says of its own template is not the level's business.
        problemsBefore = problems.size();
        kd::CPlayer player(&window);
        player.SetCampaign(&campaign);
        player.SetLevelIndex(static_cast<int32_t>(index));
        player.SetLives(3); // as a game starts
        boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
        boost::intrusive_ptr<kd::CLevelWidget> widget = gametest::ShowLevel(*level, playfield.X, playfield.Y);
        auto countMoving = [&run](const kd::le::ObjectLists& lists) {
            for (const kd::le::Brick& b : lists.Bricks)
                run.MovingDescribed += b.Template && b.PhysicalState != kd::CBrick::PhysicalStatic;
        };
        for (const kd::le::Layer& layer : entry->GetData().Layers)
        {
            countMoving(layer);
            for (const kd::le::ObjectGroup& group : layer.ObjectGroups)
                countMoving(group);
        }
        level->Init(*entry);
        run.BricksAtStart = level->GetBricks().size();
        for (const boost::intrusive_ptr<kd::CBrick>& brick : level->GetBricks())
            run.MovingAtStart += brick->GetPhysicalState() != kd::CBrick::PhysicalStatic;
        // Where the bricks stand once the opening is over, and which left it.
        std::map<const kd::CBrick*, qv::misc::Vector<float>> startedAt;
        std::set<const kd::CBrick*> moved;
        run.ScriptDefined = FunctionDefined(level->GetScriptState(), "level_init");
        run.LivesAtStart = player.GetLives();

        // Won once play is over: the closing show that follows waits for a
        // game window's fade, which no window runs here.
        auto won = [&level] { return level->GetCurrentStage() > kd::LevelStageGameplay; };
        for (int i = 0; i < frames && !won(); ++i)
        {
            if (level->GetCurrentStage() == kd::LevelStageGameplay && !run.OpeningDone)
            {
                run.OpeningDone = true;
                for (const boost::intrusive_ptr<kd::CBrick>& brick : level->GetBricks())
                    startedAt[brick.get()] = brick->GetPosition();
            }
            int x = 512;
            if (!level->GetBalls().empty())
                x = static_cast<int>(std::lround(PaddleUnder(*level, level->GetBalls().front()->GetPosition().X)));
            widget->OnMouseMove(qv::misc::Vector<int>(x, 650), 0, false);
            // A new ball sits on the paddle until a click.
            const bool held = level->GetBoard() && level->GetBoard()->FindEffect("start_level_board_effect");
            if (held && run.OpeningDone && i % 25 == 0)
            {
                widget->OnMouseDown(qv::misc::Vector<int>(x, 650), qv::gui::CBaseWidget::LeftButton, 0, false);
                widget->OnMouseUp(qv::misc::Vector<int>(x, 650), qv::gui::CBaseWidget::LeftButton, 0, false);
            }
            gametest::StepLevelFrame(*level);
            for (const boost::intrusive_ptr<kd::CBrick>& brick : level->GetBricks())
            {
                const auto at = startedAt.find(brick.get());
                if (at != startedAt.end() && std::hypot(brick->GetPosition().X - at->second.X,
                                                        brick->GetPosition().Y - at->second.Y) > 1.0f)
                    moved.insert(brick.get());
            }
            if (won() && run.FramesToComplete < 0)
                run.FramesToComplete = i + 1;
        }
        run.Complete = won();
        run.BricksLeft = level->GetBricks().size();
        for (const boost::intrusive_ptr<kd::CBrick>& brick : level->GetBricks())
            run.Left += brick->GetId() + " (" + std::to_string(std::lround(brick->GetPosition().X)) + ", " +
                        std::to_string(std::lround(brick->GetPosition().Y)) + ") ";
        run.BricksMoved = moved.size();
        run.Lives = player.GetLives();
        run.Score = player.GetScore();
        kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
        run.PastLimits = world.GetBricksMadeStatic() + world.GetBricksNotBuilt() +
                         world.GetFilter().GetBrickPairsRefused() + level->GetBonusesRefused();
        level->Clear();
        widget->SetLevel(nullptr);
    }
    run.ErrorStream = errors.Take();
    run.Problems.assign(problems.begin() + static_cast<std::ptrdiff_t>(problemsBefore), problems.end());
}

/// A staged property file read into `tree`; its top element is returned
/// (the shared empty group when the file is missing or broken).
inline const qv::core::CSettingsGroup& LoadStaged(qv::core::CSettings& tree, const std::string& name,
                                                  const char* top)
{
    const std::string text = gametest::ReadFile(StagedFile(name));
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_TRUE(tree.LoadXmlFromString(text)) << name;
    return tree.GetChild(qv::StringA88(top));
}

/// The ids of the pictures resources.xml declares (every group).
inline std::set<std::string> DeclaredPictures()
{
    std::set<std::string> ids;
    qv::core::CSettings resources;
    const qv::core::CSettingsGroup& root = LoadStaged(resources, "properties/resources.xml", "resources");
    for (const qv::core::CSettingsGroup* g = root.GetFirstChildRef(); g; g = g->GetNextSiblingRef())
        for (const qv::core::CSettingsGroup* i = g->GetFirstChildRef(); i; i = i->GetNextSiblingRef())
            if (i->GetId() == qv::StringA88("image"))
                ids.insert(i->GetValue(qv::StringA88("id")));
    return ids;
}

/// The values of the attributes named in `keys` on every element below `group`.
inline void CollectValues(const qv::core::CSettingsGroup& group, const std::vector<const char*>& keys,
                          std::vector<std::string>& values)
{
    for (const qv::core::CSettingsGroup* c = group.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
    {
        for (const char* key : keys)
            if (c->IsValue(qv::StringA88(key)) && !c->GetValue(qv::StringA88(key)).empty())
                values.push_back(c->GetValue(qv::StringA88(key)));
        CollectValues(*c, keys, values);
    }
}

/// The "id" values of the children called `element` of `group`.
inline std::set<std::string> Ids(const qv::core::CSettingsGroup& group, const char* element, const char* key = "id")
{
    std::set<std::string> ids;
    for (const qv::core::CSettingsGroup* c = group.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        if (c->GetId() == qv::StringA88(element))
            ids.insert(c->GetValue(qv::StringA88(key)));
    return ids;
}

} // namespace campaigntest
