#pragma once
// Animated objects: bricks, special objects, point lights, level images,
// object groups and background objects move, turn, resize or change colour
// through time-ordered key states. `CAnimation` holds the keys, one segment
// per pair of neighbouring keys, the play-back behaviour and a clock (a timer
// in milliseconds; key times are in seconds). `CAnimatedObject` is the mix-in
// those classes share: each turns the state for a time into its own look
// through ApplyState. Main thread only.
#include <boost/intrusive_ptr.hpp>
#include <list>

#include "game/scene/Path.h"
#include "qv/core/Timer.h"
#include "qv/misc/RefCounted.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace misc { class CXmlElement; } }

namespace kd {

/// One key state: its time, whether motion towards the next key begins here,
/// and its place on the object's path. Each animated class derives its own
/// state that adds its look; every level's Load, Save and CopyFrom first runs
/// its base's.
class CAnimatedObjectState : public qv::misc::CRefCountedObj
{
public:
    CAnimatedObjectState() = default;
    ~CAnimatedObjectState() override = default;

    /// Long names ("time", "begin_anim", "path_point", "path_coefficient")
    /// when "time" is present, else the short ones ("t", "ba", "pp", "pc");
    /// missing or empty values give 0, the coefficient is clamped to 0..1.
    virtual void Load(const qv::core::CSettingsGroup& group);
    /// Writes "t", "ba", "pp", "pc" on `element`.
    virtual void Save(qv::misc::CXmlElement& element) const;
    /// Copies time, begin flag and path position.
    virtual void CopyFrom(const CAnimatedObjectState& other);

    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    bool IsBeginAnim() const { return m_BeginAnim; }
    void SetBeginAnim(bool begin) { m_BeginAnim = begin; }
    const PathPosition& GetPathPosition() const { return m_PathPosition; }
    void SetPathPosition(const PathPosition& pos) { m_PathPosition = pos; }

protected:
    float m_Time = 0.0f;             ///< seconds from the start of the animation
    bool m_BeginAnim = false;        ///< false: held unchanged until the next key's time
    PathPosition m_PathPosition;     ///< default (1, 0)
};

typedef boost::intrusive_ptr<CAnimatedObjectState> AnimatedObjectStatePtr;

/// One segment of an animation: two neighbouring keys. It refers to them
/// without owning them; the animation's state list does.
class SimpleAnimation : public qv::misc::CRefCountedObj
{
public:
    SimpleAnimation() = default;
    SimpleAnimation(CAnimatedObjectState* f, CAnimatedObjectState* t) : from(f), to(t) {}

    CAnimatedObjectState* from = nullptr;
    CAnimatedObjectState* to = nullptr;
};

typedef boost::intrusive_ptr<SimpleAnimation> SimpleAnimationPtr;

class CAnimation
{
public:
    enum Mode
    {
        ModePlaying = 0,
        ModePaused = 1,
        ModeStopped = 2
    };
    /// Any other value plays as loop.
    enum Behavior
    {
        BehaviorOne = 0,
        BehaviorLoop = 1,
        BehaviorPingPong = 2,
        BehaviorInverse = 3
    };
    typedef std::list<AnimatedObjectStatePtr> StateList;
    typedef std::list<SimpleAnimationPtr> SegmentList;

    /// Playing, no keys, behaviour one, a running timer in `group` (the root
    /// group when none).
    explicit CAnimation(qv::core::CGroupTimer* group = nullptr);
    /// Shares the other's key states, makes its own segments over them and
    /// clones its timer into the same group.
    CAnimation(const CAnimation& other);
    CAnimation& operator=(const CAnimation& other);
    virtual ~CAnimation();

    /// Reads an "animation" element: "behavior" "one", "loop", "pingpong" or
    /// "inverse"; anything else (or nothing) gives loop.
    virtual void Load(const qv::core::CSettingsGroup& group);

    /// Inserts the state after every key of equal or smaller time and keeps
    /// the segment list matching; true.
    bool AddState(const AnimatedObjectStatePtr& state);
    /// Removes the key and joins its neighbouring segments; false when the
    /// state is not a key of this animation.
    bool RemoveState(const CAnimatedObjectState* state);
    /// Empties segments and states.
    void Clear();
    /// The first segment with from.time <= t < to.time. Outside all segments
    /// the shared scratch segment holding the first or last key twice, valid
    /// only until the next call: never keep it. None without keys.
    SimpleAnimation* FindSegment(float t) const;
    /// The first key whose time lies within 0.001 of t, or none.
    CAnimatedObjectState* FindStateAt(float t) const;
    /// Once per frame: moves the animation time by the clock and the behaviour.
    void Advance();
    /// Resumes the clock unless already playing.
    void Play();
    /// Pauses the clock when playing.
    void Pause();
    /// Rewinds to 0 and holds the clock (paused once).
    void Stop();

    int GetBehavior() const { return m_Behavior; }
    void SetBehavior(int behavior) { m_Behavior = behavior; }
    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    int GetDirection() const { return m_Direction; }
    bool IsActive() const { return m_Active; }
    void SetStateBeginAnim(CAnimatedObjectState* state, bool begin)
    {
        if (state)
            state->SetBeginAnim(begin);
    }

    const StateList& GetStates() const { return m_States; }
    const SegmentList& GetSegments() const { return m_Segments; }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

private:
    void CopySegmentsFrom(const CAnimation& other);

    int m_Mode = ModePlaying;
    StateList m_States;
    SegmentList m_Segments;
    int m_Behavior = BehaviorOne;
    qv::core::TimerPtr m_Timer;
    int m_Direction = 1;
    float m_Time = 0.0f; ///< seconds
    bool m_Active = true;
};

/// The animation mix-in. Classes that add or load keys override CreateState;
/// each class shows a key through ApplyState.
class CAnimatedObject
{
public:
    /// Behaviour numbers (also the Lua constants).
    enum
    {
        AnimOne = CAnimation::BehaviorOne,
        AnimLoop = CAnimation::BehaviorLoop,
        AnimPingPong = CAnimation::BehaviorPingPong,
        AnimInverse = CAnimation::BehaviorInverse
    };

    explicit CAnimatedObject(qv::core::CGroupTimer* group = nullptr);
    /// Copies the animated part; the animation's timer is cloned into its group.
    CAnimatedObject(const CAnimatedObject& other) = default;
    CAnimatedObject& operator=(const CAnimatedObject& other) = default;

    virtual ~CAnimatedObject();
    /// A new key at `time` holding the object's current look.
    virtual bool AddCurrentState(float time);
    virtual bool RemoveState(CAnimatedObjectState* state);
    virtual void SetSnap(bool snap);
    /// Copies the object's path position into `state`; classes add their look.
    virtual void SaveState(CAnimatedObjectState* state);
    /// The "animation" child of `group`, then the first "state" element found
    /// depth-first below `group` and every sibling after it, as keys.
    virtual void LoadAnimation(const qv::core::CSettingsGroup& group);
    /// A new key state of the class's own kind; none in the base.
    virtual AnimatedObjectStatePtr CreateState();
    /// Shows `state`, blended towards `next` by `fraction` (0..1); `next` is
    /// none while `state` is held.
    virtual bool ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction);

    /// Per frame: advances the clock and shows the state for the new time
    /// (nothing while not playing).
    void UpdateAnimation();
    /// Shows the state for time t unless that time was shown last (0.001 s).
    bool ApplyTime(float t);
    void PlayAnimation();
    void PauseAnimation();
    /// Rewinds and shows the state for time 0 at once.
    bool StopAnimation();
    void SetAnimationBehavior(int behavior) { m_Animation.SetBehavior(behavior); }
    int GetAnimationBehavior() const { return m_Animation.GetBehavior(); }

    /// False when `path` is already the path.
    bool SetPath(CPath* path);
    CPath* GetPath() const { return m_Path; }
    bool IsSnap() const { return m_Snap; }
    void SetPathPosition(const PathPosition& pos) { m_PathPosition = pos; }
    const PathPosition& GetPathPosition() const { return m_PathPosition; }
    CAnimation& GetAnimation() { return m_Animation; }
    const CAnimation& GetAnimation() const { return m_Animation; }
    float GetLastAppliedTime() const { return m_LastAppliedTime; }
    void SetLastAppliedTime(float t) { m_LastAppliedTime = t; }
    void ClearStates() { m_Animation.Clear(); }

private:
    CAnimation m_Animation;
    float m_LastAppliedTime = -1.0f; ///< -1: never applied
    CPath* m_Path = nullptr;         ///< owned by the level or background
    bool m_Snap = false;
    PathPosition m_PathPosition;
};

} // namespace kd
