#pragma once
// What the platform's message loop calls back: each call reaches the current
// application (nothing happens when there is none). The platform interface
// (core/SystemIntegration.h) sits below the application; these calls belong to
// the application's layer.
namespace qv { namespace core {

class CPlatformLoop
{
public:
    /// The application's per-frame Update; first, the log's lines written a
    /// second ago or more are flushed (CLog::FlushWhenDue).
    static void OnIdle();
    /// The application's Render.
    static void OnDraw();
    /// Stores a changed active flag and re-evaluates the running state.
    static void OnActivate(bool active);
    /// Stores a changed minimised flag and re-evaluates the running state.
    static void OnMinimize(bool minimized);
    /// The window system gave the game view another size (a window manager's
    /// maximise or tiling, a resize from outside): the application's
    /// renderer follows it (CApplication::FollowClientSize).
    static void OnClientSizeChanged();
};

}} // namespace qv::core
