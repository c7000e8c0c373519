/*
 * Runs the application from start-up to shutdown, reaching the engine's services mostly through
 * m_Hooks and the window system through m_SystemIntegration. The constructor loads the
 * configuration, settles the data folder and opens the log; Init then needs the system integration
 * to be set, and Load runs DoLoad between two state changes. Update advances one frame and Render
 * draws one, both held back by the minimized and shut-down flags or by what the hooks report.
 * UpdateActiveState turns changes of m_Active and m_Minimized into pausing or resuming time and
 * sound. A quit is first only a request, which Update carries out at the end of a pass.
 */
#include "qv/core/Application.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <random>
#include <chrono>
#include <unistd.h>

#include "qv/sound/AudioManager.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/ResourceDeclarations.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/gui/WidgetManager.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"
#include "qv/sound/SoundLog.h"

namespace qv { namespace core {

namespace {
// Not owned: set by the constructor and cleared by the destructor of the same object, so it is
// null outside an application's life.
CApplication* g_CurrentApplication = nullptr;

/// Whole decimal number of the 32-bit range with an end check; empty text is 0.
/// False (value 0) for anything else.
bool ParseDecimal(const std::string& text, long& value)
{
    // Set first, so that a caller that ignores the result still reads 0.
    value = 0;
    if (text.empty())
        return true;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like a failure of this call.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The end checks refuse text without digits ("abc") and text with something after them
    // ("12x"). The explicit range matters where long has 64 bits: "2147483648" fits there without
    // an error but is refused here.
    if (errno != 0 || !end || end == text.c_str() || *end != 0 || v < -2147483647L - 1 || v > 2147483647L)
        return false;
    value = v;
    return true;
}

/// A name from data may only name one folder level.
bool IsSafeFolderName(const std::wstring& name)
{
    // An empty name passes; "." and ".." are refused because they would name the parent or the
    // same folder instead of a new level.
    if (name == L"." || name == L"..")
        return false;
    return name.find(L'/') == std::wstring::npos && name.find(L'\\') == std::wstring::npos;
}

} // namespace

CApplication* CApplication::GetCurrent() { return g_CurrentApplication; }

// A null `hooks` is replaced by the default hooks, so the code below uses m_Hooks unchecked.
CApplication::CApplication(std::unique_ptr<CApplicationHooks> hooks)
    : m_Hooks(hooks ? std::move(hooks) : std::make_unique<CApplicationHooks>())
{
    m_Hooks->SetApplication(this);
    // Until the log file opens at the end, what start-up reports (a missing
    // string table, a broken game.xml) is held for it.
    m_Hooks->LogHoldUntilOpen();
    // 1-2. Defaults are the member initialisers; the owned objects.
    m_Settings = std::make_unique<CSettings>();
    m_ResourceDeclarations = std::make_unique<CResourceDeclarations>();
    m_Renderer = std::make_unique<graphics::CRenderer>(std::make_unique<graphics::opengl::COpenGLRenderDevice>());
    m_WidgetManager = std::make_unique<gui::CWidgetManager>();
    m_FpsMeter = std::make_unique<CFpsMeter>();

    // 3. The resource folder becomes the working directory.
    std::string resources = GetResourceFolder();
    // A failure is only logged: start-up goes on in the folder the process was already in.
    if (chdir(resources.c_str()) != 0)
        m_Hooks->Log("app", 3, "cannot enter the resource folder " + resources);

    // 4. Seed the random generator. The time manager's clock reads 0 this
    // early, which would repeat the same sequence every run; mix in real
    // entropy and the wall clock instead.
    (void)m_Hooks->GetTimeMs(); // creates the time manager
    std::random_device device;
    // XOR keeps the variation of one source even if the other gives the same value in every run.
    m_RandomSeed = device() ^ static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    std::srand(m_RandomSeed);

    // 5. The current application (also the GUI's host).
    g_CurrentApplication = this;
    gui::CGuiHost::SetCurrent(this);

    // 6-7. String table, then the configuration.
    m_Hooks->LoadStringTable();
    // Both loads must come before step 8, which reads the "settings" group and passes names from
    // it through FormatByStringsID.
    m_Hooks->LoadSettings("game.xml");

    // 8. Identity.
    bool present = false;
    std::string value = Setting("debug", &present);
    long number = 0;
    // Works on whatever `value` holds at the time of the call, so it has to follow the Setting
    // call for the same key. A version of "1.2" is reported and becomes 0, while an empty text
    // becomes 0 without a report.
    auto decimal = [&](const char* key) {
        if (!ParseDecimal(value, number))
            Log(3, (std::string("game.xml: \"") + key + "\" of \"settings\" is not a whole number; 0 is used").c_str());
        return number;
    };
    // An absent key leaves the debug level at its default; the same holds for the two version keys
    // below.
    if (present)
        SetDebugLevel(static_cast<unsigned long>(decimal("debug")));
    m_Company = m_Hooks->FormatByStringsID(misc::ConvertUtf8ToWide(Setting("company", &present)));
    m_Product = m_Hooks->FormatByStringsID(misc::ConvertUtf8ToWide(Setting("product", &present)));
    value = Setting("version", &present);
    if (present)
        m_Version = static_cast<int>(decimal("version"));
    value = Setting("full_version", &present);
    if (present)
        m_FullVersion = misc::AsciiToWide(value);
    m_WindowTitle = m_Hooks->FormatByStringsID(misc::ConvertUtf8ToWide(Setting("window_title", &present)));
    if (m_WindowTitle.empty())
    {
        std::wstring version = m_FullVersion;
        if (version.empty())
        {
            // m_Version holds the major part in its hundreds: 312 gives "3.12". The minor part is
            // not padded, so 105 gives "1.5".
            wchar_t major[16], minor[16];
            SafeSwprintf(major, 16, L"%i", m_Version / 100);
            SafeSwprintf(minor, 16, L"%i", m_Version % 100);
            version = std::wstring(major) + L"." + minor;
        }
        m_WindowTitle = m_Product + L" " + version;
    }

    // 9. Data folder.
    std::wstring base = GetApplicationSupportFolder();
    // Anything but the exact text "true", an absent key included, selects the company and product
    // folders.
    if (Setting("mac_app_store", &present) != "true")
    {
        std::wstring company = m_Company, product = m_Product;
        if (!IsSafeFolderName(company) || !IsSafeFolderName(product))
        {
            // One refused name drops both, so that data never lands under a company folder without
            // its product or the other way round.
            m_Hooks->Log("app", 3, "company or product name is not a plain folder name; using the data root");
            company.clear();
            product.clear();
        }
        m_DataFolder = misc::AppendPath(misc::AppendPath(base, company), product);
    }
    else
    {
        // At most 254 characters of the identifier are kept. One that is not a plain folder name
        // is emptied, which leaves the base folder itself.
        std::wstring id = misc::AsciiToWide(Setting("CFBundleIdentifier", &present).substr(0, 254));
        if (!IsSafeFolderName(id))
            id.clear();
        m_DataFolder = misc::AppendPath(base, id);
    }
    // A failure is logged by the file layer (before the log file exists, so
    // only observers see it); logging then stays off.
    if (!m_DataFolder.empty() && !FileExistsW(m_DataFolder.c_str()))
        CreateFolderPathW(m_DataFolder.c_str());

    // 10. "macosx_fs_options" has no meaning for the desktop full screen used here.

    // 11-12. The log.
    m_Hooks->LogOpen(m_DataFolder + L"/log.qvlog");

    // The renderer draws the texture manager's surfaces; snapshots go to the data folder.
    m_Hooks->AttachGraphics();
    Log(1, "app created");
}

CApplication::~CApplication()
{
    // Returns at once when a quit has already shut the engine down. Otherwise it still finds the
    // hooks and the managers alive, because members are destroyed after this body.
    EngineDoShutdown();
    m_Hooks->DetachGraphics();
    Log(1, "app destroyed");
    m_Hooks->LogFlush();
    // Another application may have become current since; its pointer, and the sound debug level
    // that goes with it, are then left alone.
    if (g_CurrentApplication == this)
    {
        g_CurrentApplication = nullptr;
        sound::SetDebugLevel(0);
    }
    if (gui::CGuiHost::GetCurrent() == this)
        gui::CGuiHost::SetCurrent(nullptr);
}

void CApplication::GetSourceResolution(unsigned* width, unsigned* height)
{
    m_Hooks->GetSourceResolution(width, height);
}

bool CApplication::GetSetting(const char* group, const char* key, std::string* value)
{
    return m_Hooks->GetSetting(group, key, value);
}

void CApplication::SetDebugLevel(unsigned long level)
{
    // The level is kept twice, here and as an int in the sound layer, so a change has to go
    // through this method to reach both.
    m_DebugLevel = level;
    sound::SetDebugLevel(static_cast<int>(level));
}

void CApplication::Log(int level, const char* text) { m_Hooks->Log("app", level, text); }

CTextureManager& CApplication::GetTextureManager() const { return CTextureManager::Instance(); }
CFontManager& CApplication::GetFontManager() const { return CFontManager::Instance(); }
CAudioManager& CApplication::GetAudioManager() const { return CAudioManager::Instance(); }
CTimeManager& CApplication::GetTimeManager() const { return CTimeManager::Instance(); }

std::string CApplication::Setting(const char* key, bool* present)
{
    std::string value;
    *present = m_Hooks->GetSetting("settings", key, &value);
    // An absent key gives an empty text whatever the hook left in `value`. `present` is written
    // without a check and must not be null.
    return *present ? value : std::string();
}

bool CApplication::Init()
{
    Log(1, "app init...");
    m_Hooks->EnumerateResolutions();
    m_Hooks->RegisterStandardWidgets();
    bool present = false;
    std::string onDemandText = Setting("all_on_demand", &present);
    // Loading on demand is the default: an absent key turns it on, but a key that is present must
    // hold exactly "true", so an empty text turns it off.
    bool onDemand = !present || onDemandText == "true";
    // PreInit comes before Init, and a failure here returns without a line of its own on the log,
    // unlike a failed Init.
    if (!m_SystemIntegration || !m_SystemIntegration->PreInit())
        return false;
    if (m_SystemIntegration->Init())
    {
        // Set only once the system integration is up, so a failed Init leaves both managers' modes
        // as they were.
        m_Hooks->TexturesSetLoadOnDemand(onDemand);
        m_Hooks->AudioSetLoadOnDemand(onDemand);
        Log(1, "app init complete...");
        return true;
    }
    Log(3, "error in m_SystemIntegration->Init");
    return false;
}

void CApplication::Load()
{
    Log(1, "loading...");
    m_State = StateLoading;
    DoLoad();
    // DoLoad may end with the engine shut down; setting StateRunning then would hide that. A load
    // that was paused meanwhile (StateLoadingPaused) does become StateRunning.
    if (m_State != StateShuttingDown)
        m_State = StateRunning;
    Log(1, "loading complete");
}

void CApplication::DoLoad()
{
    Log(0, "CApplication::DoLoad() start");
    Log(0, "CApplication::DoLoad() end");
}

void CApplication::Run()
{
    if (m_SystemIntegration)
        m_SystemIntegration->Run();
}

void CApplication::Stop()
{
    OnStop();
    if (m_SystemIntegration)
        m_SystemIntegration->Quit();
}

// Only raises a flag, so the widgets and textures are not released under the code that asks for
// the quit. Update acts on it after its other work; a pass that returns early leaves the request
// pending.
void CApplication::Shutdown() { m_QuitRequested = true; }

void CApplication::Update()
{
    if (m_Minimized || !m_Active)
    {
        // Keeps an idle application to about 20 passes a second. Loading goes on through the rest
        // of the pass even in the background, only slower.
        SleepMs(50);
        if (m_State != StateLoading && m_State != StateLoadingPaused)
            return;
    }
    CFrameLimiter::WaitForFrame();
    m_FpsMeter->Update(static_cast<int>(m_Hooks->GetTimeMs()));
    m_Hooks->StepGarbageCollection();
    m_Hooks->WidgetsUpdate();
    m_Hooks->TimeTick();
    m_Hooks->AudioUpdate();
    m_Hooks->TexturesUpdatePreloading();
    DoUpdate();
    if (m_SystemIntegration)
    {
        misc::Vector<int> pointer;
        m_SystemIntegration->GetCursorPos(&pointer);
        m_SystemIntegration->ScreenToClient(&pointer);
        misc::Rect<int> client;
        m_SystemIntegration->GetClientRect(&client);
        // The far edges are excluded: with X = 0 and Width = 800, pointer positions 0 to 799 are
        // inside and 800 is not. ScreenToClient has to run first, as the rectangle is in client
        // coordinates.
        if (pointer.X >= client.X && pointer.X < client.X + client.Width &&
            pointer.Y >= client.Y && pointer.Y < client.Y + client.Height)
            m_Hooks->CursorUpdate();
    }
    // The flag is not lowered here, so later passes call DoShutdown again; EngineDoShutdown then
    // returns at once because m_ShutDown is set.
    if (m_QuitRequested)
        DoShutdown();
}

void CApplication::Render()
{
    if (m_ShutDown || m_Minimized)
        return;
    // A scene that did not begin is not ended either: this return skips EndScene.
    if (!m_Hooks->BeginScene())
        return;
    DoDraw(m_Renderer.get());
    if (IsActive())
        m_Hooks->CursorDraw();

    unsigned sw = 0, sh = 0;
    m_Hooks->GetSourceResolution(&sw, &sh);
    const float W = static_cast<float>(sw), H = static_cast<float>(sh);
    const misc::Rect<float> active = m_Hooks->GetActiveRect();
    float sx = 1, sy = 1;
    m_Hooks->GetScale(&sx, &sy);
    // Covers the margins around the active rectangle, after the widgets and the cursor so that
    // nothing they drew outside it stays visible. The margin is divided by the scale to get source
    // units: active.X = 100 at sx = 2 gives b = 50, and with W = 800 the bars span -50..0 and
    // 800..850. Either the side bars or the top and bottom bars are drawn, not both.
    if (active.X > 0 && sx > 0)
    {
        float b = active.X / sx;
        m_Hooks->RenderFilledPoly4({{-b, 0, 0, -b}, {0, 0, H, H}}, 0, 0, 0, 255);
        m_Hooks->RenderFilledPoly4({{W, W + b, W + b, W}, {0, 0, H, H}}, 0, 0, 0, 255);
    }
    else if (active.Y > 0 && sy > 0)
    {
        float b = active.Y / sy;
        m_Hooks->RenderFilledPoly4({{0, W, W, 0}, {-b, -b, 0, 0}}, 0, 0, 0, 255);
        m_Hooks->RenderFilledPoly4({{0, W, W, 0}, {H, H, H + b, H + b}}, 0, 0, 0, 255);
    }
    m_Hooks->EndScene();
}

void CApplication::DoDraw(graphics::CRenderer*) { m_Hooks->WidgetsDraw(); }

void CApplication::OnEvent()
{
    if (!m_SystemIntegration)
        return;
    const EventRecord* event = m_SystemIntegration->GetCurrentEvent();
    // An event that arrives while minimized, inactive or shut down is withheld from the widgets
    // but still reported as processed below.
    if (!m_ShutDown && !m_Minimized && m_Active)
        m_Hooks->WidgetsOnEvent(event);
    m_SystemIntegration->OnEventProcessed();
}

void CApplication::UpdateActiveState()
{
    // m_Running is the state last applied, so repeated calls without a change do nothing and
    // OnActivate runs once for each change.
    bool now = m_Active && !m_Minimized;
    if (now == m_Running)
        return;
    m_Running = now;
    // Time keeps running when the application goes inactive during loading. This test has to stay
    // above the switch to StateLoadingPaused below, after which the state would no longer match
    // and time would be paused.
    if (!(m_State == StateLoading && !now))
    {
        if (now)
            m_Hooks->TimeResume();
        else
            m_Hooks->TimePause();
    }
    if (now)
    {
        if (m_State == StateLoadingPaused)
            m_State = StateLoading;
        // Sound is resumed only if this method paused it, which m_SoundPaused records.
        if (m_SoundPaused)
        {
            m_Hooks->AudioPauseAll(false);
            m_Hooks->VideoResumeSound();
            m_SoundPaused = false;
        }
    }
    else
    {
        // Only a full-screen load is marked as paused; in a window the state stays StateLoading.
        if (m_Hooks->IsFullScreen() && m_State == StateLoading)
            m_State = StateLoadingPaused;
        if (m_SystemIntegration)
            m_SystemIntegration->ShowCursor(true);
        if (!m_SoundPaused)
        {
            m_Hooks->AudioPauseAll(true);
            m_Hooks->VideoPauseSound();
            m_SoundPaused = true;
        }
    }
    OnActivate(m_Running);
}

void CApplication::LimitFPS(unsigned fps) { CFrameLimiter::SetFrameRate(fps); }

bool CApplication::ChangeScreenMode(bool fullScreen, bool bpp32, unsigned width, unsigned height)
{
    // The window-system full-screen path needs a newer Mac system; this
    // platform always switches itself.
    return DoChangeScreenMode(fullScreen, bpp32, width, height);
}

bool CApplication::DoChangeScreenMode(bool f, bool b, unsigned w, unsigned h)
{
    OnScreenModeChanging(f, b, w, h);
    // Taken before anything changes: the result tells whether the mode differs from this one, so a
    // successful switch to the mode already in use returns false and skips OnScreenModeChanged.
    const bool wasFull = m_Hooks->IsFullScreen();
    const ScreenResolution was = m_Hooks->GetCurrentMode();

    // A zero size asks for the desktop's size, and then always means full screen at 32 bits,
    // whatever the caller passed for those.
    if (w == 0 || h == 0)
    {
        int dw = 0, dh = 0;
        if (m_SystemIntegration)
            m_SystemIntegration->GetDesktopSize(&dw, &dh);
        w = static_cast<unsigned>(dw > 0 ? dw : 0);
        h = static_cast<unsigned>(dh > 0 ? dh : 0);
        f = true;
        b = true;
    }
    if (f)
    {
        std::vector<ScreenResolution> list = m_Hooks->GetAvailableResolutions();
        bool exact = false, otherDepth = false;
        for (const ScreenResolution& r : list)
            if (r.Width == w && r.Height == h)
            {
                if (r.Bpp32 == b) exact = true;
                else otherDepth = true;
            }
        // The exact mode wins, then the same size at the other depth, then the last entry of the
        // list. Asked for 1024x768 at 32 bits where that size exists only at the other depth, b
        // becomes false and the size stays. An empty list leaves the request as it is.
        if (!exact)
        {
            if (otherDepth)
                b = !b;
            else if (!list.empty())
            {
                w = list.back().Width;
                h = list.back().Height;
                b = list.back().Bpp32;
            }
        }
    }
    // Paired with the TimeResume below, which is reached whether or not the switch works; a return
    // added in between would leave time paused.
    m_Hooks->TimePause();
    if (!f)
    {
        misc::Rect<int> fitted = FitWindowToWorkArea(static_cast<int>(w), static_cast<int>(h));
        w = static_cast<unsigned>(fitted.Width > 0 ? fitted.Width : 0);
        h = static_cast<unsigned>(fitted.Height > 0 ? fitted.Height : 0);
    }
    Log(1, "change screen mode...");
    bool result = false;
    // The order counts: InitWindow runs only after the system integration has made its switch.
    if (m_SystemIntegration && m_SystemIntegration->ChangeScreenMode(f, b, w, h) && m_Hooks->InitWindow(f, b, w, h))
    {
        Log(1, "screen mode changed");
        const ScreenResolution now = m_Hooks->GetCurrentMode();
        result = m_Hooks->IsFullScreen() != wasFull || now.Width != was.Width || now.Height != was.Height || now.Bpp32 != was.Bpp32;
        if (result)
            OnScreenModeChanged(f, b, w, h);
    }
    m_Hooks->TimeResume();
    // Cleared after a failed switch too; UpdateActiveState then applies what follows from it.
    m_Minimized = false;
    UpdateActiveState();
    Log(1, "change screen mode complete");
    return result;
}

misc::Rect<int> CApplication::FitWindowToWorkArea(int width, int height)
{
    misc::Rect<int> result = MakeRect(0, 0, width, height);
    if (!m_SystemIntegration)
        return result;
    // Starts as the client size and is turned into the size of the whole window, so the frame
    // counts when it is compared with the work area.
    misc::Rect<int> outer = MakeRect(0, 0, width, height);
    m_SystemIntegration->GetWindowRectForClient(&outer);
    misc::Rect<int> work;
    m_SystemIntegration->GetWorkArea(&work);
    if (outer.Width <= work.Width && outer.Height <= work.Height)
        return result;
    // The frame's share is kept while the client takes up the difference, so a side with room to
    // spare grows to the work area before the proportions are restored. For a client of 1600x1200,
    // an outer size of 1600x1228 and a work area of 1440x828, this gives 1440x800.
    int w = width + (work.Width - outer.Width);
    int h = height + (work.Height - outer.Height);
    unsigned sw = 0, sh = 0;
    m_Hooks->GetSourceResolution(&sw, &sh);
    if (w > 0 && h > 0 && sw > 0 && sh > 0)
    {
        // Each branch only shrinks a side, towards the source's proportions. With 1440x800 and a
        // source of 800x600, a = 1.8 and s = 1.333, so the width is cut to 1066 and the height
        // stays.
        double a = static_cast<double>(w) / h;
        double s = static_cast<double>(sw) / sh;
        if (a - s > 0.01)
            w = static_cast<int>(std::trunc(w * s / a));
        // Only when the window is clearly too narrow: a small positive
        // difference must not grow the height past the work area.
        else if (a - s < -0.01)
            h = static_cast<int>(std::trunc(h * a / s));
    }
    result.Width = w;
    result.Height = h;
    return result;
}

void CApplication::FollowClientSize()
{
    if (m_ShutDown || !m_SystemIntegration)
        return;
    const ScreenResolution mapped = m_Hooks->GetCurrentMode();
    if (mapped.Width == 0 || mapped.Height == 0)
        return;
    misc::Rect<int> client;
    m_SystemIntegration->GetClientRect(&client);
    // Checked before the casts below, which would turn a negative size into a huge unsigned one.
    if (client.Width <= 0 || client.Height <= 0)
        return;
    if (static_cast<unsigned>(client.Width) == mapped.Width && static_cast<unsigned>(client.Height) == mapped.Height)
        return;
    Log(1, ("the game view's size changed to " + std::to_string(client.Width) + "x" + std::to_string(client.Height) +
            ": the picture follows it")
               .c_str());
    m_Hooks->InitGraphics();
}

void CApplication::SetCursorClipRect(bool enable, const misc::Rect<int>& rect)
{
    // Only stores the request; the cursor is not touched here.
    m_CursorClip = enable;
    m_CursorClipRect = rect;
}

void CApplication::DoShutdown() { EngineDoShutdown(); }

void CApplication::SetMainWindow(const boost::intrusive_ptr<gui::CBaseWindow>& window)
{
    m_WidgetManager->SetMainWindow(window);
}

boost::intrusive_ptr<gui::CBaseWindow> CApplication::GetMainWindow() const { return m_WidgetManager->GetMainWindow(); }

boost::intrusive_ptr<gui::CBaseWindow> CApplication::GetTopWindow() const
{
    boost::intrusive_ptr<gui::CBaseWindow> window = m_WidgetManager->GetMainWindow();
    // Follows the chain of child windows to its last one; without a main window the result is
    // null.
    while (window && window->GetChildWindow())
        window = window->GetChildWindow();
    return window;
}

void CApplication::LogFrameTotals(const char* when)
{
    m_Hooks->Log("renderer", diag::LogInfo,
                 graphics::opengl::FrameTotals(graphics::opengl::COpenGL::Get().Counters(), when));
}

void CApplication::EngineDoShutdown()
{
    if (m_ShutDown)
        return;
    Log(0, "shutdown...");
    // The totals are logged before the widgets and textures are released.
    LogFrameTotals();
    // Set before the releases so that a Load still on the call stack does not put the state back
    // to StateRunning.
    m_State = StateShuttingDown;
    m_Hooks->WidgetsClear();
    m_Hooks->ReleaseTextures(false);
    if (m_SystemIntegration)
        m_SystemIntegration->Shutdown();
    CFrameLimiter::Stop();
    // From here on Render and FollowClientSize return at once and OnEvent passes nothing to the
    // widgets.
    m_ShutDown = true;
    Log(1, "shutdown complete...");
}

}} // namespace qv::core
