/*
 * Makes a ball leave bonuses or bricks behind at set intervals. The shared base counts the items
 * and keeps the stopwatch; its Update calls DropItem, which each kind fills in with what it
 * creates. OnAttach either starts the stopwatch or adds the count to an effect of the same name
 * already on the ball. Clone builds a new effect and copies the progress as well as the settings.
 */
#include "game/play/paddle/BonusDropBallEffects.h"

#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/bricks/Brick.h"
#include "game/campaign/BrickTemplate.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/world/PlayerState.h"
#include "game/services/SoundPlayer.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

typedef qv::misc::Vector<float> Vec;

CItemDropBallEffect::CItemDropBallEffect(const std::string& name) : CBallEffect(name) {}

bool CItemDropBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    // "time" is not read: the countdown keeps running forwards as a stopwatch.
    m_Count = GetDataInt(group, "num_bonus_in_ball", m_Count);
    m_TimeInterval = GetDataFloat(group, "time_interval", m_TimeInterval);
    m_Sound = GetDataText(group, "sound", m_Sound);
    return CEffect::Load(group);
}

bool CItemDropBallEffect::OnAttach()
{
    // The base goes first because GetBall() is dereferenced further down without a check of its
    // own.
    if (!CBallEffect::OnAttach())
        return false;
    if (m_Count <= 0)
    {
        qv::diag::LogA("effects", qv::diag::LogError,
                       ("ball effect \"" + GetName() + "\" refused: it has nothing to drop").c_str());
        return false;
    }
    // Only the count is handed over; the running effect keeps its own interval and sound. If it
    // has made 2 of 3 and the new one brings 3, its count becomes 6 and 4 items are left.
    if (auto* running = dynamic_cast<CItemDropBallEffect*>(GetBall()->FindEffect(GetName())))
    {
        running->m_Count += m_Count;
        SetFinished();
        return false;
    }
    // Starting at the full interval makes the test in Update pass at once. With a count of 3 and
    // an interval of 500, items fall at about 0, 500 and 1000.
    SetTime(m_TimeInterval);
    return true;
}

void CItemDropBallEffect::Update()
{
    if (GetTime() < m_TimeInterval)
        return;
    CBall* ball = GetBall();
    if (!ball)
        return;
    // Counted before the drop is tried, so an item that could not be placed still uses up its turn
    // and the effect reaches its end.
    ++m_Made;
    DropItem(*ball);
    // Restarting from 0 discards any time beyond the interval, so one update drops at most one
    // item and a long frame is not made up for by several.
    if (m_Made >= m_Count)
        SetFinished();
    else
        SetTime(0.0f);
}

void CItemDropBallEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CBall* ball = GetBall();
    if (!renderer || !ball || !IsDebugRenderEnabled())
        return;
    const Vec p = ball->GetPosition();
    const qv::graphics::Color cyan(0, 255, 255);
    renderer->RenderLine(Vec(p.X - 25.0f, p.Y - 25.0f), Vec(p.X + 25.0f, p.Y + 25.0f), cyan);
    renderer->RenderLine(Vec(p.X - 25.0f, p.Y + 25.0f), Vec(p.X + 25.0f, p.Y - 25.0f), cyan);
}

// m_Made is copied too, so a copy taken after 1 of 3 items has 2 left to drop, counted separately
// from the source.
void CItemDropBallEffect::CopyDropFrom(const CItemDropBallEffect& source)
{
    CopyBaseFrom(source);
    m_Count = source.m_Count;
    m_Made = source.m_Made;
    m_TimeInterval = source.m_TimeInterval;
    m_Sound = source.m_Sound;
}

// Bonuses ---------------------------------------------------------------------

CBonusDropBallEffect::CBonusDropBallEffect(const std::string& name) : CItemDropBallEffect(name) {}

bool CBonusDropBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_BonusId = GetDataText(group, "bonus_id", m_BonusId);
    m_FallVelocity = GetDataFloat(group, "bonus_fall_velocity", m_FallVelocity);
    return CItemDropBallEffect::Load(group);
}

void CBonusDropBallEffect::DropItem(CBall& ball)
{
    const Vec p = ball.GetPosition();
    CSoundPlayer::Instance().PlayAt(GetSound(), p);
    if (CLevel* level = ball.GetLevel())
        level->AddBonus(boost::intrusive_ptr<CBonus>(new CBonus(m_BonusId, p, m_FallVelocity, true)));
}

BallEffectPtr CBonusDropBallEffect::Clone() const
{
    boost::intrusive_ptr<CBonusDropBallEffect> copy(new CBonusDropBallEffect(GetName()));
    copy->CopyDropFrom(*this);
    copy->m_BonusId = m_BonusId;
    copy->m_FallVelocity = m_FallVelocity;
    return copy;
}

// Bricks ----------------------------------------------------------------------

CBonusBrickBallEffect::CBonusBrickBallEffect(const std::string& name) : CItemDropBallEffect(name) {}

// Moves against the flight direction by more than the two half sizes, which leaves a gap between
// ball and brick. A rectangle 40 by 20 behind a ball of radius 5 at (100, 100) flying (0, -1) gets
// an offset of 15 * 1.2 = 18, times 1.5 = 27, and lands at (100, 127). A triangle uses its full
// width, a circle half of it; any other shape stays at the ball's position.
Vec CBonusBrickBallEffect::LayingPosition(int shape, float width, float height, const Vec& position,
                                          const Vec& direction, float radius)
{
    Vec offset(0.0f, 0.0f);
    switch (shape)
    {
    case CBrick::ShapeRectangle:
        offset = Vec((width / 2.0f + radius) * (-direction.X * 1.2f), (height / 2.0f + radius) * (-direction.Y * 1.2f));
        break;
    case CBrick::ShapeTriangle:
        offset = Vec(-direction.X * (radius + width), -direction.Y * (radius + width));
        break;
    case CBrick::ShapeCircle:
        offset = Vec(-direction.X * (radius + width / 2.0f), -direction.Y * (radius + width / 2.0f));
        break;
    default:
        break;
    }
    return Vec(position.X + 1.5f * offset.X, position.Y + 1.5f * offset.Y);
}

void CBonusBrickBallEffect::DropItem(CBall& ball)
{
    CLevel* level = ball.GetLevel();
    if (!level)
        return;
    const Vec p = ball.GetPosition();
    const Vec direction = ball.GetDirection();
    const float r = ball.GetBody().GetWidth() / 2.0f;

    le::Brick description;
    const CPlayer* player = level->GetPlayer();
    const le::CCampaign* campaign = player ? player->GetCampaign() : nullptr;
    // Without a player, a campaign or a matching template the description keeps its defaults, and
    // the brick is still tried with the level's random bonuses.
    if (campaign)
        if (BrickTemplatePtr found = FindBrickTemplate(campaign->GetBonusBrickTemplate()))
            description.SetTemplate(*found);
    for (const auto& chance : level->GetRandomBonuses())
        description.Bonuses.insert(chance);

    // Built first and handed to the level only when it could be built, so a
    // brick that failed never sits half-made in the level's list.
    boost::intrusive_ptr<CBrick> brick(new CBrick());
    brick->SetLevel(level);
    if (!brick->Init(description))
    {
        qv::diag::LogA("effects", qv::diag::LogError,
                       ("ball effect \"" + GetName() + "\" could not build its brick").c_str());
        return;
    }
    level->AddBrick(brick);
    CSoundPlayer::Instance().PlayAt(GetSound(), p);
    // The position can be worked out only now, because shape and size are read from the built
    // brick. The ball's position, direction and radius were taken at the top, before the level was
    // changed.
    const Vec at = LayingPosition(brick->GetShape(), brick->GetBody().GetWidth(), brick->GetBody().GetHeight(), p,
                                  direction, r);
    brick->SetPos(at.X, at.Y);
}

BallEffectPtr CBonusBrickBallEffect::Clone() const
{
    boost::intrusive_ptr<CBonusBrickBallEffect> copy(new CBonusBrickBallEffect(GetName()));
    copy->CopyDropFrom(*this);
    return copy;
}

} // namespace kd
