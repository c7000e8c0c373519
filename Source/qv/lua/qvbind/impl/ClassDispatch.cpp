// Objects of bound classes in Lua: member lookup through the class and its
// bases ("__index", "__newindex"), method closures, operator metamethods and
// the choice of one overload by cost for methods, operators and constructors.
//
// A method closure owns what it needs: the object's userdata (so the object
// lives as long as the closure), the object pointer already converted to the
// class that declares the method (when that is another class), and the
// method's binding: that class, the name and where the name's overloads sit in
// the class's method list, made once per class and name and only read by the
// closures. No object state is shared between objects, so a method taken from
// one object and called later still acts on that object.
//
// Most objects scripts make are used a few times and dropped: their first
// method lookups keep nothing with the object. The closures made for them sit
// in one table per method, by object, with weak values: while a script holds
// one, the same closure is answered for its object and name, and a closure no
// one holds simply goes. An object whose
// methods are looked up again and again (a loop, a kept object) keeps the
// closures made for it in a cache table, its userdata environment, under the
// method names: obj.Method(...) in a loop makes a few closures, not one per
// call. The cache table names its object under a private key, because an
// environment table can be handed on to another object (an owner link shared
// with an operator's result); such a table is not the other object's cache,
// and the other object gets its own table, keeping the link.
//
// An object whose cached methods are looked up again gets a metatable of its
// own: a copy of its class's metatable whose "__index" is the cache table
// itself, so Lua finds a cached method without calling into C at all. The
// cache table's own metatable sends every other name (members, constants,
// methods not cached yet) to LuaObjectCacheMiss, which resolves it for the
// cache's object as "__index" would. Scripts reach neither table: the copy
// keeps "__metatable", and the cache answers only the names it holds.
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/Values.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qvbind {
namespace i {

namespace {

// At most 49 equally good candidates take part in a call.
constexpr size_t MaxMethodCandidates = 49;
// Candidate list texts are cut at this length.
constexpr size_t MaxCandidateText = 65535;

bool NameLess(const std::pair<const char*, GenericMethod*>& entry, const char* name)
{
    return std::strcmp(entry.first, name) < 0;
}

// The record at argument 1 of a metamethod, refusing a destroyed object with a message naming its class.
ObjectRecord* LiveRecord(CHost* host, lua_State* L, int index)
{
    ObjectRecord* r = ToObjectRecord(L, index);
    if (!r)
    {
        host->ReportError("%s", "qvbind: a bound object was expected");
        return nullptr;
    }
    if (!r->Object)
    {
        host->ReportError("Attempt to use a destroyed object of class %s.\n", r->Class->GetLuaPath().c_str());
        return nullptr;
    }
    return r;
}

// Key of a method cache table under which it holds its own object's userdata.
const char CacheOwnerKey = 0;
// Method lookups on an object before its closures are cached, and before the
// cached ones are found without calling into C (its own metatable).
constexpr uint8_t ReadsBeforeCache = 3;
constexpr uint8_t ReadsBeforeOwnMetatable = 8;

// The cached method closure for the key at index 2 of the object at index 1:
// true with the closure on top (values below it stay: the caller returns only
// the top value), or false with the stack as it was.
bool PushCachedMethod(lua_State* L)
{
    int top = lua_gettop(L);
    lua_getfenv(L, 1);
    if (lua_type(L, -1) == LUA_TTABLE)
    {
        lua_pushlightuserdata(L, const_cast<char*>(&CacheOwnerKey));
        lua_rawget(L, -2);
        if (lua_rawequal(L, -1, 1))
        {
            lua_pushvalue(L, 2);
            lua_rawget(L, -3);
            if (lua_type(L, -1) == LUA_TFUNCTION)
                return true;
        }
    }
    lua_settop(L, top);
    return false;
}

// Pushes the environment of the object at `index` (absolute or a
// pseudo-index); true when it is the object's own table (made by
// PushOwnEnvironment), not one it shares.
bool PushEnvironment(lua_State* L, int index)
{
    lua_getfenv(L, index);
    if (lua_type(L, -1) != LUA_TTABLE)
        return false;
    lua_pushlightuserdata(L, const_cast<char*>(&CacheOwnerKey));
    lua_rawget(L, -2);
    const bool mine = lua_touserdata(L, -1) == lua_touserdata(L, index);
    lua_pop(L, 1);
    return mine;
}

// Pushes the object's own environment table, made on first use: it holds the
// object's method cache and what the object keeps alive (an owner link of the
// old environment is kept). `index` is absolute or a pseudo-index.
void PushOwnEnvironment(lua_State* L, int index)
{
    if (PushEnvironment(L, index))
        return;
    lua_createtable(L, 1, 4);
    if (lua_type(L, -2) == LUA_TTABLE)
    {
        lua_rawgeti(L, -2, 1);
        if (lua_type(L, -1) == LUA_TUSERDATA)
            lua_rawseti(L, -2, 1); // the owner this object keeps alive
        else
            lua_pop(L, 1);
    }
    lua_pushlightuserdata(L, const_cast<char*>(&CacheOwnerKey));
    lua_pushvalue(L, index);
    lua_rawset(L, -3);
    lua_remove(L, -2); // the old environment
    lua_pushvalue(L, -1);
    lua_setfenv(L, index);
}

// Stores the closure on top under the key at index 2 in the cache of the object
// at index 1. The closure stays on top.
void StoreCachedMethod(lua_State* L)
{
    PushOwnEnvironment(L, 1);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Registry key of the tables of closures made for objects without a cache:
// method binding -> (object's record address -> closure, weak values). While a
// closure lives its object does (its first upvalue), so an address in use is
// never one of an object that went.
const char FreshClosuresKey = 0;

// Pushes the table of closures made for the binding (made on first use).
void PushFreshClosures(lua_State* L, const MethodBinding* binding)
{
    lua_pushlightuserdata(L, const_cast<char*>(&FreshClosuresKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_createtable(L, 0, 1); // the weak metatable of the per-binding tables, kept in this one
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_pushlightuserdata(L, const_cast<char*>(&FreshClosuresKey));
        lua_insert(L, -2);
        lua_rawset(L, -3);
        lua_pushlightuserdata(L, const_cast<char*>(&FreshClosuresKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, const_cast<MethodBinding*>(binding));
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&FreshClosuresKey));
        lua_rawget(L, -3);
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, const_cast<MethodBinding*>(binding));
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

// Registry key of the metatable shared by all cache tables (its "__index" is LuaObjectCacheMiss).
const char* const CacheMissMetatable = "__QVBIND_OBJECTCACHEMISS";

int LuaObjectCacheMiss(lua_State* L);

// Gives the userdata at index 1 (still with its class's metatable) a metatable
// of its own that sends lookups to the cache table on top of the stack. The
// stack is left as it was.
void GiveOwnMetatable(lua_State* L)
{
    int cache = lua_gettop(L);
    if (!lua_getmetatable(L, 1))
        return;
    int shared = lua_gettop(L);
    lua_createtable(L, 0, 12);
    int own = shared + 1;
    lua_pushnil(L);
    while (lua_next(L, shared))
    {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, own);
    }
    lua_pushvalue(L, cache);
    lua_setfield(L, own, "__index");
    // The cache's misses.
    lua_getfield(L, LUA_REGISTRYINDEX, CacheMissMetatable);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, &LuaObjectCacheMiss);
        lua_setfield(L, -2, "__index");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, CacheMissMetatable);
    }
    lua_setmetatable(L, cache);
    lua_setmetatable(L, 1);
    lua_settop(L, cache);
}

// A conversion function answered null where an object was needed.
void ReportNullObject(CHost* host, const GenericClass* target, const GenericClass* source)
{
    host->ReportError("Attempt to use a null %s reached through %s.\n", target->GetLuaPath().c_str(), source->GetLuaPath().c_str());
}

// Runs the dispatcher over the handlers of a range of (name or index, handler)
// entries; most names have a few overloads, so their list stays on the stack.
template <class Entry>
int DispatchCandidates(CHost* host, lua_State* L, GenericClass* c, ObjectRecord* record, const void* self, const char* name,
                       const Entry* first, const Entry* last)
{
    size_t count = static_cast<size_t>(last - first);
    GenericMethod* local[16];
    std::vector<GenericMethod*> many;
    GenericMethod** candidates = local;
    if (count > 16)
    {
        many.resize(count);
        candidates = many.data();
    }
    for (size_t n = 0; n < count; ++n)
        candidates[n] = first[n].second;
    return c->MethodCallDispatcher(host, L, record, self, name, candidates, count);
}

template <class Candidate, class Score>
int ChooseBest(Candidate* const* all, size_t count, Score score, std::vector<Candidate*>& kept)
{
    int best = CantBeConverted;
    for (size_t n = 0; n < count; ++n)
    {
        int cost = score(all[n]);
        if (cost < 1 || cost > CantBeConverted)
            BindingFatal("candidate cost out of range");
        if (cost < best)
        {
            best = cost;
            kept.assign(1, all[n]);
        }
        else if (cost == best && kept.size() < MaxMethodCandidates)
            kept.push_back(all[n]);
    }
    return best;
}

} // namespace

void KeepValueWithObject(lua_State* L, int object, int value, const void* slot)
{
    const int top = lua_gettop(L);
    if (object < 0 && object > LUA_REGISTRYINDEX)
        object = top + object + 1;
    if (value < 0 && value > LUA_REGISTRYINDEX)
        value = top + value + 1;
    if (lua_type(L, object) != LUA_TUSERDATA)
        return;
    PushOwnEnvironment(L, object);
    lua_pushlightuserdata(L, const_cast<void*>(slot));
    if (lua_type(L, value) == LUA_TUSERDATA)
        lua_pushvalue(L, value);
    else
        lua_pushnil(L);
    lua_rawset(L, -3);
    lua_settop(L, top);
}

void PushValueKeptWithObject(lua_State* L, int object, const void* slot)
{
    if (object < 0 && object > LUA_REGISTRYINDEX)
        object = lua_gettop(L) + object + 1;
    if (lua_type(L, object) != LUA_TUSERDATA)
    {
        lua_pushnil(L);
        return;
    }
    if (!PushEnvironment(L, object))
    {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, const_cast<void*>(slot));
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

std::pair<const GenericClass::NamedMethod*, const GenericClass::NamedMethod*> GenericClass::FindMethods(const char* name) const
{
    const NamedMethod* begin = m_Methods.data();
    const NamedMethod* end = begin + m_Methods.size();
    const NamedMethod* first = std::lower_bound(begin, end, name, NameLess);
    const NamedMethod* last = first;
    while (last != end && std::strcmp(last->first, name) == 0)
        ++last;
    return {first, last};
}

std::pair<const GenericClass::OperatorHandler*, const GenericClass::OperatorHandler*> GenericClass::FindOperators(int index) const
{
    const OperatorHandler* begin = m_Operators.data();
    const OperatorHandler* end = begin + m_Operators.size();
    const OperatorHandler* first =
        std::lower_bound(begin, end, index, [](const OperatorHandler& h, int i) { return h.first < i; });
    const OperatorHandler* last = first;
    while (last != end && last->first == index)
        ++last;
    return {first, last};
}

bool GenericClass::HasMemberThrough(CHost* host, const char* name) const
{
    for (auto& m : m_Members)
        if (std::strcmp(m.first, name) == 0)
            return true;
    for (auto& c : m_Constants)
        if (std::strcmp(c.first, name) == 0)
            return true;
    for (auto& c : m_Converters)
        if (c.second->GetTargetGenericClass(host)->HasMemberThrough(host, name))
            return true;
    return false;
}

const GenericClass* GenericClass::FindMethodClass(CHost* host, const char* name) const
{
    auto range = FindMethods(name);
    if (range.first != range.second)
        return this;
    for (auto& c : m_Converters)
        if (const GenericClass* found = c.second->GetTargetGenericClass(host)->FindMethodClass(host, name))
            return found;
    return nullptr;
}

int GenericClass::PushMemberOrConstant(CHost* host, lua_State* L, const char* name, ObjectRecord* record, int objectIndex) const
{
    for (auto& m : m_Members)
        if (std::strcmp(m.first, name) == 0)
        {
            m.second->Get(host, L, record, objectIndex);
            return 1;
        }
    for (auto& c : m_Constants)
        if (std::strcmp(c.first, name) == 0)
        {
            c.second->Push(L);
            return 1;
        }
    for (auto& c : m_Converters)
    {
        GenericClass* target = c.second->GetTargetGenericClass(host);
        if (!target->HasMemberThrough(host, name))
            continue;
        void* converted = c.second->ConvertToTarget(record->Object);
        if (!converted)
        {
            ReportNullObject(host, target, this);
            return -1;
        }
        ObjectRecord base{converted, target, false, record->Const, 0, 0, 0, nullptr};
        return target->PushMemberOrConstant(host, L, name, &base, objectIndex);
    }
    return 0;
}

GenericMember* GenericClass::FindMember(CHost* host, const char* name, ObjectRecord* record) const
{
    for (auto& m : m_Members)
        if (std::strcmp(m.first, name) == 0)
            return m.second;
    for (auto& c : m_Converters)
    {
        GenericClass* target = c.second->GetTargetGenericClass(host);
        if (!target->HasMemberThrough(host, name))
            continue;
        ObjectRecord base{c.second->ConvertToTarget(record->Object), target, false, record->Const, 0, 0, 0, nullptr};
        if (!base.Object)
        {
            *record = base; // null with a null object: the caller reports it
            return nullptr;
        }
        GenericMember* m = target->FindMember(host, name, &base);
        *record = base;
        return m;
    }
    return nullptr;
}

int GenericClass::MetaOperatorIndex(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        CHost* host = RequireCurrentHost();
        ObjectRecord* r = LiveRecord(host, L, 1);
        if (!r)
            return 0;
        return r->Class->IndexObject(host, L, r, false);
    });
}

namespace {

// "__index" of a cache table: the name is not cached. Argument 1 is the cache
// table; it is replaced by its object's userdata.
int LuaObjectCacheMiss(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        CHost* host = RequireCurrentHost();
        lua_pushlightuserdata(L, const_cast<char*>(&CacheOwnerKey));
        lua_rawget(L, 1);
        lua_replace(L, 1);
        ObjectRecord* r = LiveRecord(host, L, 1);
        if (!r)
            return 0;
        return r->Class->IndexObject(host, L, r, true);
    });
}

} // namespace

int GenericClass::IndexObject(CHost* host, lua_State* L, ObjectRecord* r, bool cacheIsOwnIndex)
{
    if (lua_type(L, 2) != LUA_TSTRING)
    {
        host->ReportError("%s", "MetaOperatorIndex: panic - currently supports only string indexes.\n");
        return 0;
    }
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    const MethodBinding* binding = FindMethodBinding(host, name, length);
    if (!binding)
    {
        // Members and constants are read at every access; nothing is cached for them.
        int pushed = PushMemberOrConstant(host, L, name, r, 1);
        if (pushed != 0)
            return pushed > 0 ? 1 : 0;
        host->ReportError("MetaOperatorIndex: error - unknown symbol %s.\n", name);
        return 0;
    }
    bool cache = cacheIsOwnIndex || r->Reads >= ReadsBeforeCache;
    if (r->Reads < 255)
        ++r->Reads;
    if (!cacheIsOwnIndex && cache && PushCachedMethod(L))
    {
        // Looked up again and again: from now on Lua finds the cached methods by itself.
        if (r->Reads >= ReadsBeforeOwnMetatable)
        {
            lua_getfenv(L, 1);
            GiveOwnMetatable(L);
            lua_pop(L, 1);
        }
        return 1;
    }
    // Not cached with the object: the closure made for it before, while a script holds it.
    PushFreshClosures(L, binding);
    lua_pushlightuserdata(L, r);
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TFUNCTION)
    {
        lua_pop(L, 1);
        // Upvalues: the object's userdata, the binding and, for a method of a class
        // the object converts to, the object as that class. Through a conversion
        // function the object is found at each call (once per use): here nothing is converted.
        const GenericClass* found = binding->Class;
        lua_pushvalue(L, 1);
        lua_pushlightuserdata(L, const_cast<MethodBinding*>(binding));
        if (found == this)
            lua_pushcclosure(L, &GenericClass::LuaMethodCallProxieFunction, 2);
        else
        {
            lua_pushlightuserdata(L, binding->Reconvert ? nullptr : UpCastToType(host, found->GetTypeInfo(), r->Object));
            lua_pushcclosure(L, &GenericClass::LuaMethodCallProxieFunction, 3);
        }
        if (!cache)
        {
            lua_pushlightuserdata(L, r);
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
            return 1;
        }
    }
    if (!cache)
        return 1;
    if (cacheIsOwnIndex)
    {
        // Into the table Lua looks in first, which the object's metatable names.
        lua_getmetatable(L, 1);
        lua_getfield(L, -1, "__index");
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -4);
        lua_rawset(L, -3);
        lua_pop(L, 2);
    }
    else
        StoreCachedMethod(L);
    return 1;
}

const MethodBinding* GenericClass::FindMethodBinding(CHost* host, const char* name, size_t length)
{
    if (m_BindingsByNameVersion != m_MethodsVersion)
    {
        m_BindingsByName.clear();
        m_BindingsByNameVersion = m_MethodsVersion;
    }
    auto it = m_BindingsByName.find(std::string_view(name, length));
    if (it != m_BindingsByName.end() && it->second->Version == it->second->Class->m_MethodsVersion)
        return it->second;
    const GenericClass* found = FindMethodClass(host, name);
    if (!found)
        return nullptr;
    bool reconvert = found != this && ConvertsThroughFunction(found->GetTypeInfo());
    const MethodBinding* binding = GetMethodBinding(found, name, reconvert);
    if (std::strlen(binding->Name) == length)
        m_BindingsByName[std::string_view(binding->Name, length)] = binding;
    return binding;
}

const MethodBinding* GenericClass::GetMethodBinding(const GenericClass* found, const char* name, bool reconvert)
{
    auto range = found->FindMethods(name);
    if (range.first == range.second)
        BindingFatal("a method binding for a name the class does not declare");
    MethodBinding& binding = m_MethodBindings[{range.first->first, reconvert}];
    size_t first = static_cast<size_t>(range.first - found->m_Methods.data());
    size_t count = static_cast<size_t>(range.second - range.first);
    if (binding.Class != found || binding.Version != found->m_MethodsVersion || binding.First != first || binding.Count != count)
        binding = MethodBinding{const_cast<GenericClass*>(found), first, count, found->m_MethodsVersion, reconvert, range.first->first};
    return &binding;
}

int GenericClass::MetaOperatorNewIndex(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        CHost* host = RequireCurrentHost();
        ObjectRecord* r = LiveRecord(host, L, 1);
        if (!r)
            return 0;
        if (lua_type(L, 2) != LUA_TSTRING)
        {
            host->ReportError("%s", "MetaOperatorNewIndex: panic - currently supports only string indexes.\n");
            return 0;
        }
        const char* name = lua_tostring(L, 2);
        if (r->Const)
        {
            host->ReportError("MetaOperatorNewIndex: can't assign a value to a member '%s' of a const object.\n", name);
            return 0;
        }
        ObjectRecord target = *r;
        if (GenericMember* m = r->Class->FindMember(host, name, &target))
            return m->PerformNewIndexOperator(host, L, &target, 3), 0;
        if (!target.Object)
        {
            ReportNullObject(host, target.Class, r->Class);
            return 0;
        }
        host->ReportError("MetaOperatorIndex: error - unknown symbol %s.\n", name);
        return 0;
    });
}

int GenericClass::LuaMethodCallProxieFunction(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        CHost* host = RequireCurrentHost();
        // Upvalue 1 was checked to be a record when the closure was made.
        ObjectRecord* source = static_cast<ObjectRecord*>(lua_touserdata(L, lua_upvalueindex(1)));
        if (!source)
            BindingFatal("method closure without its object");
        if (!source->Object)
        {
            host->ReportError("Attempt to use a destroyed object of class %s.\n", source->Class->GetLuaPath().c_str());
            return 0;
        }
        const MethodBinding* binding = static_cast<const MethodBinding*>(lua_touserdata(L, lua_upvalueindex(2)));
        GenericClass* c = binding ? binding->Class : nullptr;
        if (!c)
            BindingFatal("gc != 0");
        const char* name = binding->Name;
        std::pair<const NamedMethod*, const NamedMethod*> range;
        if (binding->Version == c->m_MethodsVersion && binding->Count > 0 && binding->First + binding->Count <= c->m_Methods.size())
            range = {c->m_Methods.data() + binding->First, c->m_Methods.data() + binding->First + binding->Count};
        else
            range = c->FindMethods(name); // methods were added since the closure was made
        if (range.first == range.second)
        {
            host->ReportError("GenericClass::LuaMethodCallProxieFunction: panic - can't find GenericMethod %s!\n", name);
            return 0;
        }
        size_t count = static_cast<size_t>(range.second - range.first);
        bool own = c == source->Class;
        void* object = own ? source->Object : lua_touserdata(L, lua_upvalueindex(3));
        if (!own && binding->Reconvert)
        {
            // What a conversion function answers can change (a handle whose object died): ask it again.
            object = source->Class->UpCastToType(host, c->GetTypeInfo(), source->Object);
            if (!object)
            {
                ReportNullObject(host, c, source->Class);
                return 0;
            }
        }
        // The object as the declaring class sees it; the const flag is read now, at the call.
        ObjectRecord record{object, c, source->Owned, source->Const, 0, 0, 0, nullptr};
        const bool owned = source->Owned;
        int results = -1;
        if (count == 1) // most methods have no overloads: matched and called in one step
            results = range.first->second->CallIfMatching(host, L, own ? source : &record, source);
        if (results < 0)
            results = DispatchCandidates(host, L, c, own ? source : &record, source, name, range.first, range.second);
        if (owned && !(own ? source : &record)->Owned)
            Disowned(source); // an adopting method took the object over
        return results;
    });
}

int GenericClass::LuaOperatorCallProxieFunction(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        CHost* host = RequireCurrentHost();
        int op = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
        if (op < 0 || op >= OperatorCount)
            BindingFatal("operator index out of range");
        int objectIndex = 0;
        for (int index = 1; index <= 2 && objectIndex == 0; ++index)
            if (ObjectRecord* r = ToObjectRecord(L, index))
            {
                auto range = r->Class->FindOperators(op);
                if (range.first != range.second)
                    objectIndex = index;
            }
        if (objectIndex == 0)
        {
            host->ReportError("GenericClass::LuaOperatorCallProxieFunction: panic - can't find a variable to call operator handler for '%s'",
                              OperatorNames[op]);
            return 0;
        }
        if (op == 5 && lua_gettop(L) >= 2)
            lua_settop(L, lua_gettop(L) - 1); // Lua passes the operand of unary minus twice
        ObjectRecord* r = LiveRecord(host, L, objectIndex);
        if (!r)
            return 0;
        auto range = r->Class->FindOperators(op);
        if (range.first == range.second)
        {
            host->ReportError("GenericClass::LuaOperatorCallProxieFunction: panic - can't find operator %s for class %s!\n",
                              OperatorNames[op], r->Class->GetLuaPath().c_str());
            return 0;
        }
        // Keep the object alive even if the call drops the operands.
        lua_pushvalue(L, objectIndex);
        int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        int results = 0;
        try
        {
            results = DispatchCandidates(host, L, r->Class, r, r, OperatorNames[op], range.first, range.second);
        }
        catch (...)
        {
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
            throw;
        }
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        return results;
    });
}

int GenericClass::MethodCallDispatcher(CHost* host, lua_State* L, ObjectRecord* record, const void* self, const char* name,
                                       GenericMethod* const* candidates, size_t count)
{
    // The usual case, one cheapest candidate, without building the candidate list.
    int cheapest = CantBeConverted;
    size_t ties = 0;
    GenericMethod* chosen = nullptr;
    int top = lua_gettop(L);
    for (size_t n = 0; n < count; ++n)
    {
        // An overload for another argument count is not scored at all (it could only cost CantBeConverted).
        int cost = candidates[n]->CanTakeArgumentCount(top) ? candidates[n]->MatchParams(L, record, self) : CantBeConverted;
        if (cost < cheapest)
        {
            cheapest = cost;
            chosen = candidates[n];
            ties = 1;
        }
        else if (cost == cheapest)
            ++ties;
    }
    if (cheapest < CantBeConverted && ties == 1)
    {
        HostImplicitCreatedStackFrameGuard guard(host);
        return chosen->PerformCall(host, L, record);
    }
    std::vector<GenericMethod*> kept;
    int best = ChooseBest(candidates, count, [&](GenericMethod* m) { return m->MatchParams(L, record, self); }, kept);
    if (best < CantBeConverted && kept.empty())
        BindingFatal("GenericClass::MethodCallDispatcher: panic - can't find any methods");
    std::string list;
    for (GenericMethod* m : kept)
        list += m->Describe(host).str() + "\n";
    if (list.size() > MaxCandidateText)
        list.resize(MaxCandidateText);
    std::string text = "Can't match method to call '" + GetLuaPath().str() + "." + name + (record->Const ? " const" : "") +
                       "', candidates are:\n" + list + "Parameters are:\n" + GetParametersInfo(L, 1) +
                       "Caused by: " + (best == CantBeConverted ? "no one can be used" : "ambiguity") + ".\n";
    host->ReportError("%s", text.c_str());
    return 0;
}

int GenericClass::ConstructorCallDispatcher(CHost* host, lua_State* L)
{
    lua_remove(L, 1); // the class table
    if (m_Constructors.size() == 1 && m_Constructors[0]->MatchParams(L) < CantBeConverted)
    {
        // One constructor that fits: no candidate list.
        HostImplicitCreatedStackFrameGuard guard(host);
        return m_Constructors[0]->Construct(host, L);
    }
    std::vector<GenericConstructor*> kept;
    int best = ChooseBest(m_Constructors.data(), m_Constructors.size(), [&](GenericConstructor* c) { return c->MatchParams(L); }, kept);
    if (best < CantBeConverted && kept.size() == 1)
    {
        HostImplicitCreatedStackFrameGuard guard(host);
        return kept[0]->Construct(host, L);
    }
    if (best < CantBeConverted && kept.empty())
        BindingFatal("GenericClass::ConstructorCallDispatcher: panic - can't find any constuctor");
    std::string list;
    for (GenericConstructor* c : kept)
        list += c->Describe(host).str() + "\n";
    if (list.size() > MaxCandidateText)
        list.resize(MaxCandidateText);
    std::string text = "Can't match constructor to create " + GetLuaPath().str() + ", candidates are:\n" + list +
                       "Parameters are:\n" + GetParametersInfo(L, 1) + "Caused by: " +
                       (best == CantBeConverted ? "no one can be used" : "ambiguity") + ".";
    host->ReportError("%s", text.c_str());
    return 0;
}

} // namespace i
} // namespace qvbind
