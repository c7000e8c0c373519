/*
 * Turns a ball's brick hit into the first bullet of a plasma reaction, in two steps. OnBrickHit
 * only records the brick; Update later checks that it is still in the level, looks for the nearest
 * other brick and adds a bullet flying towards it. The pending flag and the counted brick
 * reference carry the hit between the two steps and are set together. What happens after the first
 * bullet is governed by the reaction object, which receives its settings when the bullet is made.
 */
#include "game/play/paddle/PlasmaBallEffect.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/play/world/Level.h"
#include "game/play/weapons/PlasmaBullet.h"
#include "game/services/SoundPlayer.h"
#include "qv/core/Settings.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

bool InBrickList(const CLevel& level, const CBrick* brick)
{
    // Compares addresses without dereferencing the brick asked about. The cost grows with the
    // number of bricks in the level.
    for (const boost::intrusive_ptr<CBrick>& b : level.GetBricks())
        if (b.get() == brick)
            return true;
    return false;
}

} // namespace

CPlasmaBallEffect::CPlasmaBallEffect(const std::string& name)
    : CBallStateEffect(name, false, false, qv::graphics::Color(0, 0, 0, 0), "",
                       boost::shared_ptr<const qv::core::CSettingsGroup>())
{
}

bool CPlasmaBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_BulletsSpeed = GetDataFloat(group, "bullets_speed", m_BulletsSpeed);
    m_ChildBulletsCount = GetDataInt(group, "child_bullets_count", m_ChildBulletsCount);
    m_BulletSize = GetDataVector(group, "bullet_size", m_BulletSize);
    m_PlasmaTreeDepth = GetDataInt(group, "plasma_tree_deep", m_PlasmaTreeDepth);
    m_TreeLifeTime = GetDataFloat(group, "tree_life_time", m_TreeLifeTime);
    m_BrickExplosionEffect = GetDataText(group, "brick_explosion_effect", m_BrickExplosionEffect);
    m_Sound = GetDataText(group, "sound", m_Sound);
    const bool loaded = CBallStateEffect::Load(group);
    // Has to follow the base's Load, which reads the time that is scaled here.
    ScaleTimeByDifficulty(kGreenBonusesKoef);
    return loaded;
}

void CPlasmaBallEffect::OnBrickHit(CBrick* brick, const Vec& /*point*/)
{
    CBall* ball = GetBall();
    CLevel* level = ball ? ball->GetLevel() : nullptr;
    // Each call overwrites the previous result, so of several hits before an update only the last
    // one counts.
    m_HitPending = level && brick && InBrickList(*level, brick);
    m_HitBrick = m_HitPending ? brick : nullptr;
}

void CPlasmaBallEffect::Update()
{
    CBallStateEffect::Update();
    // The base update runs first and may end the effect; a state that has just run out fires
    // nothing, even with a hit pending.
    if (IsFinished() || !m_HitPending)
        return;
    CBall* ball = GetBall();
    CLevel* level = ball ? ball->GetLevel() : nullptr;
    // A brick that has left the level fires nothing; the search repeats at
    // the next update.
    if (!level || !InBrickList(*level, m_HitBrick.get()))
        return;
    // The hit is spent before a target is sought, so a level with no other brick does not repeat
    // the search every update. Moving the reference into a local empties the member and keeps the
    // brick alive until the bullet is made.
    m_HitPending = false;
    boost::intrusive_ptr<CBrick> hit = std::move(m_HitBrick);
    const Vec p = hit->GetPosition();
    CBrick* target = nullptr;
    float nearest = 0.0f;
    for (const boost::intrusive_ptr<CBrick>& b : level->GetBricks())
    {
        if (b == hit)
            continue;
        const Vec q = b->GetPosition();
        const float d = std::sqrt((q.X - p.X) * (q.X - p.X) + (q.Y - p.Y) * (q.Y - p.Y));
        // The first candidate is accepted at any distance. The strict comparison then keeps the
        // earlier brick in the list when two are equally near.
        if (!target || d < nearest)
        {
            target = b.get();
            nearest = d;
        }
    }
    if (!target)
        return;
    const Vec t = target->GetPosition();
    // Dividing by the distance gives a unit vector. From (100, 200) to (130, 240) the distance is
    // 50 and the direction (0.6, 0.8), which at a bullet speed of 100 becomes a velocity of (60,
    // 80). Bricks on the same spot would divide by zero, hence the fixed direction.
    const Vec direction = nearest > 0.0001f ? Vec((t.X - p.X) / nearest, (t.Y - p.Y) / nearest) : Vec(0.0f, -1.0f);
    // The reaction's life runs on the bonus timers, so it pauses with the game.
    PlasmaReactionPtr reaction = std::make_shared<CPlasmaReaction>(m_TreeLifeTime, m_ChildBulletsCount, m_BulletSize,
                                                                   m_Sound, m_BrickExplosionEffect);
    boost::intrusive_ptr<CPlasmaBullet> bullet(new CPlasmaBullet(m_PlasmaTreeDepth, hit.get(), reaction, nullptr));
    bullet->SetPos(p.X, p.Y);
    bullet->SetVel(direction.X * m_BulletsSpeed, direction.Y * m_BulletsSpeed);
    level->AddBullet(bullet);
    CSoundPlayer::Instance().PlayAt(m_Sound, p);
}

BallEffectPtr CPlasmaBallEffect::Clone() const
{
    boost::intrusive_ptr<CPlasmaBallEffect> copy(new CPlasmaBallEffect(GetName()));
    // The base copies its own state here; each setting of this class needs its own line below, or
    // the copy falls back to the default.
    copy->CopyStateFrom(*this);
    copy->m_BulletsSpeed = m_BulletsSpeed;
    copy->m_ChildBulletsCount = m_ChildBulletsCount;
    copy->m_BulletSize = m_BulletSize;
    copy->m_PlasmaTreeDepth = m_PlasmaTreeDepth;
    copy->m_TreeLifeTime = m_TreeLifeTime;
    copy->m_BrickExplosionEffect = m_BrickExplosionEffect;
    copy->m_Sound = m_Sound;
    return copy;
}

} // namespace kd
