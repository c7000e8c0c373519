#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/GLDriverPreload.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"

using namespace qvtest;
using qv::core::CGLDriverPreload;

namespace {

/// Sets the variables of one case, unsetting those given as null.
class CEnvCase
{
public:
    CEnvCase(std::initializer_list<std::pair<const char*, const char*>> vars)
    {
        for (const auto& v : vars)
        {
            m_Scoped.emplace_back(new CScopedEnv(v.first, v.second ? v.second : ""));
            if (!v.second)
                unsetenv(v.first);
        }
    }
    ~CEnvCase()
    {
        for (auto it = m_Scoped.rbegin(); it != m_Scoped.rend(); ++it)
            delete *it;
    }

private:
    std::vector<CScopedEnv*> m_Scoped;
};

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/// The loaded objects whose file name ends with `suffix`.
std::vector<std::string> LoadedObjects(const std::string& suffix)
{
    struct Search
    {
        std::string Suffix;
        std::vector<std::string> Found;
    } search{suffix, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() >= s->Suffix.size() && name.compare(name.size() - s->Suffix.size(), s->Suffix.size(), s->Suffix) == 0)
                s->Found.push_back(name);
            return 0;
        },
        &search);
    return search.Found;
}

} // namespace

// What is loaded follows the variables SDL and the GL loader read: nothing for
// SDL's other video drivers or without a display, the GL library SDL would
// open, Mesa's libraries only where the GL vendor is Mesa, and the driver
// folders of LIBGL_DRIVERS_PATH in their order.
TEST(GLDriverPreloadPlan, FollowsWhatSdlAndTheGLLoaderRead)
{
    struct Case
    {
        const char* Video;
        const char* Display;
        const char* GlDriver;
        const char* Vendor;
        const char* DriversPath;
        std::vector<std::string> Libraries;
        bool Mesa;
        std::vector<std::string> Folders;
    };
    const Case cases[] = {
        {nullptr, ":0", nullptr, nullptr, nullptr, {"libGL.so.1"}, true, {}},
        {"x11", ":0", nullptr, "mesa", nullptr, {"libGL.so.1"}, true, {}},
        {"", ":0", nullptr, "", nullptr, {"libGL.so.1"}, true, {}},
        {"offscreen", ":0", nullptr, nullptr, nullptr, {}, false, {}},
        {"wayland", ":0", nullptr, nullptr, nullptr, {}, false, {}},
        {"dummy", ":0", nullptr, nullptr, nullptr, {}, false, {}},
        {nullptr, nullptr, nullptr, nullptr, nullptr, {}, false, {}},
        {nullptr, "", nullptr, nullptr, nullptr, {}, false, {}},
        {nullptr, ":0", "/opt/gl/libGL.so.1", nullptr, nullptr, {"/opt/gl/libGL.so.1"}, true, {}},
        {nullptr, ":0", nullptr, "nvidia", nullptr, {"libGL.so.1"}, false, {}},
        {nullptr, ":0", nullptr, nullptr, "/a/dri::/b/dri:", {"libGL.so.1"}, true, {"/a/dri", "/b/dri"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.Video ? c.Video : "(unset)") + " " + (c.Display ? c.Display : "(unset)") + " " +
                     (c.Vendor ? c.Vendor : "(unset)") + " " + (c.DriversPath ? c.DriversPath : "(unset)"));
        const CEnvCase env{{"SDL_VIDEODRIVER", c.Video},
                           {"DISPLAY", c.Display},
                           {"SDL_VIDEO_GL_DRIVER", c.GlDriver},
                           {"__GLX_VENDOR_LIBRARY_NAME", c.Vendor},
                           {"LIBGL_DRIVERS_PATH", c.DriversPath}};
        const CGLDriverPreload::Plan plan = CGLDriverPreload::MakePlan();
        EXPECT_EQ(plan.Libraries, c.Libraries);
        EXPECT_EQ(plan.Mesa, c.Mesa);
        EXPECT_EQ(plan.DriverFolders, c.Folders);
    }
}

// The preload opens the GL library and Mesa's GLX library by the names the
// loaders use, skips what is not installed, and finds the DRI driver file
// that Mesa then loads for a context: the driver's load is done once, on the
// preload's thread.
TEST(GLDriverPreload, LoadsTheDriverFileTheGLContextUses)
{
    CGLDriverPreload::Plan plan;
    plan.Libraries = {"libqv-not-installed.so.0", "libGL.so.1"};
    plan.Mesa = true;
    CGLDriverPreload preload;
    preload.Start(plan);
    preload.Start(plan); // a second start while loading does nothing
    preload.Finish();
    const std::vector<std::string>& loaded = preload.Loaded();
    ASSERT_EQ(loaded.size(), 3u) << ::testing::PrintToString(loaded);
    EXPECT_NE(loaded[0].find("libGL.so.1"), std::string::npos) << loaded[0];
    EXPECT_NE(loaded[1].find("libGLX_mesa.so.0"), std::string::npos) << loaded[1];
    EXPECT_NE(loaded[2].find("/dri/swrast_dri.so"), std::string::npos) << loaded[2];
    preload.Finish(); // nothing left to wait for or let go

    CGlContext context(64, 64);
    ASSERT_TRUE(context.IsValid()) << SDL_GetError();
    bool found = false;
    for (const std::string& driver : LoadedObjects("_dri.so"))
        found = found || SameFile(driver, loaded[2]);
    EXPECT_TRUE(found) << "the context's driver is not " << loaded[2];
}

// A driver folder given in the environment replaces the default one, as in
// the loader; one without the driver means no driver is loaded ahead.
TEST(GLDriverPreload, DriverFoldersFromTheEnvironmentReplaceTheDefault)
{
    CGLDriverPreload::Plan plan;
    plan.Mesa = true;
    plan.DriverFolders = {"/qv-no-such-folder/dri"};
    CGLDriverPreload preload;
    preload.Start(plan);
    preload.Finish();
    ASSERT_EQ(preload.Loaded().size(), 1u) << ::testing::PrintToString(preload.Loaded());
    EXPECT_NE(preload.Loaded()[0].find("libGLX_mesa.so.0"), std::string::npos);
}
