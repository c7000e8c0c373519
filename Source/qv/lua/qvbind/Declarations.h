#pragma once
// Declarations a binding host owns: the common base with a name and a Lua
// path, free functions with their overload scoring, constants, call policies,
// bound classes and the namespaces that carry them to publication. All of them
// live in the declaring host's arena and are destroyed in place with it.
#include "qv/lua/qvbind/ShortString.h"

#include <lua.hpp>

#include <map>
#include <vector>

namespace qvbind {

class CHost;

namespace i {

class GenericClass;

/// Cost of a value that cannot be used for a parameter.
constexpr int CantBeConverted = 1000000;

/// Scores the Lua values from `start` against a parameter list (see MatchParams of the matchers).
typedef int (*ParamMatcher)(lua_State* L, int start, int amount, bool allowImplicit);
/// Describes a parameter list, e.g. "bool, bool, unsigned long, unsigned long".
typedef ShortString (*ParamDescriber)(CHost* host);

/// Base of every declaration that has a Lua path; namespaces prefix the path.
class DeclaratedClass
{
public:
    DeclaratedClass(const char* name) : m_Name(name), m_LuaPath(name) {}
    virtual ~DeclaratedClass() = default;
    const ShortString& GetName() const { return m_Name; }
    const ShortString& GetLuaPath() const { return m_LuaPath; }
    void SetLuaPath(const ShortString& path) { m_LuaPath = path; }

private:
    ShortString m_Name;
    ShortString m_LuaPath;
};

/// A call policy that is also a list of policies (a list built empty has none).
class GenericMethodPolicy
{
public:
    GenericMethodPolicy() = default;
    virtual ~GenericMethodPolicy() = default;
    virtual void BeforeCall(CHost* host, lua_State* L, void* record, bool isConst) {}
    virtual int AfterCall(CHost* host, lua_State* L, void* record, bool isConst, int results) { return results; }

    std::vector<GenericMethodPolicy*> m_Policies;
};

/// A free function bound to a Lua path; overloads share the path.
class GenericFunction : public DeclaratedClass
{
public:
    GenericFunction(const char* name, ParamMatcher matcher, ParamDescriber describer, GenericMethodPolicy* policies)
        : DeclaratedClass(name), m_Matcher(matcher), m_Describer(describer), m_Policies(policies) {}
    ~GenericFunction() override;

    /// The function body: takes its arguments from stack index 1, pushes its results.
    virtual int Call(CHost* host, lua_State* L) = 0;

    /// Cost of the whole argument list (exact count, implicit construction allowed).
    int MatchParams(lua_State* L) const;
    /// Runs the before hooks, the call and the chained after hooks.
    int PerformCall(CHost* host, lua_State* L);
    /// Full Lua path + "(" + parameter description + ")".
    ShortString Describe(CHost* host) const;

private:
    ParamMatcher m_Matcher;
    ParamDescriber m_Describer;
    GenericMethodPolicy* m_Policies;
};

/// A named value published into Lua; it exists afterwards only as that value.
class GenericConstant : public DeclaratedClass
{
public:
    using DeclaratedClass::DeclaratedClass;
    virtual void Push(lua_State* L) = 0;
};

/// Converts objects of a class to a related bound class.
class ClassConvertAdapter
{
public:
    virtual ~ClassConvertAdapter() = default;
    virtual const char* GetTargetTypeInfo() const = 0;
    virtual GenericClass* GetTargetGenericClass(CHost* host) = 0;
    virtual void* ConvertToTarget(void* object) = 0;
    virtual bool CanConvertFromTarget() const = 0;
    virtual void* ConvertFromTarget(void* object) = 0;
    virtual bool IsInheritance() const = 0;
};

/// Compares type identities (addresses of type names) as addresses.
struct TypeIdentityLess
{
    bool operator()(const char* a, const char* b) const { return std::less<const char*>()(a, b); }
};

/// Object record: what a bound object is in Lua (a full userdata with its class's metatable).
struct ObjectRecord
{
    void* Object;
    GenericClass* Class;
    bool Owned;
    bool Const;
};

/// The record at a stack index, or null when the value is not one of ours
/// (other libraries' userdata, such as lfs's, are not records).
ObjectRecord* ToObjectRecord(lua_State* L, int index);

/// A bound class: the part the host publishes and the Lua-side type functions
/// use. Methods, operators, members and constructors attach to it.
class GenericClass : public DeclaratedClass
{
public:
    /// typeIdentity: address of the declarer's type name; typeName: the name itself.
    GenericClass(const char* name, lua_CFunction destructor, const char* typeIdentity);
    ~GenericClass() override;

    const char* GetTypeInfo() const { return m_TypeIdentity; }
    bool AddConvertAdapter(ClassConvertAdapter* adapter);
    bool AddConstant(const char* name, GenericConstant* constant);

    /// Builds the reachable-classes cache; called once when the host publishes the class.
    void CreateReachableClassesCache(CHost* host);
    bool CanUpCastToType(CHost* host, const char* type) const;
    void* UpCastToType(CHost* host, const char* type, void* object) const;
    /// The object converted to the type, or null when it is not of that type.
    void* SafeCastToType(CHost* host, const char* type, void* object) const;

    bool HasConstructors() const { return m_ConstructorCount > 0; }
    /// Pushes the class's constants into the table at tableIndex.
    void CopyConstantsToTable(lua_State* L, int tableIndex) const;
    /// Gives the full userdata on top of the stack this class's metatable
    /// (kept in the registry, hidden from scripts by "__metatable").
    void SetMetatables(lua_State* L) const;
    /// Pushes a new record {object, this class, owned, const}.
    ObjectRecord* PushRecord(lua_State* L, void* object, bool owned, bool isConst) const;
    /// Constructor dispatch for "__call" of the class table.
    virtual int ConstructorCallDispatcher(CHost* host, lua_State* L);

protected:
    std::map<const char*, ClassConvertAdapter*, TypeIdentityLess> m_Converters;
    const char* m_TypeIdentity;
    lua_CFunction m_Destructor;
    std::vector<std::pair<const char*, GenericConstant*>> m_Constants;
    int m_ConstructorCount = 0;
    std::map<const char*, std::vector<GenericClass*>, TypeIdentityLess> m_ReachableClasses;
};

/// A namespace under construction: classes, functions and constants in insertion order.
class Namespace
{
public:
    explicit Namespace(const char* name) : m_Name(name ? name : "") {}
    void AddClass(GenericClass* c);
    void AddFunction(GenericFunction* f);
    void AddConstant(GenericConstant* c);
    /// Moves all of other's items into this namespace (each gets this prefix too) and empties other.
    void AddNamespace(Namespace* other);
    void Release();

    ShortString m_Name;
    std::vector<GenericClass*> m_Classes;
    std::vector<GenericFunction*> m_Functions;
    std::vector<GenericConstant*> m_Constants;

private:
    ShortString Prefixed(const ShortString& path) const;
};

} // namespace i
} // namespace qvbind
