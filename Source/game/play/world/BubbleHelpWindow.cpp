#include "game/play/world/BubbleHelpWindow.h"

#include <cmath>
#include <cstring>

#include "game/play/world/LevelHost.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "qv/core/Application.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

} // namespace

bool HelpBubbleMustWait()
{
    const qv::gui::BaseWindowPtr top = GetTopWindow();
    return top && top->GetParentWindow();
}

CBubbleHelpWindow::CBubbleHelpWindow(const Vec& position, const Vec& size)
    : m_TargetPosition(position), m_TargetSize(size)
{
    const qv::gui::BaseWindowPtr top = GetTopWindow();
    if (CLevelHost* game = dynamic_cast<CLevelHost*>(top.get()))
    {
        game->PauseGame(true);
        m_PausedWindow = top.get();
        m_PausedHost = game;
    }
}

CBubbleHelpWindow::~CBubbleHelpWindow() = default;

void CBubbleHelpWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    qv::gui::CWindow::Load(element, templates);
    UpdateLayout();

    const qv::core::CSettingsGroup& constants = GetConstants().GetChild(qv::StringA88("bubble_help"));
    const std::string image = GetDataText(constants, "arrow_image", std::string());
    const float arrowBonusSize = GetDataFloat(constants, "arrow_bonus_size", 0.0f);
    const float windowArrowSize = GetDataFloat(constants, "window_arrow_size", 0.0f);

    if (m_Arrow)
        RemoveWidget(m_Arrow.get());
    m_Arrow = image.empty() ? new qv::gui::CImageWidget()
                            : new qv::gui::CImageWidget(qv::StringA88(image), qv::StringA88(), 0, 0);
    AddWidget(m_Arrow);
    m_Arrow->SetOffset(0.0f, 0.0f);

    qv::misc::Vector<int> screen(0, 0);
    if (qv::core::CApplication* app = qv::core::CApplication::GetCurrent())
        screen = app->GetRenderer().GetSourceResolution();
    const float halfW = static_cast<float>(screen.X / 2);
    const float halfH = static_cast<float>(screen.Y / 2);
    const Vec window = GetSize();
    const Vec arrow = m_Arrow->GetSize();
    const Vec& t = m_TargetPosition;
    const Vec& s = m_TargetSize;
    const float gap = arrowBonusSize + windowArrowSize;

    // The bubble opens on the side of the target with more room: a target
    // right of (or below) the middle gets the bubble on its left (above it).
    const bool right = t.X > halfW;
    const bool lower = t.Y > halfH;
    Vec place, arrowAt;
    if (right)
    {
        place.X = t.X - window.X - arrow.X - 0.5f * s.X - gap;
        arrowAt.X = window.X + windowArrowSize;
    }
    else
    {
        place.X = t.X + arrow.X + 0.5f * s.X + gap;
        arrowAt.X = -windowArrowSize;
    }
    if (lower)
    {
        place.Y = t.Y - window.Y - arrow.Y - 0.5f * s.Y - gap;
        arrowAt.Y = window.Y + windowArrowSize;
        m_ArrowAngle = right ? 360 : 450;
    }
    else
    {
        place.Y = t.Y + arrow.Y + 0.5f * s.Y + gap;
        arrowAt.Y = -windowArrowSize;
        m_ArrowAngle = right ? 270 : 180;
    }
    SetOffset(place.X, place.Y);
    m_Arrow->SetOffset(arrowAt.X, arrowAt.Y);
    m_Arrow->GetImage().SetTransformationMatrix(
        qv::misc::MatrixRotation(DegreesToRadians(static_cast<float>(m_ArrowAngle))));
    SetCanDrag(false);
}

void CBubbleHelpWindow::SetOffset(float x, float y)
{
    const Vec old = GetOffset();
    m_Offset = Vec(x, y);
    if (m_Arrow)
    {
        const Vec a = m_Arrow->GetOffset();
        m_Arrow->SetOffset(a.X - (x - old.X), a.Y - (y - old.Y));
    }
}

void CBubbleHelpWindow::OnChildAction(const char* action, qv::gui::CWidget* sender)
{
    if (!action)
        return;
    const bool okPressed = std::strcmp(action, "pressed") == 0 && sender &&
                           (sender->GetId() == qv::StringA88("ok_button") || sender->GetId() == qv::StringA88("ok"));
    const bool key = std::strcmp(action, "key_down_enter") == 0 || std::strcmp(action, "key_down_escape") == 0;
    if (!okPressed && !key)
        return;
    AddFlags(FlagDead);
    if (m_Arrow)
        m_Arrow->AddFlags(FlagHidden);
    // A second OK in the same frame must not resume the game a second time:
    // the game's pause is counted, and that would undo a pause that is not ours.
    if (m_Closed)
        return;
    m_Closed = true;
    // The bubble sits inside the window it paused, so it keeps no counted
    // reference to it (that would be a cycle); it resumes that window only
    // while it is still one of the bubble's parent windows.
    for (qv::gui::CBaseWindow* parent = GetParentWindow(); parent; parent = parent->GetParentWindow())
    {
        if (parent == m_PausedWindow)
        {
            m_PausedHost->PauseGame(false);
            break;
        }
    }
}

} // namespace kd
