#include "support/FakePlatform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvtest {

bool CFakePlatform::ChangeScreenMode(bool f, bool b, unsigned w, unsigned h)
{
    Rec("platform.ChangeScreenMode(" + std::to_string(f) + "," + std::to_string(b) + "," + std::to_string(w) + "," +
        std::to_string(h) + ")");
    return ChangeResult;
}

void CRecordingHooks::LogOpen(const std::wstring& path)
{
    std::string narrow(path.begin(), path.end());
    Rec("log.Open " + narrow);
}

void CRecordingHooks::Log(const char* channel, int level, const std::string& text)
{
    LogLines.push_back(std::string(channel) + "/" + std::to_string(level) + ": " + text);
}

bool CRecordingHooks::GetSetting(const char* group, const char* key, std::string* value)
{
    if (std::string(group) != "settings")
        return false;
    for (const auto& kv : Settings)
        if (kv.first == key)
        {
            *value = kv.second;
            return true;
        }
    return false;
}

void CRecordingHooks::WidgetsScrollWheel(int x, int y, int delta)
{
    Rec("widgets.ScrollWheel(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(delta) + ")");
}

bool CRecordingHooks::InitWindow(bool f, bool b, unsigned w, unsigned h)
{
    Rec("renderer.InitWindow(" + std::to_string(f) + "," + std::to_string(b) + "," + std::to_string(w) + "," +
        std::to_string(h) + ")");
    if (!InitWindowOk)
        return false;
    Mode.FullScreen = f;
    Mode.Res.Width = w;
    Mode.Res.Height = h;
    Mode.Res.Bpp32 = b;
    return true;
}

void CRecordingHooks::RenderFilledPoly4(const qv::core::FilledQuad& q, int r, int g, int b, int a)
{
    Rec("renderer.RenderFilledPoly4");
    if (r == 0 && g == 0 && b == 0 && a == 255)
        Quads.push_back(q);
}

CScopedEnv::CScopedEnv(const char* name, const std::string& value) : m_Name(name)
{
    if (const char* old = std::getenv(name))
    {
        m_Had = true;
        m_Old = old;
    }
    setenv(name, value.c_str(), 1);
}

CScopedEnv::~CScopedEnv()
{
    if (m_Had)
        setenv(m_Name.c_str(), m_Old.c_str(), 1);
    else
        unsetenv(m_Name.c_str());
}

CTempDir::CTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qvtestXXXXXX").string();
    char* made = mkdtemp(pattern.data());
    m_Path = made ? made : pattern;
}

CTempDir::~CTempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
}

void CTempDir::WriteFile(const std::string& relative, const std::string& contents) const
{
    std::filesystem::path p = std::filesystem::path(m_Path) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace qvtest
