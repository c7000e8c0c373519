// The level's ball on the paddle: made after a delay, held, launched.
#include "game/play/paddle/StartLevelBallEffect.h"

#include <algorithm>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallAppearanceEffect.h"
#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "qv/core/TimeManager.h"

namespace kd {

CStartLevelBoardEffect::CStartLevelBoardEffect(bool occurrence, const std::string& name)
    : CBoardEffect(name),
      m_Timer(GetTimeManager().AttachTimer(GetTimeManager().GetTimer("game"))),
      m_Occurrence(occurrence)
{
    SetPriority(BoardEffectPriorityStartLevel);
}

CStartLevelBoardEffect::~CStartLevelBoardEffect() { m_Timer->Destroy(); }

void CStartLevelBoardEffect::Update()
{
    switch (m_State)
    {
    case 0:
        if (m_Timer->GetTime() > m_BallDelay)
            CreateBall();
        break;
    case 1:
        PlaceBall();
        break;
    case 2:
        SetFinished();
        Launch();
        break;
    default:
        break;
    }
}

void CStartLevelBoardEffect::CreateBall()
{
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level)
        return; // a paddle outside a level has nowhere to put a ball yet
    CSoundPlayer::Instance().Play(
        GetConstants().GetChild(Key("sound")).GetChild(Key("ball_appear")).GetValue(Key("sound_name")));
    m_State = 1;
    boost::intrusive_ptr<CBall> ball(new CBall(level));
    ball->Load(GetTemplates().GetChildByAttribute(Key("ball_template"), Key("id"), level->GetBallTemplateId()));
    if (!level->AddBall(ball))
    {
        // A ball the level refuses (it holds all it may) would stay in play
        // outside every list: it goes with its light, and so does this effect.
        SetFinished();
        return;
    }
    m_Ball = ball;
    if (m_Occurrence)
        m_Ball->AddEffect(EffectPtr(new CBallOccurrenceEffect()));
    PlaceBall();
    m_Ball->SetDirection(0.0f, 1.0f);
    m_Ball->RaiseFlag(CBall::StateHeld);
    m_Ball->SetEmissionStopped(false);
    m_Ball->SetDynamicEmissionStopped(true);
}

void CStartLevelBoardEffect::PlaceBall()
{
    CBoard* board = GetBoard();
    if (!m_Ball || !board)
        return;
    const qv::misc::Vector<float> p = board->GetPosition();
    const qv::misc::Vector<float> size = board->GetSize();
    const float u = GetDataFloat(GetConstants().GetChild(Key("board")), "start_ball_offset", 0.0f);
    const float s = board->GetSurfaceOffset(u);
    const float d = m_Ball->GetDiameter();
    m_Ball->SetPos(p.X + size.X * 0.5f * u, p.Y - ((size.Y + d) * 0.5f - std::max(0.0f, s)));
}

void CStartLevelBoardEffect::Launch()
{
    CBoard* board = GetBoard();
    if (!m_Ball || !board)
        return;
    m_Ball->ClearFlag(CBall::StateHeld);
    if (CBallOccurrenceEffect* appearance =
            dynamic_cast<CBallOccurrenceEffect*>(m_Ball->FindEffect("ball_creation_effect")))
    {
        if (GetTimeManager().GetTimer("game"))
            appearance->DropParticles();
        appearance->SetFinished();
    }
    PlaceBall();
    const qv::misc::Vector<float> lifted = m_Ball->GetPosition() - qv::misc::Vector<float>(0.0f, 1.0f);
    m_Ball->SetPos(lifted.X, lifted.Y);
    const qv::misc::Vector<float> bottom = m_Ball->GetPosition() + qv::misc::Vector<float>(0.0f, m_Ball->GetDiameter() * 0.5f);
    const qv::misc::Vector<float> direction = board->GetBounceDirection(bottom, board->GetPosition());
    // The speed first: a ball whose template gives it no velocity has no
    // speed for a direction to keep, and would leave sideways.
    m_Ball->SetSpeed(CDifficulty::GetValue("ball_start_speed"));
    m_Ball->SetDirection(direction.X, direction.Y);
    m_Ball->SetDynamicEmissionStopped(false);
    m_Ball.reset();
}

void CStartLevelBoardEffect::OnDetach()
{
    Launch();
    CBoardEffect::OnDetach();
}

void CStartLevelBoardEffect::OnMouseMove(const qv::misc::Vector<int>& /*point*/)
{
    if (m_State == 1)
        PlaceBall();
}

void CStartLevelBoardEffect::OnMouseDown(const qv::misc::Vector<int>& /*point*/)
{
    if (m_State == 1)
        m_State = 2;
}

} // namespace kd
