/*
 * Holds one background for a widget and passes playback, drawing and updates on to it. Selecting a
 * name finds its settings group and builds a fresh CBackground from it; the forwarding calls skip
 * the background while there is none. Play and Stop change the stopped mark together with the
 * hidden and disabled flags.
 */
#include "game/screens/BackgroundWidget.h"

#include "game/play/world/Background.h"
#include "game/services/GameHelpers.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

CBackgroundWidget::CBackgroundWidget() : qv::gui::CWidget(qv::StringA88(), 0, 0) {}

CBackgroundWidget::~CBackgroundWidget()
{
    Stop();
    m_BackgroundId.clear();
    m_Background.reset();
}

void CBackgroundWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    qv::gui::CWidget::Load(element, templates);
    SetBackgroundId(element.GetValue(qv::StringA88("background_name")));
    // With the mark cleared, a later Stop, including the one in the destructor, reaches the
    // background even if Play was never called.
    m_Stopped = false;
}

void CBackgroundWidget::SetBackgroundId(const std::string& id)
{
    // Selecting the held id again must not rebuild the background, which would throw away its
    // playback state.
    if (id == m_BackgroundId)
        return;
    const qv::core::CSettingsGroup* group =
        GetSettings().GetChildByAttributeRef(qv::StringA88("background"), qv::StringA88("name"), id, true);
    if (!group)
    {
        if (!id.empty())
            qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                             "CBackgroundWidget: no background is named \"%s\"", id.c_str());
        m_Background.reset();
        return;
    }
    m_BackgroundId = id;
    m_Background.reset();
    if (id.empty())
        return;
    m_Background.reset(new CBackground(nullptr));
    m_Background->Load(group);
}

void CBackgroundWidget::Play()
{
    if (m_Background)
        m_Background->Play();
    // The flags change even without a background, so the widget and its children become visible
    // and enabled either way.
    RemFlags(FlagHidden | FlagDisabled);
    m_Stopped = false;
}

bool CBackgroundWidget::Stop()
{
    // A repeated call leaves the background and the flags untouched.
    if (m_Stopped)
        return false;
    if (m_Background)
        m_Background->Stop();
    AddFlags(FlagHidden | FlagDisabled);
    m_Stopped = true;
    return true;
}

void CBackgroundWidget::Pause()
{
    if (m_Background)
        m_Background->Pause();
}

void CBackgroundWidget::Reset()
{
    if (m_Background)
        m_Background->ResetParticleSystems();
}

void CBackgroundWidget::SetTimerGroup(qv::core::CGroupTimer* group)
{
    if (m_Background)
        m_Background->SetParentTimer(group);
}

void CBackgroundWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    qv::gui::CBaseWidget::DoDraw(renderer);
    if (!m_Background)
        return;
    // The pushed state confines the widget's colour to the background; without the matching pop it
    // would carry over into whatever is drawn next.
    renderer->PushState();
    renderer->SetColor(GetColor());
    m_Background->Draw(renderer);
    renderer->PopState();
}

void CBackgroundWidget::DoUpdate()
{
    qv::gui::CBaseWidget::DoUpdate();
    if (m_Background)
        m_Background->Update();
}

} // namespace kd
