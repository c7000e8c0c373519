#pragma once
// A headless level driven frame by frame: the game's timer tree ticked by
// hand, a game window that records what the level asks of it, a player, the
// constants the level reads, and probe objects of every kind that write their
// per-frame calls into one shared log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameplayFixture.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/bricks/Brick.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/play/world/FloatTextEffect.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "game/screens/GameWindow.h"
#include "game/play/bricks/Gem.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelScript.h"
#include "game/play/world/LevelImage.h"
#include "game/play/world/Lights.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/Ball.h"
#include "game/play/world/PlayerState.h"
#include "game/play/world/ShowText.h"
#include "game/play/bricks/SpecialObject.h"
#include "game/campaign/Campaign.h"
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"

namespace leveltest {

/// What happened, in order: "<name>:<what>".
inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

inline std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& s : items)
        text += (text.empty() ? "" : " ") + s;
    return text;
}

/// Writes its owner's name and the hook into the log; used by every probe.
struct ProbeName
{
    std::string Name;
    void Note(const char* what) const { Log().push_back(Name + ":" + what); }
};

template <class Base>
class Probe : public Base, public ProbeName
{
public:
    explicit Probe(const std::string& name, int32_t drawOrder)
    {
        Name = name;
        this->SetDrawOrder(drawOrder);
    }
    void DoUpdate() override { Note("update"); }
    void OnRemove() override { Note("remove"); }
    void Draw(qv::graphics::CRenderer*) override { Note("draw"); }
    void DrawShadow(qv::graphics::CRenderer*) override { Note("shadow"); }
};

class ProbeBall : public Probe<kd::CBall>
{
public:
    explicit ProbeBall(const std::string& name) : Probe(name, kd::DrawOrderBall) {}
    void SetDynamicEmissionStopped(bool stopped) override
    {
        if (stopped)
            Note("emission stopped");
    }
};

class ProbeBoard : public Probe<kd::CBoard>
{
public:
    explicit ProbeBoard(const std::string& name) : Probe(name, kd::DrawOrderBoard) {}
    void OnLevelFinished() override { Note("level finished"); }
};

/// The kinds whose per-frame entry animates, then updates.
template <class Base, int32_t Order>
class AnimatedProbe : public Probe<Base>
{
public:
    explicit AnimatedProbe(const std::string& name) : Probe<Base>(name, Order) {}
    void AnimateAndUpdate() override
    {
        this->Note("animate");
        this->Update();
    }
};

typedef AnimatedProbe<kd::CSpecialObject, kd::DrawOrderSpecialObject> ProbeSpecialObject;
/// A point light draws itself (its debug cross) in Render, without the
/// effect hooks around Draw.
class ProbeLight : public AnimatedProbe<kd::CPointLight, kd::DrawOrderPointLight>
{
public:
    explicit ProbeLight(const std::string& name) : AnimatedProbe(name) {}
    void Render(qv::graphics::CRenderer*) override { Note("draw"); }
};

class ProbeImage : public Probe<kd::CLevelImage>
{
public:
    explicit ProbeImage(const std::string& name) : Probe(name, kd::DrawOrderLevelImage) {}
    void Tick() override
    {
        Note("tick");
        Update();
    }
};

typedef Probe<kd::CBonus> ProbeBonus;
typedef Probe<kd::CGem> ProbeGem;
typedef Probe<kd::CTriggerObject> ProbeBullet;

/// An effect of any name that finishes by itself once `durationMs` have
/// passed on the timer group "game".
class TimedEffect : public kd::CEffect
{
public:
    TimedEffect(const std::string& name, float durationMs)
        : CEffect(name),
          m_Timer(kd::GetTimeManager().AttachTimer(kd::GetTimeManager().GetTimer("game"))),
          m_Duration(durationMs)
    {
    }
    ~TimedEffect() override { m_Timer->Destroy(); }
    void Update() override
    {
        if (m_Timer->GetTime() >= m_Duration)
            SetFinished();
    }

private:
    qv::core::TimerPtr m_Timer;
    float m_Duration;
};

/// The game window the level talks to, recording each call.
class RecordingGameWindow : public kd::CGameWindow
{
public:
    void OnLevelFinished() override { Calls.push_back("OnLevelFinished"); }
    void StartFadeOut() override { Calls.push_back("StartFadeOut"); }
    int GetFadeState() const override { return FadeState; }
    void ShowDifficultyDialog() override { Calls.push_back("ShowDifficultyDialog"); }
    void PlayAddGemEffect() override { Calls.push_back("PlayAddGemEffect"); }
    void ShowInformationValue(const std::wstring& text, const qv::graphics::Color&, float in, float show,
                              float out) override
    {
        Infos.push_back(std::string(text.begin(), text.end()));
        Times = {in, show, out};
    }

    std::vector<std::string> Calls;
    std::vector<std::string> Infos;
    std::vector<float> Times;
    int FadeState = 0;
};

/// The constants the level reads.
inline const std::string kLevelConstants =
    std::string(gametest::kDefaultOptions) +
    "<icons><offsets bonus_list_offset=\"10 20\"/></icons>"
    "<ball><max_balls value=\"3\" information_text=\"max balls %i\" score=\"500\"/>"
    "<max_speed information_text=\"max speed %i\" score=\"250\"/></ball>"
    "<level><finish_level_effect ball_stop_delay=\"1000\" final_effect_main_delay=\"3000\""
    " final_effect_main_camp_delay=\"5000\"/>"
    "<finish_info win_text=\"won %i\" win_score=\"1000\" warp_text=\"warp\"/>"
    "<difficulty_dialog after_level_number=\"2\"/></level>"
    "<info_panel text_color=\"255 255 255 255\" text_show_alpha_time=\"100\" text_show_time=\"2000\""
    " text_hide_alpha_time=\"300\"/>"
    "<live><sounds lose=\"life_lost\"/></live>";

/// The game's "settings" group of game.xml, with the finish effect switched on or off.
inline void InstallGameSettings(bool finishEffect, bool immortal = false)
{
    gametest::InstallGroup("game", std::string("<game><settings enable_finish_level_effect=\"") +
                                       (finishEffect ? "true" : "false") + "\"><gameplay immortal=\"" +
                                       (immortal ? "true" : "false") + "\"/></settings></game>");
}

/// Every log line of level "lua" and above while it lives, and every script error report.
struct CapturedErrors
{
    std::vector<std::string> Lines;
    CapturedErrors()
    {
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& message) {
            if (level >= qv::diag::LogError)
                Lines.push_back(std::string(channel) + ": " + message);
        });
        qvbind::CHost::SetErrorReportObserver(
            [this](qvbind::CHost&, const std::string& text) { Lines.push_back("report: " + text); });
    }
    ~CapturedErrors()
    {
        qv::diag::CLog::Instance().SetObserver({});
        qvbind::CHost::SetErrorReportObserver({});
    }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;
    bool Contains(const std::string& part) const
    {
        for (const std::string& line : Lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    /// The texts of the script error reports among the lines, in order.
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> reports;
        for (const std::string& line : Lines)
            if (line.rfind("report: ", 0) == 0)
                reports.push_back(line.substr(8));
        return reports;
    }
};

/// What a standard stream (descriptor 2, standard error; or 1, standard
/// output) gets while the capture lives: the descriptor goes to a temporary
/// file, so C and C++ writers alike are caught. Nested captures end in
/// reverse order.
///
/// The metered streams count an entry equal to the one before it instead of
/// writing it again. The capture and each Take start that afresh: what is
/// written after a Take is never counted as a repeat of what came before,
/// and the count of the repeats before it is in the text it takes.
class CapturedStream
{
public:
    explicit CapturedStream(int descriptor) : m_Descriptor(descriptor)
    {
        qv::diag::RestartErrorLimits();
        Flush();
        m_File = std::tmpfile();
        m_Saved = m_File ? ::dup(m_Descriptor) : -1;
        if (m_Saved >= 0)
            ::dup2(::fileno(m_File), m_Descriptor);
    }
    ~CapturedStream()
    {
        Flush();
        if (m_Saved >= 0)
        {
            ::dup2(m_Saved, m_Descriptor);
            ::close(m_Saved);
        }
        if (m_File)
            std::fclose(m_File);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    /// The text since the last call.
    std::string Take()
    {
        qv::diag::RestartErrorLimits();
        Flush();
        std::string text;
        if (!m_File)
            return text;
        char buffer[4096];
        // Read at an offset of our own: the descriptor shares its position
        // with the writers, which must keep appending at the end.
        for (ssize_t n; (n = ::pread(::fileno(m_File), buffer, sizeof buffer, m_Read)) > 0; m_Read += n)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

private:
    static void Flush()
    {
        std::cerr.flush();
        std::cout.flush();
        std::fflush(stderr);
        std::fflush(stdout);
    }

    int m_Descriptor;
    std::FILE* m_File = nullptr;
    int m_Saved = -1;
    off_t m_Read = 0;
};

/// What the level API's Error writes (the standard error stream).
class CapturedStderr : public CapturedStream
{
public:
    CapturedStderr() : CapturedStream(2) {}
};

/// What level scripts print (the standard output stream).
class CapturedStdout : public CapturedStream
{
public:
    CapturedStdout() : CapturedStream(1) {}
};

/// "Lua Error" reports shown in boxes, as where a player reads them: the
/// first report of a level shows its box (the box's caption and text are kept
/// in Boxes), which stays up for `readFor` before the player closes it; the
/// error report observer is removed, so that it does not take the reports in
/// place of the box. The level's scripts get `frameTime` a frame from the
/// next budget the level opens. The switches and the frame time are put
/// back when it goes.
class ReadReportBoxes
{
public:
    ReadReportBoxes(std::chrono::milliseconds readFor, std::chrono::microseconds frameTime)
        : m_FrameTime(kd::CLevelScriptContext::Instance().GetFrameTime())
    {
        qvbind::CHost::SetErrorReportObserver({});
        qv::diag::message::SetBoxPresenter(
            [this, readFor](const std::string& caption, const std::string& text, const std::vector<std::string>&) {
                Boxes.push_back(caption + ": " + text);
                std::this_thread::sleep_for(readFor);
                qv::diag::message::BoxResult shown;
                shown.Shown = true;
                shown.Pressed = 0;
                return shown;
            });
        qv::diag::message::SupressBoxes(false);
        kd::CLevelScriptContext::Instance().SetFrameTime(frameTime);
    }
    ~ReadReportBoxes()
    {
        kd::CLevelScriptContext::Instance().SetFrameTime(m_FrameTime);
        qv::diag::message::SetBoxPresenter(nullptr);
        qv::diag::message::ResetSwitches();
    }
    ReadReportBoxes(const ReadReportBoxes&) = delete;
    ReadReportBoxes& operator=(const ReadReportBoxes&) = delete;

    std::vector<std::string> Boxes;

private:
    std::chrono::microseconds m_FrameTime;
};

/// A level of a campaign of five levels played from its first, which talks to
/// `window` (made the current game window).
inline kd::LevelPtr MakeCampaignLevel(RecordingGameWindow& window, kd::le::CCampaign& campaign, kd::CPlayer& player)
{
    for (int i = 0; i < 5; ++i)
        campaign.AddLevel(kd::le::CLevelEntry());
    player.SetCampaign(&campaign);
    kd::SetCurrentGameWindow(&window);
    kd::LevelPtr level(new kd::CLevel(&window, &player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    return level;
}

class LevelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Log().clear();
        gametest::InstallConstants(kLevelConstants);
        InstallGameSettings(true);
        kd::CGameOptions::Instance().SetGraphQuality(2);
        Level = MakeCampaignLevel(Window, Campaign, Player);
    }
    void TearDown() override
    {
        // The level's script state holds the level (g_Level) until the level
        // is emptied, as the game empties it when a level ends; released
        // without that, both would stay, and their scripts' memory with them.
        if (Level)
            Level->Clear();
        Level.reset();
        kd::SetCurrentGameWindow(nullptr);
        Log().clear();
    }

    /// One frame as the game window runs it: the level's update with its
    /// effects, then the ball-loss handling; then `ms` pass.
    void Frame(float ms = 20.0f)
    {
        Level->Update();
        Level->HandleBallLoss();
        Timers.Tick(ms);
    }

    template <class T, class... A>
    boost::intrusive_ptr<T> Make(A&&... args)
    {
        return boost::intrusive_ptr<T>(new T(std::forward<A>(args)...));
    }

    /// The float texts attached to the level.
    size_t FloatTexts() const
    {
        size_t n = 0;
        for (auto it = Level->GetEffects(); !it.AtEnd(); it.Next())
            n += dynamic_cast<kd::CFloatTextEffect*>(it.Get()) != nullptr;
        return n;
    }

    /// Runs `script` as the level's script, then one frame, in which the
    /// level's first "Lua Error" report shows its box and the player reads it
    /// for 300 ms, longer than the 200 ms the frame's scripts get (see
    /// ReadReportBoxes). The boxes shown ("caption: text").
    std::vector<std::string> FrameWithAReportBoxReadLong(const std::string& script)
    {
        ReadReportBoxes read(std::chrono::milliseconds(300), std::chrono::milliseconds(200));
        Frame(); // the next frame's budget has the time set
        Level->RunLevelScript(script);
        Frame();
        return read.Boxes;
    }

    /// The log since the last call, joined by blanks.
    std::string Take()
    {
        std::string text = Joined(Log());
        Log().clear();
        return text;
    }

    gametest::GameTimerTree Timers;
    RecordingGameWindow Window;
    kd::le::CCampaign Campaign;
    kd::CPlayer Player{&Window};
    kd::LevelPtr Level;
};

} // namespace leveltest
