#include "game/services/GameHelpers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "game/services/DataValues.h"
#include "game/services/GameSettingsTree.h"
#include "qv/core/Application.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/Window.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
const double kPi = 3.14159265358979323846;

const qv::core::CSettingsGroup& Top(const char* id) { return GetSettingsTree().GetChild(qv::StringA88(id)); }
} // namespace

const qv::core::CSettingsGroup& GetSettings() { return GetSettingsTree(); }
const qv::core::CSettingsGroup& GetConstants() { return Top("Constants"); }
const qv::core::CSettingsGroup& GetGUISettings() { return Top("GUI"); }
const qv::core::CSettingsGroup& GetGUITemplates() { return Top("GUITemplates"); }
const qv::core::CSettingsGroup& GetTemplates() { return Top("Templates"); }
const qv::core::CSettingsGroup& GetParticlesSettings() { return Top("Particles"); }
const qv::core::CSettingsGroup& GetGameplaySettings() { return GetGameXmlSettings().GetChild(qv::StringA88("gameplay")); }
const qv::core::CSettingsGroup& GetGameXmlSettings() { return Top("game").GetChild(qv::StringA88("settings")); }
const qv::core::CSettingsGroup& GetEffectsSettings() { return Top("Effects"); }

qv::core::CTimeManager& GetTimeManager() { return qv::core::CTimeManager::Instance(); }

namespace {
// The settings read once per run; unset until their first call.
struct ReadOnceSettings
{
    std::optional<bool> DebugRender;
    std::optional<bool> RightClickPause;
    std::optional<int> IngameMouse;
};

ReadOnceSettings& ReadOnce()
{
    static ReadOnceSettings settings;
    return settings;
}
} // namespace

bool IsDebugRenderEnabled()
{
    std::optional<bool>& enabled = ReadOnce().DebugRender;
    if (!enabled)
        enabled = GetGameXmlSettings().GetValue(qv::StringA88("debug_render")) == "true";
    return *enabled;
}

bool IsRightClickPauseEnabled()
{
    std::optional<bool>& enabled = ReadOnce().RightClickPause;
    if (!enabled)
        enabled = GetGameXmlSettings().GetValue(qv::StringA88("enable_right_click_pause")) == "true";
    return *enabled;
}

int GetIngameMouse()
{
    std::optional<int>& value = ReadOnce().IngameMouse;
    if (!value)
        value = GetDataInt(GetGameplaySettings(), "ingame_mouse", 1);
    return *value;
}

void ForgetSettingsReadOnce() { ReadOnce() = ReadOnceSettings(); }

float DegreesToRadians(float degrees) { return static_cast<float>(degrees / 180.0 * kPi); }

void DrawCircle(qv::graphics::CRenderer& renderer, const qv::misc::Vector<float>& centre, float radius,
                int segments, const qv::graphics::Color& color)
{
    const int k = segments >= 3 ? segments : 3;
    const float step = static_cast<float>(2.0 * kPi / k);
    const float c = std::cos(step), s = std::sin(step);
    qv::misc::Vector<float> v(radius, 0.0f);
    for (int i = 0; i < segments; ++i)
    {
        const qv::misc::Vector<float> next(c * v.X - s * v.Y, s * v.X + c * v.Y);
        renderer.RenderLine(qv::misc::Vector<float>(centre.X + v.X, centre.Y + v.Y),
                            qv::misc::Vector<float>(centre.X + next.X, centre.Y + next.Y), color);
        v = next;
    }
}

const std::wstring& GetExcludedSymbols()
{
    static const std::wstring symbols = {
        0x00A7, 0x2213, 0x00B1, 0x0060, 0x2116, 0x003F, 0x0021, 0x002F, 0x0040, 0x0023,
        0x0024, 0x0025, 0x005E, 0x0026, 0x002A, 0x0028, 0x0029, 0x002E, 0x002C, 0x003C,
        0x003E, 0x005B, 0x005D, 0x007B, 0x007D, 0x002D, 0x005F, 0x002B, 0x007C, 0x005C,
        0x003D, 0x002D, 0x007E, 0x003B, 0x003A, 0x0027, 0x0022, 0x0020};
    return symbols;
}

void SetExcludedSymbols(qv::gui::CEditWidget* /*widget*/)
{
    qv::gui::CEditWidget::SetForbiddenChars(GetExcludedSymbols().c_str());
}

int ModalWindow(const std::string& windowId, qv::gui::CBaseWindow* parent)
{
    return ModalWindowFromTemplate(qv::gui::WindowPtr(new qv::gui::CWindow()), windowId, parent);
}

int ModalWindowFromTemplate(const boost::intrusive_ptr<qv::gui::CWindow>& window, const std::string& windowId,
                            qv::gui::CBaseWindow* parent)
{
    if (!window)
    {
        qv::diag::CLog::Instance().Write("kd", qv::diag::LogError, "ModalWindow: no window object for \"%s\"",
                                         windowId.c_str());
        return -1;
    }
    // A script may pass nil: the dialog then goes over whatever is on top.
    // The parent is held while the dialog runs, unless nothing counts it yet
    // (holding it would then delete it on release).
    boost::intrusive_ptr<qv::gui::CBaseWindow> hold;
    qv::gui::CBaseWindow* owner = parent;
    if (!owner)
    {
        hold = GetTopWindow();
        owner = hold.get();
    }
    else if (owner->GetRefCount() > 0)
        hold = owner;
    if (!owner)
    {
        qv::diag::CLog::Instance().Write("kd", qv::diag::LogError, "ModalWindow: no window to show \"%s\" over",
                                         windowId.c_str());
        return -1;
    }
    // An empty window could never end its modal loop: refuse an unknown id.
    const qv::core::CSettingsGroup* element = GetGUISettings().GetChildByAttributeRef(
        qv::StringA88("window"), qv::StringA88("id"), windowId, true);
    if (!element)
    {
        qv::diag::CLog::Instance().Write("kd", qv::diag::LogError, "ModalWindow: no window \"%s\" in GUI",
                                         windowId.c_str());
        return -1;
    }
    qv::gui::WindowPtr held = window;
    held->Load(*element, GetGUITemplates());
    held->UpdateLayout();
    const qv::misc::Vector<float>& outer = owner->GetSize();
    const qv::misc::Vector<float>& inner = held->GetSize();
    held->SetOffset((outer.X - inner.X) * 0.5f, (outer.Y - inner.Y) * 0.5f);
    return owner->DoModal(held);
}

boost::intrusive_ptr<qv::gui::CBaseWindow> GetTopWindow()
{
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    return app ? app->GetTopWindow() : boost::intrusive_ptr<qv::gui::CBaseWindow>();
}

qv::gui::CBaseWindow* FindParentWindow(qv::gui::CWidget* widget)
{
    qv::gui::CBaseWidget* p = widget ? widget->GetParentWidget() : nullptr;
    while (p)
    {
        if (qv::gui::CBaseWindow* window = dynamic_cast<qv::gui::CBaseWindow*>(p))
            return window;
        qv::gui::CWidget* w = dynamic_cast<qv::gui::CWidget*>(p);
        p = w ? w->GetParentWidget() : nullptr;
    }
    return nullptr;
}

qv::graphics::Color SubtractColor(const qv::graphics::Color& a, const qv::graphics::Color& b)
{
    auto sub = [](int x, int y) -> int16_t {
        const int d = x - y;
        return static_cast<int16_t>(d < 0 ? 0 : d > 255 ? 255 : d);
    };
    return qv::graphics::Color(sub(a.Alpha, b.Alpha), sub(a.Red, b.Red), sub(a.Green, b.Green), sub(a.Blue, b.Blue));
}

bool DirectoryExists(const std::wstring& path)
{
    DIR* dir = ::opendir(qv::misc::ConvertWideToUtf8(path).c_str());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

void CreateDirectory(const std::wstring& path) { ::mkdir(qv::misc::ConvertWideToUtf8(path).c_str(), 0700); }

void DeleteFile(const std::wstring& path) { RemoveFileW(path.c_str()); }

bool ParseInt(const std::string& text, int& out)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    if (!*p)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    if (*end || v < -2147483648LL || v > 4294967295LL)
        return false;
    out = static_cast<int>(static_cast<uint32_t>(v));
    return true;
}

bool ParseUInt(const std::string& text, unsigned& out)
{
    int v = 0;
    if (!ParseInt(text, v))
        return false;
    out = static_cast<unsigned>(v);
    return true;
}

bool ParseFloat(const std::string& text, float& out)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    if (!*p)
        return false;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    // Not finite (also "nan", "inf" and overflow) counts as not a number.
    if (*end || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return false;
    out = static_cast<float>(v);
    return true;
}

std::tm StringToTime(const std::string& text)
{
    std::tm t;
    std::memset(&t, 0, sizeof t);
    std::sscanf(text.c_str(), "%d %d %d %d %d %d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                &t.tm_sec);
    return t;
}

std::string TimeToString(const std::tm& t)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%i %i %i %i %i %i", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
    return buf;
}

std::tm GetCurrTime()
{
    std::tm t;
    std::memset(&t, 0, sizeof t);
    const std::time_t now = std::time(nullptr);
    ::localtime_r(&now, &t);
    return t;
}

qv::misc::Vector<int> StringToIntVector(const std::string& text)
{
    qv::misc::Vector<int> v(0, 0);
    std::sscanf(text.c_str(), "%d %d", &v.X, &v.Y);
    return v;
}

std::string IntVectorToString(const qv::misc::Vector<int>& v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%i %i", v.X, v.Y);
    return buf;
}

qv::misc::Vector<float> StringToFloatVector(const std::string& text)
{
    qv::misc::Vector<float> v(0.0f, 0.0f);
    std::sscanf(text.c_str(), "%f %f", &v.X, &v.Y);
    return v;
}

std::string FloatVectorToString(const qv::misc::Vector<float>& v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%f %f", static_cast<double>(v.X), static_cast<double>(v.Y));
    return buf;
}

float StringToFloat(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

int StringToInt(const std::string& text)
{
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != ERANGE && value >= INT_MIN && value <= INT_MAX)
        return static_cast<int>(value);
    qv::diag::CLog::Instance().Write("kd", qv::diag::LogWarning, "StringToInt: \"%s\" is out of range",
                                     text.c_str());
    return value < 0 ? INT_MIN : INT_MAX;
}

std::string FloatToString(float value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    return buf;
}

std::string IntToString(int value) { return std::to_string(value); }

qv::graphics::Color StringToColor(const std::string& text)
{
    int a = 0, r = 0, g = 0, b = 0;
    const char* p = text.c_str();
    while (*p == ' ')
        ++p;
    if (*p == '#')
        ++p;
    std::sscanf(p, "%d %d %d %d", &a, &r, &g, &b);
    return qv::graphics::Color(static_cast<int16_t>(a), static_cast<int16_t>(r), static_cast<int16_t>(g),
                               static_cast<int16_t>(b));
}

std::string FormatFloat3(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

} // namespace kd
