#pragma once
// One loaded animation clip: owns its objects and path objects, made from the
// clip's description in the clips loader, forwards play control and the
// per-frame update to them, and draws them under its own transform (position,
// size, angle, colour, flips) clipped to its view rectangle.
#include <deque>
#include <vector>

#include "qv/graphics/Color.h"
#include "qv/misc/String.h"
#include "qv/misc/Vector.h"
#include "qv/misc/anim/ClipObject.h"
#include "qv/misc/anim/PathObject.h"

namespace qv {
namespace graphics {
class CRenderer;
}
namespace misc {
namespace anim {

class CClip
{
public:
    typedef qv::String<char, 88> Id;

    /// Clips nested through clip views deeper than this are refused (logged).
    static constexpr int MaxNesting = 16;

    CClip();
    /// Copies paths, view, transform and flags and clones every object; the
    /// clones follow the copy's own paths.
    CClip(const CClip& other);
    CClip& operator=(const CClip&) = delete;
    ~CClip();

    /// Replaces everything with the clip of that id. False (the clip left
    /// empty, the transform untouched) for an unknown id, and for a clip that
    /// would show itself through its clip views (logged). With reset the
    /// transform becomes position 0, size = the view size, angle 0, white,
    /// no flips, no additive blend, sounds on. Every object is played.
    bool Load(const char* id, bool reset = true);
    void Play();
    void Pause();
    void Stop();
    void SetTime(int ms);
    void MoveTime(int ms);
    /// Every object's Update, then its keyframe step, first to last.
    void Update();
    void Draw(qv::graphics::CRenderer* renderer);

    Vector<float> GetViewSize() const { return Vector<float>(m_ViewW, m_ViewH); }
    void SetPos(const Vector<float>& pos) { m_Pos = pos; }
    const Vector<float>& GetPos() const { return m_Pos; }
    void SetSize(const Vector<float>& size) { m_Size = size; }
    const Vector<float>& GetSize() const { return m_Size; }
    void SetAngle(float angle) { m_Angle = angle; }
    float GetAngle() const { return m_Angle; }
    void SetColor(const qv::graphics::Color& color) { m_Color = color; }
    const qv::graphics::Color& GetColor() const { return m_Color; }
    void SetFlipFlags(int flags) { m_FlipFlags = flags; }
    int GetFlipFlags() const { return m_FlipFlags; }
    void SetAdditiveBlend(bool additive) { m_Additive = additive ? 1 : 0; }
    bool IsAdditiveBlend() const { return m_Additive != 0; }
    void DisableSounds(bool off);
    bool IsSoundsDisabled() const { return m_SoundsDisabled != 0; }
    void StopAllSounds();
    void Reload();
    /// Deletes every object and path.
    void Clear();

    const CClipObject* FindObject(const char* id) const;
    CPathObject* FindPath(const Id& id);
    /// The loaded description's id ("" before a successful load).
    const Id& GetId() const { return *m_DescriptionId; }
    const std::vector<CClipObject*>& GetObjects() const { return m_Objects; }
    const std::deque<CPathObject>& GetPaths() const { return m_Paths; }

    /// Whether Load creates objects whose description is invisible (initially true).
    static void SetLoadInvisibleObjects(bool load);
    /// The matrix Draw applies (view centre to the origin, size, flips, angle, position).
    FloatMatrix GetDrawMatrix() const;

private:
    std::vector<CClipObject*> m_Objects;
    std::deque<CPathObject> m_Paths; ///< stable addresses: objects point into it
    float m_ViewX = 0.0f, m_ViewY = 0.0f, m_ViewW = 0.0f, m_ViewH = 0.0f;
    const Id* m_DescriptionId;
    Vector<float> m_Pos;
    Vector<float> m_Size;
    float m_Angle = 0.0f;
    qv::graphics::Color m_Color;
    int32_t m_FlipFlags = 0;
    uint8_t m_Additive = 0;
    uint8_t m_SoundsDisabled = 0;
};

} // namespace anim
} // namespace misc
} // namespace qv
