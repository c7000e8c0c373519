/*
 * Turns effect records into what is seen around an owner: images, particles, a pulsing alpha and a
 * circular displacement. Image and particle renderers draw within their own pushed state, in
 * either the pre or the post pass as the record's flag decides. Phasing draws nothing and works
 * through Update, writing alpha into the owner's parameters; floating moves the owner by changing
 * the matrix in PreRender and leaves it changed. The destruction renderer forwards to an inner
 * particle renderer. Phasing and floating each own a timer, created with the renderer and
 * destroyed with it, from which their state is derived.
 */
#include "game/scene/EffectRenderers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/scene/EffectDefinitions.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

/// A new timer at 0 in the named group, or in the root group when no group
/// of that name is registered.
qv::core::TimerPtr MakeTimer(const char* group)
{
    // With a null name, or one that finds no group, the parent is null, which attaches the timer
    // to the root.
    qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
    return tm.AttachTimer(group ? tm.GetTimer(group) : nullptr);
}

void DestroyTimer(const qv::core::TimerPtr& timer)
{
    if (timer)
        timer->Destroy();
}

/// Whole milliseconds of a timer time; times beyond any cycle are kept in
/// range so the conversion is defined.
int64_t WholeMs(float t)
{
    // True only for NaN. It is tested first because clamp would let NaN through, and converting it
    // to an integer is undefined.
    if (!(t == t))
        return 0;
    // The cast drops the fraction, so 1999.9 becomes 1999; the limits lie well inside the range of
    // int64_t.
    return static_cast<int64_t>(std::clamp(t, -9.0e15f, 9.0e15f));
}

} // namespace

// ---------------------------------------------------------------------------
// Parameter block

qv::misc::FloatMatrix EffectRenderParams::GetTransform() const
{
    // Scaling acts first, so Width and Height must be the size after scaling. With scale 2, X =
    // 100 and an image 20 wide, Width is 40: the left edge goes 0, -20, 100 and the right edge 40,
    // 20, 140.
    return qv::misc::MatrixScale(ScaleX, ScaleY) * qv::misc::MatrixTranslation(-0.5f * Width, -0.5f * Height) *
           Rotation * qv::misc::MatrixTranslation(X + 0.5f * Width, Y + 0.5f * Height);
}

void ApplyEffectRenderParams(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                             const qv::misc::FloatMatrix& before, const qv::misc::FloatMatrix& after)
{
    // Multiplies into the present colour, so nested owners tint each other. Two calls in the same
    // state would tint twice, which is why the drawing methods here push the state first.
    renderer->SetColor(params.Color * renderer->GetColor());
    renderer->ApplyMatrix(before * params.GetTransform() * after);
}

// ---------------------------------------------------------------------------
// Base

EffectDataPtr CBaseEffectRenderer::GetData() const
{
    return EffectDataPtr(new CBaseEffectData(std::string(), std::string()));
}

bool CBaseEffectRenderer::Update(EffectRenderParams&) { return false; }

void CBaseEffectRenderer::PreRender(qv::graphics::CRenderer*, const EffectRenderParams&, const EffectRenderList&) {}

void CBaseEffectRenderer::PostRender(qv::graphics::CRenderer*, const EffectRenderParams&, const EffectRenderList&) {}

void CBaseEffectRenderer::PreRenderShadow(qv::graphics::CRenderer*) {}

void CBaseEffectRenderer::PostRenderShadow(qv::graphics::CRenderer*) {}

// ---------------------------------------------------------------------------
// Image

CImageEffectRenderer::CImageEffectRenderer(const boost::intrusive_ptr<CImageEffectData>& data) : m_Data(data) {}

EffectDataPtr CImageEffectRenderer::GetData() const { return m_Data; }

void CImageEffectRenderer::PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                                     const EffectRenderList&)
{
    DrawImage(renderer, params, false);
}

void CImageEffectRenderer::PostRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                                      const EffectRenderList&)
{
    DrawImage(renderer, params, true);
}

void CImageEffectRenderer::DrawImage(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                                     bool pass) const
{
    // PreRender passes false and PostRender true, so the record is drawn in exactly one of the two
    // passes, and a record with the flag set is drawn after its owner.
    if (!m_Data || m_Data->IsPreDraw() != pass)
        return;
    const qv::graphics::CImage& image = m_Data->GetImage().GetImage();
    renderer->PushState();
    // A copy, because the box is resized to the image while the owner's parameters must stay as
    // they are.
    EffectRenderParams p = params;
    unsigned w = 0, h = 0;
    image.GetTextureSize(w, h);
    // Centres the scaled image on the owner's position. A texture 64 wide at scale 0.5 gives Width
    // 32, and X = 100 becomes 84, so the middle lies at 84 + 16 = 100.
    p.Width = static_cast<float>(w) * p.ScaleX;
    p.Height = static_cast<float>(h) * p.ScaleY;
    p.X -= 0.5f * p.Width;
    p.Y -= 0.5f * p.Height;
    ApplyEffectRenderParams(renderer, p, qv::misc::MatrixIdentity(), qv::misc::MatrixIdentity());
    image.Draw(renderer);
    renderer->PopState();
}

// ---------------------------------------------------------------------------
// Particles

CParticleEffectRenderer::CParticleEffectRenderer(const boost::intrusive_ptr<CParticleEffectData>& data,
                                                 qv::core::CGroupTimer* group)
    : m_Data(data)
{
    // The record supplies only the id; the particle description comes from the settings. Without a
    // record the system stays unloaded.
    if (m_Data)
        m_Particles.Load(FindEffectDefinition(m_Data->GetId()));
    m_Particles.SetTimerGroup(group);
}

EffectDataPtr CParticleEffectRenderer::GetData() const { return m_Data; }

bool CParticleEffectRenderer::Update(EffectRenderParams&) { return m_Particles.Update(); }

void CParticleEffectRenderer::PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                                        const EffectRenderList&)
{
    DrawParticles(renderer, params, false);
}

void CParticleEffectRenderer::PostRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                                         const EffectRenderList&)
{
    DrawParticles(renderer, params, true);
}

void CParticleEffectRenderer::Restart() { m_Particles.Reset(); }

void CParticleEffectRenderer::DrawParticles(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                                            bool pass)
{
    if (!m_Data || m_Data->IsPreDraw() != pass)
        return;
    // The push and pop keep the particles' colour and matrix away from the owner's own drawing.
    renderer->PushState();
    ApplyDrawState(renderer, params);
    m_Particles.Draw(renderer);
    renderer->PopState();
}

void CParticleEffectRenderer::ApplyDrawState(qv::graphics::CRenderer* renderer, const EffectRenderParams& params) const
{
    // A box of size zero puts the particle origin right on (X, Y) and makes it the pivot. If a
    // Width of 40 were kept, a half turn at X = 100 would move the origin to 140.
    EffectRenderParams p = params;
    p.Width = 0.0f;
    p.Height = 0.0f;
    if (m_Data && !m_Data->IsRelative())
        p.Rotation = qv::misc::MatrixIdentity();
    ApplyEffectRenderParams(renderer, p, qv::misc::MatrixIdentity(), qv::misc::MatrixIdentity());
}

// ---------------------------------------------------------------------------
// Phasing

CPhasingEffectRenderer::CPhasingEffectRenderer(const boost::intrusive_ptr<CPhasingEffectData>& data,
                                               const char* group)
    : m_Timer(MakeTimer(group)), m_Data(data)
{
}

CPhasingEffectRenderer::~CPhasingEffectRenderer() { DestroyTimer(m_Timer); }

EffectDataPtr CPhasingEffectRenderer::GetData() const { return m_Data; }

// Each path writes the alpha into params, also when nothing changes, because the caller's block
// need not hold the value of the last frame.
bool CPhasingEffectRenderer::Update(EffectRenderParams& params)
{
    // The colour channel holds 0..255 whatever alpha the data asks for.
    auto setAlpha = [&params](int32_t alpha) { params.Color.Alpha = static_cast<int16_t>(std::clamp(alpha, 0, 255)); };
    const float period = m_Data ? m_Data->GetPeriod() : 0.0f;
    // A period below one millisecond has no whole part to divide by: no cycle.
    if (!(period >= 1.0f))
    {
        setAlpha(m_CurrentAlpha);
        return false;
    }
    const float change = m_Data->GetAlphaChangeTime();
    const int32_t alpha = m_Data->GetAlpha();
    const float t = m_Timer->GetTime();
    // The steady part of the phase: with period 2000 and change time 500 it lasts until 1500. With
    // a change time of 0 the method goes from here straight to the phase end, so the division by
    // `change` below is not reached.
    if (t < period - change)
    {
        setAlpha(m_CurrentAlpha);
        return false;
    }
    if (t >= period)
    {
        // Counts the whole periods that have passed, since a long frame may skip several; only an
        // odd count flips the phase. With a period of 2000, time 2100 flips it and time 4100 does
        // not; both leave 100. The period is at least 1 here, so its whole part is never zero.
        const int64_t whole = WholeMs(t);
        const int64_t p = WholeMs(period);
        if ((whole / p) % 2 != 0)
            m_Hidden = !m_Hidden;
        m_CurrentAlpha = m_Hidden ? alpha : 255;
        setAlpha(m_CurrentAlpha);
        // Carrying the remainder over, instead of restarting at 0, keeps late frames from
        // stretching the cycle.
        m_Timer->SetTime(static_cast<float>(whole % p));
        return false;
    }
    // f falls from 1 to 0 during the fade. With period 2000, change time 500, alpha 55 and time
    // 1750, f is 0.5 and the range 200, giving 155 in either direction. The hidden flag flips only
    // at the phase end, so an owner fading out still counts as shown and one fading in still
    // counts as hidden.
    const float f = (period - t) / change;
    const float range = static_cast<float>(255 - alpha);
    const float value = m_Hidden ? 255.0f - f * range : static_cast<float>(alpha) + f * range;
    // Values a script set directly may be anything; NaN becomes 0 too.
    m_CurrentAlpha = static_cast<int32_t>(value >= 0.0f ? std::min(value, 255.0f) : 0.0f);
    setAlpha(m_CurrentAlpha);
    return false;
}

// ---------------------------------------------------------------------------
// Float

CFloatEffectRenderer::CFloatEffectRenderer(const boost::intrusive_ptr<CFloatEffectData>& data, const char* group)
    : m_Timer(MakeTimer(group)), m_Data(data)
{
}

CFloatEffectRenderer::~CFloatEffectRenderer() { DestroyTimer(m_Timer); }

EffectDataPtr CFloatEffectRenderer::GetData() const { return m_Data; }

qv::misc::Vector<float> CFloatEffectRenderer::GetOffset() const
{
    // A period below one millisecond (0 when the data has none) leaves the
    // owner in place instead of dividing by zero.
    if (!m_Data || m_Data->GetPeriod() < 1)
        return qv::misc::Vector<float>(0.0f, 0.0f);
    const int64_t period = m_Data->GetPeriod();
    // The remainder keeps the angle within one turn: time 5000 with period 4000 gives 1000, a
    // quarter turn.
    const int64_t m = WholeMs(m_Timer->GetTime()) % period;
    // On a y-down screen a growing angle runs clockwise. After a quarter turn with amplitude 10
    // the offset is about (0, 10), below the centre, or about (0, -10) for the other direction.
    const float s = m_Data->IsClockwise() ? 1.0f : -1.0f;
    const float theta = 2.0f * 3.1415f * s * static_cast<float>(m) / static_cast<float>(period);
    const float a = m_Data->GetAmplitude();
    return qv::misc::Vector<float>(a * std::cos(theta), a * std::sin(theta));
}

void CFloatEffectRenderer::PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams&,
                                     const EffectRenderList&)
{
    // Uses the shadow's method so that owner and shadow are displaced by the same rule.
    PreRenderShadow(renderer);
}

void CFloatEffectRenderer::PreRenderShadow(qv::graphics::CRenderer* renderer)
{
    if (!m_Data)
        return;
    const qv::misc::Vector<float> offset = GetOffset();
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(offset.X, offset.Y));
}

// ---------------------------------------------------------------------------
// Destruction

CDestructionEffectRenderer::CDestructionEffectRenderer(const boost::intrusive_ptr<CDestructionEffectData>& data)
    : m_Data(data)
{
    // The cast is unchecked and relies on the particle record creating a CParticleEffectRenderer.
    // Without a record or particle part, m_Inner stays null.
    if (m_Data && m_Data->GetParticleData())
        m_Inner = boost::static_pointer_cast<CParticleEffectRenderer>(m_Data->GetParticleData()->CreateRenderer());
}

EffectDataPtr CDestructionEffectRenderer::GetData() const { return m_Data; }

// Without an inner renderer the answer is false, so such an effect does not report itself as
// ended.
bool CDestructionEffectRenderer::Update(EffectRenderParams& params) { return m_Inner ? m_Inner->Update(params) : false; }

void CDestructionEffectRenderer::PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                                           const EffectRenderList& list)
{
    // Both passes are forwarded, as the inner renderer picks the one it draws in from its own
    // record's flag.
    if (m_Inner)
        m_Inner->PreRender(renderer, params, list);
}

void CDestructionEffectRenderer::PostRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                                            const EffectRenderList& list)
{
    if (m_Inner)
        m_Inner->PostRender(renderer, params, list);
}

} // namespace kd
