#pragma once
// Every call the application makes into a neighbouring module, in one place.
// The default implementation (ApplicationHooks.cpp) calls the real modules:
// log, property tree, string table, time manager, Lua host, audio manager,
// texture manager, renderer, render statistics, widget manager, widget factory,
// cursor and video player.
// Tests install a recording set.
#include <memory>
#include <string>
#include <vector>

#include "qv/core/SystemIntegration.h"


namespace qv { namespace core {

class CApplication;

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
    CApplicationHooks();
    virtual ~CApplicationHooks();
    CApplicationHooks(const CApplicationHooks&) = delete;
    CApplicationHooks& operator=(const CApplicationHooks&) = delete;

    /// The application whose property tree and renderer the calls use (set
    /// by its constructor before the first call).
    void SetApplication(CApplication* app) { m_App = app; }

    // Log (qv::diag::CLog).
    /// Lines written before LogOpen are kept for the file it opens.
    virtual void LogHoldUntilOpen();
    virtual void LogOpen(const std::wstring& path);
    virtual void Log(const char* channel, int level, const std::string& text);
    virtual void LogFlush();

    // Property tree (qv::core::CSettings) of the configuration.
    /// Loads the file (through the game pack, so a pack entry or its language
    /// copy comes before the disk) into the tree.
    virtual void LoadSettings(const char* file);
    /// Value of key in the group of that name under the document's root
    /// element; false when the key is absent.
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

    /// Connects the renderer with the texture manager (surface host, the pool
    /// whose textures the renderer releases, the device flush run before
    /// textures are deleted) and sends render snapshots to the application-data
    /// folder. The application calls it once its data folder is known.
    virtual void AttachGraphics();
    /// Undoes AttachGraphics before the renderer goes (the texture manager
    /// outlives it).
    virtual void DetachGraphics();

    // Renderer and render device (qv::graphics).
    virtual void EnumerateResolutions();
    virtual std::vector<ScreenResolution> GetAvailableResolutions();
    virtual bool BeginScene();
    virtual void EndScene();
    /// The part of the window the virtual screen maps to (window pixels).
    virtual misc::Rect<float> GetActiveRect();
    /// Window pixels per virtual-screen unit.
    virtual void GetScale(float* sx, float* sy);
    virtual void GetSourceResolution(unsigned* width, unsigned* height);
    virtual bool IsFullScreen();
    /// The renderer's current mode (size in pixels, colour depth).
    virtual ScreenResolution GetCurrentMode();
    virtual bool InitWindow(bool fullScreen, bool bpp32, unsigned width, unsigned height);
    /// Re-reads the window's size and makes the mapping again for it, the
    /// mode unchanged (the renderer's InitGraphics).
    virtual void InitGraphics();
    virtual void ReleaseTextures(bool onlyRenderTargets);
    virtual void RenderFilledPoly4(const FilledQuad& quad, int red, int green, int blue, int alpha);
    virtual void RequestRenderSnapshot();

protected:
    CApplication* m_App = nullptr;

private:
    /// Hands the renderer's picture area and scale to the widget manager.
    void RefreshViewport();
};

}} // namespace qv::core
