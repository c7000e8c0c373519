/*
 * Turns a settings group into a set of paths and animated objects, then updates and draws them.
 * CBackground::Load builds the paths first, because an object needs its path and snap flag before
 * its keys are loaded and the key for time 0 is shown. From then on ApplyState turns a pair of
 * keys and a fraction into size, position, angle and colour. The image and particle classes
 * override SetSize and SetPosition, so their picture rectangle or emitter follows those changes.
 * DoUpdate and DoDraw forward to Update and Draw, which call the widget base by qualified name so
 * that the two do not call each other forever.
 */
#include "game/play/world/Background.h"

#include <algorithm>
#include <cmath>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {

// Background angles have always been turned with this value of pi; stored
// backgrounds are drawn to match it.
const float kBackgroundPi = 3.14f;

// A "begin_time" beyond this is cut: the pre-run counts whole milliseconds
// in an int.
const float kMaxBeginTime = 2000000.0f;

float Blend(float a, float b, float fraction) { return a + (b - a) * fraction; }

// Blends in float and cuts toward zero: 100 to 103 at 0.5 is 101.5 and gives 101, and so does 103
// to 100. The difference b - a is taken as int, so it cannot overflow the 16-bit channel type.
int16_t BlendChannel(int16_t a, int16_t b, float fraction)
{
    return static_cast<int16_t>(std::trunc(static_cast<float>(a) + static_cast<float>(b - a) * fraction));
}

const CBackgroundObjectState* AsBackgroundState(const CAnimatedObjectState* state)
{
    // A null pointer or a state of another type both come back as null, so callers need just one
    // test.
    return dynamic_cast<const CBackgroundObjectState*>(state);
}

} // namespace

// ---------------------------------------------------------------------------
// Key states

void CBackgroundObjectState::Load(const qv::core::CSettingsGroup& group)
{
    CAnimatedObjectState::Load(group);
    x = GetDataFloat(group, "x", 0.0f);
    y = GetDataFloat(group, "y", 0.0f);
    width = GetDataFloat(group, "width", 0.0f);
    height = GetDataFloat(group, "height", 0.0f);
    angle = GetDataFloat(group, "angle", 0.0f);
    color.Red = static_cast<int16_t>(GetDataInt(group, "red", 0));
    color.Green = static_cast<int16_t>(GetDataInt(group, "green", 0));
    color.Blue = static_cast<int16_t>(GetDataInt(group, "blue", 0));
    color.Alpha = static_cast<int16_t>(GetDataInt(group, "alpha", 0));
    layer = GetDataInt(group, "layer", 0);
    verticalFlip = GetDataIntBool(group, "vertical_flip", false);
    horizontalFlip = GetDataIntBool(group, "horizontal_flip", false);
    acc = GetDataFloat(group, "acc", 0.0f);
}

void CBackgroundObjectState::CopyFrom(const CAnimatedObjectState& other)
{
    // The base part is copied whatever the type of the other state; the fields below only when it
    // is a background state.
    CAnimatedObjectState::CopyFrom(other);
    if (const CBackgroundObjectState* o = AsBackgroundState(&other)) {
        x = o->x;
        y = o->y;
        width = o->width;
        height = o->height;
        angle = o->angle;
        color = o->color;
        layer = o->layer;
        verticalFlip = o->verticalFlip;
        horizontalFlip = o->horizontalFlip;
        acc = o->acc;
    }
}

// ---------------------------------------------------------------------------
// Objects

CBackgroundObject::CBackgroundObject(const std::string& resourceId, qv::core::CGroupTimer* group)
    : CAnimatedObject(group), qv::gui::CWidget(qv::StringA88(), 0, 0), m_ResourceId(resourceId)
{
    AddFlags(FlagDrawFloatRect);
    SetAngle(0.0f);
}

CBackgroundObject::~CBackgroundObject() = default;

void CBackgroundObject::SaveState(CAnimatedObjectState* state)
{
    // The base part is saved even when the state turns out to be of another type and the rest is
    // skipped.
    CAnimatedObject::SaveState(state);
    CBackgroundObjectState* s = dynamic_cast<CBackgroundObjectState*>(state);
    if (!s)
        return;
    // This is the top-left corner even for an object snapped to a path. Such an object is restored
    // from its path position, and ApplyState then ignores x and y.
    s->x = GetOffset().X;
    s->y = GetOffset().Y;
    s->width = GetSize().X;
    s->height = GetSize().Y;
    s->color = GetColor();
    s->angle = m_Angle;
    s->layer = static_cast<int>(GetLayer());
    s->verticalFlip = m_VerticalFlip;
    s->horizontalFlip = m_HorizontalFlip;
}

void CBackgroundObject::LoadAnimation(const qv::core::CSettingsGroup& group)
{
    // Both flags are read before the keys. The particle class shows the key for time 0 right after
    // this method, and its SetPosition needs to know by then whether the emitter is fixed.
    m_Additive = GetDataIntBool(group, "additive", false);
    SetFixEmitter(GetDataIntBool(group, "fix_emiter", false));
    CAnimatedObject::LoadAnimation(group);
}

// Keys made here have the type that ApplyState and SaveState cast to.
AnimatedObjectStatePtr CBackgroundObject::CreateState() { return AnimatedObjectStatePtr(new CBackgroundObjectState()); }

// Returns false and changes nothing when the state is not a background state. The size is set
// before the position and the angle because both use it: a snapped object is centred by half its
// size, and the rotation turns about the middle of the size.
bool CBackgroundObject::ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction)
{
    const CBackgroundObjectState* s = AsBackgroundState(state);
    if (!s)
        return false;
    // With no next key, or one of another type, this is null; the state is then shown as it stands
    // and the fraction is not used.
    const CBackgroundObjectState* n = AsBackgroundState(next);
    CPath* path = GetPath();
    // The snap flag alone is not enough: an object whose path was not found is placed by the x and
    // y of its keys.
    const bool onPath = IsSnap() && path;
    if (n) {
        SetSize(Blend(s->width, n->width, fraction), Blend(s->height, n->height, fraction));
        if (onPath) {
            // The key's path position becomes the object's, so the position
            // set below is already on it and needs no search for the nearest.
            SetPathPosition(path->Interpolate(s->GetPathPosition(), n->GetPathPosition(), fraction));
            const qv::misc::Vector<float> p = path->GetPosition(GetPathPosition());
            SetPosition(p.X, p.Y);
        } else {
            SetPosition(Blend(s->x, n->x, fraction), Blend(s->y, n->y, fraction));
        }
        SetAngle(Blend(s->angle, n->angle, fraction));
        qv::graphics::Color c;
        c.Red = BlendChannel(s->color.Red, n->color.Red, fraction);
        c.Green = BlendChannel(s->color.Green, n->color.Green, fraction);
        c.Blue = BlendChannel(s->color.Blue, n->color.Blue, fraction);
        c.Alpha = BlendChannel(s->color.Alpha, n->color.Alpha, fraction);
        SetColor(c);
    } else {
        SetSize(s->width, s->height);
        if (onPath) {
            SetPathPosition(s->GetPathPosition());
            const qv::misc::Vector<float> p = path->GetPosition(GetPathPosition());
            SetPosition(p.X, p.Y);
        } else {
            SetPosition(s->x, s->y);
        }
        SetAngle(s->angle);
        SetColor(s->color);
    }
    // The layer and the flips cannot be blended. They keep the values of the current key until the
    // next one becomes current.
    SetLayer(static_cast<uint32_t>(s->layer));
    m_VerticalFlip = s->verticalFlip;
    m_HorizontalFlip = s->horizontalFlip;
    // Sent last, so the parent sees the object with the whole key applied.
    NotifyChange();
    return true;
}

// On a path the point is treated as a centre: with a size of 100 by 40, the path point (300, 200)
// gives the offset (250, 180).
void CBackgroundObject::SetPosition(float x, float y)
{
    CPath* path = GetPath();
    if (IsSnap() && path) {
        const qv::misc::Vector<float> at(x, y);
        qv::misc::Vector<float> p = path->GetPosition(GetPathPosition());
        // The search runs only if the point is more than 0.01 away from the current path position.
        // Keeping the position otherwise matters where a path crosses itself, as a search by
        // distance could choose the other pass.
        if (std::hypot(p.X - x, p.Y - y) > 0.01f) {
            SetPathPosition(path->FindNearestPosition(at));
            p = path->GetPosition(GetPathPosition());
        }
        // The qualified call is needed: this class's own SetOffset forwards to SetPosition, and
        // calling it here would recurse without end.
        CBaseWidget::SetOffset(p.X - GetSize().X / 2.0f, p.Y - GetSize().Y / 2.0f);
    } else {
        CBaseWidget::SetOffset(x, y);
    }
}

BackgroundObjectPtr CBackgroundObject::Clone() const { return BackgroundObjectPtr(new CBackgroundObject(m_ResourceId, nullptr)); }

void CBackgroundObject::Update()
{
    UpdateAnimation();
    // Called on the base by name, since the DoUpdate of this class leads back to Update.
    CWidget::DoUpdate();
}

void CBackgroundObject::Draw(qv::graphics::CRenderer* renderer) { CWidget::DoDraw(renderer); }

// Goes through the virtual SetPosition, so a move made from the widget side also snaps to the path
// and shifts a particle emitter.
void CBackgroundObject::SetOffset(float x, float y) { SetPosition(x, y); }

void CBackgroundObject::DoDraw(qv::graphics::CRenderer* renderer) { Draw(renderer); }

void CBackgroundObject::DoUpdate() { Update(); }

// The pivot is fixed into the matrix from the size at this moment, so code that changes the size
// must set the angle again afterwards. With the pi used here, 90 degrees become 1.57 radians.
void CBackgroundObject::SetAngle(float degrees)
{
    m_Angle = degrees;
    const float radians = degrees / 180.0f * kBackgroundPi;
    SetRotation(qv::misc::MatrixRotation(radians, GetSize().X / 2.0f, GetSize().Y / 2.0f));
}

void CBackgroundObject::NotifyChange()
{
    if (qv::gui::CBaseWidget* parent = GetParentWidget())
        parent->OnChildAction("on_change_object", nullptr);
}

void CBackgroundObject::PrepareOwnDraw(qv::graphics::CRenderer* renderer) const
{
    renderer->SetBlendMode(m_Additive ? qv::graphics::BlendAdditive : qv::graphics::BlendNormal);
    renderer->SetColor(GetColor());
    const float w = GetSize().X, h = GetSize().Y;
    // Scaling by -1 alone would put the drawing at negative coordinates, so a shift by the full
    // height or width brings it back over the widget: in a height of 100, y 10 becomes -10 and
    // then 90.
    if (m_VerticalFlip)
        renderer->ApplyMatrix(qv::misc::MatrixScale(1.0f, -1.0f) * qv::misc::MatrixTranslation(0.0f, h));
    if (m_HorizontalFlip)
        renderer->ApplyMatrix(qv::misc::MatrixScale(-1.0f, 1.0f) * qv::misc::MatrixTranslation(w, 0.0f));
}

// ---------------------------------------------------------------------------
// Image objects

CBackgroundImageObject::CBackgroundImageObject(const std::string& textureId, qv::core::CGroupTimer* group)
    : CBackgroundObject(textureId, group), m_Image(qv::String<char, 88>(textureId.c_str()))
{
    unsigned w = 0, h = 0;
    m_Image.GetTextureSize(w, h);
    // Start size from the texture, which also sets the image rectangle. A key applied later
    // replaces it through ApplyState.
    SetSize(static_cast<float>(w), static_cast<float>(h));
}

void CBackgroundImageObject::SetSize(float w, float h)
{
    // Widget size and image rectangle have to change together, or the picture would no longer fill
    // the area the object is turned and flipped in.
    CBackgroundObject::SetSize(w, h);
    m_Image.SetRect(qv::misc::Rect<float>(0.0f, 0.0f, w, h));
}

void CBackgroundImageObject::LoadAnimation(const qv::core::CSettingsGroup& group)
{
    CBackgroundObject::LoadAnimation(group);
    // Gives the object a look before anything plays. DrawStatic relies on it, as it draws without
    // running the animation.
    ApplyTime(0.0f);
}

void CBackgroundImageObject::Draw(qv::graphics::CRenderer* renderer)
{
    CBackgroundObject::Draw(renderer);
    // The push and pop keep this object's blend mode, colour and flips from reaching whatever is
    // drawn next.
    renderer->PushState();
    PrepareOwnDraw(renderer);
    m_Image.Draw(renderer);
    renderer->PopState();
}

// ---------------------------------------------------------------------------
// Particle-system objects

CBackgroundParticleSystemObject::CBackgroundParticleSystemObject(const std::string& particleId,
                                                                 qv::core::CGroupTimer* group)
    : CBackgroundObject(particleId, group), m_System(GetTimeManager().AttachTimer(group))
{
    // An unknown id is logged by the library; the system then stays empty.
    m_System.LoadById(qv::StringA88(particleId.c_str()));
    // Makes CBackground::DrawStatic pass over this object.
    m_StaticDraw = false;
}

// The emitter is not moved here; it follows at the next SetPosition, which ApplyState calls right
// after the size.
void CBackgroundParticleSystemObject::SetSize(float w, float h) { CBackgroundObject::SetSize(w, h); }

void CBackgroundParticleSystemObject::SetPosition(float x, float y)
{
    CBackgroundObject::SetPosition(x, y);
    const float w = GetSize().X, h = GetSize().Y;
    // With a size of 40 by 40 at offset (100, 50), a fixed emitter sits at (20, 20) and a free one
    // at (120, 70). Draw takes the offset off again for the free one, so both appear at the
    // object's centre.
    if (m_FixEmitter)
        m_System.SetLocation(w / 2.0f, h / 2.0f);
    else
        m_System.SetLocation(GetOffset().X + w / 2.0f, GetOffset().Y + h / 2.0f);
}

void CBackgroundParticleSystemObject::LoadAnimation(const qv::core::CSettingsGroup& group)
{
    CBackgroundObject::LoadAnimation(group);
    ApplyTime(0.0f);
    float beginTime = GetDataFloat(group, "begin_time", 0.0f);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // At the upper limit the run is 2000000000 ms, which still fits an int.
    if (!(beginTime >= 0.0f && beginTime <= kMaxBeginTime)) {
        qv::diag::CLog::Instance().Write("background", qv::diag::LogError,
                                         "particle object '%s': begin_time %g is out of range; no pre-run",
                                         m_ResourceId.c_str(), static_cast<double>(beginTime));
        beginTime = 0.0f;
    }
    // By now the key for time 0 has placed the emitter, so the pre-run starts from an empty system
    // at the right spot.
    m_System.Reset();
    // The pre-run steps whole seconds as milliseconds; below one second that
    // would be a step of 0, so the step is at least 1 ms.
    const int total = static_cast<int>(std::trunc(beginTime * 1000.0f));
    // The step grows with the length, which keeps long pre-runs affordable: 2.5 gives a total of
    // 2500 ms in steps of 2, and 0.5 gives 500 ms in steps of 1.
    const int step = std::max(1, static_cast<int>(std::trunc(beginTime)));
    m_System.Simulate(total, step);
}

void CBackgroundParticleSystemObject::Update()
{
    CBackgroundObject::Update();
    // Runs after the animation, so the emitter is already at this frame's place when the particles
    // advance.
    m_System.Update();
}

void CBackgroundParticleSystemObject::Draw(qv::graphics::CRenderer* renderer)
{
    CBackgroundObject::Draw(renderer);
    renderer->PushState();
    PrepareOwnDraw(renderer);
    // Particles already emitted keep their place on the screen when the
    // object moves, unless the emitter is fixed to the object.
    if (!m_FixEmitter)
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(-GetOffset().X, -GetOffset().Y));
    m_System.Render(renderer);
    renderer->PopState();
}

// ---------------------------------------------------------------------------
// The background

CBackground::CBackground(qv::core::CGroupTimer* parent)
    : m_TimerGroup(GetTimeManager().AttachGroupTimer("", parent))
{
}

CBackground::~CBackground()
{
    GetTimeManager().RemoveGroupTimer(m_TimerGroup.get());
    m_Paths.clear();
    m_Objects.clear();
}

void CBackground::Load(const qv::core::CSettingsGroup* group)
{
    // Objects are released before the paths because they hold plain pointers to them.
    Clear();
    m_Paths.clear();
    m_Setting.clear();
    if (!group)
        return;
    if (group->IsValue("setting"))
        m_Setting = group->GetValue("setting");
    if (const qv::core::CSettingsGroup* paths = group->GetChildRef(qv::StringA88("paths"))) {
        for (const qv::core::CSettingsGroup* p = paths->GetFirstChildRef(); p; p = p->GetNextSiblingRef()) {
            // The path is loaded in place inside the list, where its address stays the same as
            // more paths are added.
            m_Paths.emplace_back();
            m_Paths.back().Load(*p);
        }
    }
    const qv::core::CSettingsGroup* objects = group->GetChildRef(qv::StringA88("objects"));
    if (!objects)
        return;
    for (const qv::core::CSettingsGroup* o = objects->GetFirstChildRef(); o; o = o->GetNextSiblingRef()) {
        const std::string resourceId = GetDataText(*o, "res_id", std::string());
        BackgroundObjectPtr object;
        // A child with any other id creates no object and is skipped.
        if (o->GetId() == qv::StringA88("image"))
            object = new CBackgroundImageObject(resourceId, m_TimerGroup.get());
        else if (o->GetId() == qv::StringA88("particle_system"))
            object = new CBackgroundParticleSystemObject(resourceId, m_TimerGroup.get());
        else
            continue;
        // Path and snap flag must be set before LoadAnimation, which already shows the key for
        // time 0. An id that matches no path gives null, and the object then moves freely.
        object->SetPath(FindPathById(GetDataInt(*o, "path", 0)));
        object->SetSnap(GetDataInt(*o, "snap", 0) != 0);
        object->LoadAnimation(*o);
        m_Objects.push_back(object);
    }
}

void CBackground::Play()
{
    for (const BackgroundObjectPtr& o : m_Objects)
        o->PlayAnimation();
}

void CBackground::Stop()
{
    for (const BackgroundObjectPtr& o : m_Objects)
        o->StopAnimation();
}

void CBackground::Pause()
{
    for (const BackgroundObjectPtr& o : m_Objects)
        o->PauseAnimation();
}

void CBackground::Update()
{
    for (const BackgroundObjectPtr& o : m_Objects)
        o->Update();
}

void CBackground::Draw(qv::graphics::CRenderer* renderer)
{
    // The qualified name calls the widget's Draw rather than the object's own virtual Draw, which
    // hides it.
    for (const BackgroundObjectPtr& o : m_Objects)
        o->qv::gui::CWidget::Draw(renderer);
}

void CBackground::DrawStatic(qv::graphics::CRenderer* renderer)
{
    for (const BackgroundObjectPtr& o : m_Objects)
        if (o->IsStaticDraw())
            o->qv::gui::CWidget::Draw(renderer);
}

// Only empties the systems; the "begin_time" pre-run belongs to LoadAnimation and is not repeated
// here.
void CBackground::ResetParticleSystems()
{
    for (const BackgroundObjectPtr& o : m_Objects)
        if (CBackgroundParticleSystemObject* p = dynamic_cast<CBackgroundParticleSystemObject*>(o.get()))
            p->GetParticleSystem().Reset();
}

void CBackground::SetParentTimer(qv::core::CGroupTimer* group)
{
    if (m_TimerGroup)
        m_TimerGroup->SetParent(group);
}

// Paths, setting and timer group stay as they are, which is why Load clears the first two itself.
void CBackground::Clear() { m_Objects.clear(); }

// If two paths share an id, the first one loaded wins. The pointer is good until the paths are
// cleared.
CPath* CBackground::FindPathById(int id)
{
    for (CPath& p : m_Paths)
        if (p.GetId() == id)
            return &p;
    return nullptr;
}

} // namespace kd
