#pragma once
// The sections of the game API, each adding its declarations to the table
// `kd` in the API's fixed order. RegisterGameLuaApi (GameApi.cpp) calls them
// in this order, merging the level API between the effects and the brick
// templates; each is defined in the file named beside it.
namespace qvbind { namespace i { class Namespace; } }

namespace kd {
namespace gameapi {

/// g_MainLua (GameApi.cpp).
void DeclareMainLua(qvbind::i::Namespace* kd);
/// CResolutionApplyDialog, CMainMenu, CGameWindow (GameApiWindows.cpp).
void DeclareDialogMenuAndGameWindow(qvbind::i::Namespace* kd);
/// ConvertToGameWindow, LogClean, Log, ShowLeaderboardWindow,
/// ShowGameCenterWindow, IsGameCenterAuthenticated, GameCenterAuthenticate,
/// IsAppLocked (GameApi.cpp).
void DeclareWindowAndServiceFunctions(qvbind::i::Namespace* kd);
/// FormatString (GameApiFormat.cpp).
void DeclareFormatString(qvbind::i::Namespace* kd);
/// CFixedTableWidget, CFixedSliderWidget, CBranch, CBranchPtrT (GameApiWidgets.cpp).
void DeclareTableSliderAndBranch(qvbind::i::Namespace* kd);
/// DifficultyLevelInfo, CampaignInfo (GameApiProfiles.cpp).
void DeclareCampaignInfo(qvbind::i::Namespace* kd);
/// replace_bad_profile_symbols, SetExcludedSymbols (GameApi.cpp).
void DeclareProfileNameFunctions(qvbind::i::Namespace* kd);
/// CProfile, CProfileManager, g_ProfileManager.Instance, CDifficulty,
/// g_Difficulty.Instance (GameApiProfiles.cpp).
void DeclareProfilesAndDifficulty(qvbind::i::Namespace* kd);
/// ScreenModeInfo, CGameOptions and its nested classes,
/// g_GameOptions.Instance (GameApiOptions.cpp).
void DeclareGameOptions(qvbind::i::Namespace* kd);
/// RecordInfo, the CRecordTable iterators, CRecordTable,
/// g_RecordTable.Instance (GameApiRecords.cpp).
void DeclareRecordTable(qvbind::i::Namespace* kd);
/// CEffect .. CWeaponTransformEffectPtrT, CEffectsFactory,
/// g_EffectsFactory.Instance (GameApiEffects.cpp).
void DeclareLevelEffects(qvbind::i::Namespace* kd);
/// CBrickTemplate (GameApiServices.cpp).
void DeclareBrickTemplate(qvbind::i::Namespace* kd);
/// StringToTime, StringToIntVector, StringToFloatVector, StringToFloat,
/// StringToInt, GetCurrTime (GameApiFormat.cpp).
void DeclareConversions(qvbind::i::Namespace* kd);
/// ModalWindow (GameApi.cpp).
void DeclareModalWindow(qvbind::i::Namespace* kd);
/// CBrickTemplateRendererWidget (GameApiWidgets.cpp).
void DeclareBrickTemplateRenderer(qvbind::i::Namespace* kd);
/// CFileChecker, CFileChecker.FileInfo, CFileChecker.IterFileInfsT, CKDApp
/// (GameApiServices.cpp).
void DeclareFileCheckerAndApp(qvbind::i::Namespace* kd);
/// CStatistics, CStatistics.Record, CStatistics.IterRecordsT,
/// g_Statistics.Instance (GameApiRecords.cpp).
void DeclareStatistics(qvbind::i::Namespace* kd);
/// CBackground (GameApiServices.cpp).
void DeclareBackground(qvbind::i::Namespace* kd);
/// CBackgroundWidget, CBackgroundWidgetPtrT (GameApiWidgets.cpp).
void DeclareBackgroundWidget(qvbind::i::Namespace* kd);
/// CMusicPlayer, g_MusicPlayer.Instance (GameApiServices.cpp).
void DeclareMusicPlayer(qvbind::i::Namespace* kd);
/// CColorChangeEffect .. CRemoveWidgetEffectPtrT (GameApiEffects.cpp).
void DeclareGuiEffects(qvbind::i::Namespace* kd);
/// CLoadWindow, CLoadWindowPtrT (GameApiWindows.cpp).
void DeclareLoadWindow(qvbind::i::Namespace* kd);
/// CTextSlideWidget, CTextSlideWidgetPtrT (GameApiWidgets.cpp).
void DeclareTextSlideWidget(qvbind::i::Namespace* kd);
/// COnKeyDownWindow, COnKeyDownWindowPtrT (GameApiWindows.cpp).
void DeclareKeyDownWindow(qvbind::i::Namespace* kd);
/// Time (GameApiFormat.cpp).
void DeclareTime(qvbind::i::Namespace* kd);

} // namespace gameapi
} // namespace kd
