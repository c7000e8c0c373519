#include "game/app/KDApp.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/services/GameHelpers.h"
#include "game/screens/GameWidgets.h"
#include "game/screens/GameWindow.h"
#include "game/services/GameOptions.h"
#include "game/services/GameCenter.h"
#include "game/scripting/GameApi.h"
#include "game/scripting/LevelApi.h"
#include "game/campaign/KDSettings.h"
#include "game/screens/LoadWindow.h"
#include "game/screens/LogoWidget.h"
#include "game/services/MusicPlayer.h"
#include "game/play/world/Physics.h"
#include "game/services/Profiles.h"
#include "game/services/RatePrompt.h"
#include "game/services/RecordTable.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/CampaignLua.h"
#include "game/play/world/Statistics.h"
#include "qv/sound/AudioManager.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/gui/CheckBoxWidget.h"
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/anim/ClipsLoader.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/StringUtils.h"
#include "qv/sound/SoundDeclarations.h"

namespace kd {

const char* const CKDApp::PropertyFiles[11] = {
    "properties/constants.xml", "properties/effects.xml",  "properties/guitemplates.xml",
    "properties/gui.xml",       "properties/particle.xml", "properties/bonuses.xml",
    "properties/special_objects.xml", "properties/brick_possible_effects.xml", "properties/templates.xml",
    "properties/backgrounds.xml", "properties/settings.xml"};

namespace {

void GameLog(int level, const char* format, const char* text)
{
    qv::diag::CLog::Instance().Write("kd", level, format, text);
}

/// Why the start-up ends, in the log and on standard error: the alert that
/// follows only points to the log, which a player who started the game from
/// a terminal does not read.
void ReportStartFailure(const char* reason)
{
    GameLog(qv::diag::LogError, "start-up failed: %s", reason);
    qv::diag::WriteErrorLine(std::string("start-up failed: ") + reason);
}

/// A value from data may only name one folder level.
bool IsPlainFolderName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
           name.find(L'\\') == std::wstring::npos;
}

/// Depth first through the tree: the first "window" group whose "id" is `id`.
const qv::core::CSettingsGroup* FindWindowTemplate(const qv::core::CSettingsGroup& group, const char* id)
{
    for (const qv::core::CSettingsGroup* g = group.GetFirstChildRef(); g; g = g->GetNextSiblingRef())
    {
        if (g->GetId() == qv::StringA88("window") && g->GetValue(qv::StringA88("id")) == id)
            return g;
        if (const qv::core::CSettingsGroup* found = FindWindowTemplate(*g, id))
            return found;
    }
    return nullptr;
}

std::string WorkingDirectoryUtf8()
{
    wchar_t buffer[4096];
    if (!GetWorkingDirectoryW(buffer, sizeof buffer / sizeof buffer[0]))
        return std::string();
    return qv::misc::ConvertWideToUtf8(buffer);
}

} // namespace

CKDApp::CKDApp() : m_PropertyWatcher(true, 1000)
{
    m_MainLua = std::make_unique<qv::lua::CLua>("main", true);
    m_AppWidget = new qv::gui::CWidget(qv::StringA88("app_widget"), 0, 0);
    LogClean();
    qv::lua::BindQV(*m_MainLua);
    InstallLevelLuaApi();
    RegisterGameLuaApi(*m_MainLua);
}

CKDApp::~CKDApp()
{
    if (m_GameTimers)
        qv::core::CTimeManager::Instance().RemoveGroupTimer(m_GameTimers.get());
    m_GameTimers.reset();
    m_PhysicsTimer.reset();
    m_MainLua.reset();
}

CKDApp* CKDApp::GetKDApp() { return dynamic_cast<CKDApp*>(qv::core::CApplication::GetCurrent()); }

const qv::core::CSettingsGroup& CKDApp::GetGameSettings() const
{
    return GetGameXmlSettings();
}

void CKDApp::BuildTimerTree()
{
    qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
    if (m_GameTimers)
        tm.RemoveGroupTimer(m_GameTimers.get());
    m_GameTimers = tm.AttachGroupTimer("main", tm.GetRoot());
    qv::core::CGroupTimer* main = m_GameTimers.get();
    qv::core::GroupTimerPtr game = tm.AttachGroupTimer("game", main);
    m_PhysicsTimer = tm.AttachGroupTimer("physics", game.get());
    tm.AttachGroupTimer("background_timer", main->GetChildGroupTimer("game"));
    tm.AttachGroupTimer("gameplay_timer", main->GetChildGroupTimer("game"));
    tm.AttachGroupTimer("feedback_timer", main->GetChildGroupTimer("game"));
    tm.AttachGroupTimer("brick_feedback_timer", main->GetChildGroupTimer("game")->GetChildGroupTimer("feedback_timer"));
    qv::core::CGroupTimer* gameplay = main->GetChildGroupTimer("game")->GetChildGroupTimer("gameplay_timer");
    tm.AttachGroupTimer("bonus_main_timer", gameplay);
    tm.AttachGroupTimer("lvl_obj_anim_timer", gameplay);
    tm.AttachGroupTimer("animation_timer", tm.GetTimer("lvl_obj_anim_timer"));
    tm.AttachGroupTimer("script_timer", tm.GetTimer("lvl_obj_anim_timer"));
    tm.AttachGroupTimer("occurrence_timer", main->GetChildGroupTimer("game"));
    tm.AttachGroupTimer("visual_effects_timer", main->GetChildGroupTimer("game"));
}

const char* CKDApp::ReadPropertyFiles()
{
    for (const char* path : PropertyFiles)
    {
        GameLog(qv::diag::LogInfo, "loading property file %s", path);
        if (!GetSettings().LoadXml(path))
            return path;
        m_PropertyWatcher.WatchFile(qv::misc::AsciiToWide(path), false);
    }
    return nullptr;
}

void CKDApp::ReportPropertyFileFailure(const char* path)
{
    std::printf("error loading %s\n", path);
    std::fflush(stdout);
    GameLog(qv::diag::LogError, "error loading %s", path);
    std::string message = std::string("error loading ") + path;
    // Shown even while script message boxes are switched off: the player
    // must learn why the game does not start (never blocks without a display).
    qv::core::ShowPlatformAlert("Error", message);
    m_FailureShown = true;
}

void CKDApp::PrepareUserFolder()
{
    m_UserFolder.clear();
    const qv::core::CSettingsGroup& settings = GetGameSettings();
    if (!settings.IsValue(qv::StringA88("lang")))
        return;
    const std::wstring lang = qv::misc::ConvertUtf8ToWide(settings.GetValue(qv::StringA88("lang")));
    if (lang.empty())
        return;
    if (!IsPlainFolderName(lang))
    {
        GameLog(qv::diag::LogError, "setting lang \"%s\" is not a plain folder name; the default folders are used",
            settings.GetValue(qv::StringA88("lang")).c_str());
        return;
    }
    m_UserFolder = qv::misc::AppendPath(GetAppDataFolder(), lang);
    if (!DirectoryExists(m_UserFolder))
        CreateDirectory(m_UserFolder);
    le::CCampaigns::Instance().SetFolder(m_UserFolder + L"/properties/campaigns");
    CProfileManager::Instance().SetFolder(m_UserFolder);
    CRecordTable::Instance().SetFolder(m_UserFolder);
    CRecordTable::Instance().Load();
    CGameOptions::Instance().SetFolder(m_UserFolder);
    const std::wstring saves = qv::misc::AppendPath(m_UserFolder, L"saves");
    if (!DirectoryExists(saves))
        CreateDirectory(saves);
    qv::misc::SetNamedFullAccess(m_UserFolder, true);
}

bool CKDApp::Init()
{
    m_StartedUp = false;
    m_FailureShown = false;
    // On-demand textures: unloaded least recently used first above 50 MiB, down to 20 MiB.
    qv::core::CTextureManager::Instance().SetMemoryLimit(52428800u);
    qv::core::CTextureManager::Instance().SetMemoryTarget(20971520u);
    BuildTimerTree();
    le::RegisterLuaApi(*m_MainLua);
    RegisterGameWidgets();

    const qv::core::CSettingsGroup& settings = GetGameSettings();
    if (settings.IsValue(qv::StringA88("play_test")))
        m_PlayTest = settings.GetValue(qv::StringA88("play_test")) == "true";
    const bool watch = settings.IsValue(qv::StringA88("watch_files")) &&
                       settings.GetValue(qv::StringA88("watch_files")) == "true";
    qv::misc::CFileWatcher::DisableWatching(!watch);

    // The property files need no window: they are read while the platform
    // still waits for the GL driver, and what reading them logged is written
    // (and a failure reported) where it always stood, once the window is up.
    qv::diag::CLog& log = qv::diag::CLog::Instance();
    log.BeginDeferring();
    const char* failedPropertyFile = ReadPropertyFiles();
    const std::vector<qv::diag::CLog::Line> propertyLines = log.EndDeferring();
    if (!CApplication::Init())
        return false;
    log.Replay(propertyLines);
    if (failedPropertyFile)
    {
        ReportPropertyFileFailure(failedPropertyFile);
        return false;
    }
    PrepareUserFolder();
    qv::misc::SetNamedFullAccess(L"properties/campaigns", true);
    qv::misc::SetNamedFullAccess(L"saves", true);
    CGameOptions::Instance().Load();
    CProfileManager::Instance().Load();

    GetRenderer().SetSourceResolution(1024, 768);
    // A saved mode this screen cannot take gives way to the 1024 x 768
    // window: a player is never locked out by the mode saved last.
    if (!CGameOptions::Instance().ApplyStartOptions())
    {
        ReportStartFailure("no screen mode can be set, not even a window of 1024x768");
        return false;
    }

    if (!qv::graphics::CParticleLibrary::Instance().Load())
    {
        ReportStartFailure("no particle library");
        return false;
    }
    GetResourceDeclarations().Load("properties/fonts.xml", nullptr);
    // The texture declarations and the textures made from them live as long as
    // the process: the textures' frame tables point into the declaration data,
    // so a second start-up in one process keeps both instead of reloading.
    qv::graphics::CTextureDeclarations& textures = qv::graphics::CTextureDeclarations::Instance();
    if (!textures.GetData() && !textures.Load())
    {
        ReportStartFailure("no texture declarations");
        return false;
    }
    qv::core::CTextureManager::Instance().CreateTextures(textures);
    qv::core::CFontManager::Instance().LoadGroup(GetResourceDeclarations(), nullptr);
    // The animation clips; a data set without clips starts all the same.
    if (!qv::misc::anim::CClipsLoader::Instance().Load())
        GameLog(qv::diag::LogInfo, "%s", "no animation clips");

    bool sounds = false;
    {
        qv::core::CSoundDeclarations declarations;
        if (declarations.Load())
        {
            qv::core::CAudioManager::Instance().LoadSoundTypes(declarations);
            sounds = true;
        }
    }
    if (!sounds)
    {
        ReportStartFailure("no sound declarations");
        return false;
    }
    m_StartedUp = true;
    GameLog(qv::diag::LogInfo, "%s", "game start-up complete");
    return true;
}

void CKDApp::DoLoad()
{
    // Checkpoint: wait while loading is paused, stop when shutting down.
    auto checkpoint = [this]() {
        while (GetState() == StateLoadingPaused)
            qv::core::SleepMs(10);
        return GetState() != StateShuttingDown;
    };
    if (!checkpoint())
        return;
    CKDSettings::Instance().Load();
    if (!checkpoint())
        return;
    le::CCampaigns::Instance().Load();
}

void CKDApp::UpdateGameCenterButton()
{
    boost::intrusive_ptr<qv::gui::CBaseWindow> window = GetMainWindow();
    if (!window)
        return;
    qv::gui::WidgetPtr button = window->GetWidget(qv::StringA88("game_center_button"), false);
    if (!button)
        return;
    if (m_GameCenterAuthenticated)
    {
        button->SetFlags(button->GetFlags() & ~qv::gui::CBaseWidget::FlagDisabled);
        button->SetFlags(button->GetFlags() & ~qv::gui::CBaseWidget::FlagHidden);
    }
    else
    {
        button->SetFlags(button->GetFlags() | qv::gui::CBaseWidget::FlagDisabled);
        button->SetFlags(button->GetFlags() | qv::gui::CBaseWidget::FlagHidden);
    }
}

void CKDApp::CheckChangedFiles()
{
    if (m_MainLua)
        m_MainLua->CheckFileChanges();
    if (m_PropertyWatcher.IsFilesChanged())
    {
        for (const std::wstring& path : m_PropertyWatcher.GetChangedFiles())
        {
            const std::string narrow = qv::misc::ConvertWideToUtf8(path);
            qv::core::CSettings fresh;
            if (!fresh.LoadXml(narrow))
                continue; // a broken edit keeps what the tree holds
            const qv::core::CSettingsGroup* top = fresh.GetFirstChildRef();
            if (!top)
                continue;
            if (const qv::core::CSettingsGroup* old = GetSettings().GetChildRef(top->GetId()))
                GetSettings().RemoveChild(*old);
            GetSettings().LoadXml(narrow);
        }
        m_PropertyWatcher.ResetChanges();
    }
}

void CKDApp::DoUpdate()
{
    ProcessGameCenterCallbacks();
    UpdateGameCenterButton();

    if (m_GameTimers)
    {
        const float now = m_GameTimers->GetTime();
        if (!m_HaveCheckTime)
        {
            m_HaveCheckTime = true;
            m_LastCheckTime = now;
        }
        if (now - m_LastCheckTime >= 1000.0f)
        {
            CheckChangedFiles();
            m_LastCheckTime = m_GameTimers->GetTime();
        }
    }
    if (m_PhysicsTimer)
        physics::CPhysicsWorld::Instance().Step(m_PhysicsTimer->GetFrameDelta());
    physics::CPhysicsWorld::Instance().ProcessEvents();
    m_AppWidget->Update();
    CApplication::DoUpdate();
    CMusicPlayer::Instance().Update();
}

void CKDApp::DoDraw(qv::graphics::CRenderer* renderer)
{
    // The widget manager draws the main window.
    CApplication::DoDraw(renderer);
}

void CKDApp::OnActivate(bool running)
{
    // Losing the focus over the game window opens its options dialog.
    if (running)
        return;
    if (auto* window = dynamic_cast<CGameWindow*>(GetTopWindow().get()))
        window->ShowOptionsOnNextUpdate();
}

void CKDApp::OnScreenModeChanged(bool fullScreen, bool, unsigned, unsigned)
{
    CGameOptions::Instance().SetFullScreenMode(fullScreen);
    // The start-up applies the stored mode before it knows it will succeed:
    // nothing of the player's is written until it has (a start that fails
    // later leaves the player's data as it was); a started game stores the
    // mode at exit and, from then on, as soon as it changes.
    if (m_StartedUp)
        CGameOptions::Instance().Save();
    // An open options window shows the new mode; its listeners are not told,
    // since nothing was chosen there.
    for (qv::gui::BaseWindowPtr window = GetMainWindow(); window; window = window->GetChildWindow())
    {
        if (window->GetId() != qv::StringA88("kd_options"))
            continue;
        if (auto* box = dynamic_cast<qv::gui::CCheckboxWidget*>(
                window->GetWidget(qv::StringA88("full_screen_checkbox"), true).get()))
            box->Check(fullScreen, false);
    }
}

void CKDApp::OnStop()
{
    if (GetGameSettings().GetValue(qv::StringA88("mac_app_store")) == "true")
        RunRatePrompt();
}

void CKDApp::DoShutdown()
{
    if (m_PlayTest)
    {
        CStatistics& stats = CStatistics::Instance();
        if (CStatistics::Record* last = stats.GetCurrentRecord())
            if (last->StopReason == 0) // Unknown -> AbortByCloseButton
                last->StopReason = 4;
        stats.Save();
        stats.Clear();
    }
    CApplication::DoShutdown();
    std::unique_ptr<qv::lua::CLua> lua = std::move(m_MainLua);
    // Garbage first, while every object it frees may still reach the state:
    // a game window freed here clears the scripts' references to its level.
    if (lua && lua->GetLuaState())
    {
        lua_State* L = lua->GetLuaState();
        lua->RunProtected([L] { lua_gc(L, LUA_GCCOLLECT, 0); });
    }
    lua.reset();
    physics::CPhysicsWorld::Instance().Clear();
}

void CKDApp::RunMainScript()
{
    if (IsGameCenterAvailable())
        AuthenticateLocalPlayer(&OnGameCenterAuthenticated);
    GameLog(qv::diag::LogInfo, "running %s", "scripts/main.lua");
    if (m_MainLua)
        m_MainLua->LoadScript("scripts/main.lua");
}

int RunGame(qv::core::CSystemIntegration& platform)
{
    std::unique_ptr<CKDApp> app = std::make_unique<CKDApp>();
    app->SetGameFolder(WorkingDirectoryUtf8());
    qv::misc::CGamePack::Instance();
    app->SetSystemIntegration(&platform);
    // The first start-up picture needs no window: it is decoded while the
    // GL driver still loads, instead of before the first frame.
    CBranch::PrepareFirstPicture();

    const bool started = app->Init();
    if (started)
    {
        platform.SetTitle(app->GetWindowTitle());
        boost::intrusive_ptr<CLoadWindow> window(new CLoadWindow());
        const qv::core::CSettingsGroup* element = FindWindowTemplate(app->GetSettings(), "loading");
        window->Load(element ? *element : qv::core::CSettingsGroup::Empty(),
                     app->GetSettings().GetChild(qv::StringA88("GUITemplates")));
        if (!element)
            GameLog(qv::diag::LogWarning, "%s", "no window template \"loading\"; the loading window is empty");
        app->SetMainWindow(window);
        window.reset();
        app->Run();
    }
    else
    {
        GameLog(qv::diag::LogError, "%s", "start-up failed; the player's data is left as it was");
        if (!app->IsFailureShown())
            qv::core::ShowPlatformAlert("Error", "The game could not start. The log in the game's data folder tells why.");
    }

    CBranch::DropPreparedPicture();
    app->DoShutdown();
    CKDSettings::Instance().Clear();
    if (started)
    {
        // Each store writes itself only when it was loaded in this run.
        CProfileManager::Instance().Save();
        CProfileManager::Instance().Clear();
        CRecordTable::Instance().Save();
        CGameOptions::Instance().Save();
    }
    app.reset();
    // A game whose display went away ended as on a quit, its player's data
    // saved; the log's last line says why it ended, and the status that it
    // failed.
    const std::string lost = platform.GetDisplayLoss();
    if (!lost.empty())
        GameLog(qv::diag::LogError, "the game ended: %s", lost.c_str());
    return started && lost.empty() ? 0 : 1;
}

} // namespace kd
