#pragma once
// The clip object of type "image": a texture drawn into a four-point polygon
// around its position, turned by its angle and mirrored by its flip flags.
#include "qv/misc/anim/ClipObject.h"

namespace qv {
namespace graphics {
class CTexture;
}
namespace misc {
namespace anim {

class CImageObject final : public CClipObject
{
public:
    /// The texture of that id (none for an empty or unknown id), then ResetPoly.
    explicit CImageObject(const char* imageId = "");
    CImageObject(const CImageObject& other) = default;

    static const char* GetClassType() { return "image"; }

    void Draw(qv::graphics::CRenderer* renderer) override;
    /// Advances the texture animation by the frame step (whole ms).
    void Update() override;
    const Id& GetResourceId() const override;
    Vector<float> GetPos() const override { return m_Pos; }
    void SetPoly(const Poly<4>& poly) override;
    Poly<4> GetPoly() const override { return m_Poly; }
    /// The texture's size centred on 0 (nothing without texture).
    void ResetPoly() override;
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_Angle; }
    void SetColor(const qv::graphics::Color& color) override { m_Color = color; }
    qv::graphics::Color GetColor() const override { return m_Color; }
    void SetAdditiveBlend(bool additive) override { m_Additive = additive ? 1 : 0; }
    bool IsAdditiveBlend() const override { return m_Additive != 0; }
    int GetFlipFlags() const override { return m_Flip; }
    void SetFlipFlags(int flags) override;
    int GetCustomFlags() const override { return 0; }
    void SetCustomFlags(int) override {}
    Location GetLocation() const override { return Location(m_Pos, m_Poly, m_Angle); }
    void Load(const ClipObjectBase* description, const LoadPathHelper& paths) override;
    const char* GetType() const override { return "image"; }
    CClipObject* Clone() const override { return new CImageObject(*this); }
    /// Play, then the texture animation restarts.
    void Play() override;
    void SetPosDirect(const Vector<float>& pos) override;

    /// Texture by id (the polygon stays).
    void SetImage(const char* id);
    const char* GetImageId() const;
    const qv::graphics::CTexture* GetTexture() const { return m_Texture; }
    /// The polygon drawn (rotated, moved, flipped).
    Poly<4> GetDrawPoly();

private:
    qv::graphics::CTexture* m_Texture = nullptr;
    Vector<float> m_Pos;
    Poly<4> m_Poly;
    float m_Angle = 0.0f;
    qv::graphics::Color m_Color;
    int32_t m_AnimTime = 0;
    Poly<4> m_DrawPoly;
    uint8_t m_Flip = 0;
    uint8_t m_Additive = 0;
    uint8_t m_Dirty = 1;
    Id m_ResourceId;
};

} // namespace anim
} // namespace misc
} // namespace qv
