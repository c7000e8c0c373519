// qv.misc.anim: the clip objects scripts make or find (CClipObject with its
// two makeable kinds CImageObject and CClipViewObject, LoadPathHelper) and the
// clips (CClip, ReloadClips).
//
// What a clip hands out keeps pointing into it. Its size and colour are live
// references that keep the clip's Lua object alive. Its objects (FindObject)
// keep it alive too, but go with every successful Load: each record handed out
// since, and each value read from such a record by reference, is entered in
// the clip's hand-out set and cleared before the clip loads again, so that a
// later use is reported ("Attempt to use a destroyed object") instead of
// reaching freed memory. A Load of an unknown id keeps the clip as it was.
#include "qv/misc/bind_misc_declarations.h"

#include "qv/graphics/Color.h"
#include "qv/graphics/Renderer.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/Location.h"
#include "qv/misc/Poly.h"
#include "qv/misc/String.h"
#include "qv/misc/Vector.h"
#include "qv/misc/anim/Clip.h"
#include "qv/misc/anim/ClipObject.h"
#include "qv/misc/anim/ClipViewObject.h"
#include "qv/misc/anim/ClipsLoader.h"
#include "qv/misc/anim/ImageObject.h"

#include <type_traits>
#include <utility>

namespace qv {
namespace lua {
namespace {

using namespace qvbind;
using qvbind::i::CCl;
using qvbind::i::ObjectRecord;
using misc::anim::CClip;
using misc::anim::CClipObject;
using misc::anim::CClipViewObject;
using misc::anim::CImageObject;
typedef qv::String<char, 88> Id;

// ---------------------------------------------------------------- hand-out sets
//
// In the registry of each state: the clips' sets by clip address (weak values)
// and, for every record in a set, that set (weak keys). A set is a table with
// weak keys holding the records; it lives while one of its records does.

// Registry keys: the addresses of these two.
char g_ClipSetsKey;
char g_RecordSetsKey;

/// Pushes the hand-out set of the clip (a new one with `create`; else nil when it has none).
void PushClipSet(lua_State* L, const CClip* clip, bool create)
{
    i::PushWeakRegistryTable(L, &g_ClipSetsKey, "v");
    lua_pushlightuserdata(L, const_cast<CClip*>(clip));
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TTABLE && create)
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_createtable(L, 0, 1);
        lua_pushstring(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, const_cast<CClip*>(clip));
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

/// Enters the record on top of the stack in the set below it. Both stay.
void EnterInSet(lua_State* L)
{
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, -4);
    i::PushWeakRegistryTable(L, &g_RecordSetsKey, "k");
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -4);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

/// The userdata of the running method closure's object (its first upvalue)
/// when it holds `object`; pushes it and answers true, else pushes nothing.
bool PushCalledObject(lua_State* L, const void* object)
{
    ObjectRecord* called = i::ToObjectRecord(L, lua_upvalueindex(1));
    if (!called || (called->Object != object && lua_touserdata(L, lua_upvalueindex(2)) != object))
        return false;
    lua_pushvalue(L, lua_upvalueindex(1));
    return true;
}

/// Links the record on top of the stack, which the running method closure's
/// object handed out, to that object: it keeps the object's Lua value alive
/// and enters a hand-out set: the clip's own when `clip` handed out one of its
/// objects, else the set of the object it was read from (a value that points
/// into an object a clip handed out goes with that object).
void HandOut(lua_State* L, const void* object, const CClip* clip)
{
    if (!i::ToObjectRecord(L, -1) || !PushCalledObject(L, object))
        return;
    const int called = lua_gettop(L);
    lua_pushvalue(L, called - 1);
    if (!lua_rawequal(L, -1, called))
        i::KeepOwnerAlive(L, called);
    if (clip)
        PushClipSet(L, clip, true);
    else
    {
        i::PushWeakRegistryTable(L, &g_RecordSetsKey, "k");
        lua_pushvalue(L, called);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    if (lua_type(L, -1) == LUA_TTABLE)
    {
        lua_pushvalue(L, called - 1);
        EnterInSet(L);
    }
    lua_settop(L, called - 1);
}

/// Clears every record the clip handed out (and every value read from them by
/// reference): its objects are about to go.
void ClearHandedOut(lua_State* L, const CClip* clip)
{
    PushClipSet(L, clip, false);
    if (lua_type(L, -1) == LUA_TTABLE)
    {
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            lua_pop(L, 1);
            if (ObjectRecord* r = i::ToObjectRecord(L, -1))
                r->Object = nullptr;
        }
        // Objects handed out after the load go into a new set.
        i::PushWeakRegistryTable(L, &g_ClipSetsKey, "v");
        lua_pushlightuserdata(L, const_cast<CClip*>(clip));
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// ---------------------------------------------------------------- method kinds

/// A const method over a free function taking the object first whose result is
/// a reference into the object: see HandOut.
template <class T, class R, class... A>
class ReferenceMethod final : public i::GenericMethod
{
public:
    typedef R (*Function)(const T&, A...);
    ReferenceMethod(const char* name, Function function)
        : GenericMethod(name, true, &i::MatchParamList<A...>, &i::DescribeParamList<A...>, nullptr, false,
                        static_cast<int>(sizeof...(A))),
          m_Function(function)
    {
    }

    int PerformCallV(CHost* host, lua_State* L, ObjectRecord* record) override
    {
        const T* object = static_cast<const T*>(record->Object);
        Function function = m_Function;
        int results = i::Invoke<R, A...>(host, L, 1, [object, function](auto&&... args) -> R {
            return function(*object, std::forward<decltype(args)>(args)...);
        });
        if (results == 1)
            HandOut(L, record->Object, nullptr);
        return results;
    }

private:
    Function m_Function;
};

template <class T, class R, class... A>
void AddReferenceMethod(CCl<T>* c, const char* name, R (*function)(const T&, A...))
{
    static_assert(std::is_reference<R>::value, "a reference result");
    c->AddMethod(name, HostNew<ReferenceMethod<T, R, A...>>(name, function));
}

/// A method of CClip over a function that also sees the Lua state, for what
/// the clip hands out and takes back.
template <class R, class... A>
class ClipMethod final : public i::GenericMethod
{
public:
    typedef R (*Function)(lua_State*, CClip&, A...);
    ClipMethod(const char* name, Function function)
        : GenericMethod(name, false, &i::MatchParamList<A...>, &i::DescribeParamList<A...>, nullptr, false,
                        static_cast<int>(sizeof...(A))),
          m_Function(function)
    {
    }

    int PerformCallV(CHost* host, lua_State* L, ObjectRecord* record) override
    {
        CClip* clip = static_cast<CClip*>(record->Object);
        Function function = m_Function;
        return i::Invoke<R, A...>(host, L, 1, [L, clip, function](auto&&... args) -> R {
            return function(L, *clip, std::forward<decltype(args)>(args)...);
        });
    }

private:
    Function m_Function;
};

/// FindObject: the clip's object of that id (read-only, nil when none), handed out.
class FindObjectMethod final : public i::GenericMethod
{
public:
    FindObjectMethod()
        : GenericMethod("FindObject", true, &i::MatchParamList<const char*>, &i::DescribeParamList<const char*>, nullptr,
                        false, 1)
    {
    }

    int PerformCallV(CHost* host, lua_State* L, ObjectRecord* record) override
    {
        const CClip* clip = static_cast<const CClip*>(record->Object);
        int results = i::Invoke<const CClipObject*, const char*>(host, L, 1, [clip](const char* id) { return clip->FindObject(id); });
        if (results == 1)
            HandOut(L, clip, clip);
        return results;
    }
};

template <class R, class... A>
void AddClipMethod(CCl<CClip>* c, const char* name, R (*function)(lua_State*, CClip&, A...))
{
    c->AddMethod(name, HostNew<ClipMethod<R, A...>>(name, function));
}

// ---------------------------------------------------------------- drawing

/// Drawing needs a renderer: nil is refused with a report and nothing is drawn.
bool HasRenderer(const qv::graphics::CRenderer* renderer, const char* what)
{
    if (!renderer)
        i::RequireCurrentHost()->ReportError("%s.Draw: the renderer is nil; nothing is drawn.\n", what);
    return renderer != nullptr;
}

// ---------------------------------------------------------------- clip objects

/// A function in the table of the class `className`: a namespace of that name
/// holding it, merged into `anim`.
void AddClassTableFunction(i::Namespace* anim, const char* className, i::GenericFunction* function)
{
    i::Namespace* table = NewNamespace(className);
    AddFunction(table, function);
    AddNamespace(anim, table);
}

struct ObjectGlue
{
    static void SetAnimationType(CClipObject& o, CClipObject::AnimationTypes type) { o.SetAnimationType(type); }
    static void SetAnimationDirection(CClipObject& o, CClipObject::AnimationDirections direction)
    {
        o.SetAnimationDirection(direction);
    }
    static const Id& GetSound(const CClipObject& o, int ms) { return o.GetSound(ms); }
    static void Draw(const CClipObject& o, qv::graphics::CRenderer* renderer)
    {
        if (HasRenderer(renderer, "CClipObject"))
            const_cast<CClipObject&>(o).Draw(renderer);
    }
    static const Id& GetId(const CClipObject& o) { return o.GetId(); }
    static const Id& GetResourceId(const CClipObject& o) { return o.GetResourceId(); }
    static const Id& GetImageId(const CImageObject& o) { return o.GetResourceId(); }
    static const Id& GetClipId(const CClipViewObject& o) { return o.GetClipId(); }
    static void SetClip(CClipViewObject& o, const Id& id) { o.SetClip(id.c_str()); }
    static CClipViewObject* NewClipView(const Id& id) { return new CClipViewObject(id.c_str()); }
    static const char* ImageClassType() { return CImageObject::GetClassType(); }
    static const char* ClipViewClassType() { return CClipViewObject::GetClassType(); }
};

} // namespace

void DeclareClipObjects(i::Namespace* anim)
{
    CCl<CClipObject>* o = Class<CClipObject>("CClipObject");
    o->Constant("AnimationStatePlaying", 0)
        .Constant("AnimationStatePaused", 1)
        .Constant("AnimationStateStopped", 2)
        .Constant("AnimationTypeOnce", 0)
        .Constant("AnimationTypeLoop", 1)
        .Constant("AnimationTypePingPong", 2)
        .Constant("AnimationDirectionForward", 0)
        .Constant("AnimationDirectionBackward", 1);
    o->Method("Play", &CClipObject::Play)
        .Method("Pause", &CClipObject::Pause)
        .Method("Stop", &CClipObject::Stop)
        .Method("SetAnimationType", &ObjectGlue::SetAnimationType)
        .Method("GetAnimationState", &CClipObject::GetAnimationState)
        .Method("SetAnimationDirection", &ObjectGlue::SetAnimationDirection)
        .Method("GetAnimationDirection", &CClipObject::GetAnimationDirection)
        .Method("SetTime", &CClipObject::SetTime)
        .Method("GetTime", &CClipObject::GetTime)
        .Method("GetPeriodTime", &CClipObject::GetPeriodTime);
    AddReferenceMethod(o, "GetSound", &ObjectGlue::GetSound);
    o->Constant("FlipHorizontal", 1).Constant("FlipVertical", 2);
    o->Method("Reload", &CClipObject::Reload).Method("Load", &CClipObject::Load)
        .Method("Draw", &ObjectGlue::Draw)
        .Method("Update", &CClipObject::Update);
    AddReferenceMethod(o, "GetId", &ObjectGlue::GetId);
    o->Method("SetPos", &CClipObject::SetPos)
        .Method("GetPos", &CClipObject::GetPos)
        .Method("GetPoly", &CClipObject::GetPoly)
        .Method("SetPoly", &CClipObject::SetPoly)
        .Method("ResetPoly", &CClipObject::ResetPoly)
        .Method("SetAngle", &CClipObject::SetAngle)
        .Method("GetAngle", &CClipObject::GetAngle)
        .Method("SetColor", &CClipObject::SetColor)
        .Method("GetColor", &CClipObject::GetColor)
        .Method("SetAdditiveBlend", &CClipObject::SetAdditiveBlend)
        .Method("IsAdditiveBlend", &CClipObject::IsAdditiveBlend)
        .Method("GetFlipFlags", &CClipObject::GetFlipFlags)
        .Method("AddFlipFlags", &CClipObject::AddFlipFlags)
        .Method("RemFlipFlags", &CClipObject::RemFlipFlags)
        .Method("SetFlipFlags", &CClipObject::SetFlipFlags)
        .Method("GetCustomFlags", &CClipObject::GetCustomFlags)
        .Method("AddCustomFlags", &CClipObject::AddCustomFlags)
        .Method("RemCustomFlags", &CClipObject::RemCustomFlags)
        .Method("SetCustomFlags", &CClipObject::SetCustomFlags)
        .Method("GetLocation", &CClipObject::GetLocation)
        .Method("IsContains", &CClipObject::IsContains)
        .Method("SnapToPath", &CClipObject::SnapToPath)
        .Method("IsSnapToPath", &CClipObject::IsSnapToPath)
        .Method("SetPath", &CClipObject::SetPath)
        .Method("GetPath", &CClipObject::GetPath)
        .Method("SetUserFlags", &CClipObject::SetUserFlags)
        .Method("GetUserFlags", &CClipObject::GetUserFlags)
        .Method("SetVisible", &CClipObject::SetVisible)
        .Method("IsVisible", &CClipObject::IsVisible)
        .Method("GetType", &CClipObject::GetType)
        .Method("GetState", &CClipObject::GetState);
    AddReferenceMethod(o, "GetResourceId", &ObjectGlue::GetResourceId);
    o->Method("DisableSounds", &CClipObject::DisableSounds).Method("StopAllSounds", &CClipObject::StopAllSounds);
    AddClass(anim, o);

    i::Namespace* objectTable = NewNamespace("CClipObject");
    AddClass(objectTable, Class<CClipObject::LoadPathHelper>("LoadPathHelper"));
    AddNamespace(anim, objectTable);

    CCl<CImageObject>* image = Class<CImageObject>("CImageObject");
    image->Base<CClipObject>().Constructor<>().Constructor<const char*>().Method("SetImage", &CImageObject::SetImage);
    AddReferenceMethod(image, "GetImageId", &ObjectGlue::GetImageId);
    AddClass(anim, image);
    AddClassTableFunction(anim, "CImageObject", Function("GetClassType", &ObjectGlue::ImageClassType));

    CCl<CClipViewObject>* view = Class<CClipViewObject>("CClipViewObject");
    view->Base<CClipObject>().Constructor<>();
    view->AddConstructor(i::Factory<&ObjectGlue::NewClipView>::Declare(false));
    view->Method("SetClip", &ObjectGlue::SetClip);
    AddReferenceMethod(view, "GetClipId", &ObjectGlue::GetClipId);
    AddClass(anim, view);
    AddClassTableFunction(anim, "CClipViewObject", Function("GetClassType", &ObjectGlue::ClipViewClassType));
}

// ---------------------------------------------------------------- clips

namespace {

struct ClipGlue
{
    static const qv::misc::Vector<float> GetPos(const CClip& c) { return c.GetPos(); }
    static const qv::misc::Vector<float>& GetSize(const CClip& c) { return c.GetSize(); }
    static const qv::graphics::Color& GetColor(const CClip& c) { return c.GetColor(); }
    static void Draw(const CClip& c, qv::graphics::CRenderer* renderer)
    {
        if (HasRenderer(renderer, "CClip"))
            const_cast<CClip&>(c).Draw(renderer);
    }
    static void Nothing() {}

    /// An unknown id leaves the clip as it was (false); a known one clears what
    /// the clip handed out, then loads.
    static bool Load(lua_State* L, CClip& c, const Id& id, bool reset)
    {
        if (!misc::anim::CClipsLoader::Instance().FindClip(id))
            return false;
        ClearHandedOut(L, &c);
        return c.Load(id.c_str(), reset);
    }
    static void LoadReset(lua_State* L, CClip& c, const Id& id) { Load(L, c, id, true); }
};

} // namespace

void DeclareClips(i::Namespace* anim)
{
    CCl<CClip>* c = Class<CClip>("CClip");
    c->Constructor<>().Constructor<const CClip&>();
    c->Constant("FlipHorizontal", 1).Constant("FlipVertical", 2);
    c->Method("Update", &CClip::Update)
        .Method("Draw", &ClipGlue::Draw)
        .Method("GetViewSize", &CClip::GetViewSize)
        .Method("SetPos", &CClip::SetPos)
        .Method("GetPos", &ClipGlue::GetPos)
        .Method("SetSize", &CClip::SetSize);
    i::AddContainerMethod(c, "GetSize", &ClipGlue::GetSize);
    c->Method("SetAngle", &CClip::SetAngle).Method("GetAngle", &CClip::GetAngle).Method("SetColor", &CClip::SetColor);
    i::AddContainerMethod(c, "GetColor", &ClipGlue::GetColor);
    c->Method("DisableSounds", &CClip::DisableSounds)
        .Method("Play", &CClip::Play)
        .Method("Stop", &CClip::Stop)
        .Method("Pause", &CClip::Pause)
        .Method("SetTime", &CClip::SetTime)
        .Method("MoveTime", &CClip::MoveTime);
    c->AddMethod("FindObject", HostNew<FindObjectMethod>());
    AddClipMethod(c, "Load", &ClipGlue::Load);
    AddClipMethod(c, "Load", &ClipGlue::LoadReset);
    AddClass(anim, c);
    AddClassTableFunction(anim, "CClip", Function("ReloadClips", &ClipGlue::Nothing));
}

} // namespace lua
} // namespace qv
