// The game options as the options screens' scripts see them: the screen-mode
// record, the options singleton with its accessors and its three inner
// sections (update checks, uploaded campaigns, viewed campaigns).
#include "game/scripting/GameApiDeclare.h"
#include "game/scripting/GameApiInstance.h"

#include "game/services/GameOptions.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

namespace {

// Builds the binding descriptions that let Lua read and change the game options, and attaches them
// to the namespace the caller passes in. The static helpers each describe one class, and
// DeclareGameOptions at the end publishes their results and adds the g_GameOptions table. Script
// calls then go straight to CGameOptions or its section objects, apart from Save, which passes
// through a wrapper. The sections are nested by giving several namespaces the same name as the
// options class, so that name has to match in every place it is written.
ScreenModeInfo* NewScreenMode(bool fullScreen, bool bpp32, int width, int height)
{
    ScreenModeInfo* mode = new ScreenModeInfo;
    mode->FullScreen = fullScreen;
    mode->Bpp = bpp32;
    mode->Width = width;
    mode->Height = height;
    return mode;
}

// A refused save is logged by the options; scripts get no result.
void SaveOptions(CGameOptions& options) { options.Save(); }

qvbind::i::CCl<ScreenModeInfo>* DeclareScreenModeInfo()
{
    using namespace qvbind;
    i::CCl<ScreenModeInfo>* c = Class<ScreenModeInfo>("ScreenModeInfo");
    // Scripts construct the record through NewScreenMode, so their arguments follow its parameter
    // order and not the order of the members below. For example, (true, true, 1024, 768) sets
    // FullScreen and Bpp to true, Width to 1024 and Height to 768.
    c->AddConstructor(i::Factory<&NewScreenMode>::Declare(false));
    c->Member("Width", &ScreenModeInfo::Width)
        .Member("Height", &ScreenModeInfo::Height)
        .Member("Bpp", &ScreenModeInfo::Bpp)
        .Member("FullScreen", &ScreenModeInfo::FullScreen);
    return c;
}

qvbind::i::CCl<CGameOptions>* DeclareOptionsClass()
{
    using namespace qvbind;
    typedef CGameOptions O;
    i::CCl<O>* c = Class<O>("CGameOptions");
    // Constant takes a double, hence the casts; a 32-bit enumerator value survives the conversion
    // exactly. The back type, light and shadows have getters but no setters in this chain, so
    // through this class scripts can read them but not set them one by one.
    c->Constant("BackTypeNone", static_cast<double>(BackTypeNone))
        .Constant("BackTypeStill", static_cast<double>(BackTypeStill))
        .Constant("BackTypeAnimated", static_cast<double>(BackTypeAnimated))
        .Constant("GraphQualityTypeLow", static_cast<double>(GraphQualityTypeLow))
        .Constant("GraphQualityTypeMedium", static_cast<double>(GraphQualityTypeMedium))
        .Constant("GraphQualityTypeHigh", static_cast<double>(GraphQualityTypeHigh))
        .Method("UpdateLocalSettings", &O::UpdateLocalSettings)
        .Method("Save", &SaveOptions)
        .Method("RestoreOptions", &O::RestoreOptions)
        .Method("RestoreResolution", &O::RestoreResolution)
        .Method("GetCustomCursors", &O::GetCustomCursors)
        .Method("SetCustomCursors", &O::SetCustomCursors)
        .Method("SetTransparencyHUD", &O::SetTransparencyHUD)
        .Method("GetTransparencyHUD", &O::GetTransparencyHUD)
        .Method("SetSoundVolume", &O::SetSoundVolume)
        .Method("GetSoundVolume", &O::GetSoundVolume)
        .Method("SetMusicVolume", &O::SetMusicVolume)
        .Method("GetMusicVolume", &O::GetMusicVolume)
        .Method("GetShowHint", &O::GetShowHint)
        .Method("SetShowHint", &O::SetShowHint)
        .Method("GetUseIESettings", &O::GetUseIESettings)
        .Method("SetUseIESettings", &O::SetUseIESettings)
        .Method("GetLight", &O::GetLight)
        .Method("GetShowShadows", &O::GetShowShadows)
        .Method("GetBackType", &O::GetBackType)
        .Method("GetGraphQuality", &O::GetGraphQuality)
        .Method("SetGraphQuality", &O::SetGraphQuality)
        .Method("GetScreenMode", &O::GetScreenMode)
        .Method("SetScreenMode", &O::SetScreenMode)
        .Method("GetFullScreenMode", &O::GetFullScreenMode)
        .Method("SetFullScreenMode", &O::SetFullScreenMode)
        .Method("ApplyOptionsChanges", &O::ApplyOptionsChanges)
        .Method("ApplyMusicChanges", &O::ApplyMusicChanges)
        .Method("GetUpdateOptions", &O::GetUpdateOptions)
        .Method("GetSendingOptions", &O::GetSendingOptions)
        .Method("GetDownloadOptions", &O::GetDownloadOptions)
        .Method("SetDifDialogShowed", &O::SetDifDialogShowed);
    return c;
}

/// A namespace `CGameOptions` holding `c`; with `inner`, also a namespace
/// `name` (c's own name) holding it, so that scripts find `inner` inside `c`.
qvbind::i::Namespace* UnderOptions(qvbind::i::GenericClass* c, const char* name = nullptr,
                                   qvbind::i::GenericClass* inner = nullptr)
{
    // A fresh namespace object is made on each call, and all of them carry the name of the options
    // class. The sections appear side by side in scripts because same-named namespaces end up in
    // one table, so changing this string alone would move them away from the class.
    qvbind::i::Namespace* options = qvbind::NewNamespace("CGameOptions");
    qvbind::AddClass(options, c);
    if (inner)
    {
        // When inner is given, name must be given too and must equal the name c was declared with,
        // or inner would land beside c instead of inside it.
        qvbind::i::Namespace* inside = qvbind::NewNamespace(name);
        qvbind::AddClass(inside, inner);
        qvbind::AddNamespace(options, inside);
    }
    return options;
}

/// CGameOptions.UpdateOptions with NewVersionInfo inside it.
qvbind::i::Namespace* DeclareUpdateOptions()
{
    using namespace qvbind;
    typedef GameUpdateOptions U;
    i::CCl<U>* c = Class<U>("UpdateOptions");
    // The three answers are enumerators nested in GameUpdateOptions, so scripts read them from the
    // section class, as in CGameOptions.UpdateOptions.Denied, and not from CGameOptions itself.
    c->Constant("Allowed", static_cast<double>(U::Allowed))
        .Constant("Denied", static_cast<double>(U::Denied))
        .Constant("RemindLater", static_cast<double>(U::RemindLater))
        .Member("AvailableNewVersion", &U::AvailableNewVersion)
        .Member("LastAttemptTime", &U::LastAttemptTime)
        .Member("LastAttemptResult", &U::LastAttemptResult)
        .Member("VersionInfo", &U::VersionInfo);
    i::CCl<U::NewVersionInfo>* v = Class<U::NewVersionInfo>("NewVersionInfo");
    v->Member("Version", &U::NewVersionInfo::Version).Member("CriticalChanges", &U::NewVersionInfo::CriticalChanges);

    // The string repeats the one given to Class above, which yields the path
    // CGameOptions.UpdateOptions.NewVersionInfo. Rename both together.
    return UnderOptions(c, "UpdateOptions", v);
}

/// CGameOptions.SendingOptions.
qvbind::i::Namespace* DeclareSendingOptions()
{
    using namespace qvbind;
    i::CCl<CampaignSendingOptions>* c = Class<CampaignSendingOptions>("SendingOptions");
    c->Method("IsSendedCampaign", &CampaignSendingOptions::IsSendedCampaign)
        .Method("AddSendedCampaign", &CampaignSendingOptions::AddSendedCampaign);
    // With no inner class the defaults apply, so the result is a single level holding
    // SendingOptions.
    return UnderOptions(c);
}

/// CGameOptions.DownloadOptions with ViewedCampaign inside it.
qvbind::i::Namespace* DeclareDownloadOptions()
{
    using namespace qvbind;
    typedef CampaignDownloadOptions D;
    i::CCl<D>* c = Class<D>("DownloadOptions");
    c->Method("AddViewedCampaign", &D::AddViewedCampaign);
    i::CCl<D::ViewedCampaign>* v = Class<D::ViewedCampaign>("ViewedCampaign");
    v->Member("GUIDStr", &D::ViewedCampaign::GUIDStr).Member("ViewTime", &D::ViewedCampaign::ViewTime);

    // This gives CGameOptions.DownloadOptions.ViewedCampaign; the name has to stay equal to the
    // one passed to Class for D.
    return UnderOptions(c, "DownloadOptions", v);
}

} // namespace

void DeclareGameOptions(qvbind::i::Namespace* kd)
{
    using namespace qvbind;
    AddClass(kd, DeclareScreenModeInfo());
    AddClass(kd, DeclareOptionsClass());
    // Each of these three calls adds another namespace called CGameOptions beside the class
    // published above. They must add to what is already under that name, not replace it, for the
    // options' own methods and all three sections to remain reachable.
    AddNamespace(kd, DeclareUpdateOptions());
    AddNamespace(kd, DeclareSendingOptions());
    AddNamespace(kd, DeclareDownloadOptions());
    DeclareInstanceTable<CGameOptions>(kd, "g_GameOptions");
}

} // namespace gameapi
} // namespace kd
