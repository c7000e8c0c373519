/*
 * Steers every ball of the level toward an aim point for as long as a countdown runs. Load fills
 * the countdown, path radius and picture; OnAttach scales the time and either joins an older
 * effect or places the first aim point. From then on OnMouseMove only stores the pointer, and
 * Update reads it to bend each ball's flight by the frame's time. PostRender draws the picture at
 * that same point.
 */
#include "game/play/paddle/AimEffect.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/PaddleHelperEffects.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

CAimBallEffect::CAimBallEffect(const std::string& name)
    : CBoardEffect(name), m_Countdown(FindTimerGroup("bonus_main_timer"))
{
}

CAimBallEffect::~CAimBallEffect() = default;

bool CAimBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Countdown.Load(group);
    // Read always: a missing radius is 0, which turns balls straight at the point.
    m_PathRadius = GetDataFloat(group, "path_radius", 0.0f);
    m_PictureSize = LoadBonusPicture(m_Picture, group, "aim_image");
    return CBoardEffect::Load(group);
}

float CAimBallEffect::GetTime() const { return m_Countdown.GetTimer()->GetTime(); }

void CAimBallEffect::AddTime(float ms) { m_Countdown.GetTimer()->SetTime(GetTime() + ms); }

bool CAimBallEffect::OnAttach()
{
    // The scaling comes before the merge, so an older effect is given the scaled time too: 10000
    // ms at a factor of 0.75 adds 7500.
    m_Countdown.GetTimer()->SetTime(std::trunc(GetTime() * CDifficulty::GetValue("green_bonuses_koef")));
    m_Countdown.Start();
    CBoard* board = AttachedBoard(*this);
    if (!board)
        return false;
    // False here means this effect is not attached: its time has gone to the older one, which
    // keeps its own aim point.
    if (MergeIntoOlder(*this, [this](CAimBallEffect& older) { older.AddTime(GetTime()); }))
        return false;
    ShowIcon();
    m_AimPoint = qv::misc::Vector<int>(static_cast<int>(board->GetPosition().X), 380);
    return true;
}

void CAimBallEffect::OnMouseMove(const qv::misc::Vector<int>& point) { m_AimPoint = point; }

void CAimBallEffect::Update()
{
    if (m_Countdown.Update(*this))
        return;
    SetIconValue(GetTime() / 1000.0f);
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level)
        return;
    const float dt = std::fabs(m_Countdown.GetTimer()->GetFrameDelta());
    for (const auto& ball : level->GetBalls())
    {
        // Each ball gets its own vector from its centre to the aim point, so balls in different
        // places turn by different amounts.
        const qv::misc::Vector<float> p = ball->GetPosition();
        SteerBallAlongPath(*ball, qv::misc::Vector<float>(m_AimPoint.X - p.X, m_AimPoint.Y - p.Y), m_PathRadius, dt);
    }
}

void CAimBallEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    if (IsDebugRenderEnabled())
    {
        if (CBoard* board = GetBoard())
            DrawDebugCross(renderer, board->GetPosition());
        DrawDebugCross(renderer, qv::misc::Vector<float>(static_cast<float>(m_AimPoint.X),
                                                         static_cast<float>(m_AimPoint.Y)));
    }
    CScopedRendererState state(renderer);
    renderer->SetBlendMode(qv::graphics::BlendAdditive);
    // The picture is drawn from its top left corner, so half its size is taken off: a 64 by 64
    // picture aimed at (400, 380) starts at (368, 348).
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(m_AimPoint.X - m_PictureSize.X * 0.5f,
                                                      m_AimPoint.Y - m_PictureSize.Y * 0.5f));
    m_Picture.Draw(renderer);
}

} // namespace kd
