// The game API's registration in its fixed order, and the free functions of
// the API that belong to no other part of the game.
#include "game/scripting/GameApi.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/services/GameCenter.h"
#include "game/services/GameHelpers.h"
#include "game/screens/GameWindow.h"
#include "game/screens/GameApplication.h"
#include "game/services/Profiles.h"
#include "game/scripting/GameApiDeclare.h"
#include "game/scripting/LevelApi.h"
#include "qv/diag/Log.h"
#include "qv/gui/EditWidget.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

/// Writes `text` into "saves.log" of the application-data folder, opened
/// with `mode`. The first failure for a path (the file does not open, or does
/// not take the text: a full disk, the file size limit) is reported, to the
/// log and to standard error; the script goes on either way.
void WriteScriptLog(const char* mode, const std::string& text)
{
    static std::string reported;
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    if (!app || app->GetAppDataFolder().empty())
        return; // no folder of the player's: nowhere to write
    const std::string path =
        qv::misc::ConvertWideToUtf8(qv::misc::AppendPath(app->GetAppDataFolder(), L"saves.log"));
    std::string failure;
    if (FILE* f = std::fopen(path.c_str(), mode))
    {
        errno = 0;
        const bool written = std::fputs(text.c_str(), f) >= 0;
        int error = written ? 0 : errno;
        errno = 0;
        // The text may wait in the stream's buffer: the close writes it.
        const bool closed = std::fclose(f) == 0;
        if (!closed && !error)
            error = errno;
        if (!written || !closed)
            failure = "cannot write the script log " + path + " (" +
                      (error ? std::strerror(error) : "the stream reports a failed write") +
                      "); what the script logged is lost";
    }
    else
        failure = "cannot open the script log " + path + "; it stays unwritten";
    if (failure.empty())
    {
        reported.clear();
        return;
    }
    if (path == reported)
        return;
    reported = path;
    qv::diag::CLog::Instance().Write("kd", qv::diag::LogError, "%s", failure.c_str());
    qv::diag::WriteErrorLine(failure);
}

} // namespace

void LogClean() { WriteScriptLog("w", "# log opened\n"); }

void Log(const std::string& text)
{
    // The entry ends at the text's first NUL.
    WriteScriptLog("a+", "# " + std::string(text.c_str()) + "\n");
}

CGameWindow* ConvertToGameWindow(qv::gui::CBaseWindow* window)
{
    // Any other window handed on as a game window would take calls it cannot answer.
    return dynamic_cast<CGameWindow*>(window);
}

void ShowLeaderboardWindow()
{
    if (CGameApplication* app = CGameApplication::GetGameApplication())
        app->SetAppLocked(true);
    ShowLeaderboardView(&OnLeaderboardWindowClosed);
}

void ShowGameCenterWindow()
{
    if (CGameApplication* app = CGameApplication::GetGameApplication())
        app->SetAppLocked(true);
    ShowGameCenterView(&OnGameCenterWindowClosed);
}

bool IsGameCenterAuthenticated()
{
    CGameApplication* app = CGameApplication::GetGameApplication();
    return app && app->IsGameCenterAuthenticated();
}

bool GameCenterAuthenticate()
{
    AuthenticateLocalPlayer(&OnGameCenterAuthenticated);
    return false;
}

bool IsAppLocked()
{
    CGameApplication* app = CGameApplication::GetGameApplication();
    return app && app->IsAppLocked();
}

void OnLeaderboardWindowClosed()
{
    if (CGameApplication* app = CGameApplication::GetGameApplication())
        app->SetAppLocked(false);
}

void OnGameCenterWindowClosed()
{
    if (CGameApplication* app = CGameApplication::GetGameApplication())
        app->SetAppLocked(false);
}

void OnGameCenterAuthenticated(bool authenticated)
{
    if (CGameApplication* app = CGameApplication::GetGameApplication())
        app->SetGameCenterAuthenticated(authenticated);
}

namespace gameapi {

void DeclareMainLua(qvbind::i::Namespace* kd)
{
    // Looked up now: the application makes the state before it registers the API.
    qvbind::AddConstant(kd, qvbind::Constant("g_MainLua", qv::lua::CLua::GetLua("main")));
}

void DeclareWindowAndServiceFunctions(qvbind::i::Namespace* kd)
{
    qvbind::AddFunction(kd, qvbind::Function("ConvertToGameWindow", &ConvertToGameWindow));
    qvbind::AddFunction(kd, qvbind::Function("LogClean", &LogClean));
    qvbind::AddFunction(kd, qvbind::Function("Log", &Log));
    qvbind::AddFunction(kd, qvbind::Function("ShowLeaderboardWindow", &ShowLeaderboardWindow));
    qvbind::AddFunction(kd, qvbind::Function("ShowGameCenterWindow", &ShowGameCenterWindow));
    qvbind::AddFunction(kd, qvbind::Function("IsGameCenterAuthenticated", &IsGameCenterAuthenticated));
    qvbind::AddFunction(kd, qvbind::Function("GameCenterAuthenticate", &GameCenterAuthenticate));
    qvbind::AddFunction(kd, qvbind::Function("IsAppLocked", &IsAppLocked));
}

void DeclareProfileNameFunctions(qvbind::i::Namespace* kd)
{
    qvbind::AddFunction(kd, qvbind::Function("replace_bad_profile_symbols", &replace_bad_profile_symbols));
    qvbind::AddFunction(kd, qvbind::Function("SetExcludedSymbols", &SetExcludedSymbols));
}

void DeclareModalWindow(qvbind::i::Namespace* kd)
{
    qvbind::AddFunction(kd, qvbind::Function("ModalWindow", &ModalWindow));
}

qvbind::i::Namespace* DeclareGameLuaApi()
{
    qvbind::i::Namespace* kd = qvbind::NewNamespace("kd");
    DeclareMainLua(kd);
    DeclareDialogMenuAndGameWindow(kd);
    DeclareWindowAndServiceFunctions(kd);
    DeclareFormatString(kd);
    DeclareTableSliderAndBranch(kd);
    DeclareCampaignInfo(kd);
    DeclareProfileNameFunctions(kd);
    DeclareProfilesAndDifficulty(kd);
    DeclareGameOptions(kd);
    DeclareRecordTable(kd);
    DeclareLevelEffects(kd);
    qvbind::AddNamespace(kd, CreateLevelLuaNamespace());
    DeclareBrickTemplate(kd);
    DeclareConversions(kd);
    DeclareModalWindow(kd);
    DeclareBrickTemplateRenderer(kd);
    DeclareFileCheckerAndApp(kd);
    DeclareStatistics(kd);
    DeclareBackground(kd);
    DeclareBackgroundWidget(kd);
    DeclareMusicPlayer(kd);
    DeclareGuiEffects(kd);
    DeclareLoadWindow(kd);
    DeclareTextSlideWidget(kd);
    DeclareKeyDownWindow(kd);
    DeclareTime(kd);
    return kd;
}

} // namespace gameapi

void RegisterGameLuaApi(qv::lua::CLua& lua)
{
    if (!qvbind::BeginDeclarations(&lua))
    {
        lua.ReportError("%s", "host stack overflow");
        return;
    }
    lua.Insert(gameapi::DeclareGameLuaApi());
    qvbind::EndDeclarations();
}

} // namespace kd
