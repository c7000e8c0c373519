#pragma once
// Loading the OpenGL driver's libraries on a thread of their own while the
// program builds itself. Loading and relocating the driver (with the software
// rasteriser: Mesa's DRI driver and its compiler library) is the largest part
// of what a window with a GL context costs before its first frame, and the
// application's own start-up (Lua state, bindings, property files) does not
// need it: run side by side, the one hides the other. The libraries opened
// here are the ones SDL and the GL loader open anyway; when they open them,
// the dynamic loader finds them loaded. Nothing is required: a library that
// is not installed is skipped.
#include <string>
#include <thread>
#include <vector>

namespace qv { namespace core {

class CGLDriverPreload
{
public:
    /// What to load, read from the environment the way SDL and the GL loader
    /// read it.
    struct Plan
    {
        /// Opened in this order, by these names.
        std::vector<std::string> Libraries;
        /// Where Mesa's DRI driver is looked for; when empty, the "dri"
        /// folder beside Mesa's GLX library (the loader's own default).
        std::vector<std::string> DriverFolders;
        /// Mesa's GLX library and its DRI driver are loaded too. Every Mesa
        /// driver is one file under several names, which the dynamic loader
        /// recognises as one library, so "swrast_dri.so" stands for them all.
        bool Mesa = false;
    };

    /// The plan for SDL's X11 driver on a display: nothing unless
    /// "SDL_VIDEODRIVER" is unset or "x11" and "DISPLAY" is set (SDL's other
    /// drivers reach GL through other libraries, or not at all); the GL
    /// library SDL opens ("SDL_VIDEO_GL_DRIVER", else "libGL.so.1"); Mesa's
    /// libraries unless "__GLX_VENDOR_LIBRARY_NAME" names another vendor,
    /// with the folders of "LIBGL_DRIVERS_PATH".
    static Plan MakePlan();

    CGLDriverPreload() = default;
    CGLDriverPreload(const CGLDriverPreload&) = delete;
    CGLDriverPreload& operator=(const CGLDriverPreload&) = delete;
    /// Finishes.
    ~CGLDriverPreload();

    /// Starts loading on a thread of its own (nothing when the plan loads
    /// nothing or a load is under way). The environment must not change until
    /// Finish: the libraries may read it while they load.
    void Start(Plan plan);
    /// Waits for the loading to end and lets go of the libraries: what the
    /// driver uses stays loaded (it holds them itself), the rest may go.
    void Finish();
    /// The files the last load opened, as the dynamic loader names them
    /// (filled once it finished).
    const std::vector<std::string>& Loaded() const { return m_Loaded; }

private:
    void Load();
    void Open(const std::string& name, int flags);

    std::thread m_Thread;
    Plan m_Plan;
    std::vector<void*> m_Handles;
    std::vector<std::string> m_Loaded;
};

}} // namespace qv::core
