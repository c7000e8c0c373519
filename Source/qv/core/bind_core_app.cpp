// The application object in Lua: qv.core.CApplication, the platform
// constants and the two globals g_Application and g_QVPlatform.
//
// Scripts cannot construct the application; they reach it through
// g_Application, which Lua never owns. Stop and ChangeScreenMode act through
// the platform object the application holds; Shutdown only asks, and the next
// frame shuts down.
#include "qv/core/bind_core_declarations.h"

#include "qv/core/Application.h"
#include "qv/core/ResourceDeclarations.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextureManager.h"
#include "qv/gui/Window.h"
#include "qv/gui/WidgetManager.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/sound/AudioManager.h"

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using core::CApplication;

/// A getter of the application's process-wide managers, callable only on a
/// writable application object.
template <class R, R& (CApplication::*Get)() const>
R& Manager(CApplication& app)
{
    return (app.*Get)();
}

const graphics::CRenderer* ReadOnlyRenderer(const CApplication& app) { return &app.GetRenderer(); }
graphics::CRenderer* WritableRenderer(CApplication& app) { return &app.GetRenderer(); }
bool ChangeScreenMode(CApplication& app, bool fullScreen, bool bpp32, unsigned long width, unsigned long height)
{
    return app.ChangeScreenMode(fullScreen, bpp32, static_cast<unsigned>(width), static_cast<unsigned>(height));
}
void LimitFPS(CApplication& app, unsigned long fps) { app.LimitFPS(static_cast<unsigned>(fps)); }
boost::intrusive_ptr<gui::CBaseWindow> GetMainWindow(CApplication& app) { return app.GetMainWindow(); }
// The engine's own walk from the main window down, whatever the application's kind.
boost::intrusive_ptr<gui::CBaseWindow> GetTopWindow(CApplication& app) { return app.CApplication::GetTopWindow(); }

} // namespace

void DeclarePlatformConstants(i::Namespace* core)
{
    AddConstant(core, HostNew<i::CCt<int>>("QV_Unknown", static_cast<int>(QV_Unknown)));
    AddConstant(core, HostNew<i::CCt<int>>("QV_Windows", static_cast<int>(QV_Windows)));
    AddConstant(core, HostNew<i::CCt<int>>("QV_MacOSX", static_cast<int>(QV_MacOSX)));
    AddConstant(core, HostNew<i::CCt<int>>("QV_iPhone", static_cast<int>(QV_iPhone)));
}

void DeclareApplicationClass(i::Namespace* core)
{
    i::CCl<CApplication>* c = Class<CApplication>("CApplication");
    c->Constant("DebugNone", 0).Constant("DebugCheats", 1).Constant("DebugLight", 2).Constant("DebugHeavy", 3);
    c->Method("Load", &CApplication::Load);
    c->Method("SetMainWindow", &CApplication::SetMainWindow);
    c->Method("GetMainWindow", &GetMainWindow);
    c->Method("GetTopWindow", &GetTopWindow);
    c->Method("ChangeScreenMode", &ChangeScreenMode);
    c->Method("GetAppDataFolder", &CApplication::GetAppDataFolder);
    c->Method("Shutdown", &CApplication::Shutdown);
    c->Method("Stop", &CApplication::Stop);
    c->Method("GetSettings", static_cast<const core::CSettings& (CApplication::*)() const>(&CApplication::GetSettings));
    c->Method("GetSettings", static_cast<core::CSettings& (CApplication::*)()>(&CApplication::GetSettings));
    // No Lua class describes the resource declarations: a call is reported by
    // the binding library and gives nothing.
    c->Method("GetResourceDeclarations", static_cast<const core::CResourceDeclarations& (CApplication::*)() const>(
                                             &CApplication::GetResourceDeclarations));
    c->Method("GetResourceDeclarations",
              static_cast<core::CResourceDeclarations& (CApplication::*)()>(&CApplication::GetResourceDeclarations));
    c->Method("GetTimeManager", &Manager<core::CTimeManager, &CApplication::GetTimeManager>);
    c->Method("GetRenderer", &ReadOnlyRenderer).Method("GetRenderer", &WritableRenderer);
    c->Method("GetTextureManager", &Manager<core::CTextureManager, &CApplication::GetTextureManager>);
    c->Method("GetFontManager", &Manager<core::CFontManager, &CApplication::GetFontManager>);
    c->Method("GetAudioManager", &Manager<core::CAudioManager, &CApplication::GetAudioManager>);
    c->Method("GetWidgetManager",
              static_cast<const gui::CWidgetManager& (CApplication::*)() const>(&CApplication::GetWidgetManager));
    c->Method("GetWidgetManager", static_cast<gui::CWidgetManager& (CApplication::*)()>(&CApplication::GetWidgetManager));
    c->Method("GetDebugLevel", &CApplication::GetDebugLevel);
    c->Method("SetDebugLevel", &CApplication::SetDebugLevel);
    c->Method("LimitFPS", &LimitFPS);
    AddClass(core, c);
}

void DeclareApplicationGlobals(i::Namespace* core)
{
    // Read once: later changes of the current application do not reach this host.
    AddConstant(core, HostNew<i::CCt<CApplication*>>("g_Application", CApplication::GetCurrent()));
    AddConstant(core, HostNew<i::CCt<QV_Platform>>("g_QVPlatform", QV_MacOSX));
}

} // namespace lua
} // namespace qv
