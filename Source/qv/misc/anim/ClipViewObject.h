#pragma once
// The clip object of type "clip": shows another clip. The inner clip plays and
// updates on its own; the outer track only moves, scales, turns and tints it.
#include "qv/misc/anim/Clip.h"
#include "qv/misc/anim/ClipObject.h"

namespace qv {
namespace misc {
namespace anim {

class CClipViewObject final : public CClipObject
{
public:
    CClipViewObject() = default;
    /// Stores the id and loads the inner clip.
    explicit CClipViewObject(const char* clipId);
    CClipViewObject(const CClipViewObject& other) = default;

    static const char* GetClassType() { return "clip"; }

    void Draw(qv::graphics::CRenderer* renderer) override;
    void Update() override { m_Clip.Update(); }
    const Id& GetResourceId() const override { return m_ClipId; }
    Vector<float> GetPos() const override { return m_Clip.GetPos(); }
    /// The inner clip's size := the polygon's extent.
    void SetPoly(const Poly<4>& poly) override;
    Poly<4> GetPoly() const override;
    void ResetPoly() override;
    void SetAngle(float angle) override { m_Clip.SetAngle(angle); }
    float GetAngle() const override { return m_Clip.GetAngle(); }
    void SetColor(const qv::graphics::Color& color) override { m_Clip.SetColor(color); }
    qv::graphics::Color GetColor() const override { return m_Clip.GetColor(); }
    void SetAdditiveBlend(bool additive) override { m_Clip.SetAdditiveBlend(additive); }
    bool IsAdditiveBlend() const override { return m_Clip.IsAdditiveBlend(); }
    int GetFlipFlags() const override { return m_Clip.GetFlipFlags(); }
    void SetFlipFlags(int flags) override { m_Clip.SetFlipFlags(flags); }
    void AddFlipFlags(int flags) override { m_Clip.SetFlipFlags(m_Clip.GetFlipFlags() | flags); }
    void RemFlipFlags(int flags) override { m_Clip.SetFlipFlags(m_Clip.GetFlipFlags() & ~flags); }
    int GetCustomFlags() const override { return 0; }
    void SetCustomFlags(int) override {}
    void Reload() override { m_Clip.Reload(); }
    void Load(const ClipObjectBase* description, const LoadPathHelper& paths) override;
    const char* GetType() const override { return "clip"; }
    CClipObject* Clone() const override { return new CClipViewObject(*this); }
    void DisableSounds(bool off) override;
    void StopAllSounds() override;
    void SetTime(int ms, bool process) override;
    void MoveTime(int ms, bool process) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SetPosDirect(const Vector<float>& pos) override { m_Clip.SetPos(pos); }

    /// Stores the id and loads the inner clip (false when it cannot be shown).
    bool SetClip(const char* id);
    const Id& GetClipId() const { return m_ClipId; }
    CClip& GetClip() { return m_Clip; }
    const CClip& GetClip() const { return m_Clip; }

private:
    Id m_ClipId;
    CClip m_Clip;
};

} // namespace anim
} // namespace misc
} // namespace qv
