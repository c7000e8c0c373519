#pragma once
// Every call the application makes into a neighbouring module, in one place.
// The default implementation (ApplicationHooks.cpp) is a set of stand-ins:
// each method there is marked with the module it waits for, and is replaced
// by the real call when that module lands. Tests install a recording set.
#include <string>
#include <vector>

#include "qv/core/SystemIntegration.h"

namespace qv { namespace core {

/// One display mode the renderer offers.
struct ScreenResolution
{
    unsigned Width = 0;
    unsigned Height = 0;
    bool Bpp32 = true;
};

/// Four corners in virtual-screen units, in order around the quadrilateral.
struct FilledQuad
{
    float X[4];
    float Y[4];
};

class CApplicationHooks
{
public:
    virtual ~CApplicationHooks();

    // Log (qv::diag::CLog).
    virtual void LogOpen(const std::wstring& path);
    virtual void Log(const char* channel, int level, const std::string& text);
    virtual void LogFlush();

    // Property tree (qv::core::CSettings) of the configuration.
    /// Loads the file (relative to the working directory) into the tree.
    virtual void LoadSettings(const char* file);
    /// Value of key in the top-level group; false when the key is absent.
    virtual bool GetSetting(const char* group, const char* key, std::string* value);

    // String table (CStringTable).
    virtual void LoadStringTable();
    virtual std::wstring FormatByStringsID(const std::wstring& text);

    // Time manager (qv::core::CTimeManager).
    virtual double GetTimeMs();
    virtual void TimeTick();
    virtual void TimePause();
    virtual void TimeResume();

    // Scripting host (qv::lua::CLua).
    virtual void StepGarbageCollection();

    // Widget manager, widget factory and cursor (qv::gui).
    virtual void RegisterStandardWidgets();
    virtual void WidgetsUpdate();
    virtual void WidgetsDraw();
    virtual void WidgetsOnEvent(const EventRecord* event);
    /// Wheel with the pointer in window pixels, origin bottom left.
    virtual void WidgetsScrollWheel(int x, int y, int delta);
    virtual void WidgetsClear();
    virtual void CursorUpdate();
    virtual void CursorDraw();
    virtual void CursorSetOutsideView(bool outside);

    // Audio manager and video player.
    virtual void AudioUpdate();
    virtual void AudioPauseAll(bool pause);
    virtual void AudioSetLoadOnDemand(bool onDemand);
    virtual void VideoPauseSound();
    virtual void VideoResumeSound();

    // Texture manager.
    virtual void TexturesUpdatePreloading();
    virtual void TexturesSetLoadOnDemand(bool onDemand);

    // Renderer and render device (qv::graphics).
    virtual void EnumerateResolutions();
    virtual std::vector<ScreenResolution> GetAvailableResolutions();
    virtual bool BeginScene();
    virtual void EndScene();
    /// The part of the window the virtual screen maps to (window pixels).
    virtual misc::Rect<int> GetActiveRect();
    /// Window pixels per virtual-screen unit.
    virtual void GetScale(float* sx, float* sy);
    virtual void GetSourceResolution(unsigned* width, unsigned* height);
    virtual bool IsFullScreen();
    /// The renderer's current mode (size in pixels, colour depth).
    virtual ScreenResolution GetCurrentMode();
    virtual bool InitWindow(bool fullScreen, bool bpp32, unsigned width, unsigned height);
    virtual void ReleaseTextures(bool all);
    virtual void RenderFilledPoly4(const FilledQuad& quad, int red, int green, int blue, int alpha);
    virtual void RequestRenderSnapshot();

protected:
    // State of the stand-in renderer.
    bool m_FullScreen = false;
    bool m_Bpp32 = true;
    unsigned m_Width = 0;
    unsigned m_Height = 0;
    std::vector<ScreenResolution> m_Resolutions;
};

}} // namespace qv::core
