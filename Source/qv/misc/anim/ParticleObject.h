#pragma once
// The clip object of type "particle": owns a particle system that runs on a
// timer of its own in the time manager's root group. In fixed-emitter mode the
// emitter follows the object (position, angle, polygon as emitter size); else
// the system stays where its description puts it and the whole system is
// moved, turned and (with scale-emission) scaled when drawn. Keypoint custom
// flags start (1), restart (2) and stop (4) the emitter.
#include "qv/graphics/ParticleSystem.h"
#include "qv/misc/anim/ClipObject.h"

namespace qv {
namespace misc {
namespace anim {

class CParticleObject final : public CClipObject
{
public:
    /// Custom flags a keypoint hands the object.
    enum CustomFlags
    {
        CustomStart = 1,   ///< a paused emitter resumes (pre-warmed)
        CustomRestart = 2, ///< a running emitter restarts (pre-warmed)
        CustomStop = 4     ///< a running emitter is reset and paused
    };
    /// Step of the pre-warm simulation, ms.
    static constexpr int AdvanceStep = 20;
    /// The smallest base emitter size the polygon is measured against, pixels.
    static constexpr float MinBaseSize = 50.0f;

    /// A system on a new root-group timer in fixed-emitter mode, loaded from
    /// the particle library by id (empty: no description).
    explicit CParticleObject(const char* particleId = "");
    CParticleObject(const CParticleObject& other) = default;

    static const char* GetClassType() { return "particle"; }

    void Draw(qv::graphics::CRenderer* renderer) override;
    /// One step of the system on its own timer.
    void Update() override { m_System.Update(); }
    /// The particle description's id.
    const Id& GetResourceId() const override { return m_System.GetDescription().Id; }
    Vector<float> GetPos() const override { return m_Pos; }
    /// Scales from the polygon's extent against the base emitter size (at
    /// least 50 x 50), then emission, particle size and emitter size follow.
    void SetPoly(const Poly<4>& poly) override;
    /// A rectangle centred on 0 of the base size (at least 50) times the scales.
    Poly<4> GetPoly() const override;
    void ResetPoly() override;
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_Angle; }
    void SetColor(const qv::graphics::Color& color) override { m_Color = color; }
    qv::graphics::Color GetColor() const override { return m_Color; }
    void SetAdditiveBlend(bool additive) override;
    bool IsAdditiveBlend() const override;
    int GetFlipFlags() const override { return m_Flip; }
    void SetFlipFlags(int flags) override { m_Flip = flags; }
    int GetCustomFlags() const override { return m_Custom; }
    void SetCustomFlags(int flags) override;
    /// Finds the system's texture again by its stored id.
    void Reload() override;
    void Load(const ClipObjectBase* description, const LoadPathHelper& paths) override;
    const char* GetType() const override { return "particle"; }
    CClipObject* Clone() const override { return new CParticleObject(*this); }
    /// From stopped: the emitter waits paused when a keypoint starts it
    /// (custom flag 1), else it restarts pre-warmed. Then the track plays.
    void Play() override;
    /// In fixed-emitter mode the emitter moves along.
    void SetPosDirect(const Vector<float>& pos) override;

    /// Resets the system and loads the description of that id (nothing for an
    /// empty or unknown id), pre-warms it and takes its emission and emitter
    /// size as the base values.
    void SetParticleId(const char* id);
    void SetFixedEmitter(bool fixed);
    bool IsFixedEmitter() const { return m_FixedEmitter != 0; }
    void SetScaleEmission(bool scale);
    bool IsScaleEmission() const { return m_ScaleEmission != 0; }
    /// Pre-warm time, ms.
    void SetAdvanceTime(int ms) { m_AdvanceTime = ms; }
    int GetAdvanceTime() const { return m_AdvanceTime; }
    Vector<float> GetScale() const { return Vector<float>(m_ScaleX, m_ScaleY); }
    qv::graphics::CParticleSystem& GetSystem() { return m_System; }
    const qv::graphics::CParticleSystem& GetSystem() const { return m_System; }

private:
    void PreWarm();
    float BaseWidth() const;
    float BaseHeight() const;

    qv::graphics::CParticleSystem m_System;
    float m_Angle = 0.0f;
    qv::graphics::Color m_Color;
    int32_t m_AdvanceTime = 0;
    float m_ScaleX = 1.0f, m_ScaleY = 1.0f;
    float m_BaseWidth = 0.0f, m_BaseHeight = 0.0f;
    float m_BaseEmission = 0.0f;
    int32_t m_Flip = 0;
    int32_t m_Custom = 0;
    Vector<float> m_Pos;
    uint8_t m_ScaleEmission = 0;
    uint8_t m_FixedEmitter = 1;
};

} // namespace anim
} // namespace misc
} // namespace qv
