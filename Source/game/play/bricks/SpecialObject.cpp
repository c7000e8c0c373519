/*
 * Gives special objects their shared behaviour and builds them from settings templates. The
 * factory finds a template by its id, picks a creator by the template's type and lets the new
 * object read the template; its id, place and animation come afterwards, from a level description
 * or an attribute group. Animation key states then move, turn and size the object through
 * ApplyState. The other helpers serve the concrete kinds: timers, pictures and particle systems
 * tied to one timer group, lookup of balls in the level's list, random turns, and drawing centred
 * on the object's position. Creation can fail with a null pointer, so callers test the result.
 */
#include "game/play/bricks/SpecialObject.h"

#include <cmath>
#include <cstdio>

#include "game/play/bricks/BallDirectionChanger.h"
#include "game/play/bricks/BallGenerator.h"
#include "game/play/bricks/BallTransformer.h"
#include "game/play/bricks/BlackHole.h"
#include "game/play/bricks/Brick.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/services/GameSettingsTree.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Portals.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const char* const kLogChannel = "special_object";

/// The kinds in their registration order. A kind whose class has not been
/// built yet has no creator and is not registered.
const struct
{
    // Compared as exact text with the "type" value of a template, so renaming a kind here cuts off
    // the templates that use it.
    const char* kind;
    SpecialObjectCreator create;
} kKinds[] = {
    {"ball_transformer_special_object", &CreateSpecialObjectOfKind<CBallTransformer>},
    {"ball_generator_special_object", &CreateSpecialObjectOfKind<CBallGenerator>},
    {"exit_portal_special_object", &CreateSpecialObjectOfKind<CExitPortal>},
    {"entrance_portal_special_object", &CreateSpecialObjectOfKind<CEntrancePortal>},
    {"direction_changer_special_object", &CreateSpecialObjectOfKind<CBallDirectionChanger>},
    {"black_hole_special_object", &CreateSpecialObjectOfKind<CBlackHole>},
};

// Linear and not clamped: Blend(10, 30, 0.25) gives 15, and a fraction above 1 runs past the
// second value.
float Blend(float from, float to, float f) { return from + (to - from) * f; }

} // namespace

// ---------------------------------------------------------------- object

CSpecialObject::CSpecialObject(const std::string& name)
    : CAnimatedObject(qv::core::CTimeManager::Instance().GetTimer("animation_timer")), m_Name(name)
{
    SetDrawOrder(DrawOrderSpecialObject);
}

CSpecialObject::~CSpecialObject() = default;

void CSpecialObject::AnimateAndUpdate()
{
    Update();
    UpdateAnimation();
}

// An absent "id" keeps the present one, but an absent "pos" still moves the object, to (0, 0). A
// text with a single number, such as "12", sets x to 12 and leaves y at 0.
bool CSpecialObject::LoadInstance(const qv::core::CSettingsGroup& group)
{
    if (group.IsValue(qv::StringA88("id")))
        m_Id = group.GetValue(qv::StringA88("id"));
    float x = 0.0f, y = 0.0f;
    if (group.IsValue(qv::StringA88("pos")))
        std::sscanf(group.GetValue(qv::StringA88("pos")).c_str(), "%f %f", &x, &y);
    SetPosition(x, y);
    return true;
}

// The level must be set before this call, because the path name is resolved through it; without a
// level, or with an empty name, any earlier path is dropped. The path and the description's
// animation are in place before playback starts.
bool CSpecialObject::InitFromDescription(const le::SpecialObject& description)
{
    m_Id = description.Id;
    SetPosition(description.Pos.X, description.Pos.Y);
    CLevel* level = GetLevel();
    SetPath(level && !description.Anim.Path.empty() ? level->FindPath(description.Anim.Path) : nullptr);
    ApplyAnimation(description.Anim, this, &GetAnimation());
    PlayAnimation();
    return true;
}

bool CSpecialObject::LoadTemplate(const qv::core::CSettingsGroup& group)
{
    const std::string& name = group.GetValue(qv::StringA88("name"));
    // A name given to the constructor wins over the template's. The factory constructs with an
    // empty name, so its objects take the template's.
    if (m_Name.empty() && !name.empty())
        m_Name = name;
    return true;
}

void CSpecialObject::SetRotation(float radians)
{
    // A quarter turn has c = 0 and s = 1, which makes the first two rows (0, 1, 0) and (-1, 0, 0).
    const float c = std::cos(radians), s = std::sin(radians);
    m_Body.SetRotation(qv::misc::FloatMatrix(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f));
}

void CSpecialObject::SetPosition(float x, float y) { m_Body.SetPosition(x, y); }

// Blends towards the next key state when there is one and the fraction is not 0; otherwise it
// takes this state's values exactly. States of another type are accepted and change nothing.
bool CSpecialObject::ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction)
{
    // Key states of level descriptions carry the place, turn and size.
    const le::CControlState* s = dynamic_cast<const le::CControlState*>(state);
    if (!s)
        return true;
    const le::CControlState* n = dynamic_cast<const le::CControlState*>(next);
    // When snapping with a path set, the place comes from the path positions of the states and
    // their X and Y are ignored.
    CPath* path = IsSnap() ? GetPath() : nullptr;
    // A NaN fraction blends (it is not 0), as the animation hands it over.
    if (n && fraction != 0.0f)
    {
        SetSize(Blend(s->Width, n->Width, fraction), Blend(s->Height, n->Height, fraction));
        const Vec p = path ? path->GetPosition(path->Interpolate(s->GetPathPosition(), n->GetPathPosition(), fraction))
                           : Vec(Blend(s->X, n->X, fraction), Blend(s->Y, n->Y, fraction));
        SetPosition(p.X, p.Y);
        // Angles blend as plain numbers, not along the shorter way round: from 0 to 6.28 the
        // object makes about one full turn instead of standing still.
        SetRotation(Blend(s->Angle, n->Angle, fraction));
        return true;
    }
    SetSize(s->Width, s->Height);
    const Vec p = path ? path->GetPosition(s->GetPathPosition()) : Vec(s->X, s->Y);
    SetPosition(p.X, p.Y);
    SetRotation(s->Angle);
    return true;
}

// The group for the timers, pictures and particle systems made by the helpers below. The object's
// own animation runs on "animation_timer" instead, set in the constructor.
qv::core::CGroupTimer* CSpecialObject::GetTimerGroup()
{
    return qv::core::CTimeManager::Instance().GetTimer("bonus_main_timer");
}

// The timer starts running at 0, so its owner can compare its time directly with delays counted
// from this call.
qv::core::TimerPtr CSpecialObject::MakeTimer()
{
    qv::core::TimerPtr timer = qv::core::CTimeManager::Instance().AttachTimer(GetTimerGroup());
    timer->SetTime(0.0f);
    timer->Pause(false);
    return timer;
}

// Returns the size of the picture's rectangle, which DrawPicture and DrawPictureShadow need to
// centre it. A picture without a timer keeps working as it is; one with a timer joins the object's
// group so both follow the same clock.
Vec CSpecialObject::LoadPicture(qv::graphics::CImage& picture, const std::string& textureId)
{
    picture.SetTexture(qv::StringA88(textureId.c_str()), true);
    if (qv::core::CTimer* timer = picture.GetTimer())
        if (qv::core::CGroupTimer* group = GetTimerGroup())
            timer->SetGroup(group);
    return Vec(picture.GetRect().Width, picture.GetRect().Height);
}

void CSpecialObject::LoadParticleSystem(CCompositeParticleSystem& system, const std::string& effectId)
{
    system.Load(FindEffectDefinition(effectId));
    system.SetTimerGroup(GetTimerGroup());
}

Vec CSpecialObject::LoadPictureAndSystem(const qv::core::CSettingsGroup& group, qv::graphics::CImage& picture,
                                         CCompositeParticleSystem& system)
{
    const Vec size = LoadPicture(picture, GetDataText(group, "image_id", std::string()));
    LoadParticleSystem(system, GetDataText(group, "particle_system", std::string()));
    return size;
}

// Compares addresses only, so any level object may be passed, or null. The answer is a counted
// reference from the level's own list, and is null when there is no level or the object is not in
// that list.
boost::intrusive_ptr<CBall> CSpecialObject::FindBallInPlay(const CLevelObject* object) const
{
    if (const CLevel* level = GetLevel())
        for (const boost::intrusive_ptr<CBall>& ball : level->GetBalls())
            if (ball.get() == object)
                return ball;
    return boost::intrusive_ptr<CBall>();
}

// With skipHeld, balls flagged as held are left out. Nothing checks for a ball already remembered:
// each successful call adds one entry and one more reference.
void CSpecialObject::RememberBallInPlay(const CLevelObject* object, std::vector<boost::intrusive_ptr<CBall>>& balls,
                                        bool skipHeld) const
{
    boost::intrusive_ptr<CBall> ball = FindBallInPlay(object);
    if (ball && !(skipHeld && ball->HasStateFlag(CBall::StateHeld)))
        balls.push_back(ball);
}

float CSpecialObject::RandomUnit() { return GameRandFraction(); }

Vec CSpecialObject::TurnBySpread(const Vec& direction, float spread)
{
    // For a random fraction from 0 to 1 the angle lies within half the spread to either side. With
    // a spread of 1 and a fraction of 0.25 it is 0.25 radians, turning (1, 0) into about (0.97,
    // -0.25). The length is kept, and a spread of 0 changes nothing.
    const float phi = spread / 2.0f - RandomUnit() * spread;
    const float c = std::cos(phi), s = std::sin(phi);
    return Vec(direction.X * c + direction.Y * s, direction.Y * c - direction.X * s);
}

void CSpecialObject::DrawPicture(qv::graphics::CRenderer* renderer, const qv::graphics::CImage& picture,
                                 const Vec& size)
{
    CScopedRendererState state(renderer);
    const Vec p = GetPosition();
    // Moves the origin to the picture's top left corner: at position (100, 50) a 40 by 20 picture
    // starts at (80, 40). The lighting below reads the renderer's matrix, so it has to come after
    // this move. The object's rotation is not applied here.
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(p.X - size.X / 2.0f, p.Y - size.Y / 2.0f));
    picture.Draw(renderer);
    ApplyLighting(renderer, &picture, renderer->GetMatrix(), 1.0f, nullptr, nullptr);
}

void CSpecialObject::DrawPictureShadow(qv::graphics::CRenderer* renderer, const qv::graphics::CImage& picture,
                                       const Vec& size)
{
    CScopedRendererState state(renderer);
    const Vec p = GetPosition();
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(p.X - size.X / 2.0f, p.Y - size.Y / 2.0f));
    // Must be taken after the move above, so that the inverse belongs to the matrix the picture is
    // placed with. The move matches the one in DrawPicture, which keeps shadow and picture
    // aligned.
    const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(renderer->GetMatrix());
    CastShadow(renderer, &picture, &inverse);
}

void CSpecialObject::DrawDebugOverlay(qv::graphics::CRenderer* renderer, float radius, int segments,
                                      const qv::graphics::Color& color) const
{
    if (!IsDebugRenderEnabled())
        return;
    const Vec p = GetPosition();
    const qv::graphics::Color white(255, 255, 255, 255);
    renderer->RenderLine(Vec(p.X - 15.0f, p.Y - 15.0f), Vec(p.X + 15.0f, p.Y + 15.0f), white);
    renderer->RenderLine(Vec(p.X - 15.0f, p.Y + 15.0f), Vec(p.X + 15.0f, p.Y - 15.0f), white);
    // Callers without a radius to show pass 0 segments and get the cross alone.
    if (segments > 0)
        DrawCircle(*renderer, p, radius, segments, color);
}

void CSpecialObject::DrawScaledSystem(qv::graphics::CRenderer* renderer, CCompositeParticleSystem& system,
                                      float scale) const
{
    CScopedRendererState state(renderer);
    const Vec p = GetPosition();
    // The scale comes first in the product, so the system shrinks or grows about the object's
    // position. At (200, 100) with a scale of 0.5 it stays centred there instead of sliding to
    // (100, 50).
    renderer->ApplyMatrix(qv::misc::MatrixScale(scale, scale) * qv::misc::MatrixTranslation(p.X, p.Y));
    system.Draw(renderer);
}

// ---------------------------------------------------------------- factory

CSpecialObjectsFactory::CSpecialObjectsFactory()
{
    for (const auto& entry : kKinds)
        RegisterCreator(entry.kind, entry.create);
}

CSpecialObjectsFactory& CSpecialObjectsFactory::Instance()
{
    static CSpecialObjectsFactory factory;
    return factory;
}

// The first creator registered for a kind stays; a later one for the same kind is ignored, and so
// is a null creator.
void CSpecialObjectsFactory::RegisterCreator(const std::string& kind, SpecialObjectCreator creator)
{
    if (creator)
        m_Creators.emplace(kind, creator);
}

SpecialObjectPtr CSpecialObjectsFactory::Create(const std::string& kind, const std::string& name) const
{
    auto found = m_Creators.find(kind);
    return found == m_Creators.end() ? SpecialObjectPtr() : found->second(name);
}

SpecialObjectPtr CSpecialObjectsFactory::CreateFromTemplate(const std::string& templateId) const
{
    const qv::core::CSettingsGroup& templates = GetSettingsTree().GetChild(qv::StringA88("SpecialObjects"));
    const qv::StringA88 idKey("id");
    const qv::core::CSettingsGroup* match = nullptr;
    // The search ends at the first match, so of two templates with the same id the earlier one is
    // used.
    for (const qv::core::CSettingsGroup* child = templates.GetFirstChildRef(); child && !match;
         child = child->GetNextSiblingRef())
        if (child->GetId().Compare("special_object") == 0 && child->GetValue(idKey) == templateId)
            match = child;
    if (!match)
    {
        qv::diag::CLog::Instance().Write(kLogChannel, qv::diag::LogError,
                                         "no special object template \"%s\"; the object is left out",
                                         templateId.c_str());
        return SpecialObjectPtr();
    }
    const std::string& kind = match->GetValue(qv::StringA88("type"));
    // The kind's constructor gets no name; LoadTemplate fills it in from the template.
    SpecialObjectPtr object = Create(kind, std::string());
    if (!object)
    {
        qv::diag::CLog::Instance().Write(kLogChannel, qv::diag::LogError,
                                         "special object template \"%s\" has the unknown type \"%s\"; the object "
                                         "is left out",
                                         templateId.c_str(), kind.c_str());
        return object;
    }
    object->LoadTemplate(*match);
    return object;
}

// Uses only the template id. The description's id, position, path and animation are applied by
// InitFromDescription, a separate call to make once the object has its level.
SpecialObjectPtr CSpecialObjectsFactory::CreateFromDescription(const le::SpecialObject& description) const
{
    return CreateFromTemplate(description.Template);
}

SpecialObjectPtr CSpecialObjectsFactory::CreateFromTemplateId(const std::string& templateId) const
{
    return CreateFromTemplate(templateId);
}

SpecialObjectPtr CSpecialObjectsFactory::CreateFromTemplateAttribute(const qv::core::CSettingsGroup& group) const
{
    SpecialObjectPtr object = CreateFromTemplate(group.GetValue(qv::StringA88("template")));
    // The instance values come after the template, from the same group that named it, so the "id"
    // and "pos" written there have the last word.
    if (object)
        object->LoadInstance(group);
    return object;
}

} // namespace kd
