/*
 * Turns a clock reading into a blend between two neighbouring key states and hands it to the
 * object that shows it. Keys come from settings or from the object's current look and are sorted
 * by time into a list, with a second list of segments kept in step. Each frame UpdateAnimation
 * lets Advance derive the animation time from the timer, then ApplyTime looks up the segment for
 * that time and calls the virtual ApplyState. Segments hold bare pointers to keys, so segments are
 * dropped or rewritten before the keys they name are released.
 */
#include "game/scene/Animation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/services/DataValues.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/XmlWriter.h"

namespace kd {

namespace {

// In seconds, like the key times, so one millisecond.
const float kTimeEpsilon = 0.001f;

// The segment FindSegment answers for times outside every segment. Shared by
// all animations and overwritten by the next lookup, so nobody keeps it.
SimpleAnimation& ScratchSegment()
{
    static SimpleAnimation scratch;
    return scratch;
}

// Both ends name the same key, so ApplyTime gets a span of 0 and a fraction of 0: the key is shown
// unblended.
SimpleAnimation* Scratch(CAnimatedObjectState* state)
{
    SimpleAnimation& s = ScratchSegment();
    s.from = state;
    s.to = state;
    return &s;
}

} // namespace

// ---------------------------------------------------------------------------
// Key states

void CAnimatedObjectState::Load(const qv::core::CSettingsGroup& group)
{
    // This one test picks the naming for all four values. A group with "begin_anim" but no "time"
    // is read by the short names, and its "begin_anim" is ignored.
    const bool longNames = group.IsValue("time");
    m_Time = GetDataFloat(group, longNames ? "time" : "t", 0.0f);
    m_BeginAnim = GetDataIntBool(group, longNames ? "begin_anim" : "ba", false);
    m_PathPosition.point = GetDataInt(group, longNames ? "path_point" : "pp", 0);
    m_PathPosition.coefficient =
        std::min(1.0f, std::max(0.0f, GetDataFloat(group, longNames ? "path_coefficient" : "pc", 0.0f)));
}

// Uses the short names, which Load picks when "time" is absent. A derived state that also wrote a
// "time" attribute would make Load look for the long names and miss these.
void CAnimatedObjectState::Save(qv::misc::CXmlElement& element) const
{
    element.Attr("t", qv::misc::FloatToString(m_Time));
    element.Attr("ba", m_BeginAnim ? "1" : "0");
    element.Attr("pp", std::to_string(m_PathPosition.point));
    element.Attr("pc", qv::misc::FloatToString(m_PathPosition.coefficient));
}

void CAnimatedObjectState::CopyFrom(const CAnimatedObjectState& other)
{
    m_Time = other.m_Time;
    m_BeginAnim = other.m_BeginAnim;
    m_PathPosition = other.m_PathPosition;
}

// ---------------------------------------------------------------------------
// Animation

CAnimation::CAnimation(qv::core::CGroupTimer* group)
    : m_Timer(qv::core::CTimeManager::Instance().AttachTimer(group))
{
    // Builds the shared segment before this constructor ends, so a CAnimation with static storage
    // is destroyed before the segment is.
    ScratchSegment();
}

CAnimation::CAnimation(const CAnimation& other)
    : m_Mode(other.m_Mode), m_States(other.m_States), m_Behavior(other.m_Behavior), m_Timer(other.m_Timer->Clone()),
      m_Direction(other.m_Direction), m_Time(other.m_Time), m_Active(other.m_Active)
{
    CopySegmentsFrom(other);
}

CAnimation& CAnimation::operator=(const CAnimation& other)
{
    // Without this test CopySegmentsFrom would clear the very list it is about to read, and the
    // animation would lose its segments.
    if (this == &other)
        return *this;
    qv::core::TimerPtr timer = other.m_Timer->Clone();
    m_Timer->Destroy();
    m_Timer = timer;
    m_Mode = other.m_Mode;
    // This can release the old keys while the old segments still point to them. No segment may be
    // looked up until CopySegmentsFrom has replaced them.
    m_States = other.m_States;
    m_Behavior = other.m_Behavior;
    m_Direction = other.m_Direction;
    m_Time = other.m_Time;
    m_Active = other.m_Active;
    CopySegmentsFrom(other);
    return *this;
}

CAnimation::~CAnimation()
{
    m_Segments.clear();
    m_States.clear();
    m_Timer->Destroy();
}

// Needs m_States to hold the other's keys already, since the new segments only borrow them.
// Copying the list of pointers instead would share the segment objects, and AddState and
// RemoveState change those in place.
void CAnimation::CopySegmentsFrom(const CAnimation& other)
{
    // The states are shared; each animation edits its own segments.
    m_Segments.clear();
    for (const SimpleAnimationPtr& s : other.m_Segments)
        m_Segments.push_back(new SimpleAnimation(s->from, s->to));
}

// Reads the behaviour only; the keys come through CAnimatedObject::LoadAnimation. An element
// without "behavior" gives loop, while an animation that never loads an element keeps the
// constructor's one.
void CAnimation::Load(const qv::core::CSettingsGroup& group)
{
    const std::string& b = group.GetValue("behavior");
    if (b == "one")
        m_Behavior = BehaviorOne;
    else if (b == "pingpong")
        m_Behavior = BehaviorPingPong;
    else if (b == "inverse")
        m_Behavior = BehaviorInverse;
    else
        m_Behavior = BehaviorLoop;
}

// With keys at 0 and 2 there is one segment, 0-2. Adding 1 splits it into 0-1 and 1-2, adding 3
// appends 2-3, and adding a key before 0 puts a new segment in front. A split replaces the begin
// flag the new key came with, whereas keys added in rising time order keep theirs.
bool CAnimation::AddState(const AnimatedObjectStatePtr& state)
{
    if (!state)
        return false;
    const float t = state->GetTime();
    auto pos = std::find_if(m_States.begin(), m_States.end(),
                            [t](const AnimatedObjectStatePtr& s) { return s->GetTime() > t; });
    const auto inserted = m_States.insert(pos, state);

    if (m_States.size() >= 2) {
        if (m_Segments.empty()) {
            m_Segments.push_back(new SimpleAnimation(m_States.front().get(), std::next(m_States.begin())->get()));
        } else {
            bool placed = false;
            for (auto it = m_Segments.begin(); it != m_Segments.end(); ++it) {
                SimpleAnimation& seg = **it;
                if (seg.from->GetTime() > t) {
                    m_Segments.insert(it, new SimpleAnimation(state.get(), seg.from));
                    placed = true;
                    break;
                }
                if (seg.from->GetTime() < t && t < seg.to->GetTime()) {
                    // The new key splits the segment and takes over the motion
                    // that began at the old segment's start.
                    m_Segments.insert(it, new SimpleAnimation(seg.from, state.get()));
                    state->SetBeginAnim(seg.from->IsBeginAnim());
                    seg.from = state.get();
                    placed = true;
                    break;
                }
            }
            if (!placed && inserted != m_States.begin())
                m_Segments.push_back(new SimpleAnimation(std::prev(inserted)->get(), state.get()));
        }
    }
    m_Active = !m_States.empty();
    return true;
}

bool CAnimation::RemoveState(const CAnimatedObjectState* state)
{
    auto st = std::find_if(m_States.begin(), m_States.end(),
                           [state](const AnimatedObjectStatePtr& s) { return s.get() == state; });
    if (!state || st == m_States.end())
        return false;
    // Closes the gap around an inner key: with 0-1 and 1-2, removing 1 stretches the first segment
    // to 0-2 and erases the second. For the first key there is no earlier segment to stretch, so
    // its segment just goes.
    for (auto it = m_Segments.begin(); it != m_Segments.end(); ++it) {
        if ((*it)->from != state)
            continue;
        if (it != m_Segments.begin())
            (*std::prev(it))->to = (*it)->to;
        m_Segments.erase(it);
        break;
    }
    // The last key starts no segment, so the loop above does not find it; the segment that ends in
    // it is dropped here.
    if (!m_Segments.empty() && m_Segments.back()->to == state)
        m_Segments.pop_back();
    // Keys of equal time can leave a zero-length segment elsewhere in the
    // list still naming the key; it must not outlive the key it points to.
    m_Segments.remove_if([state](const SimpleAnimationPtr& s) { return s->from == state || s->to == state; });
    // Comes last because it may free the key: `state` must not be used after this, and no segment
    // may still name it.
    m_States.erase(st);
    m_Active = !m_States.empty();
    return true;
}

void CAnimation::Clear()
{
    m_Segments.clear();
    m_States.clear();
}

SimpleAnimation* CAnimation::FindSegment(float t) const
{
    if (m_States.empty())
        return nullptr;
    // The end is exclusive, so at a key's exact time the segment starting there answers, and a
    // zero-length segment never matches.
    for (const SimpleAnimationPtr& s : m_Segments)
        if (s->from->GetTime() <= t && t < s->to->GetTime())
            return s.get();
    if (m_Segments.empty())
        return Scratch(m_States.front().get());
    // Past the end the last key shows, before the start the first. The keys'
    // own ends are the segment list's ends, except that a key added at the
    // time of another appends a zero-length segment, which must not show
    // after the last key.
    if (t >= m_States.back()->GetTime())
        return Scratch(m_States.back().get());
    if (t <= m_States.front()->GetTime())
        return Scratch(m_States.front().get());
    return nullptr;
}

CAnimatedObjectState* CAnimation::FindStateAt(float t) const
{
    for (const AnimatedObjectStatePtr& s : m_States)
        if (std::fabs(s->GetTime() - t) < kTimeEpsilon)
            return s.get();
    return nullptr;
}

void CAnimation::Advance()
{
    if (m_Mode != ModePlaying || !m_Active)
        return;
    // Reached when m_Active is still true without keys: in a new animation, or after Clear, which
    // leaves the flag alone. The clock is parked, so keys added afterwards do not run until Play
    // is called.
    if (m_States.empty()) {
        m_Timer->SetTime(0.0f);
        m_Timer->Pause(true);
        m_Mode = ModePaused;
        m_Active = false;
        m_Time = 0.0f;
        return;
    }
    // A pass runs from 0 to the last key's time, even when the first key lies later than 0. With a
    // duration of 2 and the timer at 500 ms, the time is 0.5 forwards and 1.5 backwards.
    const float duration = m_States.back()->GetTime();
    const float elapsed = m_Timer->GetTime() / 1000.0f;
    if (elapsed <= duration) {
        const bool backwards = m_Behavior == BehaviorInverse || (m_Behavior == BehaviorPingPong && m_Direction == -1);
        m_Time = backwards ? duration - elapsed : elapsed;
        return;
    }
    // The key list ran out: the overshoot is dropped.
    m_Timer->SetTime(0.0f);
    switch (m_Behavior) {
    case BehaviorInverse:
        m_Time = duration;
        break;
    case BehaviorPingPong:
        m_Direction = -m_Direction;
        m_Time = m_Direction == -1 ? duration : 0.0f;
        break;
    // The time stays on the last key while the timer is already back at 0, so a later Play runs
    // the keys from the start.
    case BehaviorOne:
        m_Timer->Pause(true);
        m_Mode = ModePaused;
        m_Time = duration;
        break;
    default:
        m_Time = 0.0f;
        break;
    }
}

void CAnimation::Play()
{
    if (m_Mode == ModePlaying)
        return;
    m_Timer->Pause(false);
    m_Mode = ModePlaying;
}

void CAnimation::Pause()
{
    if (m_Mode != ModePlaying)
        return;
    m_Timer->Pause(true);
    m_Mode = ModePaused;
}

void CAnimation::Stop()
{
    if (m_Mode != ModeStopped) {
        m_Timer->SetTime(0.0f);
        // The timer is paused only when leaving the playing mode, which pairs each pause with the
        // one resume in Play. SetMode changes the mode without touching the timer and so bypasses
        // this pairing.
        if (m_Mode == ModePlaying)
            m_Timer->Pause(true);
        m_Direction = 1;
        m_Mode = ModeStopped;
    }
    // Also done when already stopped, because SetTime may have moved the time since.
    m_Time = 0.0f;
}

// ---------------------------------------------------------------------------
// Animated object

CAnimatedObject::CAnimatedObject(qv::core::CGroupTimer* group) : m_Animation(group) {}

CAnimatedObject::~CAnimatedObject() = default;

bool CAnimatedObject::AddCurrentState(float time)
{
    AnimatedObjectStatePtr state = CreateState();
    if (!state) {
        qv::diag::CLog::Instance().Write("animation", qv::diag::LogError,
                                         "this object has no key states of its own; no key added at %g",
                                         static_cast<double>(time));
        return false;
    }
    // The time must be set before AddState, which sorts by it.
    state->SetTime(time);
    SaveState(state.get());
    return m_Animation.AddState(state);
}

bool CAnimatedObject::RemoveState(CAnimatedObjectState* state)
{
    if (!state)
        return false;
    return m_Animation.RemoveState(state);
}

void CAnimatedObject::SetSnap(bool snap) { m_Snap = snap; }

void CAnimatedObject::SaveState(CAnimatedObjectState* state)
{
    if (state)
        state->SetPathPosition(m_PathPosition);
}

// Adds to the keys already present; call ClearStates first to replace them.
void CAnimatedObject::LoadAnimation(const qv::core::CSettingsGroup& group)
{
    if (const qv::core::CSettingsGroup* anim = group.GetChildRef("animation"))
        m_Animation.Load(*anim);
    for (const qv::core::CSettingsGroup* g = group.GetChildRef("state", true); g; g = g->GetNextSiblingRef()) {
        AnimatedObjectStatePtr state = CreateState();
        if (!state) {
            qv::diag::CLog::Instance().Write("animation", qv::diag::LogError,
                                             "%s: this object has no key states of its own; its keys are skipped",
                                             group.GetId().c_str());
            return;
        }
        state->Load(*g);
        m_Animation.AddState(state);
    }
}

AnimatedObjectStatePtr CAnimatedObject::CreateState() { return AnimatedObjectStatePtr(); }

bool CAnimatedObject::ApplyState(const CAnimatedObjectState*, const CAnimatedObjectState*, float) { return true; }

void CAnimatedObject::UpdateAnimation()
{
    if (m_Animation.GetMode() != CAnimation::ModePlaying)
        return;
    // The mode is tested before this call only. When behaviour one pauses itself here, the last
    // key's time is still applied below.
    m_Animation.Advance();
    ApplyTime(m_Animation.GetTime());
}

bool CAnimatedObject::ApplyTime(float t)
{
    // A last time of -1 means nothing was shown yet and lets any t through. A skipped call leaves
    // the stored time alone, so small steps add up: after 0.5, 0.5006 is skipped but 0.5012 is
    // shown. To show the same time again after editing a key, set the last applied time to -1
    // first.
    if (std::fabs(m_LastAppliedTime + 1.0f) >= kTimeEpsilon && std::fabs(m_LastAppliedTime - t) < kTimeEpsilon)
        return false;
    m_LastAppliedTime = t;
    SimpleAnimation* segment = m_Animation.FindSegment(t);
    if (!segment)
        return false;
    // Copy out of the segment at once: it may be the shared scratch one.
    const CAnimatedObjectState* from = segment->from;
    const CAnimatedObjectState* to = segment->to;
    if (!from->IsBeginAnim())
        return ApplyState(from, nullptr, 0.0f);
    const float span = to->GetTime() - from->GetTime();
    // Keys at 1 and 3 with t = 1.5 give 0.5 / 2 = 0.25. The test keeps keys of equal time, and the
    // scratch segment, from dividing by zero.
    const float fraction = std::fabs(span) < kTimeEpsilon ? 0.0f : (t - from->GetTime()) / span;
    return ApplyState(from, to, fraction);
}

void CAnimatedObject::PlayAnimation() { m_Animation.Play(); }

void CAnimatedObject::PauseAnimation() { m_Animation.Pause(); }

bool CAnimatedObject::StopAnimation()
{
    m_Animation.Stop();
    // Returns false without a redraw when time 0 was the last one shown.
    return ApplyTime(0.0f);
}

bool CAnimatedObject::SetPath(CPath* path)
{
    if (m_Path == path)
        return false;
    // Only the pointer changes; the path position keeps its point and coefficient from the former
    // path.
    m_Path = path;
    return true;
}

} // namespace kd
