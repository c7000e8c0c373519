#pragma once
// The base of every animated object of a clip: its description from the clips
// loader, its keyframe track, its clock and play state, loop type and
// direction, the sound points that start sounds at keyframe times, the optional
// link to a path, and the user, flip and custom flags. The kinds (image,
// particle, clip view, text, path) store and draw what the keyframe step hands
// them through the virtual setters. Times are milliseconds. Main thread only.
#include <cstdint>
#include <vector>

#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Location.h"
#include "qv/misc/Poly.h"
#include "qv/misc/String.h"
#include "qv/misc/Vector.h"
#include "qv/misc/anim/ClipsLoader.h"

namespace qv {
namespace graphics {
class CRenderer;
}
namespace misc {
namespace anim {

class CPathObject;

enum AnimationStates
{
    AnimationStatePlaying = 0,
    AnimationStatePaused = 1,
    AnimationStateStopped = 2
};

enum AnimationTypes
{
    AnimationTypeOnce = 0,
    AnimationTypeLoop = 1,
    AnimationTypePingPong = 2
};

enum AnimationDirections
{
    AnimationDirectionForward = 0,
    AnimationDirectionBackward = 1
};

enum FlipFlags
{
    FlipHorizontal = 1,
    FlipVertical = 2
};

class CClipObject
{
public:
    typedef CClipsLoader::ClipObjectBase ClipObjectBase;
    typedef CClipsLoader::KeyPoint KeyPoint;
    typedef qv::String<char, 88> Id;
    /// A loop type and a direction as scripts pass them (any int; the setters
    /// check the range).
    enum AnimationTypes : int
    {
    };
    enum AnimationDirections : int
    {
    };

    /// Finds the path of an id in the clip being loaded (null when none).
    class LoadPathHelper
    {
    public:
        virtual ~LoadPathHelper() = default;
        virtual CPathObject* operator()(const Id& pathId) const = 0;
    };

    /// The most loop or ping-pong cycles one step walks through; a longer step
    /// (a far MoveTime, a long stall) skips the older cycles without applying
    /// their keypoints or starting their sounds.
    static constexpr int MaxCyclesPerStep = 8;

    /// With a group: an own timer in it at once; without: the shared clock
    /// (the time manager's current time) until Pause or Stop.
    explicit CClipObject(qv::core::CGroupTimer* group = nullptr);
    CClipObject(const CClipObject& other);
    CClipObject& operator=(const CClipObject&) = delete;
    virtual ~CClipObject();

    // ---- virtual operations ----
    virtual void Draw(qv::graphics::CRenderer* renderer) = 0;
    virtual void Update() {}
    virtual const Id& GetResourceId() const;
    virtual Vector<float> GetPos() const = 0;
    virtual void SetPoly(const Poly<4>& poly) = 0;
    virtual Poly<4> GetPoly() const = 0;
    virtual void ResetPoly() = 0;
    virtual void SetAngle(float angle) = 0;
    virtual float GetAngle() const = 0;
    virtual void SetColor(const qv::graphics::Color& color) = 0;
    virtual qv::graphics::Color GetColor() const = 0;
    virtual void SetAdditiveBlend(bool additive) = 0;
    virtual bool IsAdditiveBlend() const = 0;
    virtual int GetFlipFlags() const = 0;
    virtual void SetFlipFlags(int flags) = 0;
    virtual void AddFlipFlags(int flags) { SetFlipFlags(GetFlipFlags() | flags); }
    virtual void RemFlipFlags(int flags) { SetFlipFlags(GetFlipFlags() & ~flags); }
    virtual int GetCustomFlags() const = 0;
    virtual void SetCustomFlags(int flags) = 0;
    virtual void AddCustomFlags(int flags) { SetCustomFlags(GetCustomFlags() | flags); }
    virtual void RemCustomFlags(int flags) { SetCustomFlags(GetCustomFlags() & ~flags); }
    /// Has no effect: the snap flag comes from the description only.
    virtual void SnapToPath(bool) {}
    virtual void SetPath(CPathObject* path) { m_Path = path; }
    virtual Location GetLocation() const;
    virtual bool IsContains(const Vector<float>& point) const;
    virtual void Reload() {}
    /// Reads the description (not owned; it must outlive the object).
    virtual void Load(const ClipObjectBase* description, const LoadPathHelper& paths);
    virtual const char* GetType() const = 0;
    virtual CClipObject* Clone() const = 0;
    virtual void DisableSounds(bool off);
    virtual void StopAllSounds();
    virtual void SetTime(int ms, bool process);
    virtual void MoveTime(int ms, bool process);
    virtual void Play();
    virtual void Pause();
    virtual void Stop();
    /// Stores the position without any path projection.
    virtual void SetPosDirect(const Vector<float>& pos) = 0;

    // ---- non-virtual operations ----
    /// The description's id (empty before Load).
    const Id& GetId() const;
    /// Projects the point on the linked path when the description snaps to it.
    void SetPos(const Vector<float>& pos);
    bool IsSnapToPath() const;
    CPathObject* GetPath() const { return m_Path; }
    void SetUserFlags(int flags) { m_UserFlags = flags; }
    int GetUserFlags() const { return m_UserFlags; }
    void SetVisible(bool visible) { m_Visible = visible ? 1 : 0; }
    bool IsVisible() const { return m_Visible != 0; }
    /// Values above 2 are ignored.
    void SetAnimationType(int type);
    int GetAnimationType() const { return m_AnimationType; }
    /// Values above 1 are ignored.
    void SetAnimationDirection(int direction);
    int GetAnimationDirection() const { return m_Direction; }
    int GetAnimationState() const { return m_State; }
    /// Position inside the track (0..period); 0 without keypoints or period.
    int GetTime() const;
    /// The last keypoint's time, doubled for ping-pong; 0 without keypoints.
    int GetPeriodTime() const;
    /// The name of the first sound point at exactly ms ("" when none).
    const Id& GetSound(int ms) const;
    /// The current state read through the virtual getters (time and
    /// interpolate flag 0).
    KeyPoint GetState() const;
    /// The elapsed time of the object's clock in whole ms.
    int GetElapsed() const;
    /// Last processed time (-1: nothing processed yet).
    int GetLastProcessedTime() const { return m_LastTime; }

    int GetKeyPointCount() const;
    const KeyPoint* GetKeyPoints() const { return m_KeyPoints; }
    /// The keypoint at exactly ms, or null. The non-constant form first takes a
    /// private copy of the keypoints so that the caller may change it.
    const KeyPoint* FindKeyPoint(int ms) const;
    KeyPoint* FindKeyPoint(int ms);
    void MakeKeyPointsOwned();
    /// Runs the keyframe step when the clock moved since the last one.
    void UpdateIfTimeChanged();
    void ProcessKeyPoints();

    /// Sounds started by sound points and still tracked, over all objects.
    static size_t GetTrackedSoundCount();

protected:
    /// Applies a keypoint; starts its sound (when soundKey matches a sound
    /// point) late by now - reachedAt ms. kNoSound: no sound.
    void ApplyKeyPoint(const KeyPoint& kp, int64_t soundKey, int64_t reachedAt);
    void InterpolateKeyPoints(float x, KeyPoint& out) const;
    float InterpolatePathPos(float x) const;
    void PauseSounds(bool pause);
    void PurgeFinishedSounds();
    void StopSounds();
    const ClipObjectBase* GetDescription() const { return m_Description; }
    /// Keypoints after Load (the kinds may rescale them through MakeKeyPointsOwned).
    KeyPoint* OwnedKeyPoints() { return m_Owned ? m_OwnedKeyPoints.data() : nullptr; }

    static constexpr int64_t kNoSound = INT64_MIN;

private:
    int64_t ClockNow() const;
    void EnsureOwnTimer();

    CPathObject* m_Path = nullptr;
    const ClipObjectBase* m_Description = nullptr;
    int32_t m_UserFlags = 0;
    uint8_t m_SoundsDisabled = 0;
    uint8_t m_Visible = 1;
    uint8_t m_Owned = 0;
    uint8_t m_State = AnimationStateStopped;
    uint8_t m_AnimationType = AnimationTypeOnce;
    uint8_t m_Direction = AnimationDirectionForward;
    int32_t m_LastTime = -1;
    const KeyPoint* m_KeyPoints = nullptr;
    const KeyPoint* m_Source = nullptr;
    const KeyPoint* m_Target = nullptr;
    KeyPoint m_Current;
    qv::core::TimerPtr m_Timer;
    int32_t m_StartTime = 0;
    std::vector<KeyPoint> m_OwnedKeyPoints;
};

} // namespace anim
} // namespace misc
} // namespace qv
