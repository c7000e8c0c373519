#include "linux/GLDriverPreload.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qv { namespace core {

namespace {
const char* const kMesaGlx = "libGLX_mesa.so.0";
const char* const kMesaDriver = "swrast_dri.so";
} // namespace

CGLDriverPreload::Plan CGLDriverPreload::MakePlan()
{
    Plan plan;
    const char* video = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    if ((video && *video && std::strcmp(video, "x11") != 0) || !display || !*display)
        return plan;
    const char* gl = std::getenv("SDL_VIDEO_GL_DRIVER");
    plan.Libraries.push_back(gl && *gl ? gl : "libGL.so.1");
    const char* vendor = std::getenv("__GLX_VENDOR_LIBRARY_NAME");
    plan.Mesa = !vendor || !*vendor || std::strcmp(vendor, "mesa") == 0;
    if (!plan.Mesa)
        return plan;
    // The DRI loader ignores the variable in a set-user-ID program; so do we.
    const char* path = getuid() == geteuid() ? std::getenv("LIBGL_DRIVERS_PATH") : nullptr;
    for (const char* p = path; p && *p;)
    {
        const char* end = std::strchr(p, ':');
        const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (length > 0)
            plan.DriverFolders.emplace_back(p, length);
        p = end ? end + 1 : nullptr;
    }
    return plan;
}

CGLDriverPreload::~CGLDriverPreload() { Finish(); }

void CGLDriverPreload::Start(Plan plan)
{
    if (m_Thread.joinable() || (plan.Libraries.empty() && !plan.Mesa))
        return;
    m_Plan = std::move(plan);
    m_Loaded.clear();
    m_Thread = std::thread([this] { Load(); });
}

void CGLDriverPreload::Finish()
{
    if (m_Thread.joinable())
        m_Thread.join();
    for (void* handle : m_Handles)
        dlclose(handle);
    m_Handles.clear();
}

void CGLDriverPreload::Open(const std::string& name, int flags)
{
    void* handle = dlopen(name.c_str(), flags);
    if (!handle)
        return;
    m_Handles.push_back(handle);
    const link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        m_Loaded.push_back(map->l_name);
    else
        m_Loaded.push_back(name);
}

void CGLDriverPreload::Load()
{
    // The modes the real loaders use, so that nothing is left for them to do:
    // SDL opens the GL library at once and privately, the GL vendor library
    // is opened lazily, the DRI loader opens its driver at once and globally.
    for (const std::string& name : m_Plan.Libraries)
        Open(name, RTLD_NOW | RTLD_LOCAL);
    if (!m_Plan.Mesa)
        return;
    const size_t before = m_Handles.size();
    Open(kMesaGlx, RTLD_LAZY | RTLD_LOCAL);
    // Folders given in the environment replace the default, as in the loader.
    std::vector<std::string> folders = m_Plan.DriverFolders;
    char origin[PATH_MAX];
    if (folders.empty() && m_Handles.size() > before && dlinfo(m_Handles.back(), RTLD_DI_ORIGIN, origin) == 0)
        folders.push_back(std::string(origin) + "/dri");
    for (const std::string& folder : folders)
    {
        const std::string path = folder + "/" + kMesaDriver;
        if (access(path.c_str(), R_OK) != 0)
            continue;
        Open(path, RTLD_NOW | RTLD_GLOBAL);
        break;
    }
}

}} // namespace qv::core
