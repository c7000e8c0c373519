// The brick as level and brick scripts see it: the class CBrick with its
// shape, flag and physical-state constants, its accessors, and the glue that
// starts, queries and stops the scripted brick effects.
#include "game/scripting/LevelApiBrick.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "game/scene/Animation.h"
#include "game/play/bricks/Brick.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/scene/EffectData.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelScript.h"
#include "game/play/world/LevelScriptBudget.h"
#include "game/play/world/Physics.h"
#include "game/scripting/LevelApiDeclare.h"
#include "qv/lua/ChargePolicy.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/StringUtils.h"

namespace kd {

const std::wstring g_ScriptPhasingEffectName = L"brick_phasing_effect_from_script";
const std::wstring g_ScriptMoveEffectName = L"brick_move_effect_from_script";
const std::wstring g_ScriptRotateEffectName = L"brick_rotate_effect_from_script";
const std::wstring g_ScriptApplyForceEffectName = L"brick_apply_force_effect_from_script";

namespace brickapi {

namespace {

std::string EffectName(const std::wstring& name) { return qv::misc::WideToAscii(name); }

void Refuse(const std::string& text) { CLevelScriptContext::Instance().Error(text); }

const double Pi = 3.14159265358979323846;

/// Degrees to radians in double precision, so that the sine and cosine of
/// half and whole turns land on the angle a script expects.
double ToRadians(float degrees) { return static_cast<double>(degrees) * Pi / 180.0; }

/// The scripted effects turn their numbers into places, angles and whole
/// periods every frame: one that is no finite number would go on carrying it
/// into the body (or overflow the period count), so the call is refused.
bool AllFinite(const char* method, std::initializer_list<float> numbers)
{
    for (float n : numbers)
        if (!std::isfinite(n))
        {
            Refuse(std::string("Cannot use \"") + method + "\" with a number that is not finite!");
            return false;
        }
    return true;
}

/// The longest push a script can ask for (about eleven days): the periods
/// gone since its start must stay countable. A negative time is none.
const float MaxForceTime = 1e9f;

/// Inside the physics step (a collision hook) the whole call waits for the
/// step's end and runs then, in order with the body changes made before it:
/// a hook that makes its brick static and then moves it finds it static.
/// The call is dropped if the brick goes first.
template <class F>
bool RunAfterStep(CBrick& brick, F call)
{
    return physics::CPhysicsWorld::Instance().DeferIfLocked(&brick.GetBody(), std::function<void()>(call));
}

bool IsStatic(const CBrick& brick, const char* method)
{
    if (brick.GetPhysicalState() == CBrick::PhysicalStatic)
        return true;
    Refuse(std::string("Cannot use \"") + method + "\" on non-static brick!");
    return false;
}

/// Adds a scripted effect; a refusal is said, never silent.
void Start(CBrick& brick, CEffect* effect, const char* method)
{
    EffectPtr keep(effect);
    if (!brick.AddEffect(keep))
        Refuse(std::string("\"") + method + "\" could not start on brick \"" + brick.GetId() + "\"!");
}

bool Has(const CBrick& brick, const std::wstring& name) { return brick.FindEffect(EffectName(name)) != nullptr; }

void Stop(CBrick& brick, const std::wstring& name)
{
    if (CEffect* effect = brick.FindEffect(EffectName(name)))
        brick.RemoveEffect(effect);
}

void ConnectUnlessPlaceholder(CBrick& brick, CBrick& other, bool fixed)
{
    BrickPtr keep(&other);
    if (RunAfterStep(brick, [&brick, keep, fixed] { ConnectUnlessPlaceholder(brick, *keep, fixed); }))
        return;
    const CBrick* placeholder = CLevel::GetDummyBrick();
    if (placeholder && (&brick == placeholder || &other == placeholder))
        return;
    brick.Connect(&other, fixed);
}

void ChangeFlags(CBrick& brick, int32_t bits, bool raise)
{
    // One bit at a time, so that every bit that changes also changes what it
    // stands for (the body's kind for 16, the balls' passage for 32): a
    // combination would otherwise set the flag word and leave the physics
    // behind it.
    const uint32_t word = static_cast<uint32_t>(bits);
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
    {
        if (!(word & bit))
            continue;
        if (raise)
            brick.RaiseFlag(bit);
        else
            brick.ClearFlag(bit);
    }
}

/// MoveTo (to x, y) and MoveByDelta (by x, y from where the brick is when
/// the move starts).
void Move(CBrick& brick, const char* method, bool byDelta, float x, float y, float time)
{
    if (RunAfterStep(brick, [&brick, method, byDelta, x, y, time] { Move(brick, method, byDelta, x, y, time); }))
        return;
    if (!IsStatic(brick, method) || !AllFinite(method, {x, y, time}))
        return;
    StopMoving(brick);
    if (byDelta)
    {
        const qv::misc::Vector<float> at = brick.GetPosition();
        x += at.X;
        y += at.Y;
    }
    Start(brick, new CBrickMoveEffect(EffectName(g_ScriptMoveEffectName), x, y, time), method);
}

} // namespace

void Connect(CBrick& brick, CBrick& other) { ConnectUnlessPlaceholder(brick, other, false); }

void ConnectFixed(CBrick& brick, CBrick& other) { ConnectUnlessPlaceholder(brick, other, true); }

const char* GetId(CBrick& brick)
{
    static std::string buffer;
    buffer = brick.GetId();
    return buffer.c_str();
}

int32_t GetShape(const CBrick& brick) { return brick.GetShape(); }

void SetSize(CBrick& brick, float width, float height) { brick.SetSize(qv::misc::Vector<float>(width, height)); }

void SetAngle(CBrick& brick, float degrees)
{
    const double r = ToRadians(degrees);
    const float c = static_cast<float>(std::cos(r));
    const float s = static_cast<float>(std::sin(r));
    brick.SetRotation(qv::misc::FloatMatrix(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f));
}

void SetColor(CBrick& brick, int32_t alpha, int32_t red, int32_t green, int32_t blue)
{
    brick.SetColor(qv::graphics::Color(static_cast<int16_t>(alpha), static_cast<int16_t>(red),
                                       static_cast<int16_t>(green), static_cast<int16_t>(blue)));
}

void RaiseFlag(CBrick& brick, int32_t bits) { ChangeFlags(brick, bits, true); }

void ClearFlag(CBrick& brick, int32_t bits) { ChangeFlags(brick, bits, false); }

bool ReadFlag(const CBrick& brick, int32_t bits) { return brick.ReadFlag(static_cast<uint32_t>(bits)); }

void SetPhysicalState(CBrick& brick, int32_t state) { brick.SetPhysicalState(state); }

int32_t GetPhysicalState(const CBrick& brick) { return brick.GetPhysicalState(); }

bool SetPath(CBrick& brick, const char* name)
{
    CLevel* level = brick.GetLevel();
    CPath* path = level ? level->FindPath(name ? name : "") : nullptr;
    if (!path)
        return false;
    brick.CAnimatedObject::SetPath(path);
    return true;
}

void AddPhasing(CBrick& brick, int32_t alpha, float period, float changeTime, float timeOffset)
{
    RemovePhasing(brick);
    boost::intrusive_ptr<CPhasingEffectData> data(new CPhasingEffectData("", ""));
    // The change time is kept within the period, as the level data's phasing
    // is, so the cycle never fades longer than it lasts.
    if (!std::isfinite(period))
        period = 0.0f;
    if (!std::isfinite(changeTime))
        changeTime = 0.0f;
    data->SetPeriod(period);
    data->SetAlphaChangeTime(std::clamp(changeTime, std::min(0.0f, period), std::max(0.0f, period)));
    data->SetTimeOffset(std::isfinite(timeOffset) ? timeOffset : 0.0f);
    data->SetAlpha(alpha);
    Start(brick, new CBrickPhasingEffect(data, EffectName(g_ScriptPhasingEffectName)), "AddPhasing");
}

void RemovePhasing(CBrick& brick) { Stop(brick, g_ScriptPhasingEffectName); }

void MoveTo(CBrick& brick, float x, float y, float time) { Move(brick, "MoveTo", false, x, y, time); }

void MoveByDelta(CBrick& brick, float dx, float dy, float time) { Move(brick, "MoveByDelta", true, dx, dy, time); }

bool IsMoving(CBrick& brick) { return Has(brick, g_ScriptMoveEffectName); }

void StopMoving(CBrick& brick) { Stop(brick, g_ScriptMoveEffectName); }

void Rotate(CBrick& brick, float x, float y, float degrees, float time, bool turn)
{
    if (RunAfterStep(brick, [&brick, x, y, degrees, time, turn] { Rotate(brick, x, y, degrees, time, turn); }))
        return;
    if (!IsStatic(brick, "Rotate") || !AllFinite("Rotate", {x, y, degrees, time}))
        return;
    StopRotating(brick);
    Start(brick,
          new CBrickRotateEffect(EffectName(g_ScriptRotateEffectName), x, y, static_cast<float>(ToRadians(degrees)),
                                 time, turn),
          "Rotate");
}

void Rotate(CBrick& brick, float x, float y, float degrees, float time) { Rotate(brick, x, y, degrees, time, true); }

bool IsRotating(CBrick& brick) { return Has(brick, g_ScriptRotateEffectName); }

void StopRotating(CBrick& brick) { Stop(brick, g_ScriptRotateEffectName); }

void ApplyForceOverTime(CBrick& brick, float fx, float fy, int32_t period, float time)
{
    if (RunAfterStep(brick, [&brick, fx, fy, period, time] { ApplyForceOverTime(brick, fx, fy, period, time); }))
        return;
    if (!AllFinite("ApplyForceOverTime", {fx, fy, time}))
        return;
    time = std::clamp(time, 0.0f, MaxForceTime);
    // No stop first: the new effect finishes a running one of its name as it attaches.
    Start(brick,
          new CBrickApplyForceOverTimeEffect(EffectName(g_ScriptApplyForceEffectName), fx, fy, period,
                                             time),
          "ApplyForceOverTime");
}

bool IsApplyingForce(CBrick& brick) { return Has(brick, g_ScriptApplyForceEffectName); }

void StopApplyingForce(CBrick& brick) { Stop(brick, g_ScriptApplyForceEffectName); }

} // namespace brickapi

namespace levelapi {

void DeclareBrick(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    typedef qv::misc::Vector<float> FloatVector;
    i::CCl<CBrick>* c = Class<CBrick>("CBrick");
    c->SetKeptBytes(&KeptBytesOf<CBrick>);
    c->Constant("ShapeRectangle", static_cast<double>(CBrick::ShapeRectangle))
        .Constant("ShapeTriangle", static_cast<double>(CBrick::ShapeTriangle))
        .Constant("ShapeCircle", static_cast<double>(CBrick::ShapeCircle))
        .Constant("FlagNotNeedToWin", static_cast<double>(CBrick::FlagNotNeedToWin))
        .Constant("FlagHaveHardSide", static_cast<double>(CBrick::FlagHaveHardSide))
        .Constant("FlagImmortal", static_cast<double>(CBrick::FlagImmortal))
        .Constant("FlagNotPhysicalObject", static_cast<double>(CBrick::FlagNotPhysicalObject))
        .Constant("FlagIgnoreOtherBricks", static_cast<double>(CBrick::FlagIgnoreOtherBricks))
        .Constant("FlagIgnoreBalls", static_cast<double>(CBrick::FlagIgnoreBalls))
        .Constant("PhysicalDynamic", static_cast<double>(CBrick::PhysicalDynamic))
        .Constant("PhysicalNoMovement", static_cast<double>(CBrick::PhysicalNoMovement))
        .Constant("PhysicalNoRotation", static_cast<double>(CBrick::PhysicalNoRotation))
        .Constant("PhysicalRestrainMovement", static_cast<double>(CBrick::PhysicalRestrainMovement))
        .Constant("PhysicalStatic", static_cast<double>(CBrick::PhysicalStatic));
    c->Base<CLevelObject>().Base<CAnimatedObject>();
    c->Method("Connect", &brickapi::Connect, qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("ConnectFixed", &brickapi::ConnectFixed, qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("GetId", &brickapi::GetId)
        .Method("GetShape", &brickapi::GetShape)
        .Method("SetHp", &CBrick::SetHp)
        .Method("GetHp", &CBrick::GetHp)
        .Method("GetMaxHp", &CBrick::GetMaxHp)
        .Method("SetScore", &CBrick::SetScore)
        .Method("GetScore", &CBrick::GetScore)
        .Method("SetMass", &CBrick::SetMass, qv::lua::Charged(scriptbudget::PerBodyRebuilt))
        .Method("GetMass", &CBrick::GetMass)
        .Method("SetPos", &CBrick::SetPos)
        .Method("GetPos", static_cast<FloatVector (CLevelObject::*)() const>(&CLevelObject::GetPosition))
        .Method("SetSize", &brickapi::SetSize, qv::lua::Charged(scriptbudget::PerBodyRebuilt))
        .Method("GetSize", &CBrick::GetSize)
        .Method("SetAngle", &brickapi::SetAngle)
        .Method("SetColor", static_cast<void (CBrick::*)(const qv::graphics::Color&)>(&CBrick::SetColor))
        .Method("SetColor", static_cast<void (*)(CBrick&, int32_t, int32_t, int32_t, int32_t)>(&brickapi::SetColor))
        // A copy, not a view into the brick: a script may keep the colour
        // longer than the brick lives.
        .Method("GetColor", +[](const CBrick& brick) -> const qv::graphics::Color { return brick.GetColor(); })
        .Method("RaiseFlag", &brickapi::RaiseFlag)
        .Method("ReadFlag", &brickapi::ReadFlag)
        .Method("ClearFlag", &brickapi::ClearFlag)
        .Method("SetPhysicalState", &brickapi::SetPhysicalState, qv::lua::Charged(scriptbudget::PerBodyRebuilt))
        .Method("GetPhysicalState", &brickapi::GetPhysicalState)
        .Method("SetRestrainDirection", &CBrick::SetRestrainDirection)
        .Method("GetRestrainDirection", &CBrick::GetRestrainDirection)
        .Method("SetPath", &brickapi::SetPath)
        .Method("AddPhasing", &brickapi::AddPhasing, qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("RemovePhasing", &brickapi::RemovePhasing)
        .Method("MoveTo", &brickapi::MoveTo, qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("MoveByDelta", &brickapi::MoveByDelta, qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("IsMoving", &brickapi::IsMoving)
        .Method("StopMoving", &brickapi::StopMoving)
        .Method("Rotate", static_cast<void (*)(CBrick&, float, float, float, float)>(&brickapi::Rotate),
                qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("Rotate", static_cast<void (*)(CBrick&, float, float, float, float, bool)>(&brickapi::Rotate),
                qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("IsRotating", &brickapi::IsRotating)
        .Method("StopRotating", &brickapi::StopRotating)
        .Method("ApplyForceOverTime", &brickapi::ApplyForceOverTime, qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("IsApplyingForce", &brickapi::IsApplyingForce)
        .Method("StopApplyingForce", &brickapi::StopApplyingForce)
        .Method("SetDestructionEffect", &CBrick::SetDestructionEffect);
    AddClass(ns, c);
}

} // namespace levelapi
} // namespace kd
