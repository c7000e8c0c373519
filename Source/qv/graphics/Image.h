#pragma once
// qv::graphics::CImage: the everyday drawable built on a texture - destination
// rectangle, optional pixel source rectangle, matrix, scale, colour, flags and,
// for animated textures, its own animation timer.
//
// An image refers to its texture and does not own it. The texture knows the
// images that show it, so when it goes (a texture a script made and let go of)
// they show none instead of pointing at freed memory.
#include <cstdint>
#include <memory>

#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Rect.h"
#include "qv/misc/String.h"

namespace qv::graphics {

class CRenderer;
class CTexture;

class CImage
{
public:
    enum : uint32_t
    {
        FlagBoxImage = 1, ///< draw as a nine-slice box
        FlagIntDest = 2,  ///< truncate the destination rectangle to whole pixels
    };

    /// The texture declared under id (none when unknown), then Init.
    explicit CImage(const qv::String<char, 88>& id);
    explicit CImage(const CTexture* texture = nullptr);
    /// Copies every field; the timer is cloned (same time, speed, pauses).
    CImage(const CImage& other);
    CImage& operator=(const CImage& other);
    ~CImage();

    /// Animated texture: timer reset to 0 at normal speed (made when missing);
    /// otherwise no timer. With a texture: identity matrix, scale 1, white,
    /// rect (0, 0, frame size), flags 0. The source rectangle stays.
    void Init();
    /// A width or height of 0 takes the frame's.
    void SetRect(const qv::misc::Rect<float>& r);
    const qv::misc::Rect<float>& GetRect() const { return m_Rect; }
    void SetTexture(const CTexture* texture, bool reset);
    void SetTexture(const qv::String<char, 88>& id, bool reset);
    const CTexture* GetTexture() const { return m_Texture; }

    /// Timer time := start of map position `step` (0 beyond the map).
    void SetFrame(unsigned step);
    void PauseAnimation(bool pause);
    void SetAnimationK(float k);
    float GetAnimationK() const;
    void SetTime(int ms);
    int GetTime() const;
    /// Frame index shown now (0 for still textures and when there is none).
    unsigned GetCurrentFrame() const;

    /// Ignored for animated textures; width or height -1 removes the rectangle.
    void SetSourceRect(const qv::misc::Rect<int>& r);
    /// The stored rectangle, or frame 0 in surface pixels (a shared rectangle
    /// overwritten by each call).
    const qv::misc::Rect<short>& GetSourceRect() const;
    bool HasSourceRect() const { return m_Source != nullptr; }

    void Draw(CRenderer* r) const;
    void Draw(CRenderer* r, float x, float y) const;
    void Draw(CRenderer* r, const qv::misc::Rect<float>& rect) const;
    void DrawTransformed(CRenderer* r, const qv::misc::FloatMatrix& m) const;
    void DrawTransformed(CRenderer* r, const qv::misc::Rect<float>& rect, const qv::misc::FloatMatrix& m) const;

    void GetTextureSize(unsigned& w, unsigned& h) const;
    void SetTransformationMatrix(const qv::misc::FloatMatrix& m) { m_Matrix = m; }
    const qv::misc::FloatMatrix& GetTransformationMatrix() const { return m_Matrix; }
    void SetScale(float s) { m_Scale = s; }
    float GetScale() const { return m_Scale; }
    void SetColor(const Color& c) { m_Color = c; }
    const Color& GetColor() const { return m_Color; }
    void SetFlags(uint32_t f) { m_Flags = f; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsAnimated() const;
    unsigned GetFrameCount() const;
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

private:
    friend class CTexture;
    /// Refers to `texture`, among the images that show it.
    void Show(const CTexture* texture);
    void MakeTimer();
    void DropTimer();
    void DrawImpl(CRenderer* r, qv::misc::Rect<float> rect, const qv::misc::FloatMatrix& m) const;

    qv::core::TimerPtr m_Timer;
    const CTexture* m_Texture = nullptr;
    /// The other images that show m_Texture.
    CImage* m_PrevShowing = nullptr;
    CImage* m_NextShowing = nullptr;
    qv::misc::Rect<float> m_Rect;
    std::unique_ptr<qv::misc::Rect<short>> m_Source;
    qv::misc::FloatMatrix m_Matrix;
    float m_Scale = 1.0f;
    Color m_Color;
    uint32_t m_Flags = 0;
};

} // namespace qv::graphics
