/*
 * Loads the application while the window is being built, then lets DoUpdate, called repeatedly,
 * first start the logo widget and later hand over to the main script.
 */
#include "game/screens/LoadWindow.h"

#include "game/screens/GameApplication.h"

namespace kd {

CLoadWindow::CLoadWindow()
{
    if (qv::core::CApplication* app = qv::core::CApplication::GetCurrent())
        app->Load();
}

CLoadWindow::~CLoadWindow() = default;

void CLoadWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    CWindow::Load(element, templates);
    SetColor(qv::graphics::Color(0, 0, 0, 0));
}

void CLoadWindow::DoUpdate()
{
    CWindow::DoUpdate();
    if (m_Logo && m_Logo->IsFinished())
    {
        // The dead flag is set before the script is run, so a further update of this window stops
        // here.
        if (GetFlags() & FlagDead)
            return; // the main script runs once
        SetColor(qv::graphics::Color(255, 255, 255, 255));
        AddFlags(FlagDead);
        if (CGameApplication* app = CGameApplication::GetGameApplication())
            app->RunMainScript();
        return;
    }
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    // The logo waits for the running state, and m_Started keeps later updates from creating a
    // second one.
    if (!m_Started && app && app->GetState() == qv::core::CApplication::StateRunning)
    {
        m_Started = true;
        m_Logo = new CBranch();
        m_Logo->SetLayer(qv::gui::CWidget::LayerAlwaysOnTop);
        AddWidget(m_Logo);
    }
}

} // namespace kd
