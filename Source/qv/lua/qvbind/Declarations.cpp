#include "qv/lua/qvbind/Declarations.h"

#include "qv/lua/qvbind/Host.h"

#include <cstdio>
#include <cstdlib>

namespace qvbind {
namespace i {

namespace {
// Registry key of the table mapping a class's full Lua path to its metatable.
// It lives in the registry, not in the globals, so scripts cannot replace a
// class's "__gc" or "__index".
const char* const MetatableStorage = "__QVBIND_LUAOPERATORCLOSURESSTORAGE";
// Its address, as a light userdata key in a metatable, marks our records.
const char RecordMarker = 0;

[[noreturn]] void BindingFatal(const char* what)
{
    std::fprintf(stderr, "qvbind: %s\n", what);
    std::fflush(stderr);
    std::abort();
}
} // namespace

// ---------------------------------------------------------------- functions

GenericFunction::~GenericFunction()
{
    if (m_Policies)
        m_Policies->~GenericMethodPolicy();
}

int GenericFunction::MatchParams(lua_State* L) const
{
    return m_Matcher ? m_Matcher(L, 1, 0, true) : CantBeConverted;
}

int GenericFunction::PerformCall(CHost* host, lua_State* L)
{
    if (m_Policies)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            p->BeforeCall(host, L, nullptr, false);
    int results = Call(host, L);
    if (m_Policies)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            results = p->AfterCall(host, L, nullptr, false, results);
    return results;
}

ShortString GenericFunction::Describe(CHost* host) const
{
    std::string text = GetLuaPath().str();
    text += "(";
    if (m_Describer)
        text += m_Describer(host).str();
    text += ")";
    return ShortString(text);
}

// ---------------------------------------------------------------- records

ObjectRecord* ToObjectRecord(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(ObjectRecord))
        return nullptr;
    if (!lua_getmetatable(L, index))
        return nullptr;
    lua_pushlightuserdata(L, const_cast<char*>(&RecordMarker));
    lua_rawget(L, -2);
    bool ours = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return ours ? static_cast<ObjectRecord*>(lua_touserdata(L, index)) : nullptr;
}

// ---------------------------------------------------------------- classes

GenericClass::GenericClass(const char* name, lua_CFunction destructor, const char* typeIdentity)
    : DeclaratedClass(name && *name ? name : typeIdentity), m_TypeIdentity(typeIdentity), m_Destructor(destructor)
{
    if (!m_Destructor)
        BindingFatal("m_Destructor != 0");
}

GenericClass::~GenericClass()
{
    for (auto& c : m_Converters)
        c.second->~ClassConvertAdapter();
    for (auto& c : m_Constants)
        c.second->~GenericConstant();
}

bool GenericClass::AddConvertAdapter(ClassConvertAdapter* adapter)
{
    m_Converters.emplace(adapter->GetTargetTypeInfo(), adapter); // a second one for a target is ignored
    return true;
}

bool GenericClass::AddConstant(const char* name, GenericConstant* constant)
{
    m_Constants.emplace_back(name, constant);
    return true;
}

void GenericClass::CreateReachableClassesCache(CHost* host)
{
    if (!m_ReachableClasses.empty())
        BindingFatal("m_ReachableClasses.size() == 0");
    for (auto& c : m_Converters)
        m_ReachableClasses[c.first] = {this};
    for (auto& c : m_Converters)
    {
        GenericClass* target = c.second->GetTargetGenericClass(host);
        if (!target)
            BindingFatal("converter to a class that is not declared to the host");
        for (auto& entry : target->m_ReachableClasses)
        {
            auto present = m_ReachableClasses.find(entry.first);
            size_t length = present == m_ReachableClasses.end() ? 10000 : present->second.size();
            if (entry.second.size() + 1 < length)
            {
                std::vector<GenericClass*> path = entry.second;
                path.push_back(this);
                m_ReachableClasses[entry.first] = path;
            }
        }
    }
}

bool GenericClass::CanUpCastToType(CHost* host, const char* type) const
{
    return type == m_TypeIdentity || m_ReachableClasses.count(type) != 0;
}

void* GenericClass::UpCastToType(CHost* host, const char* type, void* object) const
{
    if (type == m_TypeIdentity)
        return object;
    auto path = m_ReachableClasses.find(type);
    if (path == m_ReachableClasses.end())
        return nullptr;
    // The path runs from the target's nearest descendant (first) to this class (last).
    const char* next = type;
    for (size_t i = path->second.size(); i-- > 0;)
    {
        GenericClass* step = path->second[i];
        const char* stepTarget = i == 0 ? type : path->second[i - 1]->GetTypeInfo();
        auto adapter = step->m_Converters.find(stepTarget);
        if (adapter == step->m_Converters.end())
            return nullptr;
        object = adapter->second->ConvertToTarget(object);
        next = stepTarget;
    }
    (void)next;
    return object;
}

void* GenericClass::SafeCastToType(CHost* host, const char* type, void* object) const
{
    if (CanUpCastToType(host, type))
        return UpCastToType(host, type, object);
    // Down-casts along inheritance adapters of the target class.
    GenericClass* target = host ? host->FindGenericClass(type) : nullptr;
    if (!target)
        return nullptr;
    auto adapter = target->m_Converters.find(m_TypeIdentity);
    if (adapter != target->m_Converters.end() && adapter->second->CanConvertFromTarget())
        return adapter->second->ConvertFromTarget(object);
    return nullptr;
}

void GenericClass::CopyConstantsToTable(lua_State* L, int tableIndex) const
{
    tableIndex = tableIndex < 0 ? lua_gettop(L) + tableIndex + 1 : tableIndex;
    for (const auto& c : m_Constants)
    {
        lua_pushstring(L, c.first);
        c.second->Push(L);
        lua_rawset(L, tableIndex);
    }
}

void GenericClass::SetMetatables(lua_State* L) const
{
    lua_getfield(L, LUA_REGISTRYINDEX, MetatableStorage);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, MetatableStorage);
    }
    lua_getfield(L, -1, GetLuaPath().c_str());
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&RecordMarker));
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pushcfunction(L, m_Destructor);
        lua_setfield(L, -2, "__gc");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, GetLuaPath().c_str());
    }
    lua_remove(L, -2);      // storage
    lua_setmetatable(L, -2); // onto the userdata
}

ObjectRecord* GenericClass::PushRecord(lua_State* L, void* object, bool owned, bool isConst) const
{
    ObjectRecord* record = static_cast<ObjectRecord*>(lua_newuserdata(L, sizeof(ObjectRecord)));
    record->Object = object;
    record->Class = const_cast<GenericClass*>(this);
    record->Owned = owned;
    record->Const = isConst;
    SetMetatables(L);
    return record;
}

int GenericClass::ConstructorCallDispatcher(CHost* host, lua_State* L)
{
    host->ReportError("%s has no constructor that can be called\n", GetLuaPath().c_str());
    return 0;
}

// ---------------------------------------------------------------- namespaces

ShortString Namespace::Prefixed(const ShortString& path) const
{
    if (m_Name.empty())
        return path;
    return ShortString(m_Name.str() + "." + path.str());
}

void Namespace::AddClass(GenericClass* c)
{
    c->SetLuaPath(Prefixed(c->GetLuaPath()));
    m_Classes.push_back(c);
}

void Namespace::AddFunction(GenericFunction* f)
{
    f->SetLuaPath(Prefixed(f->GetLuaPath()));
    m_Functions.push_back(f);
}

void Namespace::AddConstant(GenericConstant* c)
{
    c->SetLuaPath(Prefixed(c->GetLuaPath()));
    m_Constants.push_back(c);
}

void Namespace::AddNamespace(Namespace* other)
{
    for (GenericClass* c : other->m_Classes)
        AddClass(c);
    for (GenericFunction* f : other->m_Functions)
        AddFunction(f);
    for (GenericConstant* c : other->m_Constants)
        AddConstant(c);
    other->Release();
}

void Namespace::Release()
{
    std::vector<GenericClass*>().swap(m_Classes);
    std::vector<GenericFunction*>().swap(m_Functions);
    std::vector<GenericConstant*>().swap(m_Constants);
    m_Name.clear();
}

} // namespace i
} // namespace qvbind
