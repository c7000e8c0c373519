// stand-in until the log, message boxes, game pack and time manager land.
#include "qv/lua/impl/Services.h"

#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace qv {
namespace lua {
namespace services {

namespace {
std::function<void(const std::string&, const std::string&)> g_MessageHook;
std::function<void(const std::string&, int, const std::string&)> g_LogHook;
float g_TimeMs = 0.0f;
} // namespace

void Log(const char* channel, int level, const char* text)
{
    if (g_LogHook)
        g_LogHook(channel, level, text);
    else
        std::fprintf(stderr, "[%s][%i]: %s\n", channel, level, text);
}

void ShowMessage(const char* caption, const char* text)
{
    std::string line = std::string("caption: ") + caption + "\nmessage: " + text;
    Log("message", 0, line.c_str());
    if (g_MessageHook)
        g_MessageHook(caption, text);
}

const char* OpenFile(const char* path, size_t* size)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    std::string data;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, n);
    std::fclose(f);
    char* copy = new char[data.size() + 1];
    data.copy(copy, data.size());
    copy[data.size()] = 0;
    if (size)
        *size = data.size();
    return copy;
}

void CloseFile(const char* data) { delete[] data; }

void EnumFiles(const char* folder, const std::function<void(const char*)>& callback)
{
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d))
    {
        std::string full = dir + "/" + e->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            callback(full.c_str());
        else if (S_ISDIR(st.st_mode) && e->d_name[0] != '.')
            EnumFiles(full.c_str(), callback);
    }
    closedir(d);
}

float CurrentTimeMs() { return g_TimeMs; }

void SetMessageHook(std::function<void(const std::string&, const std::string&)> hook) { g_MessageHook = std::move(hook); }
void SetLogHook(std::function<void(const std::string&, int, const std::string&)> hook) { g_LogHook = std::move(hook); }
void SetCurrentTimeMs(float ms) { g_TimeMs = ms; }

} // namespace services
} // namespace lua
} // namespace qv
