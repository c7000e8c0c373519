/*
 * Runs one particle emitter from its own copy of a library description. Tick first ages, moves and
 * removes the live particles, then emits new ones; Update feeds it the timer's frame delta and
 * Simulate calls the same two stages in a loop. LoadById sets the capacity that Emit respects, and
 * SetLocation leaves the previous position and the movement angle that InitParticle uses to place
 * and aim births. Render only reads the particles and turns each into two triangles. The systems
 * share one random state, so the order of their draws is part of the result.
 */
#include "qv/graphics/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qv/diag/Log.h"
#include "qv/graphics/FontTextureHook.h"
#include "qv/graphics/PixelShader.h"
#include "qv/graphics/RenderDevice.h"
#include "qv/graphics/RenderState.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"

namespace qv::graphics {
namespace {

// Changed by each draw of each system, so an added, removed or reordered call of ParticleRandom
// changes the values that follow it. A state of 0 would stay 0, because the step only multiplies.
uint32_t g_RandomState = 7;

// A full and a half turn in radians, for the description's degree setters
// and the elliptic emitter.
constexpr float kHalfTurn = 3.14159265358979323846f;
constexpr float kTurn = 2.0f * kHalfTurn;
// Ceiling for a particle's life in ms, about 65 seconds, applied in InitParticle.
constexpr uint32_t kLifeCap = 65500;

// Saturates because converting an out-of-range float to an integer is undefined in C++. NaN
// becomes 0, 40000 becomes 32767, and -3.7 is truncated to -3.
int16_t ToInt16(float v)
{
    if (!(v == v))
        return 0;
    return static_cast<int16_t>(v < -32768.0f ? -32768.0f : v > 32767.0f ? 32767.0f : v);
}

uint8_t ToChannel(float v)
{
    // The comparison with itself catches NaN, which would pass both range checks and reach the
    // cast.
    if (!(v == v) || v <= 0.0f)
        return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// Capacity from a float product: truncated; negative, not finite or above the
// limit gives the limit.
int CapacityOf(double v)
{
    if (!std::isfinite(v) || v < 0.0 || v > CParticleSystem::kMaxCapacity)
        return CParticleSystem::kMaxCapacity;
    return static_cast<int>(v);
}

} // namespace

float ParticleRandom()
{
    // The unsigned product wraps modulo 2^32. From state 7 the first state is 117649, whose upper
    // half is 1, giving 1/32767; the second is 1977326743, giving 30171/32767 or about 0.92.
    g_RandomState *= 16807u;
    return static_cast<float>((g_RandomState >> 16) & 0x7FFF) / 32767.0f;
}

void SeedParticleRandom(uint32_t state) { g_RandomState = state; }

CParticleSystem::CParticleSystem(qv::core::TimerPtr timer)
    : m_Desc(ParticleDescription::Defaults()), m_Timer(std::move(timer))
{
}

// The timer is cloned, not shared, because each system destroys its own timer in the destructor;
// with a common one, the first system to go would end the other's clock.
CParticleSystem::CParticleSystem(const CParticleSystem& other)
    : m_Particles(other.m_Particles), m_Desc(other.m_Desc),
      m_Timer(other.m_Timer ? other.m_Timer->Clone() : qv::core::TimerPtr()), m_Texture(other.m_Texture),
      m_MovementAngle(other.m_MovementAngle), m_Elapsed(other.m_Elapsed), m_Previous(other.m_Previous),
      m_CapacityFactor(other.m_CapacityFactor), m_Accumulator(other.m_Accumulator),
      m_SizeScaleX(other.m_SizeScaleX), m_SizeScaleY(other.m_SizeScaleY), m_BurstArmed(other.m_BurstArmed), m_HasPrevious(other.m_HasPrevious)
{
}

CParticleSystem& CParticleSystem::operator=(const CParticleSystem& other)
{
    if (this == &other)
        return *this;
    m_Particles = other.m_Particles;
    m_Desc = other.m_Desc;
    // Goes through SetTimer so that the timer held until now is destroyed before the clone takes
    // its place.
    SetTimer(other.m_Timer ? other.m_Timer->Clone() : qv::core::TimerPtr());
    m_Texture = other.m_Texture;
    m_MovementAngle = other.m_MovementAngle;
    m_Elapsed = other.m_Elapsed;
    m_Previous = other.m_Previous;
    m_CapacityFactor = other.m_CapacityFactor;
    m_Accumulator = other.m_Accumulator;
    m_SizeScaleX = other.m_SizeScaleX;
    m_SizeScaleY = other.m_SizeScaleY;
    m_BurstArmed = other.m_BurstArmed;
    m_HasPrevious = other.m_HasPrevious;
    return *this;
}

CParticleSystem::~CParticleSystem()
{
    if (m_Timer)
        m_Timer->Destroy();
}

void CParticleSystem::SetTimer(qv::core::TimerPtr timer)
{
    // Handing in the timer already held must not destroy it, hence the comparison.
    if (m_Timer && m_Timer != timer)
        m_Timer->Destroy();
    m_Timer = std::move(timer);
}

// Replaces the description and derives the capacity, but leaves live particles, elapsed time and
// the burst state alone; Reset clears those. A missing texture is only logged: the load still
// succeeds and m_Texture keeps its former value.
bool CParticleSystem::LoadById(const qv::StringA88& id)
{
    if (id.empty())
        return false;
    const ParticleDescription* record = CParticleLibrary::Instance().Find(id);
    if (!record)
    {
        qv::diag::CLog::Instance().Write("particle", qv::diag::LogError, "cannot load particle: %s", id.c_str());
        return false;
    }
    // A private copy lets the setters and SetLocation change the description without touching the
    // library's record.
    std::memcpy(static_cast<void*>(&m_Desc), record, sizeof(m_Desc));
    // Computed once here because UpdateParticles needs both for each particle in wind; a later
    // change of WindDirection would need them computed again.
    m_Desc.WindCos = std::cos(m_Desc.WindDirection);
    m_Desc.WindSin = std::sin(m_Desc.WindDirection);
    // Forgets the old path, so the next SetLocation does not stretch births from the place of the
    // former description.
    m_HasPrevious = false;
    if (!m_Desc.TexId.empty() && !SetTextureById(m_Desc.TexId))
        qv::diag::CLog::Instance().Write("particle", qv::diag::LogWarning, "texture not found: %s",
                                         m_Desc.TexId.c_str());

    // The factor is the number of seconds whose emission may be alive together, with half as much
    // again to spare. A continuous system with a longest life of 2000 ms gets 1.5 * 2 = 3, so 40
    // particles per second ask for 120 places. A burst emits its Emission at once and needs just
    // that many.
    const int32_t flags = m_Desc.Flags;
    double factor;
    if (flags & FlagBurst)
        factor = 1.0;
    else if (flags & FlagContinuous)
        factor = 1.5 * m_Desc.LifeTimeMax / 1000.0;
    else
        factor = 1.5 * std::min(m_Desc.SystemLifeTime, m_Desc.LifeTimeMax) / 1000.0;
    m_CapacityFactor = static_cast<float>(factor);
    const double product = static_cast<float>(factor) * m_Desc.Emission;
    const double n = std::isfinite(product) ? std::trunc(product) : product;
    int capacity;
    // The record's own limit wins when it is smaller: with 120 wanted and a limit of 50 the
    // capacity is 50, and the factor -1 tells SetEmission not to enlarge it. With a limit of 200
    // the capacity becomes 120 and the factor stays.
    if (m_Desc.MaxLifeParticles < n)
    {
        capacity = m_Desc.MaxLifeParticles;
        m_CapacityFactor = -1.0f;
    }
    else
        capacity = CapacityOf(n);
    // The first branch above takes the record's number unchecked, so a negative or too large one
    // is replaced by the limit here.
    if (capacity < 0 || capacity > kMaxCapacity)
        capacity = kMaxCapacity;
    m_Desc.MaxLifeParticles = capacity;
    return true;
}

bool CParticleSystem::SetTextureById(const qv::StringA88& id)
{
    const CTexture* tex = FindTextureById(id.c_str());
    if (!tex)
        return false;
    m_Texture = tex;
    // LoadById passes the description's own TexId, which needs no copy onto itself.
    if (&id != &m_Desc.TexId)
        m_Desc.TexId = id;
    return true;
}

void CParticleSystem::Reset()
{
    if (m_Timer)
        m_Timer->SetTime(0.0f);
    m_Elapsed = 0;
    m_BurstArmed = true;
    m_Particles.clear();
    ReleaseUnusedStorage();
}

void CParticleSystem::Pause(bool pause)
{
    if (m_Timer)
        m_Timer->Pause(pause);
}

bool CParticleSystem::IsPaused() const { return m_Timer && m_Timer->IsPaused(); }

void CParticleSystem::Update()
{
    const float delta = m_Timer ? m_Timer->GetFrameDelta() : 0.0f;
    // The fraction is cut off, so 16.7 ms counts as 16. A negative, NaN or huge delta becomes a
    // step of 0 ms, which can still fire an armed burst.
    Tick(delta > 0.0f && delta < 1.0e6f ? static_cast<int>(delta) : 0);
}

void CParticleSystem::Tick(int dt)
{
    if (dt < 0)
        dt = 0;
    // Particles move before new ones are born, because a newborn already starts with its share of
    // this step as its age; the other order would age it twice. It also brings m_Elapsed up to
    // date before Emit compares it with the system's life time.
    UpdateParticles(dt);
    Emit(dt);
}

// Runs full steps while more than one step remains, then one last step with the rest: 1000 ms in
// steps of 300 gives 300, 300, 300 and 100. The timer is moved ahead of each step and ends exactly
// `total` ms later. A step of 0 or less means a single step of the whole time.
void CParticleSystem::Simulate(int total, int step)
{
    if (total <= 0)
        return;
    if (step <= 0)
        step = total;
    const float T = m_Timer ? m_Timer->GetTime() : 0.0f;
    int d = 0;
    for (; d + step < total; d += step)
    {
        if (m_Timer)
            m_Timer->SetTime(T + float(d + step));
        UpdateParticles(step);
        Emit(step);
    }
    if (m_Timer)
        m_Timer->SetTime(T + float(total));
    UpdateParticles(total - d);
    Emit(total - d);
}

bool CParticleSystem::IsDead() const
{
    if (!m_Particles.empty())
        return false;
    // The armed state of a burst is not looked at, so a burst system that has not fired yet also
    // counts as dead; MayEmit tells whether one is still to come. When the elapsed time equals the
    // life time exactly, a system no longer emits but is not dead yet.
    return (m_Desc.Flags & FlagBurst) ||
           (!(m_Desc.Flags & FlagContinuous) && float(m_Elapsed) > m_Desc.SystemLifeTime);
}

// Repeats the conditions under which Emit produces particles, so the two must be changed together.
// FlagStopEmit has no effect on a burst in either place.
bool CParticleSystem::MayEmit() const
{
    const int32_t flags = m_Desc.Flags;
    if (flags & FlagBurst)
        return m_BurstArmed && m_Desc.Emission >= 1.0f;
    return m_Desc.Emission > 0.0f && !(flags & FlagStopEmit) &&
           ((flags & FlagContinuous) || float(m_Elapsed) < m_Desc.SystemLifeTime);
}

// Works in three stages: find how many particles are due, make room for them, then create them
// with their births spread over the step.
void CParticleSystem::Emit(int dt)
{
    const int32_t flags = m_Desc.Flags;
    if (!(flags & FlagTurnWithMovement))
        m_MovementAngle = 0.0f;

    int count = 0;
    if (flags & FlagBurst)
    {
        if (m_BurstArmed)
        {
            // Disarmed even when Emission is below 1 and nothing comes out; RequestBurst or Reset
            // arms it again.
            m_BurstArmed = false;
            const float e = m_Desc.Emission;
            count = e >= 1.0f ? (e >= float(kMaxCapacity) ? kMaxCapacity : int(e)) : 0;
        }
    }
    else if ((flags & FlagContinuous) || float(m_Elapsed) < m_Desc.SystemLifeTime)
    {
        // Collects ms until whole periods are due and keeps the remainder for later steps. At 40
        // per second a period is 25 ms: a step of 60 ms yields 2 particles and leaves 10 ms. While
        // emission is stopped or zero the sum is cleared, so no backlog bursts out on resuming.
        m_Accumulator += float(dt);
        if (m_Desc.Emission > 0.0f && !(flags & FlagStopEmit))
        {
            const float period = 1000.0f / m_Desc.Emission;
            const float n = period > 0.0f ? std::trunc(m_Accumulator / period) : 0.0f;
            if (n >= 1.0f && std::isfinite(n))
            {
                m_Accumulator -= n * 1000.0f / m_Desc.Emission;
                // No more can be alive than the capacity; the rest is dropped.
                count = n > float(kMaxCapacity) ? kMaxCapacity : int(n);
            }
        }
        else
            m_Accumulator = 0.0f;
    }
    if (count < 1)
        return;
    const int capacity = std::max(0, std::min<int>(m_Desc.MaxLifeParticles, kMaxCapacity));
    // The storage holds the live particles: it grows with them, at most to
    // the capacity, and gives its room back once they are few (see
    // UpdateParticles), so a system costs what it shows.
    const size_t wanted = std::min<size_t>(size_t(capacity), m_Particles.size() + size_t(count));
    // Grows at least twofold to keep reallocations rare. With 16 particles filling room for 16,
    // three more due and a capacity of 120, room for 32 is reserved. The loop below then never has
    // to reallocate.
    if (m_Particles.capacity() < wanted)
        m_Particles.reserve(
            std::min<size_t>(size_t(capacity), std::max({wanted, 2 * m_Particles.capacity(), kKeptRoom})));
    for (int i = 0; i < count; ++i)
    {
        // Fraction of the step that has passed since this birth. Four particles in a step of 100
        // ms start with ages 0, 25, 50 and 75 ms, which avoids visible clumps.
        const float f = float(i) / float(count);
        if (float(dt) * f > m_Desc.LifeTimeMax)
            break; // offsets only grow from here
        // Also ends the loop when the capacity was lowered below the number of live particles;
        // those are left to expire.
        if (m_Particles.size() >= size_t(capacity))
            break;
        m_Particles.emplace_back();
        InitParticle(m_Particles.back(), dt, f);
    }
}

// Fills one newborn particle; f runs from 0 for a birth at the end of the step towards 1 for one
// at its start. Several draws depend on flags or emitter type, so these also decide how far the
// shared random sequence advances.
void CParticleSystem::InitParticle(Particle& p, int dt, float f)
{
    const ParticleDescription& d = m_Desc;
    p = Particle{};
    p.Age = static_cast<uint32_t>(float(dt) * f);

    // Emitter point relative to the emitter.
    const float W = d.EmiterWidth, H = d.EmiterHeight;
    const bool outline = (d.Flags & FlagEmitOnOutline) != 0;
    float ex = 0.0f, ey = 0.0f;
    if (d.EmiterType == 0)
    {
        if (outline)
        {
            // Clockwise from the top edge's right end: right, bottom, left, top edges.
            float s = ParticleRandom() * (2.0f * W + 2.0f * H);
            // Each failed test takes one edge off s, so the branches work with the distance along
            // their own edge. With W 40, H 20 and s 50, the right edge leaves 30, which is below
            // 40: the point is (-10, 10) on the bottom edge.
            if (s < H)
                ex = W / 2, ey = -H / 2 + s;
            else if ((s -= H) < W)
                ex = W / 2 - s, ey = H / 2;
            else if ((s -= W) < H)
                ex = -W / 2, ey = H / 2 - s;
            else
                ex = -W / 2 + (s - H), ey = -H / 2;
        }
        else
        {
            ex = ParticleRandom() * W - W / 2;
            ey = ParticleRandom() * H - H / 2;
        }
    }
    else if (d.EmiterType == 1)
    {
        if (outline)
        {
            // Uniform in the angle, not along the curve, so a stretched ellipse gets more points
            // near the ends of its long axis.
            const float a = ParticleRandom() * kTurn;
            ex = W / 2 * std::cos(a);
            ey = H / 2 * std::sin(a);
        }
        else
        {
            // Draws points in the bounding box and keeps the first inside the ellipse. About 79 in
            // 100 fit, so three misses in a row happen roughly once in a hundred times.
            bool inside = false;
            for (int t = 0; t < 3 && !inside; ++t)
            {
                ex = ParticleRandom() * W - W / 2;
                ey = ParticleRandom() * H - H / 2;
                const float rx = W / 2, ry = H / 2;
                // A flat ellipse is a line: every point of it counts.
                inside = rx == 0.0f || ry == 0.0f || (ex * ex) / (rx * rx) + (ey * ey) / (ry * ry) <= 1.0f;
            }
            if (!inside)
            {
                // Fallback that needs no test: picks a column through the cosine, then a height
                // within the ellipse's half height at that column.
                const float a = ParticleRandom() * kHalfTurn;
                ex = W / 2 * std::cos(a);
                const float span = std::fabs(H / 2 * std::sin(a));
                ey = (ParticleRandom() * 2.0f - 1.0f) * span;
            }
        }
    }
    // This rotation turns counter-clockwise on screen for positive rho, while Direction turns
    // clockwise. Subtracting the movement angle therefore turns the emitter area the same way as
    // the emission.
    const float rho = d.EmiterAngle - m_MovementAngle;
    const float c = std::cos(rho), s = std::sin(rho);
    float x = d.PosX + ex * c + ey * s;
    float y = d.PosY + ey * c - ex * s;
    // Places older births nearer to the previous position, so a moving emitter leaves an even
    // trail instead of a clump per step.
    if (m_HasPrevious)
    {
        x += f * (m_Previous.X - d.PosX);
        y += f * (m_Previous.Y - d.PosY);
    }
    p.X = x;
    p.Y = y;
    p.OriginX = ToInt16(x);
    p.OriginY = ToInt16(y);

    p.RadialAcc = d.RadAccMin + ParticleRandom() * (d.RadAccMax - d.RadAccMin);
    p.Gravity = d.GravMin + ParticleRandom() * (d.GravMax - d.GravMin);
    p.TangentialAcc = d.TangAccMin + ParticleRandom() * (d.TangAccMax - d.TangAccMin);
    p.Wind = (d.Flags & FlagWind) ? d.WindMin + ParticleRandom() * (d.WindMax - d.WindMin) : 0.0f;

    // Angle 0 points up and grows clockwise, since y runs downwards: a quarter turn gives a
    // velocity to the right. The cone is centred on the direction, half of Spread to each side.
    const float theta = d.Direction + m_MovementAngle + (ParticleRandom() - 0.5f) * d.Spread;
    const float speed = d.StartSpeedMin + ParticleRandom() * (d.StartSpeedMax - d.StartSpeedMin);
    p.VX = std::sin(theta) * speed;
    p.VY = -std::cos(theta) * speed;

    const float life = d.LifeTimeMin + ParticleRandom() * (d.LifeTimeMax - d.LifeTimeMin);
    // The negated comparison sends NaN to 0 along with negative lives.
    p.Life = !(life > 0.0f) ? 0u : life >= float(kLifeCap) ? kLifeCap : static_cast<uint32_t>(life);
    const float h = float(p.Life) / 2.0f;
    // A particle without life has no halves: its speeds stay 0.
    const float perHalf = h > 0.0f ? 1.0f / h : 0.0f;

    const int16_t sc[4] = {d.StartColor.Red, d.StartColor.Green, d.StartColor.Blue, d.StartColor.Alpha};
    const int16_t mc[4] = {d.MidColor.Red, d.MidColor.Green, d.MidColor.Blue, d.MidColor.Alpha};
    const int16_t ec[4] = {d.EndColor.Red, d.EndColor.Green, d.EndColor.Blue, d.EndColor.Alpha};
    const int16_t vc[4] = {d.VarColor.Red, d.VarColor.Green, d.VarColor.Blue, d.VarColor.Alpha};
    const int16_t bc[4] = {d.BaseVarColor.Red, d.BaseVarColor.Green, d.BaseVarColor.Blue, d.BaseVarColor.Alpha};
    for (int k = 0; k < 4; ++k)
    {
        // One draw per channel is added to all three key colours, so a particle keeps its tint for
        // life. The start colour also moves towards the middle one: from 200 towards 100 with
        // variation 255 and a draw of 0.5 it becomes 150.
        const float b = ParticleRandom() * bc[k];
        p.StartColor[k] = ToChannel(std::trunc(sc[k] + ParticleRandom() * vc[k] * (mc[k] - sc[k]) / 255.0f + b));
        p.MidColor[k] = ToChannel(std::trunc(mc[k] + b));
        p.EndColor[k] = ToChannel(std::trunc(ec[k] + b));
    }

    const float* q = d.Size;
    // The random addition shifts the whole curve. The first speed is derived from the size
    // actually drawn, so each particle reaches the middle size plus its addition at half life.
    // With sizes 1, 2, 0.5, no variation and a life of 1000 ms, the speeds are 0.002 and -0.003
    // per ms.
    const float sa = ParticleRandom() * q[4];
    p.Size = q[0] + ParticleRandom() * q[3] * (q[1] - q[0]) + sa;
    p.SizeSpeed1 = (q[1] + sa - p.Size) * perHalf;
    p.SizeSpeed2 = (q[2] - q[1]) * perHalf;

    const float* r = d.Spin;
    // The movement angle is added to both start and middle, so it turns the picture without
    // changing the spin speed.
    const float base = r[0] + m_MovementAngle;
    const float pa = ParticleRandom() * r[4];
    p.Spin = base + ParticleRandom() * r[3] * (r[1] - r[0]) + pa;
    p.SpinSpeed1 = (r[1] + m_MovementAngle + pa - p.Spin) * perHalf;
    p.SpinSpeed2 = (r[2] - r[1]) * perHalf;
    // Mirrors the spin for about half the particles. The draw is taken only when the flag is set.
    if ((d.Flags & FlagRandomSpinDirection) && ParticleRandom() > 0.5f)
    {
        p.SpinSpeed1 = -p.SpinSpeed1;
        p.SpinSpeed2 = -p.SpinSpeed2;
    }
}

// Advances the live particles by dt ms, updates velocity before position, and adds dt to m_Elapsed
// once for the system.
void CParticleSystem::UpdateParticles(int dt)
{
    if (dt < 0)
        dt = 0;
    const ParticleDescription& d = m_Desc;
    const int32_t flags = d.Flags;
    const float s = float(dt) / 1000.0f;
    size_t i = 0;
    while (i < m_Particles.size())
    {
        Particle& p = m_Particles[i];
        p.Age += static_cast<uint32_t>(dt);
        if (p.Age > p.Life)
        {
            // The last particle fills the gap, which makes removal cheap but does not keep the
            // order. The index stays put because the particle moved here has not been updated yet.
            p = m_Particles.back();
            m_Particles.pop_back();
            continue;
        }
        // The whole step uses the speed of the half in which it ends; a step across the middle is
        // not split. Render divides the life at the same point for the colours.
        if (p.Age < p.Life / 2)
        {
            p.Spin += p.SpinSpeed1 * float(dt);
            p.Size += p.SizeSpeed1 * float(dt);
        }
        else
        {
            p.Spin += p.SpinSpeed2 * float(dt);
            p.Size += p.SizeSpeed2 * float(dt);
        }
        float ux, uy;
        if (flags & FlagAccFromEmitter)
            ux = p.X - d.PosX, uy = p.Y - d.PosY;
        else
            ux = p.X - float(p.OriginX), uy = p.Y - float(p.OriginY);
        // Makes a unit vector so that the acceleration does not depend on distance. At the origin
        // itself it stays practically zero, which avoids a division by zero.
        if (std::fabs(ux) > 0.0001f || std::fabs(uy) > 0.0001f)
        {
            const float len = std::sqrt(ux * ux + uy * uy);
            ux /= len;
            uy /= len;
        }
        // The tangential part acts along the unit vector turned by a quarter, clockwise on screen
        // for positive values.
        float ax = p.RadialAcc * ux - p.TangentialAcc * uy;
        float ay = p.RadialAcc * uy + p.TangentialAcc * ux;
        // Guards the divisions by size below. With a by-size flag, a particle of no size gets no
        // wind or gravity; otherwise wind 100 at size 2 acts as 50 when dividing and 200 when
        // multiplying.
        const bool sized = p.Size > 0.00001f;
        if (flags & FlagWind)
        {
            float w = p.Wind;
            bool apply = true;
            if (flags & FlagWindBySize)
            {
                apply = sized;
                if (sized)
                    w = (flags & FlagWindDivBySize) ? w / p.Size : w * p.Size;
            }
            if (apply)
            {
                ax += w * d.WindCos;
                ay += w * d.WindSin;
            }
        }
        p.VX += ax * s;
        p.VY += ay * s;
        float g = p.Gravity;
        bool applyGravity = true;
        if (flags & FlagGravityBySize)
        {
            applyGravity = sized;
            if (sized)
                g = (flags & FlagGravityDivBySize) ? g / p.Size : g * p.Size;
        }
        if (applyGravity)
            p.VY += g * s;
        p.X += p.VX * s;
        p.Y += p.VY * s;
        ++i;
    }
    m_Elapsed += static_cast<uint32_t>(dt);
    ReleaseUnusedStorage();
}

void CParticleSystem::ReleaseUnusedStorage()
{
    // A system without particles holds no storage. Otherwise room for four
    // times the live particles is kept (a system that emits steadily swings
    // around its mean), and more than that goes back.
    const size_t room = m_Particles.capacity();
    if (m_Particles.empty())
    {
        // Swapping with an empty vector frees the memory, which clear() alone would keep.
        if (room > 0)
            std::vector<Particle>().swap(m_Particles);
        return;
    }
    // Ten particles in room for 64 move to room for 20. Shrinking to twice the need, not to the
    // exact size, keeps the next births from growing it again at once. Pointers to particles do
    // not survive this.
    if (room > kKeptRoom && room > 4 * m_Particles.size())
    {
        std::vector<Particle> kept;
        kept.reserve(std::max(kKeptRoom, 2 * m_Particles.size()));
        kept.assign(m_Particles.begin(), m_Particles.end());
        m_Particles.swap(kept);
    }
}

// Moves the emitter and the particles' origins; the particles themselves follow only with
// FlagMoveParticles. Origins shift in either case, which changes where radial acceleration points
// from.
void CParticleSystem::SetLocation(const qv::misc::Vector<float>& p)
{
    const float dx = p.X - m_Desc.PosX, dy = p.Y - m_Desc.PosY;
    const int16_t ox = ToInt16(std::trunc(dx)), oy = ToInt16(std::trunc(dy));
    const bool move = (m_Desc.Flags & FlagMoveParticles) != 0;
    for (size_t i = 0; i < m_Particles.size(); ++i)
    {
        Particle& q = m_Particles[i];
        q.OriginX = static_cast<int16_t>(q.OriginX + ox);
        q.OriginY = static_cast<int16_t>(q.OriginY + oy);
        if (move)
        {
            q.X += dx;
            q.Y += dy;
        }
    }
    // The angle is 0 when moving down, a half turn when moving up, negative to the right and
    // positive to the left. With Direction 0 particles thus leave against the motion: moving right
    // gives minus a quarter turn, which aims left. Without real movement the angle returns to 0.
    if ((m_Desc.Flags & FlagTurnWithMovement) && (std::fabs(dx) > 0.0001f || std::fabs(dy) > 0.0001f))
    {
        const float len = std::sqrt(dx * dx + dy * dy);
        // Rounding can push the quotient slightly past 1, where acos would return NaN.
        const float my = std::max(-1.0f, std::min(1.0f, dy / len));
        m_MovementAngle = std::acos(my);
        if (dx / len > 0.0f)
            m_MovementAngle = -m_MovementAngle;
    }
    else
        m_MovementAngle = 0.0f;
    // The first call after a load or DropOldPos has no path behind it, so the previous position
    // equals the new one. The pair then stays until the next call; calling again with the same
    // position ends the trail between the two points.
    m_Previous = m_HasPrevious ? qv::misc::Vector<float>(m_Desc.PosX, m_Desc.PosY) : p;
    m_HasPrevious = true;
    m_Desc.PosX = p.X;
    m_Desc.PosY = p.Y;
}

void CParticleSystem::SetEmission(float perSecond)
{
    if (!(perSecond > 0.0f))
    {
        m_Desc.Emission = 0.0f;
        return;
    }
    // Capacity only grows here, and only while LoadById left a positive factor: factor 3 at 60 per
    // second gives 180 places.
    if (m_CapacityFactor > 0.0f)
    {
        const int grown = CapacityOf(std::trunc(double(m_CapacityFactor * perSecond)));
        if (grown > m_Desc.MaxLifeParticles)
            m_Desc.MaxLifeParticles = grown;
    }
    m_Desc.Emission = perSecond;
}

void CParticleSystem::SetEmiterSize(float width, float height)
{
    m_Desc.EmiterWidth = width;
    m_Desc.EmiterHeight = height;
}

void CParticleSystem::SetSize(float q0, float q1, float q2, float q3, float q4)
{
    m_Desc.Size[0] = std::max(q0, 0.0f);
    m_Desc.Size[1] = std::max(q1, 0.0f);
    m_Desc.Size[2] = std::max(q2, 0.0f);
    m_Desc.Size[3] = std::max(q3, 0.0f);
    // Only the random addition may be negative, making particles smaller than the base sizes.
    m_Desc.Size[4] = q4;
}

void CParticleSystem::SetColors(const ParticleColor& start, const ParticleColor& middle, const ParticleColor& end)
{
    m_Desc.StartColor = start;
    m_Desc.MidColor = middle;
    m_Desc.EndColor = end;
}

void CParticleSystem::SetDirection(float degrees) { m_Desc.Direction = degrees / 360.0f * kTurn; }
void CParticleSystem::SetSpread(float degrees) { m_Desc.Spread = degrees / 360.0f * kTurn; }
void CParticleSystem::SetLifeTimeMax(float ms) { m_Desc.LifeTimeMax = std::max(ms, 0.0f); }
void CParticleSystem::SetLifeTimeMin(float ms) { m_Desc.LifeTimeMin = std::max(ms, 0.0f); }
void CParticleSystem::SetMaxLifeParticles(int n) { m_Desc.MaxLifeParticles = std::max(0, std::min(n, kMaxCapacity)); }

void CParticleSystem::Render(CRenderer* renderer)
{
    if (!renderer || !m_Texture)
        return;
    // Comes before the test for particles, so a system that is still empty also asks for its
    // texture's name.
    if (renderer->IsLoadingOnly())
    {
        // Particles may show by the next frame, if none does now.
        if (CSurface* surface = m_Texture->GetSurface())
            surface->GetTextureName();
        return;
    }
    if (m_Particles.empty())
        return;
    const Color& current = renderer->GetColor();
    if (current.Alpha == 0)
        return;
    CRenderState& state = renderer->GetRenderState();
    // Combined once here, so each corner below needs a single Transform.
    const qv::misc::FloatMatrix M = state.GetMatrix() * state.GetScreenTransform();
    CRenderDevice& device = renderer->GetDevice();
    device.SetBlendMode((m_Desc.Flags & FlagAdditive) ? BlendAdditive : BlendNormal);
    CSurface* surface = m_Texture->GetSurface();
    device.SetTexture(0, surface ? surface->GetTextureName() : 0u);
    const CPixelShader* shader = state.GetPixelShader();
    device.SetProgram(shader ? shader->GetProgram() : 0);

    // Half the texture size, since quads are built around the particle's centre: a texture 32 wide
    // at size 1.5 and scale 1 gives corners 24 to each side.
    const float hw = m_Texture->GetWidth() / 2.0f, hh = m_Texture->GetHeight() / 2.0f;
    const float cf[4] = {current.Red / 255.0f, current.Green / 255.0f, current.Blue / 255.0f, current.Alpha / 255.0f};
    RenderVertex v[CRenderState::kCallerVertices];
    for (size_t i = 0; i < m_Particles.size(); ++i)
    {
        const Particle& p = m_Particles[i];
        // Skips specks and also negative sizes, which would turn the quad inside out. Such
        // particles stay alive and may grow again.
        if (p.Size < 0.1f)
            continue;
        const float w = hw * p.Size * m_SizeScaleX, h = hh * p.Size * m_SizeScaleY;
        float cx[4] = {-w, w, -w, w};
        float cy[4] = {-h, -h, h, h};
        // Below about half a degree the rotation is hardly visible, so the sine and cosine are
        // saved.
        if (std::fabs(p.Spin) > 0.01f)
        {
            const float c = std::cos(p.Spin), s = std::sin(p.Spin);
            for (int k = 0; k < 4; ++k)
            {
                const float x = cx[k] * c - cy[k] * s;
                const float y = cx[k] * s + cy[k] * c;
                cx[k] = x;
                cy[k] = y;
            }
        }
        // The age is limited to the largest int before the cast, so it cannot turn negative.
        const UVRect uv = GetParticleFrame(*m_Texture, static_cast<int>(std::min<uint32_t>(p.Age, 0x7FFFFFFF)));
        const float half = float(p.Life / 2u);
        const uint8_t *from, *to;
        float t;
        if (p.Age < p.Life / 2u)
        {
            from = p.StartColor, to = p.MidColor;
            t = half > 0.0f ? float(p.Age) / half : 0.0f;
        }
        else
        {
            from = p.MidColor, to = p.EndColor;
            t = half > 0.0f ? float(p.Age - p.Life / 2u) / half : 1.0f;
        }
        // With an odd life the second half is one ms longer than the divisor: life 1001 at age
        // 1001 gives 501/500, which must not overshoot the end colour.
        t = std::max(0.0f, std::min(1.0f, t));
        uint8_t ch[4];
        // Blends the two key colours and then scales by the renderer's colour: halfway from 200 to
        // 100 under a factor of 0.5 gives 75.
        for (int k = 0; k < 4; ++k)
            ch[k] = ToChannel((from[k] + (to[k] - from[k]) * t) * cf[k]);
        const uint32_t color = PackVertexColor(ch[0], ch[1], ch[2], ch[3]);
        const float us[4] = {uv.u1, uv.u2, uv.u1, uv.u2};
        const float vs[4] = {uv.v1, uv.v1, uv.v2, uv.v2};
        RenderVertex corner[4];
        for (int k = 0; k < 4; ++k)
        {
            const qv::misc::Vector<float> q = M.Transform(qv::misc::Vector<float>(p.X + cx[k], p.Y + cy[k]));
            corner[k].x = q.X;
            corner[k].y = q.Y;
            corner[k].Diffuse = color;
            corner[k].u = us[k];
            corner[k].v = vs[k];
        }
        // top-left, top-right, bottom-left; bottom-left, top-right, bottom-right
        v[0] = corner[0], v[1] = corner[1], v[2] = corner[2];
        v[3] = corner[2], v[4] = corner[1], v[5] = corner[3];
        unsigned count = 6;
        // The count goes in as 6 and may come back changed, so the draw uses the returned pointer
        // and count, not v. Fewer than three vertices form no triangle.
        RenderVertex* out = state.ClipVertices(v, count);
        if (count >= 3)
            device.DrawPrimitives(PrimTriangleList, out, count);
    }
}

} // namespace qv::graphics
