#include "qv/core/PlatformLoop.h"

#include "qv/core/Application.h"
#include "qv/diag/Log.h"

namespace qv { namespace core {

void CPlatformLoop::OnIdle()
{
    // Every pass, frame or not (an inactive game skips its frames): what the
    // log took reaches the disk within a second.
    diag::CLog::Instance().FlushWhenDue();
    if (CApplication* app = CApplication::GetCurrent())
        app->Update();
}

void CPlatformLoop::OnDraw()
{
    if (CApplication* app = CApplication::GetCurrent())
        app->Render();
}

void CPlatformLoop::OnActivate(bool active)
{
    CApplication* app = CApplication::GetCurrent();
    if (!app || app->m_Active == active)
        return;
    app->m_Active = active;
    app->UpdateActiveState();
}

void CPlatformLoop::OnClientSizeChanged()
{
    if (CApplication* app = CApplication::GetCurrent())
        app->FollowClientSize();
}

void CPlatformLoop::OnMinimize(bool minimized)
{
    CApplication* app = CApplication::GetCurrent();
    if (!app || app->m_Minimized == minimized)
        return;
    app->m_Minimized = minimized;
    app->UpdateActiveState();
}

}} // namespace qv::core
