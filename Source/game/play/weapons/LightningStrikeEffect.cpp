/*
 * Records fixed strike lines from the balls' positions at the moment of attaching, then tests the
 * level's bricks against bands around those lines while a time window is open. Loading sets the
 * directions and the window, attaching fills the strike list and adds one bolt effect per strike,
 * and updating reads that list. The band helpers hold the geometry, so the destruction test and
 * the debug drawing use the same edges.
 */
#include "game/play/weapons/LightningStrikeEffect.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/weapons/LightningBolt.h"
#include "game/play/weapons/TimedLevelEffects.h"
#include "game/play/weapons/WeaponEffect.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

using qv::misc::Vector;

bool StrictlyBetween(float v, float a, float b) { return v > std::min(a, b) && v < std::max(a, b); }

} // namespace

// With the level at 0 and 800 wide, a ball at 300 is 500 from the right wall and 300 from the
// left, so the strike ends at 800; at 400 the distances tie and it ends at 0.
float SidewaysStrikeEnd(float x, float levelX, float width)
{
    return std::fabs(x - (levelX + width)) > std::fabs(x - levelX) ? width : 0.0f;
}

// For a vertical strike from (300, 400) to (300, 0) with radius 25, a centre at (320, 100) is
// inside, while (325, 100) lies on the edge and is not. StrictlyBetween sorts the two ends, so the
// strike may run either way.
bool IsInStrikeBand(const CLightingEffect::Strike& s, float r, const Vector<float>& pos)
{
    if (s.Direction == CLightingEffect::StrikeVertical)
        return pos.X > s.X0 - r && pos.X < s.X0 + r && StrictlyBetween(pos.Y, s.Y0, s.Y1);
    return pos.Y > s.Y0 - r && pos.Y < s.Y0 + r && StrictlyBetween(pos.X, s.X0, s.X1);
}

void StrikeBandEdges(const CLightingEffect::Strike& s, float r, Vector<float> a[2], Vector<float> b[2])
{
    if (s.Direction == CLightingEffect::StrikeVertical)
    {
        a[0] = Vector<float>(s.X1 - r, s.Y1), b[0] = Vector<float>(s.X0 - r, s.Y0);
        a[1] = Vector<float>(s.X1 + r, s.Y1), b[1] = Vector<float>(s.X0 + r, s.Y0);
    }
    else
    {
        a[0] = Vector<float>(s.X1, s.Y1 - r), b[0] = Vector<float>(s.X0, s.Y0 - r);
        a[1] = Vector<float>(s.X1, s.Y1 + r), b[1] = Vector<float>(s.X0, s.Y0 + r);
    }
}

CLightingEffect::CLightingEffect(const std::string& name) : CTimerEffect(name, BonusTimerGroup()) {}

CLightingEffect::~CLightingEffect() = default;

bool CLightingEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_DirectionFlags = GetDataInt(group, "direction_flags", m_DirectionFlags);
    m_DestroyDelay = GetDataFloat(group, "distruct_delay", m_DestroyDelay);
    m_LifeTime = GetDataFloat(group, "time", m_LifeTime);
    m_DescribedRadius = GetDataFloat(group, "distruct_radius", m_DescribedRadius);
    m_Radius = kStrikeRadius;
    // Being static, the flag is shared by all effects of this class, so the warning appears at
    // most once per run.
    static bool reported = false;
    if (m_DescribedRadius != kStrikeRadius && !reported)
    {
        reported = true;
        qv::diag::LogA("effects", qv::diag::LogWarning,
                       "lighting_effect: \"distruct_radius\" is not used; strike bands are 25 pixels to each side");
    }
    // The base countdown's Load is skipped on purpose: the timer keeps its
    // forward speed and serves as the strike's stopwatch.
    SetTime(0.0f);
    return CEffect::Load(group);
}

bool CLightingEffect::OnAttach()
{
    CLevel* level = RequireLevelOwner(*this);
    if (!level)
        return false;
    CTimerEffect::OnAttach();
    const float X = level->GetRect().X;
    const float W = level->GetRect().Width;
    // A copy: the bolts join the level while the strikes are recorded.
    for (const auto& ball : level->GetBalls().Snapshot())
    {
        const Vector<float> p = ball->GetPosition();
        // The flags are tested independently: a value of 3 gives each ball two strikes, and 0
        // gives none. The recorded points do not follow the balls afterwards.
        if (m_DirectionFlags & StrikeHorizontal)
        {
            const float endX = SidewaysStrikeEnd(p.X, X, W);
            m_Strikes.push_back(Strike{p.X, p.Y, endX, p.Y, StrikeHorizontal});
            level->AddEffect(EffectPtr(new CLightingDrawEffect(p, Vector<float>(endX, p.Y), "lighting_effect")));
        }
        if (m_DirectionFlags & StrikeVertical)
        {
            m_Strikes.push_back(Strike{p.X, p.Y, p.X, 0.0f, StrikeVertical});
            level->AddEffect(EffectPtr(new CLightingDrawEffect(p, Vector<float>(p.X, 0.0f), "lighting_effect")));
        }
    }
    return true;
}

// With the default times of 100 and 200, nothing happens up to and including 100, bricks are
// destroyed after that up to and including 200, and the first later update ends the effect without
// touching a brick. The bolts have their own 500 ms lifetime and can outlast it.
void CLightingEffect::Update()
{
    const float t = GetTime();
    if (t > m_LifeTime)
    {
        SetFinished();
        return;
    }
    CLevel* level = LevelOwner(*this);
    if (!level || !(t > m_DestroyDelay))
        return;
    Vector<float> a[2], b[2], hit;
    for (const boost::intrusive_ptr<CBrick>& brick : level->GetBricks())
    {
        if (brick->ReadFlag(CBrick::FlagImmortal))
            continue;
        const Vector<float> pos = brick->GetPosition();
        for (const Strike& strike : m_Strikes)
        {
            bool struck = IsInStrikeBand(strike, m_Radius, pos);
            // The centre test comes first because it also catches bricks lying wholly inside the
            // band, which cross neither edge. The edge test then adds bricks centred outside that
            // reach in: with an edge at x = 325, a brick spanning 320 to 340 is struck. The hit
            // point is not used here.
            if (!struck)
            {
                StrikeBandEdges(strike, m_Radius, a, b);
                struck = brick->IntersectsSegment(a[0], b[0], hit) || brick->IntersectsSegment(a[1], b[1], hit);
            }
            if (struck)
            {
                // One strike is enough: a second would set 0 again.
                brick->SetHp(0);
                break;
            }
        }
    }
}

void CLightingEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer || !IsDebugRenderEnabled())
        return;
    const qv::graphics::Color white(255, 255, 255, 255);
    const float r = m_Radius;
    Vector<float> a[2], b[2];
    for (const Strike& s : m_Strikes)
    {
        StrikeBandEdges(s, r, a, b);
        renderer->RenderLine(a[0], b[0], white);
        renderer->RenderLine(a[1], b[1], white);
        // The cross line marks the ball's end of the band, perpendicular to the strike.
        if (s.Direction == StrikeVertical)
            renderer->RenderLine(Vector<float>(s.X0 - r, s.Y0), Vector<float>(s.X0 + r, s.Y0), white);
        else
            renderer->RenderLine(Vector<float>(s.X0, s.Y0 - r), Vector<float>(s.X0, s.Y0 + r), white);
    }
}

} // namespace kd
