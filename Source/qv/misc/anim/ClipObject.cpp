/*
 * Plays a keyframe track on an object. A step compares the object's clock with m_LastTime, hands
 * the keypoints passed in between to the virtual setters, starts their sounds, and then blends the
 * two keypoints around the present moment. The clock is an own timer or the shared time less
 * m_StartTime; SetTime, MoveTime, Play and Stop steer the next step through that clock and
 * m_LastTime. Started sounds go into one list shared by all objects and keyed by object pointer,
 * so an object must take its entries out before it dies.
 */
#include "qv/misc/anim/ClipObject.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qv/sound/AudioManager.h"
#include "qv/core/TimeManager.h"
#include "qv/misc/anim/PathObject.h"

namespace qv {
namespace misc {
namespace anim {

namespace {

// The clip-sound list: one (object, sound id) pair per sound a sound point
// started and that is still tracked. Removal moves the last entry into the
// freed place.
struct ClipSound
{
    const CClipObject* object;
    uint32_t id;
};

std::vector<ClipSound>& ClipSounds()
{
    // Allocated once and not freed, so objects destroyed during program exit can still reach the
    // list.
    static std::vector<ClipSound>* list = new std::vector<ClipSound>();
    return *list;
}

const CClipObject::Id& EmptyObjectId()
{
    static const CClipObject::Id empty;
    return empty;
}

int32_t TruncMs(double ms)
{
    // The negated test also catches NaN, which comes out as INT32_MIN; casting NaN or a value out
    // of range to an integer would be undefined.
    if (!(ms > -2147483648.0 && ms < 2147483647.0))
        return ms > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(ms);
}

// Stays in 0..m-1 for negative a, where % alone would go negative: -300 with m 1000 gives 700. m
// must be above 0.
int64_t FloorMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// Path positions normalised into [0, 1].
float NormalisePathPos(float p)
{
    // 1.25 becomes 0.25 and -0.25 becomes 0.75. Values up to 1.001 are left as they are, so that
    // an exact 1 stays the end of the path instead of folding to 0.
    float a = std::fabs(p);
    if (a > 1.001f)
        a -= std::floor(a);
    return p < 0.0f ? 1.0f - a : a;
}

} // namespace

CClipObject::CClipObject(qv::core::CGroupTimer* group)
{
    std::memset(static_cast<void*>(&m_Current), 0, sizeof(m_Current));
    m_Current.Colour = qv::graphics::Color();
    if (group)
        m_Timer = qv::core::CTimeManager::Instance().AttachTimer(group);
    else
        m_StartTime = TruncMs(qv::core::CTimeManager::Instance().GetTime());
}

// m_Source and m_Target start as null in the copy; the keyframe step sets them before it
// interpolates. Tracked sounds stay with the original.
CClipObject::CClipObject(const CClipObject& o)
    : m_Path(o.m_Path), m_Description(o.m_Description), m_UserFlags(o.m_UserFlags),
      m_SoundsDisabled(o.m_SoundsDisabled), m_Visible(o.m_Visible), m_Owned(o.m_Owned), m_State(o.m_State),
      m_AnimationType(o.m_AnimationType), m_Direction(o.m_Direction), m_LastTime(o.m_LastTime),
      m_KeyPoints(o.m_KeyPoints), m_Current(o.m_Current), m_StartTime(o.m_StartTime),
      m_OwnedKeyPoints(o.m_OwnedKeyPoints)
{
    // The copied pointer still aims at the other object's vector and must be turned to this
    // object's own buffer, or it would dangle once the original dies.
    if (m_Owned)
        m_KeyPoints = m_OwnedKeyPoints.data();
    if (o.m_Timer)
        m_Timer = o.m_Timer->Clone();
}

CClipObject::~CClipObject()
{
    // An entry left behind could be taken for that of a later object at the same address.
    StopAllSounds();
    if (m_Timer)
        m_Timer->Destroy();
}

const CClipObject::Id& CClipObject::GetResourceId() const { return EmptyObjectId(); }

Location CClipObject::GetLocation() const { return Location(GetPos(), GetPoly(), GetAngle()); }

bool CClipObject::IsContains(const Vector<float>& point) const { return GetLocation().IsContains(point); }

// A null description leaves the object without keypoints, so the keyframe step does nothing. The
// clock, the play state and m_LastTime are kept.
void CClipObject::Load(const ClipObjectBase* d, const LoadPathHelper& paths)
{
    m_OwnedKeyPoints.clear();
    m_Owned = 0;
    StopAllSounds();
    m_Description = d;
    m_KeyPoints = d && d->KeyPointCount ? d->GetKeyPoints() : nullptr;
    if (!d)
        return;
    SetPos(d->Pos);
    SetPoly(d->Polygon);
    SetAngle(d->Angle);
    SetColor(d->Colour);
    SetAdditiveBlend(d->AdditiveBlend != 0);
    SetFlipFlags(d->FlipFlags);
    m_UserFlags = d->UserFlags;
    m_Visible = d->Visible ? 1 : 0;
    if (d->AnimationType >= 0 && d->AnimationType <= 2)
        m_AnimationType = static_cast<uint8_t>(d->AnimationType);
    if (d->AnimationDirection >= 0 && d->AnimationDirection <= 1)
        m_Direction = static_cast<uint8_t>(d->AnimationDirection);
    // The path is linked after SetPos, so on a fresh object the described position is stored as
    // given, without projection.
    if (!d->PathId.empty())
        SetPath(paths(d->PathId));
}

const CClipObject::Id& CClipObject::GetId() const { return m_Description ? m_Description->ObjectId : EmptyObjectId(); }

bool CClipObject::IsSnapToPath() const { return m_Description && m_Description->SnapToPath; }

void CClipObject::SetPos(const Vector<float>& pos)
{
    if (IsSnapToPath() && m_Path)
    {
        Vector<float> offset;
        const float f = m_Path->GetCurve().GetNearestPos(pos, offset);
        SetPosDirect(m_Path->GetCurve().GetPointAt(f));
        return;
    }
    SetPosDirect(pos);
}

void CClipObject::SetAnimationType(int type)
{
    if (type >= 0 && type <= 2)
        m_AnimationType = static_cast<uint8_t>(type);
}

void CClipObject::SetAnimationDirection(int direction)
{
    if (direction >= 0 && direction <= 1)
        m_Direction = static_cast<uint8_t>(direction);
}

int CClipObject::GetKeyPointCount() const { return m_KeyPoints && m_Description ? m_Description->KeyPointCount : 0; }

int64_t CClipObject::ClockNow() const
{
    if (m_Timer)
        return TruncMs(m_Timer->GetTime());
    // SetTime stores now - ms as the start: at 5000, SetTime(1200) gives 3800, and this line then
    // reads 1200. The subtraction is done in 64 bits so that it cannot overflow.
    return int64_t(TruncMs(qv::core::CTimeManager::Instance().GetTime())) - m_StartTime;
}

int CClipObject::GetElapsed() const
{
    const int64_t n = ClockNow();
    // Keeps one step of room at either end of the int range, because SetTime and Play subtract 1
    // from the result.
    return static_cast<int>(std::max<int64_t>(INT32_MIN + 1, std::min<int64_t>(INT32_MAX - 1, n)));
}

// Folds the elapsed time into the track by type and direction, without regard to the play state.
// With P = 1000, a loop at 2300 reads 300 forward and 700 backward; ping-pong at 1300 reads 700
// forward and 300 backward.
int CClipObject::GetTime() const
{
    const int n = GetKeyPointCount();
    if (n == 0)
        return 0;
    const int64_t P = m_KeyPoints[n - 1].Time;
    if (P <= 0)
        return 0;
    const int64_t E = GetElapsed();
    const bool backward = m_Direction == AnimationDirectionBackward;
    switch (m_AnimationType)
    {
    case AnimationTypeLoop:
    {
        int64_t m = FloorMod(E, P);
        if (m == 0 && E != 0)
            m = P; // an exact multiple reads as the end, not 0
        return static_cast<int>(backward ? P - m : m);
    }
    case AnimationTypePingPong:
    {
        int64_t m = FloorMod(E, 2 * P);
        if (m == 0 && E != 0)
            m = 2 * P;
        if (backward)
            return static_cast<int>(std::llabs(m - P));
        return static_cast<int>(m <= P ? m : 2 * P - m);
    }
    default:
    {
        const int64_t v = std::max<int64_t>(0, std::min<int64_t>(P, E));
        return static_cast<int>(backward ? P - v : v);
    }
    }
}

int CClipObject::GetPeriodTime() const
{
    const int n = GetKeyPointCount();
    if (n == 0)
        return 0;
    const int P = m_KeyPoints[n - 1].Time;
    return m_AnimationType == AnimationTypePingPong ? 2 * P : P;
}

const CClipObject::Id& CClipObject::GetSound(int ms) const
{
    if (!m_Description)
        return EmptyObjectId();
    const CClipsLoader::SoundPoint* s = m_Description->GetSoundPoints();
    for (int i = 0; i < m_Description->SoundPointCount; ++i)
        if (s[i].Time == ms)
            return s[i].Name;
    return EmptyObjectId();
}

CClipObject::KeyPoint CClipObject::GetState() const
{
    KeyPoint k;
    std::memset(static_cast<void*>(&k), 0, sizeof(k));
    k.Pos = GetPos();
    if (IsSnapToPath() && m_Path)
    {
        Vector<float> offset;
        k.PathPos = m_Path->GetCurve().GetNearestPos(k.Pos, offset);
    }
    k.Polygon = GetPoly();
    k.Angle = GetAngle();
    k.Colour = GetColor();
    k.FlipFlags = GetFlipFlags();
    k.CustomFlags = GetCustomFlags();
    return k;
}

// Edits to the copy do not reach the description, and m_KeyPoints is turned to the copy so that
// the keyframe step sees them. Load clears the copy, which ends the life of pointers into it.
void CClipObject::MakeKeyPointsOwned()
{
    if (m_Owned)
        return;
    const int n = GetKeyPointCount();
    m_OwnedKeyPoints.assign(m_KeyPoints, m_KeyPoints + n);
    m_Owned = 1;
    m_KeyPoints = n ? m_OwnedKeyPoints.data() : nullptr;
}

const CClipObject::KeyPoint* CClipObject::FindKeyPoint(int ms) const
{
    for (int i = 0, n = GetKeyPointCount(); i < n; ++i)
        if (m_KeyPoints[i].Time == ms)
            return &m_KeyPoints[i];
    return nullptr;
}

CClipObject::KeyPoint* CClipObject::FindKeyPoint(int ms)
{
    MakeKeyPointsOwned();
    for (KeyPoint& k : m_OwnedKeyPoints)
        if (k.Time == ms)
            return &k;
    return nullptr;
}

void CClipObject::UpdateIfTimeChanged()
{
    if (GetElapsed() != m_LastTime)
        ProcessKeyPoints();
}

// Unless stopped, this is a walk in two phases: keypoints up to L, the last processed time, are
// passed over, and those after L up to N, the present time, are applied in order. S is the elapsed
// time at which the walk reaches keypoint cur. A loop with keypoints at 0, 400 and 1000, L = 900
// and N = 1100 applies 1000 and then 0, both at S = 1000, moves on to 400 at S = 1400 and blends
// by (1100 - 1000) / 400 = 0.25.
void CClipObject::ProcessKeyPoints()
{
    const int n = GetKeyPointCount();
    if (n == 0)
        return;
    const KeyPoint* kp = m_KeyPoints;
    const int64_t N = GetElapsed();

    if (m_State == AnimationStateStopped)
    {
        // Show the track at N by the keypoints' own times, without sounds.
        if (n == 1)
            ApplyKeyPoint(kp[0], kNoSound, -1);
        else if (N > kp[n - 1].Time)
        {
            m_Source = m_Target = &kp[n - 1];
            InterpolateKeyPoints(0.5f, m_Current);
            ApplyKeyPoint(m_Current, kNoSound, -1);
        }
        else
        {
            for (int i = 0; i + 1 < n; ++i)
            {
                if (kp[i].Time <= N && N <= kp[i + 1].Time)
                {
                    const int64_t span = int64_t(kp[i + 1].Time) - kp[i].Time;
                    // A keypoint that does not interpolate holds the source at x = 0; the span
                    // test keeps the division from zero.
                    const float x = kp[i].Interpolate && span > 0 ? float(N - kp[i].Time) / float(span) : 0.0f;
                    m_Source = &kp[i];
                    m_Target = &kp[i + 1];
                    InterpolateKeyPoints(x, m_Current);
                    ApplyKeyPoint(m_Current, kNoSound, -1);
                    break;
                }
            }
        }
        m_LastTime = static_cast<int32_t>(N);
        return;
    }

    if (n == 1)
    {
        if (m_LastTime == -1)
            ApplyKeyPoint(kp[0], 0, -1);
        m_LastTime = static_cast<int32_t>(N);
        return;
    }

    const int64_t P = kp[n - 1].Time;
    int type = m_AnimationType;
    // Also keeps FloorMod below from dividing by a cycle length of zero.
    if (P <= 0)
        type = AnimationTypeOnce; // every keypoint at 0: the track shows as still
    int64_t L = m_LastTime;
    if (L != -1 && N < L)
        L = N - 1; // the clock went back: walk again from just before the new time
    const int64_t C = type == AnimationTypePingPong ? 2 * P : P;
    if (type != AnimationTypeOnce)
    {
        const int64_t from = L == -1 ? 0 : L;
        // With C = 1000, L = 0 and N = 20000 the walk resumes from L = 12000 and covers only the
        // last eight cycles.
        if (N - from > int64_t(MaxCyclesPerStep) * C)
            L = N - int64_t(MaxCyclesPerStep) * C;
    }

    int first, end, step;
    if (m_Direction == AnimationDirectionBackward)
    {
        first = n - 1;
        end = 0;
        step = -1;
    }
    else
    {
        first = 0;
        end = n - 1;
        step = 1;
    }
    int cur = first;
    // Start of the cycle that holds L: 2300 with C = 1000 gives 2000. A once track is walked from
    // 0 each time.
    int64_t S = (L == -1 || type == AnimationTypeOnce) ? 0 : L - FloorMod(L, C);

    // Advances one keypoint in walk order (S grows by the time difference).
    auto advance = [&]() {
        const int next = cur + step;
        // Going backward, both the step and the time difference are negative, so S still grows:
        // from 1000 to 400 adds 600.
        S += step * (int64_t(kp[next].Time) - kp[cur].Time);
        cur = next;
    };
    // At the end keypoint: false for a once track; a loop goes back to the first
    // keypoint at the same track time; ping-pong turns round and moves on, so the
    // turning keypoint is applied (and its sound started) once per turn.
    auto endRule = [&]() -> bool {
        if (type == AnimationTypeOnce)
            return false;
        if (type == AnimationTypeLoop)
            cur = first;
        else
        {
            std::swap(first, end);
            step = -step;
            advance();
        }
        return true;
    };

    // Each phase visits at most MaxCyclesPerStep + 2 cycles of 2 n keypoints;
    // the guard only matters for keypoint times that do not ascend.
    int64_t budget = int64_t(MaxCyclesPerStep + 3) * 2 * n + 4;
    while (S <= L)
    {
        if (--budget < 0)
        {
            m_LastTime = static_cast<int32_t>(N);
            return;
        }
        if (cur == end)
        {
            if (!endRule())
                return; // a finished once track keeps showing its end
        }
        else
            advance();
    }
    while (S <= N)
    {
        if (--budget < 0)
        {
            m_LastTime = static_cast<int32_t>(N);
            return;
        }
        // Sound points are matched by the keypoint's own time, while S tells when the walk reached
        // it and so how late the sound is.
        ApplyKeyPoint(kp[cur], kp[cur].Time, S);
        if (cur == end)
        {
            if (!endRule())
            {
                m_LastTime = static_cast<int32_t>(N);
                return;
            }
        }
        else
            advance();
    }
    // prev is the keypoint last passed, and S - h the time at which it was reached. Right on prev
    // there is nothing to blend, and a keypoint that does not interpolate stays shown until the
    // next one is reached.
    const int prev = cur - step;
    if (prev >= 0 && prev < n)
    {
        const int64_t h = std::llabs(int64_t(kp[cur].Time) - kp[prev].Time);
        if (h > 0 && N != S - h && kp[prev].Interpolate)
        {
            m_Source = &kp[prev];
            m_Target = &kp[cur];
            InterpolateKeyPoints(float(N - (S - h)) / float(h), m_Current);
            ApplyKeyPoint(m_Current, kNoSound, -1);
        }
    }
    m_LastTime = static_cast<int32_t>(N);
}

void CClipObject::InterpolateKeyPoints(float x, KeyPoint& out) const
{
    const KeyPoint& s = *m_Source;
    const KeyPoint& t = *m_Target;
    auto lerp = [x](float a, float b) { return a + (b - a) * x; };
    out.Pos = Vector<float>(lerp(s.Pos.X, t.Pos.X), lerp(s.Pos.Y, t.Pos.Y));
    out.Angle = lerp(s.Angle, t.Angle);
    for (int i = 0; i < 4; ++i)
        out.Polygon[i] = Vector<float>(lerp(s.Polygon[i].X, t.Polygon[i].X), lerp(s.Polygon[i].Y, t.Polygon[i].Y));
    auto channel = [x](int16_t a, int16_t b) { return static_cast<int16_t>(a + (b - a) * x); };
    out.Colour.Red = channel(s.Colour.Red, t.Colour.Red);
    out.Colour.Green = channel(s.Colour.Green, t.Colour.Green);
    out.Colour.Blue = channel(s.Colour.Blue, t.Colour.Blue);
    out.Colour.Alpha = channel(s.Colour.Alpha, t.Colour.Alpha);
    if (m_Path)
        out.PathPos = InterpolatePathPos(x);
    // Flags cannot be blended. Flip flags hold the source's value until x passes 0.999; custom
    // flags are passed on only near the two ends and read 0 in between.
    if (x > 0.999f)
    {
        out.FlipFlags = t.FlipFlags;
        out.CustomFlags = t.CustomFlags;
    }
    else
    {
        out.FlipFlags = s.FlipFlags;
        out.CustomFlags = x < 0.001f ? s.CustomFlags : 0;
    }
}

// On a closed path takes the shorter way round. From 0.9 to 0.1, forward is 0.2 and backward 0.8,
// so x = 0.75 gives 1.05, folded to 0.05; from 0.1 to 0.9 it goes backward to -0.05, folded to
// 0.95.
float CClipObject::InterpolatePathPos(float x) const
{
    const float s = NormalisePathPos(m_Source->PathPos);
    const float t = NormalisePathPos(m_Target->PathPos);
    if (!m_Path || !m_Path->IsClosed())
        return s + (t - s) * x;
    const float forward = (s > t || t > 1.001f) ? 1.0f - s + t : t - s;
    const float backward = (t >= 0.0f && s >= t) ? s - t : 1.0f - t + s;
    const float r = forward < backward ? s + forward * x : s - backward * x;
    return NormalisePathPos(r);
}

void CClipObject::ApplyKeyPoint(const KeyPoint& k, int64_t soundKey, int64_t reachedAt)
{
    if (IsSnapToPath() && m_Path)
        SetPosDirect(m_Path->GetCurve().GetPointAt(k.PathPos));
    else
        SetPosDirect(k.Pos);
    SetPoly(k.Polygon);
    SetAngle(k.Angle);
    SetColor(k.Colour);
    SetFlipFlags(k.FlipFlags);
    SetCustomFlags(k.CustomFlags);

    if (m_SoundsDisabled || !m_Description || m_Description->SoundPointCount == 0 || soundKey == kNoSound)
        return;
    const CClipsLoader::SoundPoint* sp = m_Description->GetSoundPoints();
    const CClipsLoader::SoundPoint* found = nullptr;
    for (int i = 0; i < m_Description->SoundPointCount; ++i)
        if (sp[i].Time == soundKey && !sp[i].Name.empty())
        {
            found = &sp[i];
            break;
        }
    if (!found)
        return;
    qv::core::CAudioManager& audio = qv::core::CAudioManager::Instance();
    // How long ago the keypoint was passed: reached at 1000 with the clock at 1030 is 30 ms late,
    // and the sound is moved to 0.03 s to stay in step with the track. A reachedAt of -1 counts as
    // on time.
    const int64_t late = reachedAt == -1 ? 0 : GetElapsed() - reachedAt;
    // A length of 0 means "not known yet" (a sample loaded on first play):
    // it is read again from the playing sound below.
    double length = 0.0;
    if (audio.GetRepeatCount(found->Name) != -1)
    {
        length = audio.GetLength(found->Name);
        if (length > 0.0 && double(late) >= length)
            return;
    }
    const uint32_t id = audio.PlayDeclared(found->Name);
    if (id == 0)
        return;
    if (length <= 0.0)
        length = audio.GetLength(id);
    if (length <= 0.0)
        return;
    if (double(late) > length)
    {
        audio.Stop(id, 0.0f);
        return;
    }
    // The length is raised to at least 1 before the cast, since a fraction below 1 would become 0
    // and divide by zero.
    const int64_t into = late % static_cast<int64_t>(length > 1.0 ? length : 1.0);
    if (into != 0)
        audio.SetPosition(id, static_cast<float>(into) / 1000.0f);
    ClipSounds().push_back(ClipSound{this, id});
    PurgeFinishedSounds();
}

// A jump: m_LastTime is put just behind the new clock time, so keypoints in between are passed
// over without being applied or heard.
void CClipObject::SetTime(int ms, bool process)
{
    if (GetKeyPointCount() == 0)
        return;
    if (m_Timer)
        m_Timer->SetTime(static_cast<float>(ms));
    else
        m_StartTime = TruncMs(qv::core::CTimeManager::Instance().GetTime()) - ms;
    m_LastTime = GetElapsed() - 1;
    if (process)
        ProcessKeyPoints();
}

// Unlike SetTime it leaves m_LastTime alone, so while playing, a move from 200 to 900 applies a
// keypoint at 400 on the way and can start its sound late.
void CClipObject::MoveTime(int ms, bool process)
{
    if (GetKeyPointCount() == 0)
        return;
    if (m_Timer)
        m_Timer->SetTime(static_cast<float>(ms));
    else
        m_StartTime = TruncMs(qv::core::CTimeManager::Instance().GetTime()) - ms;
    if (process)
        ProcessKeyPoints();
}

// Pausing needs a timer of the object's own, as the shared clock serves other objects too. The
// elapsed time is read before m_Timer is set, since ClockNow switches to the timer then, and is
// carried over so that the track does not jump.
void CClipObject::EnsureOwnTimer()
{
    if (m_Timer)
        return;
    qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
    const int64_t elapsed = ClockNow();
    m_Timer = tm.AttachTimer(tm.GetRoot());
    m_Timer->SetTime(static_cast<float>(elapsed));
}

// Goes on from where the clock stands and does not rewind. With m_LastTime put 1 ms behind, the
// next step does not catch up on keypoints passed before the call.
void CClipObject::Play()
{
    if (m_State == AnimationStatePaused)
    {
        PurgeFinishedSounds();
        PauseSounds(false);
    }
    if (GetKeyPointCount() == 0)
        return;
    if (m_Timer && m_Timer->IsPaused())
        m_Timer->Pause(false);
    m_LastTime = GetElapsed() - 1;
    m_State = AnimationStatePlaying;
}

void CClipObject::Pause()
{
    PurgeFinishedSounds();
    PauseSounds(true);
    if (GetKeyPointCount() == 0)
        return;
    EnsureOwnTimer();
    if (!m_Timer->IsPaused())
        m_Timer->Pause(true);
    m_State = AnimationStatePaused;
}

void CClipObject::Stop()
{
    StopAllSounds();
    if (GetKeyPointCount() == 0)
        return;
    EnsureOwnTimer();
    m_Timer->SetTime(0.0f);
    if (!m_Timer->IsPaused())
        m_Timer->Pause(true);
    // -1 makes the next walk begin at the first keypoint, and since it differs from the elapsed 0,
    // UpdateIfTimeChanged runs a step that shows the track at 0.
    m_LastTime = -1;
    m_State = AnimationStateStopped;
}

// Mutes running sounds by volume instead of stopping them, so those still playing can be heard
// again once sounds are enabled; meanwhile ApplyKeyPoint starts no new ones.
void CClipObject::DisableSounds(bool off)
{
    if ((m_SoundsDisabled != 0) == off)
        return;
    m_SoundsDisabled = off ? 1 : 0;
    PurgeFinishedSounds();
    bool any = false;
    for (const ClipSound& s : ClipSounds())
        any = any || s.object == this;
    if (!any)
        return;
    qv::core::CAudioManager& audio = qv::core::CAudioManager::Instance();
    for (const ClipSound& s : ClipSounds())
        if (s.object == this)
            audio.SetVolume(s.id, off ? 0.0f : audio.GetMaxVolume(s.id), 0.0f, 0.0f);
}

void CClipObject::StopAllSounds()
{
    PurgeFinishedSounds();
    StopSounds();
}

// Only this object's entries are tested. i stays put after a removal, because the entry moved in
// from the back has not been looked at yet.
void CClipObject::PurgeFinishedSounds()
{
    std::vector<ClipSound>& list = ClipSounds();
    for (size_t i = 0; i < list.size();)
    {
        if (list[i].object == this && !qv::core::CAudioManager::Instance().IsSound(list[i].id))
        {
            list[i] = list.back();
            list.pop_back();
        }
        else
            ++i;
    }
}

void CClipObject::StopSounds()
{
    std::vector<ClipSound>& list = ClipSounds();
    for (size_t i = 0; i < list.size();)
    {
        if (list[i].object == this)
        {
            qv::core::CAudioManager::Instance().Stop(list[i].id, 0.0f);
            list[i] = list.back();
            list.pop_back();
        }
        else
            ++i;
    }
}

void CClipObject::PauseSounds(bool pause)
{
    for (const ClipSound& s : ClipSounds())
        if (s.object == this)
            qv::core::CAudioManager::Instance().Pause(s.id, pause);
}

// Finished sounds still count until their object purges them.
size_t CClipObject::GetTrackedSoundCount() { return ClipSounds().size(); }

} // namespace anim
} // namespace misc
} // namespace qv
