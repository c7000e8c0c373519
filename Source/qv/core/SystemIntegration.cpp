/*
 * Hands the platform's loop callbacks to the current application, if there is one: idle updates
 * it, drawing renders it, and activation or minimizing stores a flag, then calls
 * UpdateActiveState.
 */
#include "qv/core/SystemIntegration.h"

#include "qv/core/Application.h"

namespace qv { namespace core {

void CSystemIntegration::OnIdle()
{
    if (CApplication* app = CApplication::GetCurrent())
        app->Update();
}

void CSystemIntegration::OnDraw()
{
    if (CApplication* app = CApplication::GetCurrent())
        app->Render();
}

void CSystemIntegration::OnActivate(bool active)
{
    CApplication* app = CApplication::GetCurrent();
    // A repeated notification ends here, so this path calls UpdateActiveState only on a change.
    if (!app || app->m_Active == active)
        return;
    app->m_Active = active;
    app->UpdateActiveState();
}

void CSystemIntegration::OnMinimize(bool minimized)
{
    CApplication* app = CApplication::GetCurrent();
    // Checked apart from m_Active: minimizing an already inactive application still gets through.
    if (!app || app->m_Minimized == minimized)
        return;
    app->m_Minimized = minimized;
    app->UpdateActiveState();
}

}} // namespace qv::core
