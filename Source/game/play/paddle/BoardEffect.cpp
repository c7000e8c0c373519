/*
 * Ties a paddle effect to its bonus icon and holds the turning rule that bends a ball's flight.
 * Load creates the icon; ShowIcon and HideIcon reach the level's panel by way of the owner, the
 * paddle and its level, and do nothing when one of these is absent. SteerBall reads a ball's
 * direction, has SteerDirection rotate it and writes it back.
 */
#include "game/play/paddle/BoardEffect.h"

#include <cmath>

#include "game/play/paddle/Board.h"
#include "game/play/paddle/BoardSizeEffects.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/Ball.h"

namespace kd {

const char* const BoardEffectNames[10] = {"board_change_size_effect", "bonus_magnet_effect", "aim_ball_effect",
                                          "balls_magnet_effect",      "ball_catcher_effect", "mine_effect",
                                          "droid_effect",             "force_field_effect",  "life_loss_effect",
                                          "weapon_transform_effect"};

CBoardEffect::~CBoardEffect() { m_Icon.reset(); }

bool CBoardEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Icon.reset(new CIconObject());
    m_Icon->Load(group);
    return CEffect::Load(group);
}

// The panel is found through the owner, so the icon can be expired only while the owner is still
// set.
void CBoardEffect::OnDetach() { HideIcon(); }

CBoard* CBoardEffect::GetBoard() const
{
    CEffectOwner* owner = GetOwner();
    // The type ids must match before the static_cast below, since GetOwner returns just the
    // general owner type.
    if (!owner || owner->GetTypeId() != CBoard::GetStaticTypeId())
        return nullptr;
    return static_cast<CBoard*>(owner);
}

namespace {

CBonusIconPanel* IconPanelOf(const CBoardEffect& effect)
{
    CBoard* board = effect.GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    return level ? &level->GetBonusIconPanel() : nullptr;
}

} // namespace

void CBoardEffect::ShowIcon()
{
    if (!m_Icon)
        return;
    if (CBonusIconPanel* panel = IconPanelOf(*this))
        panel->AddIcon(m_Icon);
}

void CBoardEffect::HideIcon()
{
    if (!m_Icon)
        return;
    if (CBonusIconPanel* panel = IconPanelOf(*this))
        panel->ExpireIcon(m_Icon);
}

void CBoardEffect::SetIconValue(float value)
{
    if (m_Icon)
        m_Icon->SetValue(static_cast<int>(value));
}

CEffect* CBoardEffect::FindOlderBoardEffect() const
{
    CEffectOwner* owner = GetOwner();
    if (!owner)
        return nullptr;
    CEffect* found = owner->FindEffect(GetName());
    // Once this effect is in the list the search by name can return the effect itself, which does
    // not count as older.
    return found == this ? nullptr : found;
}

qv::misc::Vector<float> SteerDirection(const qv::misc::Vector<float>& d, const qv::misc::Vector<float>& t, float step)
{
    const double c = std::cos(static_cast<double>(step));
    const double s = std::sin(static_cast<double>(step));
    const double x = d.X, y = d.Y;
    // Only the sign of the cross product matters, so the target's length has no influence. With d
    // (1, 0) and t (0, 1) it is 1 and the result is (cos, sin), turned towards t. At 0, with the
    // target straight ahead or straight behind, the ball takes the positive turn.
    if (d.X * t.Y - d.Y * t.X < 0.0f)
        return qv::misc::Vector<float>(static_cast<float>(x * c + y * s), static_cast<float>(y * c - x * s));
    return qv::misc::Vector<float>(static_cast<float>(x * c - y * s), static_cast<float>(y * c + x * s));
}

void SteerBall(CBall& ball, const qv::misc::Vector<float>& target, float step)
{
    const qv::misc::Vector<float> d = SteerDirection(ball.GetDirection(), target, step);
    ball.SetDirection(d.X, d.Y);
}

void RegisterBoardEffects(CEffectsFactory& factory) { RegisterBoardSizeEffects(factory); }

} // namespace kd
