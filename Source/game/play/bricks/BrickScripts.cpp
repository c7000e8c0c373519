#include "game/play/bricks/BrickScripts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <lua.hpp>

#include "game/play/bricks/Brick.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelScript.h"
#include "game/play/world/Physics.h"
#include "game/play/paddle/Ball.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {

namespace {

int32_t& ScriptCounter()
{
    static int32_t counter = 0;
    return counter;
}

// The parameters reach a body as the chunk's arguments. The prologue stays on
// the body's first line, so line numbers in error reports are the body's own;
// it opens no block, so nothing in the body can close it and run outside.
const char* const DestroyPrologue = "local self = ...; ";
const char* const BrickCollisionPrologue = "local self, brick = ...; Wait(0); ";
const char* const BallCollisionPrologue = "local self, ball = ...; Wait(0); ";

// ---------------------------------------------------------------- arguments

// The brick and the ball reach the hook as the level API's own CBrick and
// CBall objects. Both classes are counted, and every Lua record of a counted
// object holds one reference of its own: a brick or ball that leaves its
// level while a waiting hook still holds it stays in memory until the hook's
// record is collected, so a later use acts on a live object, never on freed
// memory.
template <class T>
void PushObject(lua_State* L, T* object)
{
    qv::lua::CLua* lua = CLevelScriptContext::Instance().GetLua();
    if (!lua || !object)
    {
        lua_pushnil(L);
        return;
    }
    qvbind::i::PushByPointer<T>(lua, L, object);
}

// ---------------------------------------------------------------- starting

/// Starts the thread of the hook `hook` through the helpers' "CreateScript":
/// its name, then what `push` pushes (returning their number), all of it one
/// protected call on the level's state.
template <class Push>
void StartHook(const std::string& hook, Push&& push)
{
    if (hook.empty())
        return;
    CLevelScriptContext::Instance().CallFunction("CreateScript", [&hook, &push](lua_State* L) {
        lua_pushlstring(L, hook.data(), hook.size());
        return 1 + push(L);
    });
}

bool CrossingOfSegments(const qv::misc::Vector<float>& p, const qv::misc::Vector<float>& c,
                        const qv::misc::Vector<float>& a, const qv::misc::Vector<float>& b,
                        qv::misc::Vector<float>& out)
{
    const float rx = c.X - p.X, ry = c.Y - p.Y;
    const float sx = b.X - a.X, sy = b.Y - a.Y;
    const float denominator = rx * sy - ry * sx;
    if (std::fabs(denominator) < 0.01f)
        return false;
    const float qx = a.X - p.X, qy = a.Y - p.Y;
    const float t = (qx * sy - qy * sx) / denominator;
    const float u = (qx * ry - qy * rx) / denominator;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f)
        return false;
    out = qv::misc::Vector<float>(p.X + rx * t, p.Y + ry * t);
    return true;
}

bool CrossingOfOutline(const qv::misc::Vector<float>& p, const qv::misc::Vector<float>& c,
                       const qv::misc::Vector<float>* corners, int count, qv::misc::Vector<float>& out)
{
    // Edges last-to-first, then first-to-second and on.
    for (int i = 0; i < count; ++i)
    {
        const qv::misc::Vector<float>& a = corners[(i + count - 1) % count];
        if (CrossingOfSegments(p, c, a, corners[i], out))
            return true;
    }
    return false;
}

bool IsStaticBrick(const CBrick& b)
{
    return b.GetBody().HasFlag(physics::BodyFlagKinematic) || b.GetBody().GetRestrainMode() == CBrick::PhysicalStatic;
}

} // namespace

std::string MakeBrickScriptName(int32_t counter, const char* suffix)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", counter);
    return std::string("brick_script") + number + suffix;
}

int32_t GetBrickScriptCounter() { return ScriptCounter(); }

void ResetBrickScriptCounter() { ScriptCounter() = 0; }

void CreateBrickScripts(CBrick& brick, const std::array<std::string, 3>& bodies)
{
    struct Hook
    {
        int Index;
        const char* Suffix;
        const char* Prologue;
    };
    // Made in this order: destroy, brick collision, ball collision.
    static const Hook hooks[3] = {{2, "_destroy", DestroyPrologue},
                                  {0, "_brickcoll", BrickCollisionPrologue},
                                  {1, "_ballcoll", BallCollisionPrologue}};
    CLevelScriptContext& context = CLevelScriptContext::Instance();
    bool made = false;
    for (const Hook& h : hooks)
    {
        const std::string& body = bodies[h.Index];
        if (body.empty())
            continue;
        const std::string name = MakeBrickScriptName(ScriptCounter(), h.Suffix);
        // A body that does not compile is reported by the state; the name is
        // kept, and "CreateScript" later finds no such function.
        context.DefineFunction(name, h.Prologue + body);
        brick.SetHookName(h.Index, name);
        made = true;
    }
    if (made)
        ++ScriptCounter();
}

void StartBrickScript(const std::string& hook, CBrick* brick)
{
    StartHook(hook, [brick](lua_State* L) {
        PushObject(L, brick);
        return 1;
    });
}

void StartBrickScript(const std::string& hook, CBrick* brick, CBrick* other)
{
    StartHook(hook, [brick, other](lua_State* L) {
        PushObject(L, brick);
        PushObject(L, other);
        return 2;
    });
}

void StartBrickScript(const std::string& hook, CBrick* brick, CBall* ball)
{
    StartHook(hook, [brick, ball](lua_State* L) {
        PushObject(L, brick);
        PushObject(L, ball);
        return 2;
    });
}

bool FindBrickEdgePoint(const CBrick& k, const qv::misc::Vector<float>& p, qv::misc::Vector<float>& edge)
{
    const qv::misc::Vector<float> c = k.GetPosition();
    const float w = k.GetBody().GetWidth(), h = k.GetBody().GetHeight();
    switch (k.GetShape())
    {
    case CBrick::ShapeCircle:
    {
        const float dx = p.X - c.X, dy = p.Y - c.Y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // A point at the centre has no way out; the edge is taken straight up.
        edge = d > 0.0f ? qv::misc::Vector<float>(c.X + dx / d * w / 2.0f, c.Y + dy / d * w / 2.0f)
                        : qv::misc::Vector<float>(c.X, c.Y - w / 2.0f);
        return true;
    }
    case CBrick::ShapeRectangle:
    {
        const qv::misc::Vector<float> corners[4] = {{c.X - w / 2, c.Y - h / 2}, {c.X + w / 2, c.Y - h / 2},
                                                    {c.X + w / 2, c.Y + h / 2}, {c.X - w / 2, c.Y + h / 2}};
        return CrossingOfOutline(p, c, corners, 4, edge);
    }
    case CBrick::ShapeTriangle:
    {
        const qv::misc::FloatMatrix m = k.GetBody().GetRotation() * qv::misc::MatrixTranslation(c.X, c.Y);
        const qv::misc::Vector<float> corners[3] = {m.Transform({-w / 2, h / 3}), m.Transform({w / 2, h / 3}),
                                                    m.Transform({0.0f, -2 * h / 3})};
        return CrossingOfOutline(p, c, corners, 3, edge);
    }
    default: return false;
    }
}

void ConnectBricks(CBrick& a, CBrick& b, bool fixed)
{
    if (IsStaticBrick(a) && IsStaticBrick(b))
        return;
    // Past the level's joints nothing is joined, and no link is drawn.
    if (!physics::CPhysicsWorld::Instance().AdmitJoint(a.GetId()))
        return;
    const qv::misc::Vector<float> pa = a.GetPosition(), pb = b.GetPosition();
    qv::misc::Vector<float> anchor((pa.X + pb.X) / 2.0f, (pa.Y + pb.Y) / 2.0f);
    if (!fixed)
    {
        qv::misc::Vector<float> e1, e2;
        if (!FindBrickEdgePoint(a, pb, e1) || !FindBrickEdgePoint(b, pa, e2))
            return;
        anchor = qv::misc::Vector<float>((e1.X + e2.X) / 2.0f, (e1.Y + e2.Y) / 2.0f);
        // The link is kept in the brick's own frame so it turns with it.
        const qv::misc::FloatMatrix back = qv::misc::MatrixInvert(a.GetBody().GetRotation());
        const qv::misc::Vector<float> local = back.Transform({anchor.X - pa.X, anchor.Y - pa.Y});
        const std::string image = GetDataText(GetConstants().GetChild(qv::StringA88("brick_connection")), "image", "");
        a.AddEffect(new CBrickConnectionEffect(&b, local, qv::String<char, 88>(image.c_str())));
    }
    physics::CPhysicsWorld::Instance().ConnectBodies(a.GetBody(), b.GetBody(), anchor);
}

} // namespace kd
