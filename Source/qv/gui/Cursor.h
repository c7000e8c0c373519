#pragma once
// The pointer: the system cursor of the platform or an image drawn by the
// game on top of each frame. Widgets set the kind they want while the pointer
// moves over them (a hand over buttons, a text bar over edit fields); the
// widget manager resets it to the arrow before every mouse move it dispatches.
// One process-wide instance. Main thread only.
#include <map>

#include "qv/core/SystemIntegration.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace graphics {
class CRenderer;
class CTexture;
}
namespace gui {

using qv::core::CursorCustom;
using qv::core::CursorHand;
using qv::core::CursorHourglass;
using qv::core::CursorNone;
using qv::core::CursorPointer;
using qv::core::CursorText;

class CCursor
{
public:
    static CCursor& Instance();

    /// Stores the pointer position (virtual-screen units); unless hidden the
    /// kind goes back to CursorPointer.
    void SetPosition(const qv::misc::Vector<int>& position);
    const qv::misc::Vector<int>& GetPosition() const { return m_Position; }
    void SetCursor(int kind) { m_Kind = kind; }
    int GetCursor() const { return m_Kind; }
    /// Kind := CursorCustom, drawn with the texture.
    void SetCustomCursor(const qv::graphics::CTexture* texture);
    /// Image cursors on or off; on loads the images of the kinds (once each).
    void EnableCustomCursors(bool enable);
    bool IsCustomCursorsEnabled() const { return m_ImageCursors; }
    /// Hides the image cursor (the system cursor is not affected).
    void HideCursor(bool hide) { m_Hidden = hide; }
    bool IsHidden() const { return m_Hidden; }
    /// The pointer left (true) or entered (false) the game view.
    void SetOutsideView(bool outside) { m_OutsideView = outside; }
    bool IsOutsideView() const { return m_OutsideView; }

    /// Per frame: the system cursor's shape, or with image cursors (while the
    /// application is active) the system cursor hidden and the image chosen.
    void Update();
    /// Per frame: the chosen image at the pointer, clamped into the picture area.
    void Draw(qv::graphics::CRenderer* renderer);

    /// The image selected by the last Update (null when none).
    const qv::graphics::CImage* GetSelectedImage() const { return m_Selected; }
    /// The image stored for a kind (null when none).
    const qv::graphics::CImage* GetImage(int kind) const;
    /// The extra texture kept for a kind (null when none).
    const qv::graphics::CTexture* GetExtraTexture(int kind) const;

    /// Back to the state of a new instance (tests).
    void Reset();

    CCursor() = default;
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

private:
    void LoadImages();
    static void CentreImage(qv::graphics::CImage& image);

    int m_Kind = CursorPointer;
    const qv::graphics::CImage* m_Selected = nullptr;
    bool m_Hidden = false;
    bool m_OutsideView = false;
    bool m_ImageCursors = false;
    std::map<int, qv::graphics::CImage> m_Images;
    std::map<int, const qv::graphics::CTexture*> m_ExtraTextures;
    const qv::graphics::CTexture* m_CustomTexture = nullptr;
    qv::misc::Vector<int> m_Position;
};

} // namespace gui
} // namespace qv
