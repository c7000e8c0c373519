#pragma once
// The gameplay test fixture: the game's timer tree on the real time manager,
// ticked by hand in fixed frame steps; the game's random source made
// seedable or scripted; a renderer over a recording device; a Lua state
// "main" whose stub functions record their calls; the property tree's groups
// loaded from small fixture files; particle descriptions in a temp folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "GameTestEnv.h"
#include "game/services/GameRandom.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/RecordingDevice.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/Rect.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace gametest {

/// The game's timer tree, as the application builds it, for the life of the
/// object.
class GameTimerTree
{
public:
    GameTimerTree()
    {
        qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
        m_Main = tm.AttachGroupTimer("main", tm.GetRoot());
        auto game = Group("game", m_Main.get());
        Group("physics", game);
        Group("background_timer", game);
        auto gameplay = Group("gameplay_timer", game);
        auto feedback = Group("feedback_timer", game);
        Group("brick_feedback_timer", feedback);
        Group("bonus_main_timer", gameplay);
        auto anim = Group("lvl_obj_anim_timer", gameplay);
        Group("animation_timer", anim);
        Group("script_timer", anim);
        Group("occurrence_timer", game);
        Group("visual_effects_timer", game);
    }
    ~GameTimerTree() { qv::core::CTimeManager::Instance().RemoveGroupTimer(m_Main.get()); }
    GameTimerTree(const GameTimerTree&) = delete;
    GameTimerTree& operator=(const GameTimerTree&) = delete;

    /// One frame of `ms` milliseconds through the whole tree.
    void Tick(float ms) { qv::core::CTimeManager::Instance().GetRoot()->Tick(ms); }
    /// `frames` frames of `ms` each.
    void Run(int frames, float ms)
    {
        for (int i = 0; i < frames; ++i)
            Tick(ms);
    }
    static qv::core::CGroupTimer* Get(const char* name) { return qv::core::CTimeManager::Instance().GetTimer(name); }

private:
    static qv::core::CGroupTimer* Group(const char* name, qv::core::CGroupTimer* parent)
    {
        return qv::core::CTimeManager::Instance().AttachGroupTimer(name, parent).get();
    }
    qv::core::GroupTimerPtr m_Main;
};

/// The game's random draws for the life of the object: scripted draws first,
/// then a seeded rand().
class ScriptedRandom
{
public:
    explicit ScriptedRandom(unsigned seed = 1)
    {
        std::srand(seed);
        kd::SetGameRandSource([this] {
            if (m_Draws.empty())
                return std::rand();
            int d = m_Draws.front();
            m_Draws.pop_front();
            return d;
        });
    }
    ~ScriptedRandom() { kd::SetGameRandSource({}); }
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;
    void Script(std::initializer_list<int> draws) { m_Draws.insert(m_Draws.end(), draws); }

private:
    std::deque<int> m_Draws;
};

/// A renderer that records what reaches its device and draws nothing.
struct RecordingRenderer
{
    RecordingRenderer()
    {
        auto device = std::make_unique<qv::graphics::test::CRecordingDevice>();
        Device = device.get();
        Renderer = std::make_unique<qv::graphics::CRenderer>(std::move(device));
    }
    qv::graphics::test::CRecordingDevice* Device;
    std::unique_ptr<qv::graphics::CRenderer> Renderer;
    qv::graphics::CRenderer* operator->() { return Renderer.get(); }
    qv::graphics::CRenderer* get() { return Renderer.get(); }

    /// Flushes, then the bounding box of every quad (six vertices) that
    /// reached the device, in order.
    std::vector<qv::misc::Rect<float>> QuadBoxes()
    {
        Renderer->Flush();
        std::vector<qv::misc::Rect<float>> boxes;
        for (const auto& draw : Device->Draws())
            for (size_t q = 0; q + 6 <= draw.size(); q += 6)
            {
                float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
                for (size_t i = q; i < q + 6; ++i)
                {
                    x0 = std::min(x0, draw[i].x), y0 = std::min(y0, draw[i].y);
                    x1 = std::max(x1, draw[i].x), y1 = std::max(y1, draw[i].y);
                }
                boxes.emplace_back(x0, y0, x1 - x0, y1 - y0);
            }
        return boxes;
    }
};

/// The Lua state "main" with stubs: `record(name)` appends to `calls`, and
/// every name given to the constructor is a function that records itself.
class RecordingMainLua
{
public:
    explicit RecordingMainLua(const std::vector<std::string>& stubs = {})
        : m_Lua(std::make_unique<qv::lua::CLua>("main", false))
    {
        qvbind::CHost::SetErrorReportObserver([this](qvbind::CHost&, const std::string& text) { Errors.push_back(text); });
        std::string code = "calls = {} function record(name) calls[#calls + 1] = name end\n";
        for (const std::string& s : stubs)
            code += s + " = function() record('" + s + "') end\n";
        EXPECT_TRUE(m_Lua->Run(code));
    }
    ~RecordingMainLua() { qvbind::CHost::SetErrorReportObserver({}); }

    /// The recorded calls, joined by blanks.
    std::string Calls()
    {
        m_Lua->Run("calls_text = table.concat(calls, ' ')");
        lua_State* L = m_Lua->GetLuaState();
        lua_getglobal(L, "calls_text");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    qv::lua::CLua& Lua() { return *m_Lua; }
    std::vector<std::string> Errors;

private:
    std::unique_ptr<qv::lua::CLua> m_Lua;
};

/// A top-level group of the property tree for the life of the object, from
/// a fixture file under tests/game/fixtures; removed again afterwards, so that
/// later tests see the tree without it.
class ScopedGroup
{
public:
    ScopedGroup(const char* root, const std::string& fixture) : m_Root(root)
    {
        InstallGroup(root, ReadFile(std::string(qvtest::SourceDir()) + "/tests/game/fixtures/" + fixture));
    }
    ~ScopedGroup()
    {
        qv::core::CSettings& tree = kd::GetSettingsTree();
        while (const qv::core::CSettingsGroup* g = tree.GetChildRef(qv::StringA88(m_Root)))
            tree.RemoveChild(*g);
    }
    ScopedGroup(const ScopedGroup&) = delete;
    ScopedGroup& operator=(const ScopedGroup&) = delete;

private:
    const char* m_Root;
};

/// Particle descriptions loaded into the engine's library from a temp folder
/// (the working directory for the life of the object).
class ParticleFolder
{
public:
    explicit ParticleFolder(const std::string& particleXml) : m_Cwd(m_Tmp.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        m_Tmp.Write("properties/particle.xml", particleXml);
        EXPECT_TRUE(qv::graphics::CParticleLibrary::Instance().Load());
        qv::graphics::SeedParticleRandom();
    }
    ~ParticleFolder() { qv::misc::CGamePack::Reopen(nullptr); }

private:
    qvtest::TempFolder m_Tmp;
    qvtest::ScopedWorkingDirectory m_Cwd;
};

} // namespace gametest
