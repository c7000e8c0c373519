#pragma once
// Renderers of brick visual effect records: the per-instance state of a
// record on screen (a running timer, live particles, the phase of a fade).
// The driver (a brick's data effect) calls, each frame: Update with the
// owner's parameter block (the renderer may change it: phasing sets the
// alpha), then PreRender / the owner's drawing / PostRender inside the
// owner's pushed renderer state, and PreRenderShadow / PostRenderShadow
// around the owner's shadow. Matrix changes made in PreRender therefore move
// the owner's own drawing until the owner's pass pops the state.
//
// Matrices are row-major with points as row vectors: in a product the left
// factor acts first.
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/EffectData.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/RefCounted.h"

namespace qv { namespace graphics { class CRenderer; } }

namespace kd {

/// How the owner is drawn: scale, position (drawing units), size, rotation,
/// colour and light coefficient.
struct EffectRenderParams
{
    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
    qv::misc::FloatMatrix Rotation; ///< identity: no rotation
    qv::graphics::Color Color;
    float LightK = 1.0f; ///< carried for the driver; no renderer reads it

    /// Scale(sx, sy) x Translate(-w/2, -h/2) x rotation x
    /// Translate(x + w/2, y + h/2): with (x, y) the top-left corner of a
    /// w x h box, the box turns about its centre.
    qv::misc::FloatMatrix GetTransform() const;
};

/// Current colour := params colour x current colour; then before x
/// GetTransform() x after is applied to the renderer's matrix stack.
void ApplyEffectRenderParams(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                             const qv::misc::FloatMatrix& before, const qv::misc::FloatMatrix& after);

/// What a driver passes through PreRender and PostRender; no renderer here
/// reads it.
typedef std::vector<CRenderable*> EffectRenderList;

/// Draws nothing; the renderer of light and empty records.
class CBaseEffectRenderer : public qv::misc::CRefCountedObj
{
public:
    CBaseEffectRenderer() = default;
    ~CBaseEffectRenderer() override = default;

    /// The record drawn. Base: a new empty record on every call.
    virtual EffectDataPtr GetData() const;
    /// Per-frame update; may change `params`. True when the renderer's work
    /// has ended (its particles are all dead). Base: false.
    virtual bool Update(EffectRenderParams& params);
    /// Before the owner draws itself.
    virtual void PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                           const EffectRenderList& list);
    /// After the owner has drawn itself.
    virtual void PostRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                            const EffectRenderList& list);
    virtual void PreRenderShadow(qv::graphics::CRenderer* renderer);
    virtual void PostRenderShadow(qv::graphics::CRenderer* renderer);

    /// True while a phasing owner is faded out (it lets balls pass then).
    bool IsHidden() const { return m_Hidden; }
    /// The level refused the renderer's particles (CParticleBudget): it
    /// shows nothing from now on. Base: false.
    virtual bool IsRefused() const { return false; }
    /// Asks the level's particle budget for the renderer's particles now;
    /// false when it refused them. Base: true.
    virtual bool Admit() { return true; }

protected:
    bool m_Hidden = false;
};

/// The record's image centred on the owner's position, scaled, turned and
/// tinted with it: under the owner (PreRender) or over it when pre_draw.
class CImageEffectRenderer : public CBaseEffectRenderer
{
public:
    explicit CImageEffectRenderer(const boost::intrusive_ptr<CImageEffectData>& data);

    EffectDataPtr GetData() const override;
    void PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                   const EffectRenderList& list) override;
    void PostRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                    const EffectRenderList& list) override;

private:
    void DrawImage(qv::graphics::CRenderer* renderer, const EffectRenderParams& params, bool pass) const;

    boost::intrusive_ptr<CImageEffectData> m_Data;
};

/// The particle systems of the record's effect definition, emitted at the
/// owner's position and scaled with it; turned with it only when relative.
class CParticleEffectRenderer : public CBaseEffectRenderer
{
public:
    /// Loads the particles of the "effect" definition whose "id" is the
    /// record's identifier (none when missing); their timers run in `group`
    /// (the root group for null).
    explicit CParticleEffectRenderer(const boost::intrusive_ptr<CParticleEffectData>& data,
                                     qv::core::CGroupTimer* group = nullptr);

    EffectDataPtr GetData() const override;
    /// Advances the particles; true when all are dead (true for none).
    bool Update(EffectRenderParams& params) override;
    bool IsRefused() const override { return m_Particles.IsRefused(); }
    bool Admit() override { return m_Particles.Admit(); }
    void PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                   const EffectRenderList& list) override;
    void PostRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                    const EffectRenderList& list) override;

    /// The particles back to their start.
    void Restart();
    /// Sets the renderer's colour and matrix as the particles are drawn with:
    /// at the owner's position, scaled with it, turned with it only when the
    /// record is relative.
    void ApplyDrawState(qv::graphics::CRenderer* renderer, const EffectRenderParams& params) const;
    const CCompositeParticleSystem& GetParticleSystem() const { return m_Particles; }

private:
    void DrawParticles(qv::graphics::CRenderer* renderer, const EffectRenderParams& params, bool pass);

    CCompositeParticleSystem m_Particles;
    boost::intrusive_ptr<CParticleEffectData> m_Data;
};

/// The phasing cycle: a shown phase of one period at alpha 255 whose last
/// change-time milliseconds fade down to the record's alpha, then a hidden
/// phase of one period at that alpha whose last change-time milliseconds
/// fade back up, and so on. A period below 1 ms is no effect.
class CPhasingEffectRenderer : public CBaseEffectRenderer
{
public:
    /// The timer starts at 0 in the timer group `group` (the root group when
    /// no group of that name is registered).
    CPhasingEffectRenderer(const boost::intrusive_ptr<CPhasingEffectData>& data, const char* group);
    ~CPhasingEffectRenderer() override;

    EffectDataPtr GetData() const override;
    /// Sets params' alpha from the cycle; may toggle the hidden flag; false.
    bool Update(EffectRenderParams& params) override;

    int32_t GetCurrentAlpha() const { return m_CurrentAlpha; }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

private:
    qv::core::TimerPtr m_Timer;
    boost::intrusive_ptr<CPhasingEffectData> m_Data;
    int32_t m_CurrentAlpha = 255;
};

/// Draws the owner (and its shadow) displaced on a circle of radius
/// amplitude, one turn per period, starting at (amplitude, 0); clockwise on
/// a y-down screen when the record says so. A period below 1 ms is no effect.
class CFloatEffectRenderer : public CBaseEffectRenderer
{
public:
    CFloatEffectRenderer(const boost::intrusive_ptr<CFloatEffectData>& data, const char* group);
    ~CFloatEffectRenderer() override;

    EffectDataPtr GetData() const override;
    /// Applies the offset to the renderer's matrix (no state push).
    void PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                   const EffectRenderList& list) override;
    void PreRenderShadow(qv::graphics::CRenderer* renderer) override;

    /// The displacement at the timer's present time.
    qv::misc::Vector<float> GetOffset() const;
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

private:
    qv::core::TimerPtr m_Timer;
    boost::intrusive_ptr<CFloatEffectData> m_Data;
};

/// The particle part of a destruction record, through an inner particle
/// renderer (none without a particle part: then every hook does nothing).
class CDestructionEffectRenderer : public CBaseEffectRenderer
{
public:
    explicit CDestructionEffectRenderer(const boost::intrusive_ptr<CDestructionEffectData>& data);

    EffectDataPtr GetData() const override;
    bool Update(EffectRenderParams& params) override;
    void PreRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                   const EffectRenderList& list) override;
    void PostRender(qv::graphics::CRenderer* renderer, const EffectRenderParams& params,
                    const EffectRenderList& list) override;
    bool IsRefused() const override { return m_Inner && m_Inner->IsRefused(); }
    bool Admit() override { return !m_Inner || m_Inner->Admit(); }

    /// Possibly null.
    const boost::intrusive_ptr<CParticleEffectRenderer>& GetInnerRenderer() const { return m_Inner; }

private:
    boost::intrusive_ptr<CParticleEffectRenderer> m_Inner;
    boost::intrusive_ptr<CDestructionEffectData> m_Data;
};

} // namespace kd
