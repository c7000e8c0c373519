#pragma once
// The clip object of type "text": a localised text drawn with a bitmap font in
// its bounds (text-layout space), optionally on a background picture, and
// mapped onto its frame (a location: position, four-corner frame, angle). The
// object sizes its bounds to the text; when the bounds change, the frame and
// the keypoints' frames are resized by the same factors, keeping the edge or
// centre the text flags name.
#include <string>

#include "qv/graphics/Color.h"
#include "qv/misc/Location.h"
#include "qv/misc/Rect.h"
#include "qv/misc/anim/ClipObject.h"

namespace qv {
namespace graphics {
class CFont;
class CTexture;
} // namespace graphics
namespace misc {
namespace anim {

/// Resizes a location's frame by (fx, fy). The flags choose what stays: 64 the
/// left edge, 128 the centre, 256 the right edge (the first of them set; none:
/// x untouched), and 512 the top edge, 1024 the centre, 2048 the bottom edge
/// likewise in y. The position keeps its place relative to the frame, and the
/// placed frame does not move otherwise.
void ScaleLocation(Location& location, float fx, float fy, int flags);

class CTextObject final : public CClipObject
{
public:
    /// Text flags: bits 0-5 are the layout's alignment flags (shifted left by
    /// 5), bit 12 asks for word wrap at the bounds' width; the resize bits
    /// follow ScaleLocation.
    enum TextObjectFlags
    {
        TextFlagWrap = 1 << 12,
        ResizeKeepLeft = 64,
        ResizeCenterX = 128,
        ResizeKeepRight = 256,
        ResizeKeepTop = 512,
        ResizeCenterY = 1024,
        ResizeKeepBottom = 2048
    };
    /// Centred in both directions, wrapped.
    static constexpr int DefaultTextFlags = 5266;

    CTextObject();
    CTextObject(const CTextObject& other) = default;

    static const char* GetClassType() { return "text"; }

    void Draw(qv::graphics::CRenderer* renderer) override;
    Vector<float> GetPos() const override { return m_Location.Pos; }
    void SetPoly(const Poly<4>& poly) override { m_Location.Contour = poly; }
    Poly<4> GetPoly() const override { return m_Location.Contour; }
    /// The frame resized to the bounds' size.
    void ResetPoly() override;
    void SetAngle(float angle) override { m_Location.Angle = angle; }
    float GetAngle() const override { return m_Location.Angle; }
    void SetColor(const qv::graphics::Color& color) override { m_Color = color; }
    qv::graphics::Color GetColor() const override { return m_Color; }
    void SetAdditiveBlend(bool additive) override { m_Additive = additive ? 1 : 0; }
    bool IsAdditiveBlend() const override { return m_Additive != 0; }
    int GetFlipFlags() const override { return m_Flip; }
    void SetFlipFlags(int flags) override { m_Flip = flags; }
    int GetCustomFlags() const override { return 0; }
    void SetCustomFlags(int) override {}
    Location GetLocation() const override { return m_Location; }
    void Load(const ClipObjectBase* description, const LoadPathHelper& paths) override;
    const char* GetType() const override { return "text"; }
    CClipObject* Clone() const override { return new CTextObject(*this); }
    void SetPosDirect(const Vector<float>& pos) override { m_Location.Pos = pos; }

    /// Stores the key, resolves its string references ("$" and a number) for
    /// display and lays the text out.
    void SetText(const char* key);
    /// Shows that text with its string references resolved (no key).
    void SetTextW(const wchar_t* text);
    const std::string& GetTextKey() const { return m_TextKey; }
    const std::wstring& GetText() const { return m_Text; }

    void SetFont(const qv::graphics::CFont* font);
    /// Unchanged when the font manager has no font of that id.
    void SetFontById(const char* id);
    const qv::graphics::CFont* GetFont() const { return m_Font; }
    const char* GetFontId() const;

    void SetBackground(const qv::graphics::CTexture* texture) { m_Background = texture; }
    /// The texture manager's item of that id (none for an unknown id).
    void SetBackgroundById(const char* id);
    const qv::graphics::CTexture* GetBackground() const { return m_Background; }
    const char* GetBackgroundId() const;
    void SetBackgroundColor(const qv::graphics::Color& color) { m_BackgroundColor = color; }
    const qv::graphics::Color& GetBackgroundColor() const { return m_BackgroundColor; }

    /// With rescale, bounds that had a size resize the frame and every
    /// keypoint's frame by new size / old size (see ScaleLocation).
    void SetBounds(const Rect<float>& bounds, bool rescale);
    const Rect<float>& GetBounds() const { return m_Bounds; }
    /// Left, top, right, bottom margins of the background around the bounds.
    void SetInsets(float left, float top, float right, float bottom);
    const float* GetInsets() const { return m_Insets; }

    void SetTextFlags(int flags) { m_TextFlags = flags; }
    void AddTextFlags(int flags) { m_TextFlags |= flags; }
    void RemTextFlags(int flags) { m_TextFlags &= ~flags; }
    int GetTextFlags() const { return m_TextFlags; }
    /// The text layout's flags the text flags stand for.
    uint32_t GetRenderFlags() const;

    /// Sizes the bounds to the text (never below their current size).
    void Layout();

private:
    Location m_Location;
    qv::graphics::Color m_Color;
    uint8_t m_Additive = 0;
    int32_t m_Flip = 0;
    const qv::graphics::CFont* m_Font = nullptr;
    std::string m_TextKey;
    std::wstring m_Text;
    int32_t m_TextFlags = DefaultTextFlags;
    Rect<float> m_Bounds;
    float m_Insets[4] = {5.0f, 5.0f, 5.0f, 5.0f};
    const qv::graphics::CTexture* m_Background = nullptr;
    qv::graphics::Color m_BackgroundColor;
};

} // namespace anim
} // namespace misc
} // namespace qv
