/*
 * Places, scales and switches a particle system on behalf of a clip object. Position, angle and
 * polygon go straight into the emitter in fixed-emitter mode; otherwise Draw applies position and
 * angle through a matrix. The polygon is not stored: SetPoly reduces it to two scales against the
 * base emitter size, and GetPoly rebuilds a rectangle from them. Several methods therefore call
 * SetPoly(GetPoly()) to push unchanged scales through again after a mode change.
 */
#include "qv/misc/anim/ParticleObject.h"

#include <algorithm>
#include <cmath>

#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace qv {
namespace misc {
namespace anim {

namespace {

// Each call attaches a new timer, so an object built from an id can be paused by itself.
qv::core::TimerPtr NewRootTimer()
{
    qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
    return tm.AttachTimer(tm.GetRoot());
}

} // namespace

CParticleObject::CParticleObject(const char* particleId) : m_System(NewRootTimer())
{
    SetFixedEmitter(true);
    SetParticleId(particleId);
}

// The lower limit keeps SetPoly from dividing by zero when the emitter is a point or no
// description is loaded.
float CParticleObject::BaseWidth() const { return std::max(MinBaseSize, m_BaseWidth); }
float CParticleObject::BaseHeight() const { return std::max(MinBaseSize, m_BaseHeight); }

void CParticleObject::PreWarm() { m_System.Simulate(m_AdvanceTime, AdvanceStep); }

void CParticleObject::SetParticleId(const char* id)
{
    m_System.Reset();
    if (id && *id)
        m_System.LoadById(qv::StringA88(id));
    PreWarm();
    // These base values must be taken before SetPoly writes scaled ones into the system, or the
    // scales would be applied twice.
    m_BaseEmission = m_System.GetEmission();
    const Vector<float> size = m_System.GetEmiterSize();
    m_BaseWidth = size.X;
    m_BaseHeight = size.Y;
}

void CParticleObject::SetFixedEmitter(bool fixed)
{
    m_FixedEmitter = fixed ? 1 : 0;
    // The setters act differently in each mode, so the object's own values are passed through them
    // again.
    SetPosDirect(GetPos());
    // The re-applied position is where the emitter is, not a movement.
    m_System.DropOldPos();
    SetAngle(GetAngle());
    SetPoly(GetPoly());
}

void CParticleObject::SetScaleEmission(bool scale)
{
    m_ScaleEmission = scale ? 1 : 0;
    SetPoly(GetPoly());
}

void CParticleObject::SetPosDirect(const Vector<float>& pos)
{
    m_Pos = pos;
    if (m_FixedEmitter)
        m_System.SetLocation(pos);
}

void CParticleObject::SetPoly(const Poly<4>& p)
{
    // Only the opposite corners P0 and P2 count, and a mirrored polygon gives the same positive
    // scales. A polygon 100 x 50 over a 20 x 50 emitter is measured against 50 x 50, giving scales
    // 2 and 1.
    m_ScaleX = std::fabs(p.P2.X - p.P0.X) / BaseWidth();
    m_ScaleY = std::fabs(p.P2.Y - p.P0.Y) / BaseHeight();
    if (!m_ScaleEmission)
    {
        // Emission grows with the area to keep the density: scales 2 and 1 double it, while the
        // particles keep their size.
        m_System.SetEmission(m_BaseEmission * m_ScaleX * m_ScaleY);
        m_System.SetSizeScale(1.0f, 1.0f);
    }
    else if (m_FixedEmitter)
        m_System.SetSizeScale(m_ScaleX, m_ScaleY);
    else
    {
        // The system keeps its base values here because Draw scales it as a whole.
        m_System.SetEmission(m_BaseEmission);
        m_System.SetSizeScale(1.0f, 1.0f);
        m_System.SetEmiterSize(m_BaseWidth, m_BaseHeight);
    }
    // The true base size is used, without the lower limit, so a 20 x 50 emitter at scales 2 and 1
    // becomes 40 x 50 and a point stays a point.
    if (m_FixedEmitter || !m_ScaleEmission)
        m_System.SetEmiterSize(m_BaseWidth * m_ScaleX, m_BaseHeight * m_ScaleY);
}

Poly<4> CParticleObject::GetPoly() const
{
    const float w = BaseWidth() * m_ScaleX * 0.5f, h = BaseHeight() * m_ScaleY * 0.5f;
    return Poly<4>(Vector<float>(-w, -h), Vector<float>(w, -h), Vector<float>(w, h), Vector<float>(-w, h));
}

void CParticleObject::ResetPoly()
{
    m_ScaleX = m_ScaleY = 1.0f;
    SetPoly(GetPoly());
}

void CParticleObject::SetAngle(float angle)
{
    m_Angle = angle;
    // Without a fixed emitter Draw turns the whole system, so an emitter angle would turn it
    // twice.
    m_System.SetEmiterAngle(m_FixedEmitter ? angle : 0.0f);
}

void CParticleObject::SetAdditiveBlend(bool additive)
{
    const int32_t flags = m_System.GetFlags();
    m_System.SetFlags(additive ? flags | qv::graphics::CParticleSystem::FlagAdditive
                               : flags & ~qv::graphics::CParticleSystem::FlagAdditive);
}

bool CParticleObject::IsAdditiveBlend() const
{
    return (m_System.GetFlags() & qv::graphics::CParticleSystem::FlagAdditive) != 0;
}

void CParticleObject::SetCustomFlags(int flags)
{
    if (GetAnimationState() != AnimationStatePlaying)
        m_System.Pause(false);
    else
    {
        // The three tests run in order and each sees the state the one before left: start and stop
        // together on a paused emitter resume it, then reset and pause it again.
        if (m_System.IsPaused() && (flags & CustomStart))
        {
            m_System.Pause(false);
            PreWarm();
        }
        if (!m_System.IsPaused() && (flags & CustomRestart))
        {
            m_System.Reset();
            PreWarm();
        }
        if (!m_System.IsPaused() && (flags & CustomStop))
        {
            m_System.Reset();
            m_System.Pause(true);
        }
    }
    m_Custom = flags;
}

void CParticleObject::Play()
{
    // The state is tested before the base class plays, so resuming from a pause keeps the living
    // particles.
    if (GetAnimationState() == AnimationStateStopped)
    {
        bool keyStarts = false;
        const KeyPoint* kp = GetKeyPoints();
        for (int i = 0, n = GetKeyPointCount(); i < n && !keyStarts; ++i)
            keyStarts = (kp[i].CustomFlags & CustomStart) != 0;
        m_System.Reset();
        if (keyStarts)
        {
            // A keypoint starts the emitter. The timer's pauses are counted:
            // pausing only a running one keeps a single start enough.
            if (!m_System.IsPaused())
                m_System.Pause(true);
        }
        else
        {
            m_System.Pause(false);
            PreWarm();
        }
    }
    CClipObject::Play();
}

void CParticleObject::Reload()
{
    const qv::StringA88& tex = m_System.GetDescription().TexId;
    if (!tex.empty())
        m_System.SetTextureById(tex);
}

void CParticleObject::Load(const ClipObjectBase* d, const LoadPathHelper& paths)
{
    if (d && d->Type == CClipsLoader::TypeParticle)
    {
        const CClipsLoader::ParticleBlock* b = d->GetParticleBlock();
        SetParticleId(b->ParticleId.c_str());
        m_AdvanceTime = b->AdvanceTime;
        SetFixedEmitter(b->FixedEmitter != 0);
        m_ScaleEmission = b->Scale ? 1 : 0;
        // The scale flag was set directly, after SetFixedEmitter had already applied the polygon,
        // so the polygon is applied once more.
        SetPoly(GetPoly());
    }
    CClipObject::Load(d, paths);
}

void CParticleObject::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer || !IsVisible() || m_Color.Alpha == 0)
        return;
    const bool tint = m_Color.Red < 255 || m_Color.Green < 255 || m_Color.Blue < 255 || m_Color.Alpha < 255;
    if (tint)
    {
        renderer->PushColor();
        renderer->SetColor(renderer->GetColor() * m_Color);
    }
    const bool flipX = (m_Flip & FlipHorizontal) != 0, flipY = (m_Flip & FlipVertical) != 0;
    const bool transform = !m_FixedEmitter || flipX || flipY;
    if (transform)
    {
        // The system's location is moved to the origin first, so that mirroring, scaling and
        // turning happen around it. With scale-emission, x scale 2, a horizontal flip and no
        // angle, a particle at (410, 300) in a system at (400, 300) goes to (10, 0), then (-20,
        // 0), and with position (100, 50) to (80, 50).
        const Vector<float> own = m_System.GetLocation();
        FloatMatrix m = MatrixTranslation(-own.X, -own.Y);
        if (m_FixedEmitter)
            m = m * MatrixScale(flipX ? -1.0f : 1.0f, flipY ? -1.0f : 1.0f);
        else
        {
            // The system's own frame is scaled first, then turned with the object.
            if (m_ScaleEmission)
                m = m * MatrixScale(flipX ? -m_ScaleX : m_ScaleX, flipY ? -m_ScaleY : m_ScaleY);
            m = m * MatrixRotation(m_Angle);
        }
        m = m * MatrixTranslation(m_Pos.X, m_Pos.Y);
        renderer->PushMatrix();
        renderer->ApplyMatrix(m);
    }
    m_System.Render(renderer);
    if (transform)
        renderer->PopMatrix();
    if (tint)
        renderer->PopColor();
}

} // namespace anim
} // namespace misc
} // namespace qv
