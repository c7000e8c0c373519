// The application's calls into neighbouring modules. Every body here is a
// stand-in until the named module lands; replace each with the real call.
#include "qv/core/ApplicationHooks.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "qv/core/PlatformServices.h"

namespace qv { namespace core {

namespace {
// stand-in until qv/diag/Log.h (CLog) lands: the same line format.
struct StandInLog
{
    FILE* File = nullptr;
    uint32_t Opened = 0;
} g_Log;

// stand-in until qv/core/Settings.h (CSettings) lands: the attributes of the
// top-level groups of the configuration file.
std::map<std::string, std::map<std::string, std::string>> g_Settings;

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text)
    {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) { out += static_cast<char>(0xE0 | (c >> 12)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else { out += static_cast<char>(0xF0 | (c >> 18)); out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
    }
    return out;
}

std::string DecodeEntities(const std::string& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i)
    {
        if (v[i] == '&')
        {
            static const char* names[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
            static const char chars[] = {'&', '<', '>', '"', '\''};
            bool done = false;
            for (int k = 0; k < 5 && !done; ++k)
                if (v.compare(i, std::strlen(names[k]), names[k]) == 0)
                {
                    out += chars[k];
                    i += std::strlen(names[k]) - 1;
                    done = true;
                }
            if (done) continue;
        }
        out += v[i];
    }
    return out;
}

// stand-in for the renderer's letterbox mapping: virtual screen 1024 x 768.
const unsigned kSourceWidth = 1024;
const unsigned kSourceHeight = 768;
} // namespace

CApplicationHooks::~CApplicationHooks() {}

void CApplicationHooks::LogOpen(const std::wstring& path)
{
    if (g_Log.File)
        std::fclose(g_Log.File);
    g_Log.File = std::fopen(Narrow(path).c_str(), "wt");
    g_Log.Opened = GetCurrentTimeMs();
    Log("log", 1, "log created");
}

void CApplicationHooks::Log(const char* channel, int level, const std::string& text)
{
    if (!g_Log.File)
        return;
    uint32_t t = GetCurrentTimeMs() - g_Log.Opened;
    std::fprintf(g_Log.File, "[%02u:%02u:%02u:%03u][%s][%i]: %s\n", t / 3600000u, t / 60000u % 60u, t / 1000u % 60u, t % 1000u,
                 channel, level, text.c_str());
    if (level >= 3)
        std::fflush(g_Log.File);
}

void CApplicationHooks::LogFlush()
{
    if (g_Log.File)
        std::fflush(g_Log.File);
}

void CApplicationHooks::LoadSettings(const char* file)
{
    // stand-in until CSettings::LoadXml: reads the attributes of the root's
    // direct child elements.
    g_Settings.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        Log("core", 2, std::string("can't load settings from ") + file);
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string xml = ss.str();
    size_t pos = 0;
    int depth = 0;
    while ((pos = xml.find('<', pos)) != std::string::npos)
    {
        if (xml.compare(pos, 2, "<?") == 0 || xml.compare(pos, 2, "<!") == 0)
        {
            pos = xml.find('>', pos);
            if (pos == std::string::npos) break;
            continue;
        }
        if (xml.compare(pos, 2, "</") == 0)
        {
            --depth;
            ++pos;
            continue;
        }
        size_t end = xml.find('>', pos);
        if (end == std::string::npos)
            break;
        bool selfClosing = xml[end - 1] == '/';
        std::string tag = xml.substr(pos + 1, end - pos - 1 - (selfClosing ? 1 : 0));
        size_t nameEnd = tag.find_first_of(" \t\r\n");
        std::string name = tag.substr(0, nameEnd);
        if (depth == 1)
        {
            auto& group = g_Settings[name];
            size_t a = nameEnd;
            while (a != std::string::npos && a < tag.size())
            {
                size_t eq = tag.find('=', a);
                if (eq == std::string::npos) break;
                std::string key = tag.substr(a, eq - a);
                key.erase(0, key.find_first_not_of(" \t\r\n"));
                key.erase(key.find_last_not_of(" \t\r\n") + 1);
                size_t q1 = tag.find_first_of("\"'", eq);
                if (q1 == std::string::npos) break;
                size_t q2 = tag.find(tag[q1], q1 + 1);
                if (q2 == std::string::npos) break;
                group[key] = DecodeEntities(tag.substr(q1 + 1, q2 - q1 - 1));
                a = q2 + 1;
            }
        }
        if (!selfClosing)
            ++depth;
        pos = end + 1;
    }
}

bool CApplicationHooks::GetSetting(const char* group, const char* key, std::string* value)
{
    auto g = g_Settings.find(group);
    if (g == g_Settings.end())
        return false;
    auto v = g->second.find(key);
    if (v == g->second.end())
        return false;
    *value = v->second;
    return true;
}

// stand-in until CStringTable lands: no localised texts, references unchanged.
void CApplicationHooks::LoadStringTable() {}
std::wstring CApplicationHooks::FormatByStringsID(const std::wstring& text) { return text; }

// stand-in until CTimeManager lands: a steady clock from the first call.
double CApplicationHooks::GetTimeMs()
{
    static const auto s_Start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s_Start).count();
}
void CApplicationHooks::TimeTick() {}
void CApplicationHooks::TimePause() {}
void CApplicationHooks::TimeResume() {}

// stand-in until CLua::StepGarbageCollection lands.
void CApplicationHooks::StepGarbageCollection() {}

// stand-ins until the widget manager, widget factory and cursor land.
void CApplicationHooks::RegisterStandardWidgets() {}
void CApplicationHooks::WidgetsUpdate() {}
void CApplicationHooks::WidgetsDraw() {}
void CApplicationHooks::WidgetsOnEvent(const EventRecord*) {}
void CApplicationHooks::WidgetsScrollWheel(int, int, int) {}
void CApplicationHooks::WidgetsClear() {}
void CApplicationHooks::CursorUpdate() {}
void CApplicationHooks::CursorDraw() {}
void CApplicationHooks::CursorSetOutsideView(bool) {}

// stand-ins until CAudioManager and CVideoPlayer land.
void CApplicationHooks::AudioUpdate() {}
void CApplicationHooks::AudioPauseAll(bool) {}
void CApplicationHooks::AudioSetLoadOnDemand(bool) {}
void CApplicationHooks::VideoPauseSound() {}
void CApplicationHooks::VideoResumeSound() {}

// stand-ins until the texture manager lands.
void CApplicationHooks::TexturesUpdatePreloading() {}
void CApplicationHooks::TexturesSetLoadOnDemand(bool) {}

// stand-in until CRenderer lands: a tiny fixed-function renderer that clears
// the window and draws filled quads in virtual-screen units, letterboxed.
void CApplicationHooks::EnumerateResolutions()
{
    m_Resolutions.clear();
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        int n = SDL_GetNumDisplayModes(0);
        for (int i = n - 1; i >= 0; --i)
        {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) != 0)
                continue;
            ScreenResolution r;
            r.Width = static_cast<unsigned>(mode.w);
            r.Height = static_cast<unsigned>(mode.h);
            r.Bpp32 = SDL_BITSPERPIXEL(mode.format) >= 24;
            m_Resolutions.push_back(r);
        }
    }
    if (m_Resolutions.empty())
    {
        ScreenResolution r;
        r.Width = kSourceWidth;
        r.Height = kSourceHeight;
        m_Resolutions.push_back(r);
    }
}

std::vector<ScreenResolution> CApplicationHooks::GetAvailableResolutions() { return m_Resolutions; }

bool CApplicationHooks::BeginScene()
{
    if (!SDL_GL_GetCurrentContext() || m_Width == 0 || m_Height == 0)
        return false;
    misc::Rect<int> active = GetActiveRect();
    float sx = 1, sy = 1;
    GetScale(&sx, &sy);
    glViewport(0, 0, static_cast<GLsizei>(m_Width), static_cast<GLsizei>(m_Height));
    glClearColor(0.10f, 0.18f, 0.32f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Virtual (0, 0) lands on the active rectangle's top-left corner.
    glOrtho(-active.X / sx, (m_Width - active.X) / sx, (m_Height - active.Y) / sy, -active.Y / sy, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    return true;
}

void CApplicationHooks::EndScene() { glFlush(); }

misc::Rect<int> CApplicationHooks::GetActiveRect()
{
    float sx = 1, sy = 1;
    GetScale(&sx, &sy);
    int w = static_cast<int>(kSourceWidth * sx + 0.5f);
    int h = static_cast<int>(kSourceHeight * sy + 0.5f);
    // Round the margin up so the bars (both as wide as the left margin) cover
    // an odd leftover pixel on the far side.
    return MakeRect((static_cast<int>(m_Width) - w + 1) / 2, (static_cast<int>(m_Height) - h + 1) / 2, w, h);
}

void CApplicationHooks::GetScale(float* sx, float* sy)
{
    float s = std::min(static_cast<float>(m_Width) / kSourceWidth, static_cast<float>(m_Height) / kSourceHeight);
    if (s <= 0)
        s = 1;
    *sx = s;
    *sy = s;
}

void CApplicationHooks::GetSourceResolution(unsigned* width, unsigned* height)
{
    *width = kSourceWidth;
    *height = kSourceHeight;
}

bool CApplicationHooks::IsFullScreen() { return m_FullScreen; }

ScreenResolution CApplicationHooks::GetCurrentMode()
{
    ScreenResolution r;
    r.Width = m_Width;
    r.Height = m_Height;
    r.Bpp32 = m_Bpp32;
    return r;
}

bool CApplicationHooks::InitWindow(bool fullScreen, bool bpp32, unsigned width, unsigned height)
{
    m_FullScreen = fullScreen;
    m_Bpp32 = bpp32;
    m_Width = width;
    m_Height = height;
    // The drawable may differ from the requested size (desktop full screen).
    if (SDL_Window* window = SDL_GL_GetCurrentWindow())
    {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (w > 0 && h > 0)
        {
            m_Width = static_cast<unsigned>(w);
            m_Height = static_cast<unsigned>(h);
        }
    }
    return true;
}

void CApplicationHooks::ReleaseTextures(bool) {}

void CApplicationHooks::RenderFilledPoly4(const FilledQuad& quad, int red, int green, int blue, int alpha)
{
    glColor4ub(static_cast<GLubyte>(red), static_cast<GLubyte>(green), static_cast<GLubyte>(blue), static_cast<GLubyte>(alpha));
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i)
        glVertex2f(quad.X[i], quad.Y[i]);
    glEnd();
}

void CApplicationHooks::RequestRenderSnapshot() {}

}} // namespace qv::core
