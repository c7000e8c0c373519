/*
 * Moves, resizes, sinks and draws the paddle. A pointer move changes m_Position at once and is
 * then passed to the attached effects; DoUpdate turns the timer's frame delta into the morph,
 * keeps the resulting width inside the playfield, sizes the body and then applies the sink.
 * SetSizeState picks a target, and UpdateMorph walks the pair m_CurrentState and m_MorphProgress
 * towards it; width and centre picture both come from that pair. Load fills the state table and
 * the shared body sizes these steps rely on. Pictures and shadows are both placed through
 * ForEachPiece, so they agree.
 */
#include "game/play/paddle/Board.h"

#include <algorithm>
#include <cmath>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/Ball.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

// The body size of each state, shared by every paddle and rebuilt by each Load.
Vec g_BodySizes[SizeCount];

const qv::core::CSettingsGroup& BoardConstants() { return GetConstants().GetChild(Key("board")); }

const std::string& CollisionSound(const char* key)
{
    return GetConstants().GetChild(Key("collisions")).GetChild(Key("sounds")).GetValue(Key(key));
}

// A picture without a texture counts as zero wide, so a missing side adds nothing to the sums made
// in Load and DoUpdate.
float PictureWidth(const qv::graphics::CImage& image)
{
    const qv::graphics::CTexture* texture = image.GetTexture();
    return texture ? static_cast<float>(texture->GetWidth()) : 0.0f;
}

float PictureHeight(const qv::graphics::CImage& image)
{
    const qv::graphics::CTexture* texture = image.GetTexture();
    return texture ? static_cast<float>(texture->GetHeight()) : 0.0f;
}

void LoadPicture(qv::graphics::CImage& image, const qv::core::CSettingsGroup& group, const char* key)
{
    image.SetTexture(qv::StringA88(group.GetValue(Key(key)).c_str()), true);
}

} // namespace

CBoard::CBoard() : m_Body(this)
{
    SetDrawOrder(DrawOrderBoard);
    // Morph and sink both run on this timer's frame delta, so they stand still while it reports
    // zero.
    m_Timer = GetTimeManager().AttachTimer(FindTimerGroup("bonus_main_timer"));
    m_Body.SetBoxShape(50.0f, 50.0f);

    const qv::core::CSettingsGroup& board = BoardConstants();
    const float y = GetDataFloat(board.GetChild(Key("pos")), "y", 700.0f);
    // The values set in the class definition serve as the fallbacks here, so a constant left out
    // of the data keeps its built-in value.
    m_MaxDepth = GetDataFloat(board.GetChild(Key("max_down_deep")), "value", m_MaxDepth);
    m_DownSpeed = GetDataFloat(board.GetChild(Key("down_speed")), "value", m_DownSpeed);
    m_UpSpeed = GetDataFloat(board.GetChild(Key("up_speed")), "value", m_UpSpeed);
    const char* const pulseKeys[7] = {"base_alpha",        "pulse_alpha_max",    "go_max_pulse_time", "go_min_pulse_time",
                                      "deep_alpha_inc_max", "go_down_work_part", "go_up_work_part"};
    for (int i = 0; i < 7; ++i)
        m_PulseSettings[i] = GetDataFloat(board.GetChild(Key(pulseKeys[i])), "value", m_PulseSettings[i]);

    m_Position = Vec(512.0f, y);
    // The resting height. UpdateSink measures from it, so a y given later through SetPos lasts
    // only until the next sink.
    m_BaseY = y;
    m_Body.SetPosition(512.0f, y);
    m_Body.RaiseFlag(physics::BodyFlagTrigger);
    m_Body.SetKind(physics::KindPaddle);
}

CBoard::~CBoard()
{
    // The effects go while the paddle is whole: their OnDetach may still ask
    // for it (alpha, flags, the level's icon panel).
    m_BoardEffects.clear();
    ClearEffects();
}

TypeId CBoard::GetStaticTypeId()
{
    static const char* const id = MakeTypeId("Source/game/board", 95);
    return id;
}

bool CBoard::Load(const qv::core::CSettingsGroup& group)
{
    // Cleared because a second Load would otherwise append its points to the old ones. The side
    // pictures must be loaded before the points, whose x is a fraction of the left side's width.
    m_OffsetPoints.clear();
    LoadPicture(m_LeftSideTop, group, "left_side_image_top");
    LoadPicture(m_LeftSide, group, "left_side_image");
    m_LeftSideWidth = PictureWidth(m_LeftSide);
    LoadPicture(m_RightSideTop, group, "right_side_image_top");
    LoadPicture(m_RightSide, group, "right_side_image");
    m_RightSideWidth = PictureWidth(m_RightSide);
    LoadPicture(m_FlameImage, group, "flame_image");

    if (const qv::core::CSettingsGroup* offsets = group.GetChildRef(Key("offset_points")))
    {
        // Offsets are fractions of the 40-unit body height. With a common offset of 0.1 and a left
        // side 30 wide, a point (0.5, 0.2) becomes (15, 8 + 4).
        m_CommonOffset = GetDataFloat(*offsets, "common_offset_y", 0.0f) * Height;
        for (const qv::core::CSettingsGroup* p = offsets->GetFirstChildRef(); p; p = p->GetNextSiblingRef())
            if (p->GetId() == Key("point"))
                m_OffsetPoints.push_back(Vec(GetDataFloat(*p, "x", 0.0f) * m_LeftSideWidth,
                                             GetDataFloat(*p, "y", 0.0f) * Height + m_CommonOffset));
    }

    if (const qv::core::CSettingsGroup* states = group.GetChildRef(Key("states")))
    {
        // From the biggest down: a state's own "to_next_state_delay" is read
        // after the bigger state derived one for it, so the explicit one wins.
        for (int k = SizeCount - 1; k >= 0; --k)
        {
            SizeState& state = m_States[k];
            state.Id = kSizeClassNames[k];
            const qv::core::CSettingsGroup* found = nullptr;
            for (const qv::core::CSettingsGroup* s = states->GetFirstChildRef(); s && !found; s = s->GetNextSiblingRef())
                if (s->GetId() == Key("state") && s->GetValue(Key("id")) == state.Id)
                    found = s;
            // A state the data doesn't describe keeps its earlier width and pictures, while one
            // described without an image gets width zero.
            if (!found)
                continue;
            const std::string image = GetDataText(*found, "image", "");
            const std::string imageTop = GetDataText(*found, "image_top", "");
            state.Width = 0.0f;
            if (image.empty())
                continue;
            state.Image.SetTexture(qv::StringA88(image.c_str()), true);
            state.ImageTop.SetTexture(qv::StringA88(imageTop.c_str()), true);
            state.Image.SetAnimationK(0.0f);
            state.ImageTop.SetAnimationK(0.0f);
            const qv::graphics::CTexture* texture = state.Image.GetTexture();
            const unsigned frames = texture ? texture->GetFrameCount() : 0;
            // The count is unsigned, so subtracting one from zero would wrap to a huge frame
            // number.
            if (frames > 0)
                state.Image.SetFrame(frames - 1);
            // Here and for the delay below, -1 marks an entry that is absent: the width then falls
            // back to the picture's own, the delay to the one derived from the bigger state.
            const float width = GetDataFloat(*found, "width", -1.0f);
            state.Width = width > -1.0f ? width : PictureWidth(state.Image);
            state.Height = PictureHeight(state.Image);
            const float delay = GetDataFloat(*found, "to_next_state_delay", -1.0f);
            if (delay > -1.0f)
                state.MorphDelay = delay;
            if (k > 0)
            {
                // This state's picture shows the growth into it, so its timing belongs to the next
                // smaller state. The last frame is the finished look and takes no morph time: 5
                // frames over 400 ms give a delay of 320 ms.
                const float total = texture ? static_cast<float>(texture->GetAnimTime()) : 0.0f;
                const int32_t n = static_cast<int32_t>(frames);
                m_States[k - 1].MorphFrames = n;
                m_States[k - 1].MorphDelay = n >= 2 ? total - total / static_cast<float>(n) : total;
            }
        }
        // There is no bigger state to grow into, so even an explicit delay for the biggest one is
        // dropped.
        m_States[SizeGiant].MorphDelay = 0.0f;
    }

    for (int k = 0; k < SizeCount; ++k)
        g_BodySizes[k] = Vec(m_States[k].Width + m_LeftSideWidth + m_RightSideWidth, Height);

    // An unknown size name falls back to medium.
    const std::string size = GetDataText(group, "size", "medium");
    int32_t start = SizeMedium;
    for (int k = 0; k < SizeCount; ++k)
        if (size == kSizeClassNames[k])
        {
            start = k;
            break;
        }
    SetSizeState(start, true);
    // SetSizeState may have begun a shrink from the state held before this Load. Setting state,
    // progress and width directly cancels it, so the paddle starts at rest in its size.
    m_CurrentState = start;
    m_MorphProgress = 0.0f;
    m_CurrentWidth = m_States[start].Width;
    return true;
}

Vec CBoard::GetBodySizeOf(int32_t state)
{
    return state >= 0 && state < SizeCount ? g_BodySizes[state] : Vec(0.0f, 0.0f);
}

void CBoard::SetSizeState(int32_t state, bool applyNow)
{
    // Clamping keeps every later index into m_States valid, so callers may ask for one size beyond
    // either end.
    state = std::max<int32_t>(SizeTiny, std::min<int32_t>(SizeGiant, state));
    m_TargetState = state;
    if (applyNow)
    {
        // This box holds until the next DoUpdate, which sizes the body from the current morph
        // width.
        const Vec size = g_BodySizes[state];
        if (size.X >= 1.0f)
            m_Body.SetBoxShape(size.X, size.Y);
    }
    // State s with full progress is as wide as state s + 1 at rest, so stepping down here causes
    // no jump. From 3 to 2, the state becomes 2 with its whole delay as progress, and UpdateMorph
    // counts that down to zero. A morph already under way is left alone and simply changes
    // direction.
    if (m_TargetState < m_CurrentState && m_MorphProgress < 0.001f)
    {
        --m_CurrentState;
        m_MorphProgress = m_States[m_CurrentState].MorphDelay;
    }
}

float CBoard::PlayfieldWidth() const
{
    const CLevel* level = GetLevel();
    return level ? level->GetRect().Width : 0.0f;
}

void CBoard::MoveTo(int px, int py)
{
    (void)py;
    const float w = PlayfieldWidth();
    // Without a playfield there is nowhere to map the pointer to.
    if (w <= 0.0f)
        return;
    // The whole pointer range is squeezed into the span the centre can reach, so the paddle has no
    // dead zone at the walls. With a playfield of 1000 and b = 100, pointer 0 gives 100, 500 gives
    // 500 and 1000 gives 900.
    const float b = m_Body.GetWidth() * 0.5f + m_SideMargin;
    const float p = std::max(std::min(w, 0.0f), std::min(std::max(w, 0.0f), static_cast<float>(px)));
    float x = p / w * (w - 2.0f * b) + b;
    // The bounds are ordered by min and max because b exceeds w - b when the paddle is wider than
    // the playfield.
    x = std::max(std::min(b, w - b), std::min(std::max(b, w - b), x));
    // The sound plays only on entering the last unit before a wall; a paddle already resting there
    // stays silent as the pointer moves on.
    const float old = m_Position.X;
    if ((x <= b + 1.0f && old > b + 1.0f) || (x >= w - b - 1.0f && old < w - b - 1.0f))
        CSoundPlayer::Instance().PlayAt(CollisionSound("collision_board_side"), Vec(x, m_Position.Y));
    m_Position.X = x;
}

void CBoard::DropFinishedBoardEffects()
{
    m_BoardEffects.remove_if([](const BoardEffectPtr& effect) { return effect->IsFinished(); });
}

void CBoard::RejoinHookList(const BoardEffectPtr& effect)
{
    // Only an effect still owned by this paddle may return, and the search below keeps it from
    // being listed twice, which would call its hooks twice per event.
    if (!effect || effect->GetOwner() != this)
        return;
    if (std::find(m_BoardEffects.begin(), m_BoardEffects.end(), effect) == m_BoardEffects.end())
        m_BoardEffects.push_back(effect);
}

void CBoard::OnMouseMove(const Vec& point)
{
    const qv::misc::Vector<int> p(static_cast<int>(point.X), static_cast<int>(point.Y));
    // The paddle moves first, so the hooks already see its new position.
    MoveTo(p.X, p.Y);
    DropFinishedBoardEffects();
    // A copy: a hook may attach or end effects.
    const std::list<BoardEffectPtr> effects = m_BoardEffects;
    for (const BoardEffectPtr& effect : effects)
        effect->OnMouseMove(p);
}

void CBoard::OnMouseUp(int button)
{
    DropFinishedBoardEffects();
    // The copied pointers also keep each effect alive through the loop, even if a hook removes it
    // from the list.
    const std::list<BoardEffectPtr> effects = m_BoardEffects;
    for (const BoardEffectPtr& effect : effects)
        effect->OnMouseUp(button);
}

void CBoard::OnMouseDown(const Vec& point)
{
    const qv::misc::Vector<int> p(static_cast<int>(point.X), static_cast<int>(point.Y));
    DropFinishedBoardEffects();
    const std::list<BoardEffectPtr> effects = m_BoardEffects;
    for (const BoardEffectPtr& effect : effects)
        effect->OnMouseDown(p);
}

void CBoard::OnBallHit(CBall* ball)
{
    DropFinishedBoardEffects();
    const std::list<BoardEffectPtr> effects = m_BoardEffects;
    for (const BoardEffectPtr& effect : effects)
        effect->OnBallHit(ball);
    if (ball)
        CSoundPlayer::Instance().PlayAt(CollisionSound("collision_ball_board"), ball->GetPosition());
    // A hit while the paddle is rising sends it down again from its current depth.
    m_SinkState = SinkDown;
}

void CBoard::OnLevelFinished()
{
    const std::list<BoardEffectPtr> effects = m_BoardEffects;
    for (const BoardEffectPtr& effect : effects)
        effect->OnLevelFinished();
}

// Maps the touch point to an angle between min_angle and 180 - min_angle, negated because y grows
// downwards. With min_angle 20, the right edge gives t = 0 and -20 degrees, the centre t = 0.5 and
// -90, straight up, and the left edge t = 1 and -160. A ball beyond an edge counts as touching
// that edge.
Vec CBoard::GetBounceDirection(const Vec& ballPos, const Vec& paddlePos) const
{
    const float w = m_Body.GetWidth();
    const float d = std::max(-w / 2.0f, std::min(w / 2.0f, ballPos.X - paddlePos.X));
    const float t = 1.0f - (d / w + 0.5f);
    const float m = GetDataFloat(BoardConstants().GetChild(Key("bounce")), "min_angle", 0.0f);
    const float a = -(t * (180.0f - 2.0f * m) + m) / 180.0f * 3.1415f;
    return Vec(std::cos(a), std::sin(a));
}

float CBoard::GetSurfaceOffset(float u) const
{
    // Too few points make no profile: the surface is flat at the first point's height.
    if (m_OffsetPoints.size() < 3)
        return m_OffsetPoints.empty() ? 0.0f : m_OffsetPoints.front().Y;
    const float l = m_LeftSideWidth;
    // Turns u into a distance from the paddle's left edge, using the width of the running morph.
    float q = (u + 1.0f) * 0.5f * (l + m_CurrentWidth + m_RightSideWidth);
    if (q >= l && q <= l + m_CurrentWidth)
        return m_CommonOffset;
    // The points describe the left side only, so the right side is mirrored onto it: 10 units past
    // the centre part becomes l - 10.
    if (q > l + m_CurrentWidth)
        q = l - (q - (l + m_CurrentWidth));

    auto between = [q](const Vec& a, const Vec& b) {
        // Two points at nearly the same x would divide by zero, so their mean height is used.
        if (std::fabs(b.X - a.X) < 0.001f)
            return (a.Y + b.Y) * 0.5f;
        return a.Y + (b.Y - a.Y) * (q - a.X) / (b.X - a.X);
    };
    auto first = m_OffsetPoints.begin();
    // Outside the described range the nearest segment is extended in a straight line.
    if (q < first->X)
        return between(*first, *std::next(first));
    auto last = std::prev(m_OffsetPoints.end());
    if (q > last->X)
        return between(*std::prev(last), *last);
    for (auto a = first, b = std::next(first); b != m_OffsetPoints.end(); ++a, ++b)
        if (q >= std::min(a->X, b->X) && q <= std::max(a->X, b->X))
            return between(*a, *b);
    return between(*std::prev(last), *last);
}

bool CBoard::AddBoardEffect(const BoardEffectPtr& effect)
{
    // A refused effect must stay out of the hook list, or it would get events without being
    // attached.
    if (!AddEffectByPriority(effect))
        return false;
    m_BoardEffects.push_back(effect);
    return true;
}

void CBoard::SetPos(float x, float y)
{
    m_Position = Vec(x, y);
    m_Body.SetPosition(x, y);
}

Vec CBoard::GetSize() const { return Vec(m_Body.GetWidth(), m_Body.GetHeight()); }

// Progress is the time travelled from state s towards s + 1, so growing adds to it and shrinking
// takes away from it. Reversing midway therefore continues from the same width.
void CBoard::UpdateMorph(float delta)
{
    int32_t& s = m_CurrentState;
    float& p = m_MorphProgress;
    const int32_t target = m_TargetState;
    if (s < target)
    {
        p += delta;
        // A long frame may cross several states, with the surplus carried over: at a delay of 300,
        // progress 290 plus 20 enters the next state with 10. On reaching the target the surplus
        // is dropped.
        while (s < target && p > m_States[s].MorphDelay)
        {
            p -= m_States[s].MorphDelay;
            ++s;
        }
        if (s == target)
            p = 0.0f;
    }
    else if (s > target)
    {
        p -= delta;
        // Going below zero enters the next smaller state from its far end. Progress left over once
        // the target state is reached is run down by the last branch in later frames.
        while (p < 0.0f && s > target)
        {
            --s;
            p += m_States[s].MorphDelay;
        }
        if (s == target && p < 0.001f)
            p = 0.0f;
    }
    else if (p > 0.001f)
    {
        p -= delta;
        if (p < 0.001f)
            p = 0.0f;
    }

    const SizeState& state = m_States[s];
    float progress = p;
    // A one-frame picture has no frame length: the width then moves smoothly.
    if (state.MorphFrames >= 2)
    {
        // Rounds progress down to a whole picture frame so the side pieces move in step with the
        // centre. With a delay of 320 and 5 frames a step is 80 ms, so progress 200 counts as 160,
        // half the width difference.
        const float frame = state.MorphDelay / static_cast<float>(state.MorphFrames - 1);
        if (frame > 0.0f)
            progress = std::floor(p / frame) * frame;
    }
    m_CurrentWidth = state.Width;
    // The test against the biggest state keeps s + 1 inside the array.
    if (progress > 0.001f && state.MorphDelay > 0.001f && s < SizeGiant)
        m_CurrentWidth = state.Width + (m_States[s + 1].Width - state.Width) * progress / state.MorphDelay;
}

void CBoard::UpdateSink(float delta)
{
    // Remembered so that the frame which ends the rise still writes the position; otherwise the
    // paddle would stop slightly below its base line.
    const int32_t before = m_SinkState;
    if (m_SinkState == SinkDown)
    {
        m_Depth += delta * m_DownSpeed;
        if (m_Depth >= m_MaxDepth)
        {
            // Time left after reaching the bottom is spent on the rise. From depth 19 with limit
            // 20 and speed 0.05, a 40 ms frame overshoots by 1, which leaves 20 ms for rising.
            const float left = m_DownSpeed > 0.0f ? (m_Depth - m_MaxDepth) / m_DownSpeed : 0.0f;
            m_Depth = m_MaxDepth;
            m_SinkState = SinkUp;
            delta = left;
        }
    }
    if (m_SinkState == SinkUp)
    {
        m_Depth -= delta * m_UpSpeed;
        if (m_Depth <= 0.0f)
        {
            m_Depth = 0.0f;
            m_SinkState = SinkRest;
        }
    }
    if (before != SinkRest)
    {
        m_Position.Y = m_BaseY + m_Depth;
        m_Body.SetPosition(m_Position.X, m_Position.Y);
    }
}

void CBoard::DoUpdate()
{
    m_Body.SetPosition(m_Position.X, m_Position.Y);
    const float delta = m_Timer ? m_Timer->GetFrameDelta() : 0.0f;
    UpdateMorph(delta);

    // Uses the width just morphed, so a paddle growing beside a wall is pushed inwards in the same
    // frame. Without a level only the left limit holds.
    const float width = m_CurrentWidth + m_LeftSideWidth + m_RightSideWidth;
    const float half = width / 2.0f;
    const float w = PlayfieldWidth();
    if (m_Position.X - half < 0.0f)
        m_Position.X = half;
    else if (w > 0.0f && m_Position.X + half > w)
        m_Position.X = w - half;
    // A paddle without pictures keeps the body it was built with.
    if (width >= 1.0f)
        m_Body.SetBoxShape(width, Height);
    m_Body.SetPosition(m_Position.X, m_Position.Y);

    // Runs after the side limits, because it copies the corrected x to the body along with the new
    // y. The flames come last and get the final position, size and depth.
    UpdateSink(delta);
    CBoardParticleSystems::Update(m_Position, GetSize(), m_Depth);
}

void CBoard::CentrePictures(const qv::graphics::CImage*& base, const qv::graphics::CImage*& top)
{
    // During a morph the bigger state's picture is shown at the progress time, since its frames
    // lead up from the smaller look. Shrinking plays the same frames backwards.
    if (m_MorphProgress > 0.0001f)
    {
        SizeState& next = m_States[std::min<int32_t>(m_CurrentState + 1, SizeGiant)];
        next.Image.SetTime(static_cast<int>(m_MorphProgress));
        next.ImageTop.SetTime(static_cast<int>(m_MorphProgress));
        base = &next.Image;
        top = &next.ImageTop;
        return;
    }
    SizeState& current = m_States[m_CurrentState];
    for (qv::graphics::CImage* image : {&current.Image, &current.ImageTop})
    {
        // At rest the state's own picture is held at its last millisecond, the end of its growth.
        const qv::graphics::CTexture* texture = image->GetTexture();
        if (texture)
            image->SetTime(texture->GetAnimTime() - 1);
    }
    base = &current.Image;
    top = &current.ImageTop;
}

template <class Fn>
void CBoard::ForEachPiece(Fn&& fn)
{
    // m_Position.Y already includes the depth, so taking it off again leaves the base layer still
    // while the top layer sinks into it. With base y 700 and depth 10, the top goes from 680 to
    // 690 and the base stays at 693.
    const float top = m_Position.Y - Height / 2.0f;
    const float e = m_Depth;
    const float baseY = top - e + TopHeight;
    const qv::graphics::CImage* centre = nullptr;
    const qv::graphics::CImage* centreTop = nullptr;
    CentrePictures(centre, centreTop);
    // The centre is placed by its picture's full width but the sides by the morph width, so the
    // sides slide while the centre frames stay centred.
    const float cx = m_Position.X - PictureWidth(*centre) / 2.0f;
    const float lx = m_Position.X - m_CurrentWidth / 2.0f - m_LeftSideWidth;
    const float rx = m_Position.X + m_CurrentWidth / 2.0f;
    fn(*centre, qv::misc::MatrixTranslation(cx, baseY));
    fn(*centreTop, qv::misc::MatrixTranslation(cx, top));
    fn(m_LeftSide, qv::misc::MatrixTranslation(lx, baseY));
    fn(m_LeftSideTop, qv::misc::MatrixTranslation(lx, top));
    fn(m_RightSide, qv::misc::MatrixTranslation(rx, baseY));
    fn(m_RightSideTop, qv::misc::MatrixTranslation(rx, top));
}

void CBoard::Draw(qv::graphics::CRenderer* renderer)
{
    // MoveTo changes only m_Position, so the body is brought along here too, even for a dead
    // paddle that isn't drawn.
    m_Body.SetPosition(m_Position.X, m_Position.Y);
    if (IsDead() || !renderer)
        return;
    CScopedRendererState state(renderer);
    // SetAlpha accepts any number, so the range is enforced here.
    const int16_t alpha = static_cast<int16_t>(std::max(0.0f, std::min(255.0f, m_Alpha)));
    renderer->SetColor(qv::graphics::Color(alpha, 255, 255, 255));
    ForEachPiece([renderer](const qv::graphics::CImage& image, const qv::misc::FloatMatrix& m) {
        if (image.GetTexture())
            image.DrawTransformed(renderer, m);
    });
    CBoardParticleSystems::Draw(renderer);
    DrawCentral(renderer);
}

void CBoard::DrawShadow(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    CScopedRendererState state(renderer);
    ForEachPiece([this, renderer](const qv::graphics::CImage& image, const qv::misc::FloatMatrix& m) {
        if (!image.GetTexture())
            return;
        // The light draws the piece's picture under the renderer's matrix:
        // without the piece's own placement every shadow lands at the corner.
        CScopedRendererState piece(renderer);
        renderer->ApplyMatrix(m);
        const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(m);
        CastShadow(renderer, &image, &inverse);
    });
}

void CBoard::DrawPiecesAt(qv::graphics::CRenderer* renderer, const qv::misc::Vector<float>& position, float depth)
{
    if (!renderer)
        return;
    // The piece and shadow code reads the members, so they are swapped for the call and must be
    // restored before returning, or the real paddle would jump to the copy's place. The given
    // position has to include the depth, as m_Position does.
    const qv::misc::Vector<float> ownPosition = m_Position;
    const float ownDepth = m_Depth;
    m_Position = position;
    m_Depth = depth;
    DrawShadow(renderer);
    ForEachPiece([renderer](const qv::graphics::CImage& image, const qv::misc::FloatMatrix& m) {
        if (image.GetTexture())
            image.DrawTransformed(renderer, m);
    });
    m_Position = ownPosition;
    m_Depth = ownDepth;
}

} // namespace kd
