/*
 * Grows a chain of lightning from the paddle through the level's bricks and kills those bricks as
 * the tail of the chain catches up. A discharge keeps its points in one list, newest at the front
 * and oldest at the back, and a point's bolt runs to it from its older neighbour. OnAttach lays
 * the first two points; Update then refreshes positions, adds points at the front while time and
 * steps last, marks the oldest for removal and tidies the list. The gun keeps a copy of its
 * settings and hands the level a newly loaded discharge for each shot.
 */
#include "game/play/weapons/ChainLightningGun.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "game/play/paddle/Board.h"
#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/play/weapons/LightningStrikeEffect.h"
#include "game/services/SoundPlayer.h"
#include "game/play/weapons/TimedLevelEffects.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {

using qv::misc::Vector;

// Lets the nested class's members be defined below under a short name.
typedef CChainLightingGunEffect::CChainLightingEffect Discharge;

float Distance(const Vector<float>& a, const Vector<float>& b)
{
    const float dx = b.X - a.X, dy = b.Y - a.Y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// ---- the discharge ----------------------------------------------------------

Discharge::CChainLightingEffect(const std::string& name)
    : CEffect(name), m_LifeTimer(qv::core::CTimeManager::Instance().AttachTimer(BonusTimerGroup()))
{
    // Held until OnAttach, so time spent before the discharge joins a level does not shorten its
    // life.
    m_LifeTimer->Pause(true);
}

Discharge::~CChainLightingEffect()
{
    m_Points.clear();
    m_Kept.clear();
    m_LifeTimer->Destroy();
}

bool Discharge::Load(const qv::core::CSettingsGroup& group)
{
    m_MinStep = GetDataFloat(group, "min_lighting_step", m_MinStep);
    m_MaxStep = GetDataFloat(group, "max_lighting_step", m_MaxStep);
    ReadBoolAttribute(group, "use_border_as_last_point", m_BorderAsLastPoint);
    m_HalfWidth = std::max(GetDataFloat(group, "vertical_hit_radius", m_HalfWidth), 0.0f);
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_StepLimit = std::max(GetDataInt(group, "steps_limit", m_StepLimit), 0);
    m_GrowthDelay = std::max(GetDataFloat(group, "creation_new_point_delay", m_GrowthDelay), 0.0f);
    m_ShrinkDelay = std::max(GetDataFloat(group, "destroy_last_point_delay", m_ShrinkDelay), 0.0f);
    // The tail may not run faster than the head grows: a growth delay of 100 with a shrink delay
    // of 50 gives 100 for both.
    m_ShrinkDelay = std::max(m_ShrinkDelay, m_GrowthDelay);
    m_PaddleOffset = GetDataVector(group, "board_lighting_point_offset", m_PaddleOffset);
    const float time = GetDataFloat(group, "time", 0.0f);
    // An infinite or not-a-number time would never compare sensibly in Update, so it becomes 0,
    // which means no growth.
    m_LifeTimer->SetTime(std::isfinite(time) ? std::trunc(time) : 0.0f);
    // The factor of -1 makes the timer count down; Update reads a time above 0 as still growing.
    m_LifeTimer->SetK(-1.0f);
    return CEffect::Load(group);
}

CLevel* Discharge::GetLevel() const { return LevelOwner(*this); }

bool Discharge::OnAttach()
{
    CLevel* level = RequireLevelOwner(*this);
    CBoard* paddle = level ? level->GetBoard() : nullptr;
    // The chain starts at the paddle: without one there is nothing to start from.
    if (!paddle)
        return false;
    m_LifeTimer->Pause(false);
    const Vector<float> p = paddle->GetPosition();
    Point start;
    start.Kind = PointPaddle;
    start.Position = p + m_PaddleOffset;
    start.Paddle = paddle;
    // The paddle's point goes in first and so becomes the oldest, at the back of the list. It
    // carries no bolt, having no older neighbour.
    m_Points.push_front(start);

    // The lowest brick in the column above the paddle (dead and immortal ones too).
    CBrick* target = nullptr;
    // Y grows downward, so the lowest brick is the one with the greatest Y. The strict comparison
    // keeps the first of several bricks at equal height.
    float lowest = -1.0f;
    for (const boost::intrusive_ptr<CBrick>& brick : level->GetBricks())
    {
        const Vector<float> b = brick->GetPosition();
        if (b.X > p.X - m_HalfWidth && b.X < p.X + m_HalfWidth && b.Y > lowest)
        {
            lowest = b.Y;
            target = brick.get();
        }
    }
    Point first;
    if (target)
    {
        first.Kind = PointBrick;
        first.Position = target->GetPosition();
        first.Brick = target;
    }
    else
    {
        // With no brick in the column the first bolt goes straight up to the level's top edge, and
        // Tidy then ends the growth because the newest point is a border.
        first.Kind = PointBorder;
        first.Position = Vector<float>(p.X, 0.0f);
    }
    first.Bolt = new CLightingDraw(start.Position, first.Position);
    m_Points.push_front(first);
    return true;
}

void Discharge::OnDetach() { m_Points.clear(); }

// With points listed oldest to newest, live A, live B, removed C gives B; removed A, live B, live
// C gives B as well; three live points give the newest, C. If all are removed the oldest one's
// position is used, and an empty chain gives (0, 0).
Vector<float> Discharge::GrowthStart() const
{
    // From the oldest end: the start is the last point that is not removed
    // before the walk crosses from kept points to removed ones (or back).
    Vector<float> start(0.0f, 0.0f), fallback(0.0f, 0.0f);
    bool haveStart = false, haveFallback = false, passedRemoved = false, passedLive = false;
    for (auto it = m_Points.rbegin(); it != m_Points.rend(); ++it)
    {
        if (!it->Removed)
        {
            start = it->Position;
            haveStart = true;
            if (passedRemoved)
                break;
            passedLive = true;
        }
        else
        {
            if (!haveFallback)
            {
                fallback = it->Position;
                haveFallback = true;
            }
            if (passedLive)
                break;
            passedRemoved = true;
        }
    }
    return haveStart ? start : fallback;
}

// Picks the brick whose distance from the start is nearest to the wanted one, not the nearest
// brick. For a wanted 150, a brick at 170 is off by 20 and beats one at 100, which is off by 50.
// Returns null when no brick qualifies.
CBrick* Discharge::ChooseBrick(const CLevel& level, const Vector<float>& start, float distance) const
{
    // The bricks the chain or its kept list already holds, looked up once.
    std::unordered_set<const CBrick*> held;
    // The kept list matters for a brick that was immortal when the chain left it and has lost that
    // flag since; the flag test alone would let it be chosen again.
    for (const PointList* list : {&m_Points, &m_Kept})
        for (const Point& point : *list)
            if (point.Kind == PointBrick && point.Brick)
                held.insert(point.Brick.get());
    const float W = level.GetRect().Width, H = level.GetRect().Height;
    CBrick* chosen = nullptr;
    float best = 0.0f;
    for (const boost::intrusive_ptr<CBrick>& brick : level.GetBricks())
    {
        if (brick->ReadFlag(CBrick::FlagImmortal) || held.count(brick.get()))
            continue;
        const Vector<float> b = brick->GetPosition();
        if (b.X < 0.0f || b.X > W || b.Y < 0.0f || b.Y > H)
            continue;
        const float off = std::fabs(distance - Distance(start, b));
        if (!chosen || off < best)
        {
            chosen = brick.get();
            best = off;
        }
    }
    return chosen;
}

void Discharge::AddNextPoint(float x, float y)
{
    CLevel* level = GetLevel();
    if (!level)
        return;
    const float W = level->GetRect().Width;
    Vector<float> start(x, y);
    // Two negative coordinates are the signal to work out the start from the chain, which is how
    // Update calls this.
    if (x < 0.0f && y < 0.0f)
        start = GrowthStart();
    // With steps from 100 to 200, a random fraction of 0.25 asks for a brick about 125 away.
    const float step = m_MinStep + GameRandFraction() * (m_MaxStep - m_MinStep);
    if (CBrick* brick = ChooseBrick(*level, start, step))
    {
        // Read before the push, while the front is still the previous newest point. The bolt
        // starts there even when the search began at another point; Tidy later corrects its ends
        // if they differ.
        const Vector<float> from = m_Points.empty() ? Vector<float>(0.0f, 0.0f) : m_Points.front().Position;
        Point point;
        point.Kind = PointBrick;
        point.Position = brick->GetPosition();
        point.Brick = brick;
        m_Points.push_front(point);
        if (m_Points.size() > 1)
            m_Points.front().Bolt = new CLightingDraw(from, point.Position);
    }
    else if (m_BorderAsLastPoint)
    {
        // Goes to the nearer side wall or the top edge, whichever is closer. In a level 800 wide,
        // (300, 200) is 300 from the left wall and 200 from the top, giving (300, 0); (700, 200)
        // is 100 from the right wall, giving (800, 200).
        const float side = start.X > W / 2.0f ? W : 0.0f;
        Point point;
        point.Kind = PointBorder;
        point.Position = std::fabs(start.Y) <= std::fabs(side - start.X) ? Vector<float>(start.X, 0.0f)
                                                                         : Vector<float>(side, start.Y);
        m_Points.push_front(point);
    }
    // An empty chain has no newest point: the sound then comes from the
    // paddle the discharge started at, or from the growth start without one.
    if (!m_Points.empty())
        m_LastSoundPosition = m_Points.front().Position;
    else if (const CBoard* paddle = level->GetBoard())
        m_LastSoundPosition = paddle->GetPosition() + m_PaddleOffset;
    else
        m_LastSoundPosition = start;
    if (!m_Sound.empty())
        CSoundPlayer::Instance().PlayAt(m_Sound, m_LastSoundPosition);
}

// Needs a non-empty chain. The point is only marked here, because Tidy must still see it beside
// its newer neighbour before erasing it. Its brick dies now, not when the lightning first reached
// it.
void Discharge::RemoveOldest()
{
    Point& oldest = m_Points.back();
    oldest.Removed = true;
    if (oldest.Kind == PointBrick && oldest.Brick)
    {
        // ChooseBrick passes over immortal bricks, but the first target picked in OnAttach may be
        // one, and a brick may turn immortal while the chain holds it.
        if (!oldest.Brick->ReadFlag(CBrick::FlagImmortal))
        {
            oldest.Brick->SetDead(true);
        }
        else
        {
            // Remembered so that this discharge never chooses it again.
            Point kept;
            kept.Kind = PointBrick;
            kept.Position = oldest.Position;
            kept.Brick = oldest.Brick;
            m_Kept.push_front(kept);
        }
    }
}

// Runs at the end of Update, once every removal mark of this step is set. Particles are released
// before the erase, since afterwards the link between a removed point and its newer neighbour is
// gone.
void Discharge::Tidy(CLevel* level)
{
    // Oldest to newest: a removed point leaves the particles of the bolt
    // that reached its newer neighbour in the level.
    for (auto it = m_Points.rbegin(); it != m_Points.rend(); ++it)
    {
        auto newer = std::next(it);
        if (newer == m_Points.rend())
            break;
        if (it->Removed && newer->Bolt)
            newer->Bolt->ReleaseParticles(level, kRemainsDrawOrder);
    }
    m_Points.remove_if([](const Point& p) { return p.Removed; });
    if (!m_Points.empty() && m_Points.front().Kind == PointBorder)
        m_LifeTimer->SetTime(0.0f); // a border is the end: the chain grows no more
    const Point* older = nullptr;
    for (auto it = m_Points.rbegin(); it != m_Points.rend(); ++it)
    {
        // Ends are compared so that a bolt is laid anew only when a brick or the paddle moved, or
        // when a point between was erased and the bolt must now start from the next older one. The
        // oldest point's bolt is left as it is.
        if (older && it->Bolt &&
            !(it->Bolt->GetStart() == older->Position && it->Bolt->GetEnd() == it->Position))
            it->Bolt->SetPoints(older->Position, it->Position);
        if (it->Bolt)
            it->Bolt->UpdateParticles();
        older = &*it;
    }
}

// The order matters: marks and the live count must be fresh before growth uses them, and removal
// and tidying come last so they see this step's new points.
void Discharge::Update()
{
    const float t = m_LifeTimer->GetTime();
    // Time running out is not enough to finish; the remaining points are first taken away one by
    // one by the shrink step.
    if (t <= 0.0f && m_Points.empty())
    {
        SetFinished();
        return;
    }
    // The timer counts down, so the size of the frame step is used to let both waiting times build
    // up.
    const float dt = std::fabs(m_LifeTimer->GetFrameDelta());
    m_GrowthTime += dt;
    m_ShrinkTime += dt;

    int live = 0;
    for (Point& point : m_Points)
    {
        if (point.Kind == PointBrick && point.Brick)
        {
            point.Position = point.Brick->GetPosition();
            // A brick killed by something else leaves the chain too, at the next Tidy, without
            // waiting for its turn as the oldest.
            if (point.Brick->IsDead())
                point.Removed = true;
        }
        else if (point.Kind == PointPaddle && point.Paddle)
        {
            point.Position = point.Paddle->GetPosition() + m_PaddleOffset;
            if (point.Paddle->IsDead())
                point.Removed = true;
        }
        live += point.Removed ? 0 : 1;
    }

    if (m_StepsMade < m_StepLimit && t > 0.0f)
    {
        // Fewer than two live points make no bolt, so growth does not wait for the delay then.
        if (m_GrowthTime > m_GrowthDelay || live < 2)
        {
            AddNextPoint(-1.0f, -1.0f);
            m_GrowthTime = 0.0f;
            ++m_StepsMade;
        }
        // The count was taken before the growth above, so with no live point both blocks run:
        // three points are tried and two steps counted. A limit of 5 with 4 made can therefore end
        // at 6.
        if (live == 0)
        {
            AddNextPoint(-1.0f, -1.0f);
            AddNextPoint(-1.0f, -1.0f);
            m_GrowthTime = 0.0f;
            ++m_StepsMade;
        }
    }

    // The last point left goes at once when the time is below 0, since nothing can be drawn with a
    // single point.
    if (!m_Points.empty() && (m_ShrinkTime > m_ShrinkDelay || (t < 0.0f && m_Points.size() == 1)))
    {
        RemoveOldest();
        m_ShrinkTime = 0.0f;
    }

    if (!m_Points.empty())
        Tidy(GetLevel());
}

void Discharge::PostRender(qv::graphics::CRenderer* renderer)
{
    // A bolt needs two ends, so a single point draws nothing.
    if (m_Points.size() < 2)
        return;
    // Second-oldest to newest: the oldest point's bolt leads to nothing drawn.
    auto it = m_Points.rbegin();
    for (++it; it != m_Points.rend(); ++it)
        if (!it->Removed && it->Bolt)
            it->Bolt->Draw(renderer);
}

// ---- the gun ----------------------------------------------------------------

CChainLightingGunEffect::CChainLightingGunEffect(const std::string& name) : CWeaponEffect(name) {}

CChainLightingGunEffect::~CChainLightingGunEffect() = default;

bool CChainLightingGunEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Picture.SetTexture(qv::StringA88(GetDataText(group, "effect_image_chain_lighting", std::string()).c_str()), true);
    m_PictureOffset = GetDataVector(group, "effect_image_chain_lighting_offset", m_PictureOffset);
    m_PictureWidth = m_Picture.GetRect().Width;
    auto description = std::make_unique<qv::core::CSettingsGroup>();
    // The copy is completed before it replaces the old one, so the gun holds a whole description
    // throughout and does not depend on the caller's group afterwards.
    group.CopyTo(*description);
    m_Description = std::move(description);
    return CWeaponEffect::Load(group);
}

void CChainLightingGunEffect::DrawGun(qv::graphics::CRenderer* renderer, const CBoard& board, const Vector<float>& pos,
                                      const Vector<float>& size)
{
    if (IsFinished())
        return;
    // Half the width is cut to a whole pixel: a picture 45 wide is shifted left by 22, not 22.5.
    // The vertical position starts from the paddle's top, raised by the board's depth.
    DrawPictureAt(renderer, m_Picture, pos.X - std::trunc(m_PictureWidth / 2.0f) + m_PictureOffset.X,
                  pos.Y - board.GetDepth() - size.Y / 2.0f + m_PictureOffset.Y);
}

// Does nothing without a board or a level. The discharge is loaded before it is added, because
// attaching starts its timer and uses the hit radius and paddle offset.
void CChainLightingGunEffect::Shoot()
{
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level)
        return;
    boost::intrusive_ptr<Discharge> discharge(new Discharge("chain_lighting_effect"));
    // A gun that was never loaded has no copy, so the discharge then falls back on its defaults.
    discharge->Load(m_Description ? *m_Description : qv::core::CSettingsGroup::Empty());
    level->AddEffect(discharge);
}

// The strings are the keys these effects are registered under, so changing one here means changing
// whatever asks the factory for it.
void RegisterLightningEffects(CEffectsFactory& factory)
{
    factory.RegisterEffect("lighting_effect", &CreateEffectOf<CLightingEffect>);
    factory.RegisterEffect("chain_lighting_gun_effect", &CreateEffectOf<CChainLightingGunEffect>);
}

} // namespace kd
