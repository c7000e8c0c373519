// Temporary program entry: runs the engine's application on the Linux platform
// object so the window, the loop and the letterboxed frame can be seen. The
// game's own entry replaces this file.
#include <cstdio>

#include "linux/StandaloneApplication.h"
#include "qv/core/Application.h"
#include "qv/graphics/Renderer.h"

namespace {

// Until the widget tree draws something, the virtual screen is filled with one
// colour so the letterbox bars around it show.
class CDemoApp final : public qv::core::CApplication
{
public:
    void DoDraw(qv::graphics::CRenderer* renderer) override
    {
        if (renderer)
        {
            const qv::misc::Vector<int> size = renderer->GetSourceResolution();
            renderer->RenderFilledPoly4(
                qv::misc::Poly<4>(qv::misc::Vector<float>(0.0f, 0.0f), qv::misc::Vector<float>(size.X, 0.0f),
                                  qv::misc::Vector<float>(size.X, size.Y), qv::misc::Vector<float>(0.0f, size.Y)),
                qv::graphics::Color(255, 26, 46, 82));
        }
        CApplication::DoDraw(renderer);
    }
};

} // namespace

int main()
{
    CDemoApp app;
    qv::core::CStandaloneApplicationLinux platform;
    app.SetSystemIntegration(&platform);
    // The game's virtual screen.
    app.GetRenderer().SetSourceResolution(1024, 768);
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
