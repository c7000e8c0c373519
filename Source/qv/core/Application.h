#pragma once
// The root object of a program built on the engine: owns the configuration
// and the per-frame order of work, holds the platform object, and is driven by
// the platform's message loop. Exactly one exists at a time; its constructor
// makes it the current application.
#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>

#include "qv/core/ApplicationHooks.h"
#include "qv/core/FpsMeter.h"
#include "qv/core/SystemIntegration.h"
#include "qv/gui/GuiHost.h"

namespace qv { namespace graphics { class CRenderer; } }
namespace qv { namespace gui { class CWidgetManager; class CBaseWindow; } }

namespace qv { namespace core {

class CResourceDeclarations;
class CSettings;
class CTextureManager;
class CFontManager;
class CAudioManager;
class CTimeManager;

class CApplication : public gui::CGuiHost
{
public:
    /// Application states.
    enum State
    {
        StateCreated = 0,
        StateLoading = 1,
        StateLoadingPaused = 2,
        StateRunning = 3,
        StateShuttingDown = 4
    };

    /// Start-up configuration: working directory := resource folder, random
    /// seed, string table, "game.xml", title, data folder, "log.qvlog".
    /// `hooks` replaces the neighbour calls (tests); null calls the real modules.
    explicit CApplication(std::unique_ptr<CApplicationHooks> hooks = nullptr);
    /// Runs the engine's own DoShutdown, logs "app destroyed", flushes the log.
    virtual ~CApplication();

    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    /// The application whose constructor ran last (null when none lives).
    static CApplication* GetCurrent();

    virtual bool Init();
    virtual void DoShutdown();
    virtual void OnStop() {}
    virtual void OnReserved() {}
    /// Hands the platform's current event to the widget manager.
    virtual void OnEvent();
    virtual void BindLua() {}
    virtual void OnScreenModeChanged(bool /*fullScreen*/, bool /*bpp32*/, unsigned /*width*/, unsigned /*height*/) {}
    virtual void OnScreenModeChanging(bool /*fullScreen*/, bool /*bpp32*/, unsigned /*width*/, unsigned /*height*/) {}
    /// Called whenever the running state changes.
    virtual void OnActivate(bool /*running*/) {}
    virtual void DoDraw(graphics::CRenderer* renderer);
    virtual void DoUpdate() {}
    virtual void DoLoad();

    void SetSystemIntegration(CSystemIntegration* platform) { m_SystemIntegration = platform; }
    CSystemIntegration* GetSystemIntegration() const override { return m_SystemIntegration; }
    void Load();
    void Run();
    /// OnStop, then the platform's Quit.
    void Stop();
    /// Requests a shutdown; the next Update runs DoShutdown.
    void Shutdown();
    /// One frame of work.
    void Update();
    /// Drawing of one frame.
    void Render();
    bool IsActive() const override { return m_Active && !m_Minimized; }
    bool IsShutDown() const { return m_ShutDown; }
    void LimitFPS(unsigned fps);
    bool ChangeScreenMode(bool fullScreen, bool bpp32, unsigned width, unsigned height);
    bool DoChangeScreenMode(bool fullScreen, bool bpp32, unsigned width, unsigned height);
    /// Client size that fits the work area, keeping the source aspect ratio.
    misc::Rect<int> FitWindowToWorkArea(int width, int height);
    /// After the window system changed the game view's size: when the
    /// platform's client size differs from the window the renderer maps the
    /// virtual screen onto, the mapping is made again for it (the renderer's
    /// InitGraphics), as a mode of that size would make it; the mode is not
    /// changed, and OnScreenModeChanged is not called (nothing is stored for
    /// the player). Nothing before the first screen mode, for a view of no
    /// size (minimised) or after the shutdown.
    void FollowClientSize();
    void UpdateActiveState();
    void SetCursorClipRect(bool enable, const misc::Rect<int>& rect);
    bool IsCursorClip() const { return m_CursorClip; }

    int GetState() const { return m_State; }
    const std::wstring& GetCompany() const { return m_Company; }
    const std::wstring& GetProductName() const { return m_Product; }
    int GetVersion() const { return m_Version; }
    const std::wstring& GetFullVersion() const { return m_FullVersion; }
    const std::wstring& GetWindowTitle() const { return m_WindowTitle; }
    const std::wstring& GetAppDataFolder() const { return m_DataFolder; }
    unsigned long GetDebugLevel() const { return m_DebugLevel; }
    /// Also hands the level down to the sound code.
    void SetDebugLevel(unsigned long level);
    bool IsMinimized() const { return m_Minimized; }
    bool IsRunning() const { return m_Running; }
    bool IsSoundPaused() const { return m_SoundPaused; }
    const CFpsMeter& GetFpsMeter() const { return *m_FpsMeter; }
    CApplicationHooks& GetHooks() { return *m_Hooks; }
    /// The property tree of "game.xml".
    CSettings& GetSettings() { return *m_Settings; }
    const CSettings& GetSettings() const { return *m_Settings; }
    CResourceDeclarations& GetResourceDeclarations() { return *m_ResourceDeclarations; }
    const CResourceDeclarations& GetResourceDeclarations() const { return *m_ResourceDeclarations; }
    graphics::CRenderer& GetRenderer() override { return *m_Renderer; }
    const graphics::CRenderer& GetRenderer() const { return *m_Renderer; }
    /// The widget manager holding the main window.
    gui::CWidgetManager& GetWidgetManager() { return *m_WidgetManager; }
    const gui::CWidgetManager& GetWidgetManager() const { return *m_WidgetManager; }
    /// The process-wide managers the application reaches (each made on first use).
    CTextureManager& GetTextureManager() const;
    CFontManager& GetFontManager() const;
    CAudioManager& GetAudioManager() const;
    CTimeManager& GetTimeManager() const;
    /// Hands the window to the widget manager; it becomes the main window at its next Update.
    void SetMainWindow(const boost::intrusive_ptr<gui::CBaseWindow>& window);
    /// The widget manager's main window (null when none).
    boost::intrusive_ptr<gui::CBaseWindow> GetMainWindow() const;
    /// From the main window down through each child window: the innermost (null without a main window).
    boost::intrusive_ptr<gui::CBaseWindow> GetTopWindow() const override;
    /// The hooks' answers, for the GUI.
    void GetSourceResolution(unsigned* width, unsigned* height) override;
    bool GetSetting(const char* group, const char* key, std::string* value) override;
    /// The value the random generator was seeded with.
    unsigned GetRandomSeed() const { return m_RandomSeed; }
    /// Logs on the channel "renderer" what the run's frames gave the
    /// rasteriser so far (the frame totals), for those who measure the game:
    /// at the run's end, and `when` (a moment that says itself) else.
    void LogFrameTotals(const char* when = nullptr);

private:
    friend class CPlatformLoop;

    void Log(int level, const char* text);
    void EngineDoShutdown();
    std::string Setting(const char* key, bool* present);

    // The hooks outlive the owned objects below (the renderer reaches its
    // drawing host through them while it is destroyed).
    std::unique_ptr<CApplicationHooks> m_Hooks;
    std::unique_ptr<CSettings> m_Settings;
    std::unique_ptr<CResourceDeclarations> m_ResourceDeclarations;
    std::unique_ptr<graphics::CRenderer> m_Renderer;
    // Destroyed before the renderer: windows may hold drawing resources.
    std::unique_ptr<gui::CWidgetManager> m_WidgetManager;
    int m_State = StateCreated;
    std::wstring m_Company;
    std::wstring m_Product;
    int m_Version = 0;
    std::wstring m_FullVersion;
    std::wstring m_WindowTitle;
    CSystemIntegration* m_SystemIntegration = nullptr;
    bool m_Minimized = false;
    bool m_Active = true;
    bool m_Running = true;
    bool m_SoundPaused = false;
    unsigned long m_DebugLevel = 0;
    misc::Rect<int> m_CursorClipRect;
    bool m_CursorClip = false;
    bool m_ShutDown = false;
    bool m_QuitRequested = false;
    std::wstring m_DataFolder;
    std::unique_ptr<CFpsMeter> m_FpsMeter;
    unsigned m_RandomSeed = 0;
};

}} // namespace qv::core
