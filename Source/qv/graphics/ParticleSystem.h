#pragma once
// A running 2-D particle emitter. It copies a description from the particle
// library, is driven by a timer of the time manager, emits particles from a
// point, a rectangle or an ellipse, moves them under gravity, wind, radial and
// tangential acceleration, animates spin, size and colour over their life and
// draws each live particle as one textured, rotated quad.
//
// Units: ms for times, virtual-screen pixels, pixels per second (squared).
// Every system draws its random numbers from one shared generator (see
// ParticleRandom), so runs are reproducible from a known state.
#include <cstdint>
#include <vector>

#include "qv/core/Timer.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/misc/Vector.h"

namespace qv::graphics {

class CRenderer;
class CTexture;

/// Next number of the generator shared by all particle systems, in 0..1:
/// state := state x 16807 (mod 2^32), value := ((state >> 16) & 0x7FFF) / 32767.
float ParticleRandom();
/// Sets the shared generator's state (7 at start-up).
void SeedParticleRandom(uint32_t state = 7);

/// One particle.
struct Particle
{
    float Spin;                     ///< radians
    float SpinSpeed1, SpinSpeed2;   ///< radians per ms in the first / second half of the life
    float Size;
    float SizeSpeed1, SizeSpeed2;   ///< per ms
    float Gravity;                  ///< downwards for positive values
    float Wind;                     ///< along the wind direction
    float RadialAcc;                ///< away from the origin
    float TangentialAcc;
    uint32_t Life;                  ///< ms (at most 65,500)
    uint32_t Age;                   ///< ms; 32 bits so that it never wraps back below the life
    uint8_t StartColor[4], MidColor[4], EndColor[4]; ///< red, green, blue, alpha
    float X, Y;                     ///< position
    float VX, VY;                   ///< velocity
    int16_t OriginX, OriginY;       ///< birth point, moved along with the emitter
};

class CParticleSystem
{
public:
    /// Flags of the description.
    enum : int32_t
    {
        FlagAdditive = 0x200,
        FlagContinuous = 0x800,      ///< Lua IsContinuous
        FlagBurst = 0x1000,
        FlagTurnWithMovement = 0x2000,
        FlagStopEmit = 0x8000,       ///< Lua IsStopEmit
        FlagRandomSpinDirection = 0x20000,
        FlagGravityBySize = 0x40000,
        FlagGravityDivBySize = 0x80000,
        FlagWind = 0x100000,
        FlagWindBySize = 0x200000,
        FlagWindDivBySize = 0x400000,
        FlagMoveParticles = 0x800000,
        FlagEmitOnOutline = 0x1000000,
        FlagAccFromEmitter = 0x2000000,
    };
    /// Most particles a system holds.
    static constexpr int kMaxCapacity = 512;

    /// Empty, default description, the given timer (owned), capacity factor -1, burst armed.
    explicit CParticleSystem(qv::core::TimerPtr timer);
    /// Copies particles and description, clones the timer, shares the texture.
    CParticleSystem(const CParticleSystem& other);
    CParticleSystem& operator=(const CParticleSystem& other);
    /// Removes the timer from the time manager.
    ~CParticleSystem();

    /// Copies the library's record; false (logged) for an empty or unknown id.
    bool LoadById(const qv::StringA88& id);
    /// The texture declared under id; false (nothing changed) when unknown.
    bool SetTextureById(const qv::StringA88& id);
    /// Timer time and elapsed := 0, burst armed, no live particle.
    void Reset();
    void RequestBurst() { m_BurstArmed = true; }
    void Pause(bool pause);
    bool IsPaused() const;
    /// One step of the timer's frame delta (whole ms).
    void Update();
    /// One step of `dt` ms.
    void Tick(int dt);
    /// Pre-runs the system for `total` ms in steps of `step` ms.
    void Simulate(int total, int step);
    /// No live particle, and a burst system or a finished non-continuous one.
    bool IsDead() const;
    /// Whether a later step may emit: an armed burst, or an emission that
    /// is not stopped, of a continuous system or one within its life time.
    bool MayEmit() const;
    void Render(CRenderer* renderer);
    void SetLocation(const qv::misc::Vector<float>& p);
    void SetLocation(float x, float y) { SetLocation(qv::misc::Vector<float>(x, y)); }
    qv::misc::Vector<float> GetLocation() const { return qv::misc::Vector<float>(m_Desc.PosX, m_Desc.PosY); }
    void DropOldPos() { m_HasPrevious = false; }
    /// Removes the old timer from the time manager and keeps the new one.
    void SetTimer(qv::core::TimerPtr timer);
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

    void SetEmission(float perSecond);
    float GetEmission() const { return m_Desc.Emission; }
    int32_t GetFlags() const { return m_Desc.Flags; }
    void SetFlags(int32_t flags) { m_Desc.Flags = flags; }
    qv::misc::Vector<float> GetEmiterSize() const { return {m_Desc.EmiterWidth, m_Desc.EmiterHeight}; }
    void SetEmiterSize(float width, float height);
    /// Start speed range of new particles, pixels per second.
    void SetStartSpeed(float min, float max)
    {
        m_Desc.StartSpeedMin = min;
        m_Desc.StartSpeedMax = max;
    }
    void SetEmiterAngle(float radians) { m_Desc.EmiterAngle = radians; }
    unsigned GetLifeParticlesCount() const { return static_cast<unsigned>(m_Particles.size()); }
    void SetSize(float q0, float q1, float q2, float q3, float q4);
    void SetColors(const ParticleColor& start, const ParticleColor& middle, const ParticleColor& end);
    /// Degrees, stored as radians.
    void SetDirection(float degrees);
    void SetSpread(float degrees);
    void SetLifeTimeMax(float ms);
    void SetLifeTimeMin(float ms);
    /// Capacity := n, limited to 0..512.
    void SetMaxLifeParticles(int n);
    int GetCapacity() const { return m_Desc.MaxLifeParticles; }
    /// Factors on the drawn width and height of every particle quad (1, 1 at
    /// start); a clip's particle object sizes its particles with them.
    void SetSizeScale(float sx, float sy)
    {
        m_SizeScaleX = sx;
        m_SizeScaleY = sy;
    }
    qv::misc::Vector<float> GetSizeScale() const { return {m_SizeScaleX, m_SizeScaleY}; }

    const ParticleDescription& GetDescription() const { return m_Desc; }
    const CTexture* GetTexture() const { return m_Texture; }
    /// The live particles, GetLifeParticlesCount of them.
    const std::vector<Particle>& GetParticles() const { return m_Particles; }
    /// The particles the system's storage has room for: it grows with the
    /// live particles (at most to the capacity), shrinks after them and is
    /// none while the system has no particle.
    size_t GetStorageRoom() const { return m_Particles.capacity(); }
    uint32_t GetElapsed() const { return m_Elapsed; }

    void UpdateParticles(int dt);
    void Emit(int dt);

private:
    /// Room a system with live particles keeps however few they are.
    static constexpr size_t kKeptRoom = 16;

    void InitParticle(Particle& p, int dt, float f);
    /// Gives back the storage's room beyond what the live particles need.
    void ReleaseUnusedStorage();

    std::vector<Particle> m_Particles;
    ParticleDescription m_Desc;
    qv::core::TimerPtr m_Timer;
    const CTexture* m_Texture = nullptr;
    float m_MovementAngle = 0.0f;
    uint32_t m_Elapsed = 0;
    qv::misc::Vector<float> m_Previous;
    float m_CapacityFactor = -1.0f;
    float m_Accumulator = 0.0f;
    float m_SizeScaleX = 1.0f, m_SizeScaleY = 1.0f;
    bool m_BurstArmed = true;
    bool m_HasPrevious = false;
};

} // namespace qv::graphics
