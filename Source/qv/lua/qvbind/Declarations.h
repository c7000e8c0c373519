#pragma once
// Declarations a binding host owns: the common base with a name and a Lua
// path, free functions with their overload scoring, constants, call policies,
// bound classes and the namespaces that carry them to publication. All of them
// live in the declaring host's arena and are destroyed in place with it.
#include "qv/lua/qvbind/ShortString.h"

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {
namespace misc {
class CRefCountedObj;
}
} // namespace qv

namespace qvbind {

class CHost;

namespace i {

class GenericClass;

/// Stops the program on a broken declaration (an error of the registration code, not of a script).
[[noreturn]] void BindingFatal(const char* what);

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

/// Object record: what a bound object is in Lua (a full userdata with its class's metatable).
class ElementWatch;

struct ObjectRecord
{
    void* Object;
    GenericClass* Class;
    bool Owned;
    bool Const;
    /// Method lookups made on the object so far (counted up to 255): its
    /// method cache is made only for an object that is used again and again.
    uint8_t Reads;
    /// What the record was charged for what it keeps of C++ memory (the
    /// KeptCharge bits, KeptMemory.h); 0 when nothing.
    uint8_t Kept;
    /// With KeptObject: the bytes its object's heap was charged.
    uint32_t Charged;
    /// Set while the object is an element of a container, or was made from
    /// one, and follows that element (ElementRefs.h): it is destroyed when the
    /// element goes.
    ElementWatch* Tracked;
};

/// The bits of ObjectRecord::Kept.
enum KeptCharge : uint8_t
{
    KeptObject = 1,  ///< its object's heap (ObjectRecord::Charged bytes)
    KeptHold = 2,    ///< a hold on its counted object
    KeptPointee = 4, ///< a hold on the element its holder points at
    KeptWatch = 8    ///< the watch with which it follows its element (ElementRefs.h)
};

/// What a method closure knows besides its object: the declaring class, where
/// the name's overloads sit in its method list (valid while the class's
/// methods version is unchanged) and the name. One per class and name.
struct MethodBinding
{
    GenericClass* Class;
    size_t First;
    size_t Count;
    uint32_t Version;
    /// Reached through a conversion function: the object is converted again at every call.
    bool Reconvert;
    const char* Name;
};

/// A call policy that is also a list of policies (a list built empty has none;
/// a policy built by its own constructor holds itself as the only element).
class GenericMethodPolicy
{
public:
    GenericMethodPolicy() = default;
    GenericMethodPolicy(const GenericMethodPolicy&) = delete;
    GenericMethodPolicy& operator=(const GenericMethodPolicy&) = delete;
    /// A list destroys its elements in place (they live in the arena too).
    virtual ~GenericMethodPolicy();
    virtual void BeforeCall(CHost* /*host*/, lua_State* /*L*/, ObjectRecord* /*record*/, bool /*isConst*/) {}
    virtual int AfterCall(CHost* /*host*/, lua_State* /*L*/, ObjectRecord* /*record*/, bool /*isConst*/, int results) { return results; }
    /// Before a constructor builds its object from the arguments starting at `start`
    /// (1 for a constructor call, the argument's own index for an implicit construction).
    virtual void BeforeConstruct(CHost* host, lua_State* L, int /*start*/) { BeforeCall(host, L, nullptr, false); }
    /// After a constructor call made its object: the new object's userdata is
    /// on top, its arguments start at `start`. Not called for implicit constructions.
    virtual void AfterConstruct(CHost* /*host*/, lua_State* /*L*/, int /*start*/) {}

    std::vector<GenericMethodPolicy*> m_Policies;
};

/// Keeps the Lua value of argument `argument` (1 = the first argument the
/// declaration reads) alive as long as the object the call runs on, or the
/// object a constructor made: for objects that keep a plain pointer to an
/// object a script may own. Each object keeps one value per `slot`; the next
/// call with the same slot replaces it (nil drops it).
class KeepArgumentPolicy : public GenericMethodPolicy
{
public:
    KeepArgumentPolicy(int argument, const void* slot) : m_Argument(argument), m_Slot(slot) { m_Policies.push_back(this); }
    ~KeepArgumentPolicy() override { m_Policies.clear(); }
    int AfterCall(CHost* host, lua_State* L, ObjectRecord* record, bool isConst, int results) override;
    void AfterConstruct(CHost* host, lua_State* L, int start) override;

private:
    int m_Argument;
    const void* m_Slot;
};

/// Moves ownership of an object between Lua and bound code. Index 0: the
/// object the method runs on; a positive value: that argument (counted from
/// the first argument the declaration reads, so an object built implicitly
/// adopts the very value it converts, whatever its position); -1: the result.
/// A holder object stays owned (its element is what is taken over); an object
/// Lua only refers to, and does not count, cannot be handed over: the call is
/// refused with a script error. An adopting one-argument constructor builds no
/// temporary from such an object or from one Lua owns outright, as the
/// temporary would take the object with it after the call.
class AdoptPolicy : public GenericMethodPolicy
{
public:
    explicit AdoptPolicy(int index) : m_Index(index) { m_Policies.push_back(this); }
    ~AdoptPolicy() override { m_Policies.clear(); }
    void BeforeCall(CHost* host, lua_State* L, ObjectRecord* record, bool isConst) override;
    int AfterCall(CHost* host, lua_State* L, ObjectRecord* record, bool isConst, int results) override;
    void BeforeConstruct(CHost* host, lua_State* L, int start) override;
    int GetIndex() const { return m_Index; }
    /// True when a policy of the list adopts argument `index`.
    static bool Adopts(const GenericMethodPolicy* policies, int index);

private:
    int m_Index;
};

/// A free function bound to a Lua path; overloads share the path.
class GenericFunction : public DeclaratedClass
{
public:
    GenericFunction(const char* name, ParamMatcher matcher, ParamDescriber describer, GenericMethodPolicy* policies)
        : DeclaratedClass(name), m_Matcher(matcher), m_Describer(describer),
          m_Policies(policies && !policies->m_Policies.empty() ? policies : nullptr) {}
    ~GenericFunction() override;

    /// The function body: takes its arguments from stack index 1, pushes its results.
    virtual int Call(CHost* host, lua_State* L) = 0;

    /// Cost of the whole argument list (exact count, implicit construction allowed).
    int MatchParams(lua_State* L) const;
    /// The call of a function without overloads: when the arguments fit (a cost
    /// below CantBeConverted), runs it like the dispatcher would and returns its
    /// result count; otherwise returns -1 and leaves the stack as it was.
    virtual int CallIfMatching(CHost* host, lua_State* L);
    /// Runs the before hooks, the call and the chained after hooks.
    int PerformCall(CHost* host, lua_State* L);
    /// A Lua entry made for this function alone, published while it is the only
    /// function of its path (closure upvalues as the general dispatcher's); null: none.
    virtual lua_CFunction DirectEntry() const { return nullptr; }
    /// Full Lua path + "(" + parameter description + ")".
    ShortString Describe(CHost* host) const;

protected:
    bool HasPolicies() const { return m_Policies != nullptr; }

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

/// A one-way conversion to another bound class that is not a base (a counted
/// pointer class to the class it points at).
class ClassUpCastConvertAdapter : public ClassConvertAdapter
{
public:
    typedef void* (*Caster)(void*);
    ClassUpCastConvertAdapter(const char* target, Caster upCaster) : m_Target(target), m_UpCaster(upCaster) {}
    const char* GetTargetTypeInfo() const override { return m_Target; }
    GenericClass* GetTargetGenericClass(CHost* host) override;
    void* ConvertToTarget(void* object) override;
    bool CanConvertFromTarget() const override { return false; }
    void* ConvertFromTarget(void* object) override;
    bool IsInheritance() const override { return false; }

protected:
    const char* m_Target;
    GenericClass* m_TargetClass = nullptr;
    Caster m_UpCaster;
};

/// A real base class: up-casts, and down-casts checked against the object's dynamic type.
class ClassInheritanceConvertAdapter : public ClassUpCastConvertAdapter
{
public:
    ClassInheritanceConvertAdapter(const char* target, Caster upCaster, Caster downCaster)
        : ClassUpCastConvertAdapter(target, upCaster), m_DownCaster(downCaster) {}
    bool CanConvertFromTarget() const override { return true; }
    /// The object as this class, or null when it is not one.
    void* ConvertFromTarget(void* object) override;
    bool IsInheritance() const override { return true; }

private:
    Caster m_DownCaster;
};

/// Compares type identities (addresses of type names) as addresses.
struct TypeIdentityLess
{
    bool operator()(const char* a, const char* b) const { return std::less<const char*>()(a, b); }
};

/// Lua metamethod names of the operator indexes 0..11.
extern const char* const OperatorNames[12];
constexpr int OperatorCount = 12;

/// A method of a bound class; the typed wrappers hold the host function.
class GenericMethod
{
public:
    /// paramCount: the number of Lua arguments the matcher takes (the self argument not counted),
    /// or -1 when unknown; it only lets a call skip overloads that cannot fit the argument count.
    GenericMethod(const char* name, bool isConst, ParamMatcher matcher, ParamDescriber describer,
                  GenericMethodPolicy* policies, bool selfIsFirstArgument, int paramCount = -1);
    GenericMethod(const GenericMethod&) = delete;
    GenericMethod& operator=(const GenericMethod&) = delete;
    virtual ~GenericMethod();
    /// Takes the object from the record and the arguments from stack index 1; returns the results pushed.
    virtual int PerformCallV(CHost* host, lua_State* L, ObjectRecord* record) = 0;

    /// Cost of the call's arguments on this record (const factor included).
    /// `self`: the userdata the object came from (checked when the object is passed first).
    int MatchParams(lua_State* L, const ObjectRecord* record, const void* self) const;
    /// Removes the self argument, runs the before hooks, the call and the chained after hooks.
    int PerformCall(CHost* host, lua_State* L, ObjectRecord* record);
    /// The call of a method without overloads: when its cost is below
    /// CantBeConverted, runs it like the dispatcher would and returns its
    /// result count; otherwise returns -1 and leaves the stack as it was.
    virtual int CallIfMatching(CHost* host, lua_State* L, ObjectRecord* record, const void* self);
    /// "name(parameters)", with " const" for a const method.
    ShortString Describe(CHost* host) const;
    const char* GetName() const { return m_Name; }
    bool IsConst() const { return m_IsConst; }
    /// False when a call with `top` values on the stack cannot match (MatchParams would give CantBeConverted).
    bool CanTakeArgumentCount(int top) const
    {
        return m_ParamCount < 0 || top - (m_SelfIsFirstArgument ? 1 : 0) == m_ParamCount;
    }

protected:
    /// True when the method takes its object from the stack or has policies: the general path serves it.
    bool NeedsGeneralCall() const { return m_SelfIsFirstArgument || m_Policies; }

private:
    bool m_IsConst;
    bool m_SelfIsFirstArgument;
    int m_ParamCount;
    const char* m_Name;
    ParamMatcher m_Matcher;
    ParamDescriber m_Describer;
    GenericMethodPolicy* m_Policies;
};

/// Builds a new object from the arguments that begin at `start`.
typedef void* (*CreateFunction)(CHost* host, lua_State* L, int start);

/// One constructor of a bound class.
class GenericConstructor
{
public:
    GenericConstructor(const char* typeIdentity, ParamMatcher matcher, ParamDescriber describer, CreateFunction create,
                       GenericMethodPolicy* policies, bool isCopy, int paramCount);
    GenericConstructor(const GenericConstructor&) = delete;
    GenericConstructor& operator=(const GenericConstructor&) = delete;
    ~GenericConstructor();

    /// Cost of a constructor call's arguments (from index 1, exact count).
    int MatchParams(lua_State* L) const;
    /// Builds the object from the arguments and pushes a new owned record; returns the results pushed.
    int Construct(CHost* host, lua_State* L);
    /// Builds the object from the arguments starting at `index` (policies run around it for one parameter).
    void* CreateAt(CHost* host, lua_State* L, int index);
    /// One parameter, not the copy constructor, and the value at `index` fits without further implicit construction.
    bool CanConstructImplicitly(CHost* host, lua_State* L, int index) const;
    /// Class path + "(" + parameter description + ")".
    ShortString Describe(CHost* host) const;

private:
    const char* m_TypeIdentity;
    ParamMatcher m_Matcher;
    ParamDescriber m_Describer;
    CreateFunction m_Create;
    GenericMethodPolicy* m_Policies;
    bool m_IsCopy;
    int m_ParamCount;
    /// The class it builds, found in its host at the first call.
    GenericClass* m_Class = nullptr;
};

/// A property of a bound class.
class GenericMember
{
public:
    GenericMember() = default;
    GenericMember(const GenericMember&) = delete;
    GenericMember& operator=(const GenericMember&) = delete;
    virtual ~GenericMember() = default;
    /// Pushes the value; `objectIndex` is the stack index of the object's userdata
    /// (a member object pushed by reference keeps it alive). Returns 1.
    virtual int Get(CHost* host, lua_State* L, ObjectRecord* record, int objectIndex) = 0;
    /// Assigns the value at `valueIndex`. Returns 0.
    virtual int PerformNewIndexOperator(CHost* host, lua_State* L, ObjectRecord* record, int valueIndex) = 0;
};

/// The record at a stack index, or null when the value is not one of ours
/// (other libraries' userdata, such as lfs's, are not records).
ObjectRecord* ToObjectRecord(lua_State* L, int index);
/// Makes the object userdata at `object` keep the value at `value` alive in
/// its own environment table under `slot` (replacing what it kept there; a
/// value that is not a userdata keeps nothing). Pseudo-indices are allowed.
void KeepValueWithObject(lua_State* L, int object, int value, const void* slot);
/// Pushes the value the object userdata at `object` keeps under `slot` (nil when none).
void PushValueKeptWithObject(lua_State* L, int object, const void* slot);

/// A bound class: methods, operators, members, constants, constructors and
/// converters to other bound classes, the metatable of its objects and the
/// dispatch of calls by overload cost.
class GenericClass : public DeclaratedClass
{
public:
    typedef void (*RetainFunction)(void*);
    /// typeIdentity: address of the declarer's type name (also the name when `name` is empty).
    GenericClass(const char* name, lua_CFunction destructor, const char* typeIdentity);
    ~GenericClass() override;

    const char* GetTypeInfo() const { return m_TypeIdentity; }
    bool AddMethod(const char* name, GenericMethod* method);
    bool AddOperator(int operatorIndex, GenericMethod* handler);
    bool AddMember(const char* name, GenericMember* member);
    bool AddConstant(const char* name, GenericConstant* constant);
    bool AddConstructor(GenericConstructor* constructor);
    bool AddConvertAdapter(ClassConvertAdapter* adapter);
    /// Counted classes: every record of the class holds one reference, taken here when it is pushed.
    void SetRetainFunction(RetainFunction retain) { m_Retain = retain; }
    bool IsCounted() const { return m_Retain != nullptr; }
    /// Classes counted by qv::misc::CRefCountedObj: the object as that base,
    /// which keeps the holds of the records that keep it (KeptMemory.h).
    typedef const ::qv::misc::CRefCountedObj* (*CountedFunction)(const void* object);
    void SetCountedFunction(CountedFunction counted) { m_Counted = counted; }
    const ::qv::misc::CRefCountedObj* CountedOf(const void* object) const
    {
        return m_Counted && object ? m_Counted(object) : nullptr;
    }
    /// A holder class (a counted pointer class) holds its element through a
    /// reference of its own: an adopting parameter takes the element, never the
    /// holder out of Lua's ownership (that would leak the holder and its reference).
    void SetHolder(bool holder) { m_IsHolder = holder; }
    bool IsHolder() const { return m_IsHolder; }
    /// True for a class that reaches other classes only through conversion
    /// functions (no base class): its objects designate objects of those
    /// classes, they are not one (a safe handle, a cursor).
    bool IsHandle() const;
    /// Run by the class's "__gc" with the record before its object goes (the
    /// record still names the object): for bookkeeping kept per record.
    typedef void (*CollectHook)(ObjectRecord* record);
    void SetCollectHook(CollectHook hook) { m_CollectHook = hook; }
    CollectHook GetCollectHook() const { return m_CollectHook; }
    /// The class's objects tell the element registry when they go, by their
    /// own address (qv::misc::ForgetElementsOf(this) in the destructor): every
    /// record of one that Lua does not own follows it, and becomes a destroyed
    /// object when it goes (ElementRefs.h).
    void SetFollowsObjects(bool follows) { m_FollowsObjects = follows; }
    bool FollowsObjects() const { return m_FollowsObjects; }

    /// What keeping one object of the class costs on the heap (its block and
    /// what it owns: KeptMemory.h); the declarer sets sizeof(T) and what T's
    /// containers and texts own, a class of the program may set its own.
    typedef size_t (*KeptBytesFunction)(const void* object);
    void SetKeptBytes(KeptBytesFunction function) { m_KeptBytes = function; }
    size_t KeptBytes(const void* object) const { return m_KeptBytes && object ? m_KeptBytes(object) : 0; }
    /// For a container class whose own code charges what it grows to
    /// (qv::lua::impl::ChargeContainerGrowth): what an object holds as a
    /// container (its elements), charged under the container's address as
    /// its growth is, and given back as it shrinks or goes; KeptBytes is then
    /// the object's own block only.
    void SetContainerBytes(KeptBytesFunction function) { m_ContainerBytes = function; }
    size_t ContainerBytes(const void* object) const
    {
        return m_ContainerBytes && object ? m_ContainerBytes(object) : 0;
    }
    bool IsGrowingContainer() const { return m_ContainerBytes != nullptr; }
    /// For a class whose objects keep a counted element alive (a pointer
    /// class, a position in a list of counted objects): the element an object
    /// keeps now (null when none), of the class whose type identity is given.
    typedef const void* (*PointeeFunction)(const void* holder);
    void SetPointee(PointeeFunction function, const char* elementType)
    {
        m_Pointee = function;
        m_PointeeType = elementType;
    }
    const void* PointeeOf(const void* holder) const { return m_Pointee && holder ? m_Pointee(holder) : nullptr; }
    bool HasPointee() const { return m_Pointee != nullptr; }
    /// The class of the elements its objects keep, once the class charges what its records keep.
    const GenericClass* GetPointeeClass() const { return m_PointeeClass; }
    /// Records of the class pushed from now on are charged for what they keep
    /// (KeptMemory.h); set by the host for the classes of a state whose
    /// scripts come from data.
    void ChargeKeptMemory(CHost* host);
    bool ChargesKeptMemory() const { return m_ChargesKept; }

    /// Builds the reachable-classes cache; called once when the host publishes the class.
    void CreateReachableClassesCache(CHost* host);
    bool CanUpCastToType(CHost* host, const char* type) const;
    /// The object converted to the type, which must be reachable; null when a
    /// conversion on the way answers null.
    void* UpCastToType(CHost* host, const char* type, void* object) const;
    /// True when the path to the type passes a conversion that is not a base
    /// class (its answer can change between uses, and may be null).
    bool ConvertsThroughFunction(const char* type) const;
    /// The object converted to the type (up, down or sideways), or null when it is not of that type.
    void* SafeCastToType(CHost* host, const char* type, void* object) const;

    bool HasConstructors() const { return !m_Constructors.empty(); }
    bool CanConstructObjectFrom(CHost* host, lua_State* L, int index) const;
    /// A new object built implicitly from the value at index (the first constructor that accepts it).
    void* ConstructObjectFrom(CHost* host, lua_State* L, int index) const;

    /// Pushes the class's constants, then those of its bases (recursively), into the table at tableIndex.
    void CopyConstantsToTable(CHost* host, lua_State* L, int tableIndex) const;
    void CopyConstantsToTable(lua_State* L, int tableIndex) const { CopyConstantsToTable(nullptr, L, tableIndex); }
    /// Gives the full userdata on top of the stack this class's metatable
    /// (kept in the registry, hidden from scripts by "__metatable").
    void SetMetatables(lua_State* L) const;
    /// Pushes a new record {object, this class, owned, const} (a counted object gains a reference).
    ObjectRecord* PushRecord(lua_State* L, void* object, bool owned, bool isConst) const;
    /// Constructor dispatch for "__call" of the class table (the class table is argument 1).
    virtual int ConstructorCallDispatcher(CHost* host, lua_State* L);

    // Lua entry points of the metatable and of method closures.
    static int MetaOperatorIndex(lua_State* L);
    static int MetaOperatorNewIndex(lua_State* L);
    static int LuaMethodCallProxieFunction(lua_State* L);
    static int LuaOperatorCallProxieFunction(lua_State* L);

    /// "__index" for the live record at index 1 and the key at index 2 (pushes the result);
    /// `cacheIsOwnIndex`: the object has its own metatable and the key missed its cache.
    int IndexObject(CHost* host, lua_State* L, ObjectRecord* record, bool cacheIsOwnIndex);

    /// The binding of the methods of `name` found in `found` for objects of this
    /// class (made on first use, kept for the class's life).
    const MethodBinding* GetMethodBinding(const GenericClass* found, const char* name, bool reconvert);
    /// The binding of the methods of that name for objects of this class (in
    /// it or reached through its converters), or null when it has none.
    const MethodBinding* FindMethodBinding(CHost* host, const char* name, size_t length);

    /// Scores the candidates on the record, calls the single cheapest one or reports.
    int MethodCallDispatcher(CHost* host, lua_State* L, ObjectRecord* record, const void* self, const char* name,
                             GenericMethod* const* candidates, size_t count);

private:
    typedef std::pair<const char*, GenericMethod*> NamedMethod;
    typedef std::pair<int, GenericMethod*> OperatorHandler;
    /// Methods of that name in this class: [first, last).
    std::pair<const NamedMethod*, const NamedMethod*> FindMethods(const char* name) const;
    std::pair<const OperatorHandler*, const OperatorHandler*> FindOperators(int index) const;
    /// The class (this or one reached through converters, depth first) declaring a method of that name.
    const GenericClass* FindMethodClass(CHost* host, const char* name) const;
    /// Whether a member or constant of that name is declared here or in a class reached through converters.
    bool HasMemberThrough(CHost* host, const char* name) const;
    /// Pushes a member or constant value found in this class or through its converters:
    /// 1 pushed, 0 no such name, -1 a conversion answered null (reported, nothing pushed).
    int PushMemberOrConstant(CHost* host, lua_State* L, const char* name, ObjectRecord* record, int objectIndex) const;
    /// The member and, in `record`, the object converted for it. Null with a null
    /// object in `record` when a conversion on the way answered null.
    GenericMember* FindMember(CHost* host, const char* name, ObjectRecord* record) const;

protected:
    std::map<const char*, ClassConvertAdapter*, TypeIdentityLess> m_Converters;
    const char* m_TypeIdentity;
    lua_CFunction m_Destructor;
    std::vector<NamedMethod> m_Methods;
    std::vector<GenericConstructor*> m_Constructors;
    std::vector<std::pair<const char*, GenericMember*>> m_Members;
    std::vector<std::pair<const char*, GenericConstant*>> m_Constants;
    std::vector<OperatorHandler> m_Operators;
    std::map<const char*, std::vector<GenericClass*>, TypeIdentityLess> m_ReachableClasses;
    RetainFunction m_Retain = nullptr;
    CountedFunction m_Counted = nullptr;
    CollectHook m_CollectHook = nullptr;
    bool m_IsHolder = false;
    bool m_FollowsObjects = false;
    bool m_ChargesKept = false;
    KeptBytesFunction m_KeptBytes = nullptr;
    KeptBytesFunction m_ContainerBytes = nullptr;
    PointeeFunction m_Pointee = nullptr;
    const char* m_PointeeType = nullptr;
    const GenericClass* m_PointeeClass = nullptr;
    /// Changes with every AddMethod: a method closure's remembered overload range is valid while it matches.
    uint32_t m_MethodsVersion = 0;
    /// Method bindings by the name of the first overload (pointer identity) and conversion.
    std::map<std::pair<const char*, bool>, MethodBinding> m_MethodBindings;
    /// The bindings found by name, valid while this class's methods version is m_BindingsByNameVersion.
    std::unordered_map<std::string_view, const MethodBinding*> m_BindingsByName;
    uint32_t m_BindingsByNameVersion = 0;
    /// The metatable of the records in the state this class is published to,
    /// as a reference in that state's registry (whose address is kept beside it).
    mutable int m_MetatableRef = LUA_NOREF;
    mutable const void* m_MetatableRegistry = nullptr;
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
