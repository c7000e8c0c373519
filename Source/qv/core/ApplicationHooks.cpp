// The application's calls into neighbouring modules (listed in the header);
// every hook calls the real module.
#include "qv/core/ApplicationHooks.h"

#include "qv/core/Application.h"
#include "qv/sound/AudioManager.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/RenderStats.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/VideoPlayer.h"
#include "qv/gui/Cursor.h"
#include "qv/gui/WidgetFactory.h"
#include "qv/gui/WidgetManager.h"
#include "qv/lua/Lua.h"
#include "qv/misc/StringTable.h"

namespace qv { namespace core {

// Calls reach their target in one of two ways: through a process-wide singleton or static
// function, which needs no application, or through m_App, which owns the settings, renderer and
// widget manager. While m_App is null, the second kind does nothing or gives a neutral answer such
// as false, an empty list or a scale of 1, so callers need no check of their own.
CApplicationHooks::CApplicationHooks() = default;

CApplicationHooks::~CApplicationHooks() = default;

// ------------------------------------------------------------------ log

void CApplicationHooks::LogHoldUntilOpen() { diag::CLog::Instance().HoldUntilOpen(); }
void CApplicationHooks::LogOpen(const std::wstring& path) { diag::CLog::Instance().Open(path.c_str()); }

// The text travels as an argument to a fixed "%s" format, not as the format itself. A message such
// as "50% done" is therefore written as it stands, instead of having its percent sign read as a
// conversion that takes a missing argument.
void CApplicationHooks::Log(const char* channel, int level, const std::string& text)
{
    diag::CLog::Instance().Write(channel, level, "%s", text.c_str());
}

void CApplicationHooks::LogFlush() { diag::CLog::Instance().Flush(); }

// ------------------------------------------------------------------ configuration

void CApplicationHooks::LoadSettings(const char* file)
{
    if (m_App)
        m_App->GetSettings().LoadXml(file);
}

// Writes through value only when it returns true, so a default the caller put there survives a
// failed lookup. False covers both a null m_App and a key that holds no value in the group.
bool CApplicationHooks::GetSetting(const char* group, const char* key, std::string* value)
{
    if (!m_App)
        return false;
    // The document's root element is the tree's first child; its groups hold the keys.
    const CSettingsGroup& g = m_App->GetSettings().GetFirstChild().GetChild(group);
    if (!g.IsValue(key))
        return false;
    *value = g.GetValue(key);
    return true;
}

void CApplicationHooks::LoadStringTable() { misc::CStringTable::Instance().Load(); }

std::wstring CApplicationHooks::FormatByStringsID(const std::wstring& text)
{
    return misc::CStringTable::Instance().FormatByStringsID(text);
}

// ------------------------------------------------------------------ time and scripts

double CApplicationHooks::GetTimeMs() { return CTimeManager::Instance().GetTime(); }
void CApplicationHooks::TimeTick() { CTimeManager::Instance().Tick(); }
void CApplicationHooks::TimePause() { CTimeManager::Instance().Pause(true); }
void CApplicationHooks::TimeResume() { CTimeManager::Instance().Pause(false); }

void CApplicationHooks::StepGarbageCollection() { lua::CLua::StepGarbageCollection(); }

// ------------------------------------------------------------------ GUI

void CApplicationHooks::RegisterStandardWidgets() { gui::RegisterStandardWidgets(); }

void CApplicationHooks::WidgetsUpdate()
{
    if (m_App)
        m_App->GetWidgetManager().Update();
}

void CApplicationHooks::WidgetsDraw()
{
    if (m_App)
        m_App->GetWidgetManager().Draw(&m_App->GetRenderer());
}

void CApplicationHooks::RefreshViewport()
{
    // The picture area and scale as the renderer has them now (they change
    // with every screen mode), so events map like the frame is drawn.
    if (!m_App)
        return;
    // Area and scale are read together and handed over in one call, so the widget manager never
    // pairs the rectangle of one screen mode with the scale of another.
    const misc::Rect<float> active = GetActiveRect();
    float sx = 1.0f, sy = 1.0f;
    GetScale(&sx, &sy);
    m_App->GetWidgetManager().SetViewport(active.X, active.Y, active.Width, active.Height, misc::Vector<float>(sx, sy));
}

void CApplicationHooks::WidgetsOnEvent(const EventRecord* event)
{
    if (!m_App)
        return;
    // Must come before the event is passed on: after a mode change the manager would otherwise map
    // the first event with the previous picture area.
    RefreshViewport();
    m_App->GetWidgetManager().OnEvent(event);
}

void CApplicationHooks::WidgetsScrollWheel(int x, int y, int delta)
{
    if (!m_App)
        return;
    // The wheel event carries a position too, so it needs the same fresh mapping as other events.
    RefreshViewport();
    m_App->GetWidgetManager().OnScrollWheel(x, y, delta);
}

void CApplicationHooks::WidgetsClear()
{
    if (m_App)
        m_App->GetWidgetManager().Clear();
}

void CApplicationHooks::CursorUpdate() { gui::CCursor::Instance().Update(); }

void CApplicationHooks::CursorDraw()
{
    // Drawing needs the application's renderer, hence the check here that CursorUpdate does
    // without.
    if (m_App)
        gui::CCursor::Instance().Draw(&m_App->GetRenderer());
}

void CApplicationHooks::CursorSetOutsideView(bool outside) { gui::CCursor::Instance().SetOutsideView(outside); }

// ------------------------------------------------------------------ sound and video

void CApplicationHooks::AudioUpdate() { CAudioManager::Instance().Update(); }
void CApplicationHooks::AudioPauseAll(bool pause) { CAudioManager::Instance().PauseAll(pause); }
void CApplicationHooks::AudioSetLoadOnDemand(bool onDemand) { CAudioManager::Instance().SetLoadOnDemand(onDemand); }

void CApplicationHooks::VideoPauseSound() { graphics::CVideoPlayer::PauseSound(); }
void CApplicationHooks::VideoResumeSound() { graphics::CVideoPlayer::ResumeSound(); }

// ------------------------------------------------------------------ textures

void CApplicationHooks::TexturesUpdatePreloading() { CTextureManager::Instance().UpdatePreloading(); }
void CApplicationHooks::TexturesSetLoadOnDemand(bool onDemand) { CTextureManager::Instance().SetLoadOnDemand(onDemand); }

// Ties the texture manager and the renderer together in both directions: surfaces and the
// renderer's pool come from the manager, while the manager gets a callback into the renderer.
// DetachGraphics undoes the pool and the callback.
void CApplicationHooks::AttachGraphics()
{
    if (!m_App)
        return;
    CTextureManager& textures = CTextureManager::Instance();
    graphics::CRenderer& renderer = m_App->GetRenderer();
    graphics::SetSurfaceHost(&textures);
    // The pool belongs to the texture manager; the renderer is only given its address, which is
    // why DetachGraphics sets it back to null.
    renderer.SetSurfacePool(&textures.GetPool());
    // Trimming may delete a texture whose quads still wait in the batch.
    textures.SetBatchFlush([&renderer] { renderer.Flush(); });
    graphics::SetRenderSnapshotFolder(m_App->GetAppDataFolder());
}

// Has to run while m_App is still set and its renderer alive; with m_App null it returns early and
// both links stay in place.
void CApplicationHooks::DetachGraphics()
{
    if (!m_App)
        return;
    // The callback holds a reference to the renderer, so it is dropped before the renderer can go
    // away. The manager is process-wide and could otherwise flush a destroyed object.
    CTextureManager::Instance().SetBatchFlush(nullptr);
    // Shutdown released the textures already; a renderer that outlives this
    // call must not reach into the manager's pool.
    m_App->GetRenderer().SetSurfacePool(nullptr);
}

// ------------------------------------------------------------------ renderer

void CApplicationHooks::EnumerateResolutions()
{
    if (!m_App)
        return;
    m_App->GetRenderer().EnumerateResolutions();
}

// Copies the renderer's list entry by entry, keeping its order and length; an entry with an
// unusable size is not left out but shows up with a zero.
std::vector<ScreenResolution> CApplicationHooks::GetAvailableResolutions()
{
    std::vector<ScreenResolution> out;
    if (!m_App)
        return out;
    for (const graphics::Resolution& r : m_App->GetRenderer().GetAvailableResolutions())
    {
        ScreenResolution s;
        // Clamped before the cast because a negative int turns into a huge unsigned: -1 would
        // become 4294967295 where int has 32 bits, but gives 0 here.
        s.Width = static_cast<unsigned>(r.Width > 0 ? r.Width : 0);
        s.Height = static_cast<unsigned>(r.Height > 0 ? r.Height : 0);
        s.Bpp32 = r.Bpp32;
        out.push_back(s);
    }
    return out;
}

// False without an application as well as when the renderer declines to begin.
bool CApplicationHooks::BeginScene() { return m_App && m_App->GetRenderer().BeginScene(); }

void CApplicationHooks::EndScene()
{
    if (m_App)
        m_App->GetRenderer().EndScene();
}

misc::Rect<float> CApplicationHooks::GetActiveRect()
{
    return m_App ? m_App->GetRenderer().GetActiveRect() : misc::Rect<float>();
}

void CApplicationHooks::GetScale(float* sx, float* sy)
{
    *sx = *sy = 1.0f;
    // Both outputs are already 1 here, so an early return leaves a usable neutral scale rather
    // than unset values.
    if (!m_App)
        return;
    const misc::Vector<float>& scale = m_App->GetRenderer().GetScale();
    *sx = scale.X;
    *sy = scale.Y;
}

void CApplicationHooks::GetSourceResolution(unsigned* width, unsigned* height)
{
    *width = *height = 0;
    if (!m_App)
        return;
    // Taken by value, then each side is clamped on its own: a source of (-1, 768) is reported as 0
    // by 768. A null m_App gives 0 by 0.
    const misc::Vector<int> source = m_App->GetRenderer().GetSourceResolution();
    *width = static_cast<unsigned>(source.X > 0 ? source.X : 0);
    *height = static_cast<unsigned>(source.Y > 0 ? source.Y : 0);
}

bool CApplicationHooks::IsFullScreen() { return m_App && m_App->GetRenderer().IsFullscreen(); }

ScreenResolution CApplicationHooks::GetCurrentMode()
{
    ScreenResolution r;
    if (!m_App)
        return r;
    const graphics::CRenderer& renderer = m_App->GetRenderer();
    r.Width = static_cast<unsigned>(renderer.GetWidth() > 0 ? renderer.GetWidth() : 0);
    r.Height = static_cast<unsigned>(renderer.GetHeight() > 0 ? renderer.GetHeight() : 0);
    r.Bpp32 = renderer.Is32BPP();
    return r;
}

// The result is the renderer's own, except that a null m_App also counts as failure; the caller
// cannot tell the two apart.
bool CApplicationHooks::InitWindow(bool fullScreen, bool bpp32, unsigned width, unsigned height)
{
    if (!m_App)
        return false;
    return m_App->GetRenderer().InitWindow(fullScreen, bpp32, width, height);
}

void CApplicationHooks::InitGraphics()
{
    if (m_App)
        m_App->GetRenderer().InitGraphics();
}

void CApplicationHooks::ReleaseTextures(bool onlyRenderTargets)
{
    if (m_App)
        m_App->GetRenderer().ReleaseTextures(onlyRenderTargets);
}

// Colour parts arrive as red, green, blue, alpha, but graphics::Color takes alpha first. A call
// with 255, 128, 0, 200 thus builds Color(200, 255, 128, 0); keep the swap when changing either
// side. Each part is narrowed to 16 bits without a range check, which 0 to 255 fits easily.
void CApplicationHooks::RenderFilledPoly4(const FilledQuad& quad, int red, int green, int blue, int alpha)
{
    if (!m_App)
        return;
    misc::Poly<4> poly;
    // X and Y are parallel arrays, so index i gives one corner; the corner order of the quad is
    // passed on unchanged.
    for (int i = 0; i < 4; ++i)
        poly[i] = misc::Vector<float>(quad.X[i], quad.Y[i]);
    m_App->GetRenderer().RenderFilledPoly4(poly, graphics::Color(static_cast<int16_t>(alpha), static_cast<int16_t>(red),
                                                                    static_cast<int16_t>(green), static_cast<int16_t>(blue)));
}

void CApplicationHooks::RequestRenderSnapshot()
{
    if (m_App)
        m_App->GetRenderer().GetDevice().RequestRenderSnapshot();
}

}} // namespace qv::core
