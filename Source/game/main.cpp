// Temporary program entry: runs the engine's application on the Linux platform
// object so the window, the loop and the letterboxed frame can be seen. The
// game's own entry replaces this file.
#include <cstdio>

#include "linux/StandaloneApplication.h"
#include "qv/core/Application.h"

int main()
{
    qv::core::CApplication app;
    qv::core::CStandaloneApplicationLinux platform;
    app.SetSystemIntegration(&platform);
    if (!app.Init())
    {
        std::fprintf(stderr, "start-up failed\n");
        return 1;
    }
    app.Load();
    // A window wider than the 4:3 virtual screen shows the letterbox bars.
    app.ChangeScreenMode(false, true, 1024, 640);
    platform.SetTitle(app.GetWindowTitle());
    app.LimitFPS(60);
    app.Run();
    app.DoShutdown();
    return 0;
}
