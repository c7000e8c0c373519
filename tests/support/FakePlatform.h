#pragma once
// Test doubles for the application: a platform object and a set of neighbour
// hooks that append every call to one shared call log, so tests can check the
// order of the steps of a frame.
#include <memory>
#include <string>
#include <vector>

#include "linux/LinuxRenderHost.h"
#include "qv/core/ApplicationHooks.h"
#include "qv/core/SystemIntegration.h"
#include "qv/graphics/RenderHost.h"

namespace qvtest {

using CallLog = std::vector<std::string>;

class CFakePlatform final : public qv::core::CSystemIntegration
{
public:
    /// Like the real platform object, installs the SDL drawing host (over
    /// whatever GL context the test made current) unless one is installed.
    explicit CFakePlatform(std::shared_ptr<CallLog> log) : m_Log(std::move(log))
    {
        if (!qv::graphics::GetRenderHost())
            qv::graphics::SetRenderHost(&m_RenderHost);
    }
    ~CFakePlatform() override
    {
        if (qv::graphics::GetRenderHost() == &m_RenderHost)
            qv::graphics::SetRenderHost(nullptr);
    }

    bool Init() override { Rec("platform.Init"); return InitResult; }
    void Run() override { Rec("platform.Run"); }
    void Quit() override { Rec("platform.Quit"); Quitted = true; }
    void Shutdown() override { Rec("platform.Shutdown"); }
    bool PreInit() override { Rec("platform.PreInit"); return PreInitResult; }
    void RunModalLoop() override { Rec("platform.RunModalLoop"); }
    void EndModalLoop() override { Rec("platform.EndModalLoop"); }
    bool ChangeScreenMode(bool f, bool b, unsigned w, unsigned h) override;
    bool GetDesktopSize(int* w, int* h) override { *w = DesktopWidth; *h = DesktopHeight; return true; }
    const qv::core::EventRecord* GetCurrentEvent() override { Rec("platform.GetCurrentEvent"); return &Event; }
    void OnEventProcessed() override { Rec("platform.OnEventProcessed"); }
    void GetClientRect(qv::misc::Rect<int>* out) override { Rec("platform.GetClientRect"); *out = Client; }
    void GetWindowRectForClient(qv::misc::Rect<int>* r) override { r->Width += BorderWidth; r->Height += BorderHeight; }
    void GetWorkArea(qv::misc::Rect<int>* out) override { *out = WorkArea; }
    void ScreenToClient(qv::misc::Vector<int>* p) override { Rec("platform.ScreenToClient"); p->X -= WindowPos.X; p->Y -= WindowPos.Y; }
    void ClientToScreen(qv::misc::Vector<int>* p) override { p->X += WindowPos.X; p->Y += WindowPos.Y; }
    void SetCursorPos(const qv::misc::Vector<int>& p) override { Cursor = p; }
    void GetCursorPos(qv::misc::Vector<int>* out) override { Rec("platform.GetCursorPos"); *out = Cursor; }
    void SetCursor(int kind, bool show) override { CursorKind = kind; if (show) ShowCursor(true); }
    int GetCursor() override { return CursorKind; }
    void ShowCursor(bool show) override { Rec(show ? "platform.ShowCursor(1)" : "platform.ShowCursor(0)"); CursorVisible = show; }
    bool IsCursorVisible() override { return CursorVisible; }

    bool InitResult = true;
    bool PreInitResult = true;
    bool ChangeResult = true;
    bool Quitted = false;
    int DesktopWidth = 1920;
    int DesktopHeight = 1080;
    int BorderWidth = 0;
    int BorderHeight = 0;
    qv::misc::Rect<int> Client = qv::core::MakeRect(0, 0, 1024, 768);
    qv::misc::Rect<int> WorkArea = qv::core::MakeRect(0, 0, 1920, 1050);
    qv::misc::Vector<int> WindowPos = qv::core::MakeVector(100, 50);
    qv::misc::Vector<int> Cursor = qv::core::MakeVector(300, 300);
    int CursorKind = 0;
    bool CursorVisible = true;
    qv::core::EventRecord Event{};

private:
    void Rec(const std::string& s) { m_Log->push_back(s); }
    std::shared_ptr<CallLog> m_Log;
    qv::core::CLinuxRenderHost m_RenderHost;
};

/// Neighbour hooks that record their calls; the renderer part keeps a mode
/// and a resolution list that tests set.
class CRecordingHooks final : public qv::core::CApplicationHooks
{
public:
    explicit CRecordingHooks(std::shared_ptr<CallLog> log) : m_Log(std::move(log)) {}

    void LogOpen(const std::wstring& path) override;
    void Log(const char* channel, int level, const std::string& text) override;
    void LogFlush() override {}
    void LoadSettings(const char* file) override { Rec(std::string("settings.Load ") + file); }
    bool GetSetting(const char* group, const char* key, std::string* value) override;
    void LoadStringTable() override { Rec("strings.Load"); }
    std::wstring FormatByStringsID(const std::wstring& text) override { return text; }
    double GetTimeMs() override { return TimeMs; }
    void TimeTick() override { Rec("time.Tick"); }
    void TimePause() override { Rec("time.Pause"); }
    void TimeResume() override { Rec("time.Resume"); }
    void StepGarbageCollection() override { Rec("lua.StepGC"); }
    void RegisterStandardWidgets() override { Rec("gui.RegisterStandardWidgets"); }
    void WidgetsUpdate() override { Rec("widgets.Update"); }
    void WidgetsDraw() override { Rec("widgets.Draw"); }
    void WidgetsOnEvent(const qv::core::EventRecord*) override { Rec("widgets.OnEvent"); }
    void WidgetsScrollWheel(int x, int y, int delta) override;
    void WidgetsClear() override { Rec("widgets.Clear"); }
    void CursorUpdate() override { Rec("cursor.Update"); }
    void CursorDraw() override { Rec("cursor.Draw"); }
    void CursorSetOutsideView(bool outside) override { Rec(outside ? "cursor.Outside(1)" : "cursor.Outside(0)"); }
    void AudioUpdate() override { Rec("audio.Update"); }
    void AudioPauseAll(bool pause) override { Rec(pause ? "audio.PauseAll(1)" : "audio.PauseAll(0)"); }
    void AudioSetLoadOnDemand(bool d) override { Rec(d ? "audio.OnDemand(1)" : "audio.OnDemand(0)"); }
    void VideoPauseSound() override { Rec("video.PauseSound"); }
    void VideoResumeSound() override { Rec("video.ResumeSound"); }
    void TexturesUpdatePreloading() override { Rec("textures.UpdatePreloading"); }
    void TexturesSetLoadOnDemand(bool d) override { Rec(d ? "textures.OnDemand(1)" : "textures.OnDemand(0)"); }
    void EnumerateResolutions() override { Rec("renderer.EnumerateResolutions"); }
    std::vector<qv::core::ScreenResolution> GetAvailableResolutions() override { return Resolutions; }
    bool BeginScene() override { Rec("renderer.BeginScene"); return SceneOk; }
    void EndScene() override { Rec("renderer.EndScene"); }
    qv::misc::Rect<float> GetActiveRect() override { return Active; }
    void GetScale(float* sx, float* sy) override { *sx = ScaleX; *sy = ScaleY; }
    void GetSourceResolution(unsigned* w, unsigned* h) override { *w = SourceWidth; *h = SourceHeight; }
    bool IsFullScreen() override { return Mode.FullScreen; }
    qv::core::ScreenResolution GetCurrentMode() override { return Mode.Res; }
    bool InitWindow(bool f, bool b, unsigned w, unsigned h) override;
    void ReleaseTextures(bool) override { Rec("renderer.ReleaseTextures"); }
    void RenderFilledPoly4(const qv::core::FilledQuad& q, int r, int g, int b, int a) override;
    void RequestRenderSnapshot() override { Rec("renderer.RequestRenderSnapshot"); }

    struct CurrentMode
    {
        bool FullScreen = false;
        qv::core::ScreenResolution Res;
    } Mode;
    std::vector<qv::core::ScreenResolution> Resolutions;
    std::vector<std::pair<std::string, std::string>> Settings;
    std::vector<std::string> LogLines;
    double TimeMs = 0;
    bool SceneOk = true;
    bool InitWindowOk = true;
    unsigned SourceWidth = 1024;
    unsigned SourceHeight = 768;
    qv::misc::Rect<float> Active = qv::core::MakeRect(0.0f, 0.0f, 1024.0f, 768.0f);
    float ScaleX = 1;
    float ScaleY = 1;
    std::vector<qv::core::FilledQuad> Quads;

private:
    void Rec(const std::string& s) { m_Log->push_back(s); }
    std::shared_ptr<CallLog> m_Log;
};

/// Sets environment variables for the life of the object, then restores them.
class CScopedEnv
{
public:
    CScopedEnv(const char* name, const std::string& value);
    ~CScopedEnv();

private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};

/// A fresh temporary folder, removed with everything in it at the end.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    const std::string& Path() const { return m_Path; }
    /// Writes a file below the folder (parents created).
    void WriteFile(const std::string& relative, const std::string& contents) const;

private:
    std::string m_Path;
};

/// Reads a whole file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

} // namespace qvtest
