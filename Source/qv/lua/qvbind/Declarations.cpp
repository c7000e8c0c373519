/*
 * Runs the calls that Lua makes into bound C++ functions, methods and constructors, and keeps the
 * userdata records that stand for C++ objects. A matcher first scores the arguments; if they fit,
 * the policies' before hooks run, then the typed body, then the after hooks, which can change the
 * result count. Objects enter Lua through PushRecord, which attaches the class's metatable, and
 * are recognised again by ToObjectRecord. Casts follow paths that CreateReachableClassesCache
 * computes, so a class's conversion targets need their caches built first. Declarations are
 * destroyed by explicit destructor calls, which release no memory block of their own.
 */
#include "qv/lua/qvbind/Declarations.h"

#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/KeptMemory.h"

#include "qv/lua/qvbind/Values.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qvbind {
namespace i {

namespace {
// Registry key of the table mapping a class's full Lua path to its metatable.
// It lives in the registry, not in the globals, so scripts cannot replace a
// class's "__gc" or "__index".
const char* const MetatableStorage = "__QVBIND_LUAOPERATORCLOSURESSTORAGE";
// Its address, as a light userdata key in a metatable, marks our records.
const char RecordMarker = 0;

} // namespace

[[noreturn]] void BindingFatal(const char* what)
{
    std::fprintf(stderr, "qvbind: %s\n", what);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// ---------------------------------------------------------------- functions

GenericFunction::~GenericFunction()
{
    // The policy list is destroyed in place, not deleted, because its block belongs to the arena.
    // A list that was empty at construction was stored as null and is not touched here.
    if (m_Policies)
        m_Policies->~GenericMethodPolicy();
}

int GenericFunction::MatchParams(lua_State* L) const
{
    // A function without a matcher scores as not convertible, so CallIfMatching refuses it instead
    // of running it unchecked.
    return m_Matcher ? m_Matcher(L, 1, 0, true) : CantBeConverted;
}

int GenericFunction::CallIfMatching(CHost* host, lua_State* L)
{
    // The match comes before the guard and the hooks, so a refusal returns -1 before a policy
    // could have changed the ownership of an argument.
    if (MatchParams(L) >= CantBeConverted)
        return -1;
    HostImplicitCreatedStackFrameGuard guard(host);
    return PerformCall(host, L);
}

int GenericFunction::PerformCall(CHost* host, lua_State* L)
{
    // A free function has no object, so its hooks get a null record: an AdoptPolicy with index 0
    // and KeepArgumentPolicy::AfterCall then do nothing.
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

// ---------------------------------------------------------------- policies

GenericMethodPolicy::~GenericMethodPolicy()
{
    // A policy built by its own constructor lists itself, so the check against this prevents
    // endless recursion. KeepArgumentPolicy and AdoptPolicy also clear their list in their own
    // destructors, which leaves this loop nothing to visit for them.
    for (GenericMethodPolicy* p : m_Policies)
        if (p != this)
            p->~GenericMethodPolicy();
}

namespace {
// Takes the object at a stack index out of Lua's ownership before bound code receives it. A
// missing argument, or a value that is not one of our records, is passed over without an error.
void Disown(lua_State* L, int index)
{
    if (index < 1 || lua_gettop(L) < index)
        return;
    ObjectRecord* r = ToObjectRecord(L, index);
    if (!r || r->Class->IsHolder()) // a holder stays owned: its element is what is taken over
        return;
    // A handle (a class that only designates objects of other classes, such
    // as a brick's safe handle) hands over the object it designates, never
    // itself: Lua keeps owning it, or nothing would ever free it.
    if (r->Class->IsHandle())
        return;
    // Only the owner can hand an object over: an object Lua merely refers to
    // belongs to someone else, who would delete it a second time.
    if (!r->Owned && !r->Class->IsCounted() && r->Object)
        throw CScriptError("Can't adopt an object of class " + r->Class->GetLuaPath().str() + " that Lua does not own.\n");
    Disowned(r);
}
} // namespace

bool AdoptPolicy::Adopts(const GenericMethodPolicy* policies, int index)
{
    // The list is searched by dynamic type, since it can mix adopting policies with others. The
    // index must match exactly, so a policy for the object itself (0) or for the result (-1) does
    // not count as adopting argument 1.
    if (policies)
        for (const GenericMethodPolicy* p : policies->m_Policies)
            if (const AdoptPolicy* adopt = dynamic_cast<const AdoptPolicy*>(p))
                if (adopt->m_Index == index)
                    return true;
    return false;
}

void AdoptPolicy::BeforeCall(CHost*, lua_State* L, ObjectRecord* record, bool)
{
    // Index 0 hands over the object the method runs on, and positive indexes go through Disown
    // with its checks. Index -1 does nothing here, because the result does not exist until
    // AfterCall.
    if (m_Index == 0 && record)
    {
        ReleaseOwnedCharge(record);
        record->Owned = false;
    }
    else if (m_Index > 0)
        Disown(L, m_Index);
}

int KeepArgumentPolicy::AfterCall(CHost*, lua_State* L, ObjectRecord* record, bool, int results)
{
    // Only a call through a method closure, whose first upvalue is the
    // userdata of the object the call ran on.
    if (!record)
        return results;
    ObjectRecord* called = ToObjectRecord(L, lua_upvalueindex(1));
    // The closure's object must be the very one the call ran on; when the record names another
    // address, as after a conversion, nothing is kept. The results lie on top of the arguments, so
    // the index must stay below them: with 2 arguments and 1 result the top is 3, so argument 2
    // passes (2 <= 2) while index 3 would be the result.
    if (called && called->Object == record->Object && m_Argument <= lua_gettop(L) - results)
        KeepValueWithObject(L, lua_upvalueindex(1), m_Argument, m_Slot);
    return results;
}

void KeepArgumentPolicy::AfterConstruct(CHost*, lua_State* L, int start)
{
    // Arguments are counted from start: with start 1 and argument 2 this gives index 2. The new
    // object is on top, so an index that reaches the top means the argument was not passed, and
    // the object would otherwise be made to keep itself.
    const int argument = start + m_Argument - 1;
    if (argument < lua_gettop(L))
        KeepValueWithObject(L, lua_gettop(L), argument, m_Slot);
}

int AdoptPolicy::AfterCall(CHost*, lua_State* L, ObjectRecord*, bool, int results)
{
    // Ownership moves to Lua only for a single result that is one of our records; a nil result is
    // left as it is.
    if (m_Index == -1 && results == 1)
        if (ObjectRecord* r = ToObjectRecord(L, -1))
        {
            r->Owned = true;
            if (r->Class->ChargesKeptMemory())
                ChargeKeptRecord(r);
        }
    return results;
}

void AdoptPolicy::BeforeConstruct(CHost*, lua_State* L, int start)
{
    // Counted from the first argument the constructor reads, so an implicit
    // construction takes ownership from the very value it converts.
    if (m_Index > 0)
        Disown(L, start + m_Index - 1);
}

// ---------------------------------------------------------------- methods

GenericMethod::GenericMethod(const char* name, bool isConst, ParamMatcher matcher, ParamDescriber describer,
                             GenericMethodPolicy* policies, bool selfIsFirstArgument, int paramCount)
    : m_IsConst(isConst), m_SelfIsFirstArgument(selfIsFirstArgument), m_ParamCount(paramCount), m_Name(name), m_Matcher(matcher),
      m_Describer(describer), m_Policies(policies && !policies->m_Policies.empty() ? policies : nullptr)
{
}

GenericMethod::~GenericMethod()
{
    if (m_Policies)
        m_Policies->~GenericMethodPolicy();
}

int GenericMethod::MatchParams(lua_State* L, const ObjectRecord* record, const void* self) const
{
    // A const method called on a non-const object costs double, so at equal argument cost the
    // non-const overload wins: 3 stays 3 for it and becomes 6 for the const one. A const record
    // accepts const methods alone, at their plain cost.
    int factor = 1;
    if (record->Const)
    {
        if (!m_IsConst)
            return CantBeConverted;
    }
    else if (m_IsConst)
        factor = 2;
    int start = 1;
    if (m_SelfIsFirstArgument)
    {
        // When the object is passed as first argument, it must be the same userdata the method was
        // looked up on, compared by address. Another object of the same class is refused.
        if (lua_type(L, 1) != LUA_TUSERDATA || lua_touserdata(L, 1) != self)
            return CantBeConverted;
        start = 2;
    }
    int cost = m_Matcher(L, start, 0, true);
    // A matcher must answer from 1 to CantBeConverted. A cost of 0 would stay 0 when doubled and
    // so defeat the const factor.
    if (cost < 1 || cost > CantBeConverted)
        BindingFatal("GenericMethod::MatchParams: cost out of range");
    return MultiplyCost(cost, factor);
}

int GenericMethod::CallIfMatching(CHost* host, lua_State* L, ObjectRecord* record, const void* self)
{
    // The argument count is checked first because it is cheap and spares running the matcher on
    // calls that cannot fit.
    if (!CanTakeArgumentCount(lua_gettop(L)) || MatchParams(L, record, self) >= CantBeConverted)
        return -1;
    HostImplicitCreatedStackFrameGuard guard(host);
    return PerformCall(host, L, record);
}

int GenericMethod::PerformCall(CHost* host, lua_State* L, ObjectRecord* record)
{
    if (m_SelfIsFirstArgument)
    {
        if (lua_gettop(L) < 1)
            BindingFatal("lua_gettop(L) >= 1");
        // With the object removed, the arguments start at index 1 for both calling forms, which is
        // what the policies' argument numbers and the typed body rely on.
        lua_remove(L, 1);
    }
    if (m_Policies)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            p->BeforeCall(host, L, record, m_IsConst);
    int results = PerformCallV(host, L, record);
    if (m_Policies)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            results = p->AfterCall(host, L, record, m_IsConst, results);
    return results;
}

ShortString GenericMethod::Describe(CHost* host) const
{
    std::string text = m_Name;
    text += "(";
    if (m_Describer)
        text += m_Describer(host).str();
    text += ")";
    if (m_IsConst)
        text += " const";
    return ShortString(text);
}

// ---------------------------------------------------------------- constructors

GenericConstructor::GenericConstructor(const char* typeIdentity, ParamMatcher matcher, ParamDescriber describer,
                                       CreateFunction create, GenericMethodPolicy* policies, bool isCopy, int paramCount)
    : m_TypeIdentity(typeIdentity), m_Matcher(matcher), m_Describer(describer), m_Create(create),
      m_Policies(policies && !policies->m_Policies.empty() ? policies : nullptr), m_IsCopy(isCopy), m_ParamCount(paramCount)
{
}

GenericConstructor::~GenericConstructor()
{
    if (m_Policies)
        m_Policies->~GenericMethodPolicy();
}

int GenericConstructor::MatchParams(lua_State* L) const
{
    return m_Matcher(L, 1, 0, true);
}

int GenericConstructor::Construct(CHost* host, lua_State* L)
{
    // One-parameter constructors run these hooks inside CreateAt, so that implicit constructions
    // get them too. Running them here as well would adopt the argument twice.
    bool hooks = m_Policies && m_ParamCount != 1;
    if (hooks)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            p->BeforeConstruct(host, L, 1);
    // The class is looked up on the first call and remembered, because it may not have been known
    // to the host when the constructor was declared.
    if (!m_Class)
        m_Class = host->FindGenericClass(m_TypeIdentity);
    GenericClass* c = m_Class;
    if (!c)
    {
        host->ReportError("%s", "CustomClass::Constructor panic - can't find GenericClass!\n");
        return 0;
    }
    void* object = CreateAt(host, L, 1);
    // The record is pushed as owned and non-const, so Lua's collector becomes responsible for the
    // object just built.
    c->PushRecord(L, object, true, false);
    // AfterConstruct runs whatever the parameter count, since it needs the new userdata on top of
    // the stack, and CreateAt returns before that exists.
    if (m_Policies)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            p->AfterConstruct(host, L, 1);
    int results = 1;
    if (hooks)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            results = p->AfterCall(host, L, nullptr, false, results);
    return results;
}

void* GenericConstructor::CreateAt(CHost* host, lua_State* L, int index)
{
    bool hooks = m_Policies && m_ParamCount == 1;
    if (hooks)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            p->BeforeConstruct(host, L, index);
    void* object = m_Create(host, L, index);
    // No userdata has been pushed yet, so the hooks are told 0 results and their answer is
    // dropped. An AdoptPolicy for the result therefore leaves the stack alone here.
    if (hooks)
        for (GenericMethodPolicy* p : m_Policies->m_Policies)
            p->AfterCall(host, L, nullptr, false, 0);
    return object;
}

bool GenericConstructor::CanConstructImplicitly(CHost*, lua_State* L, int index) const
{
    // Exactly one value is scored, with implicit construction switched off. This stops chains in
    // which a temporary would need a second temporary as its own argument.
    if (m_ParamCount != 1 || m_IsCopy || m_Matcher(L, index, 1, false) >= CantBeConverted)
        return false;
    // A temporary is destroyed right after the call. One that adopted an object
    // Lua owns outright would take that object with it while the script still
    // holds it; a counted object (or a holder's element) survives on its count.
    if (AdoptPolicy::Adopts(m_Policies, 1))
        if (ObjectRecord* r = ToObjectRecord(L, index))
            if (!r->Class->IsCounted() && !r->Class->IsHolder())
                return false;
    return true;
}

ShortString GenericConstructor::Describe(CHost* host) const
{
    // Looked up afresh, as m_Class stays null until the first Construct. A null host counts as a
    // class not found and stops the program.
    GenericClass* c = host ? host->FindGenericClass(m_TypeIdentity) : nullptr;
    if (!c)
        BindingFatal("CustomClass::Constructor panic - can't find GenericClass!");
    std::string text = c->GetLuaPath().str() + "(";
    if (m_Describer)
        text += m_Describer(host).str();
    text += ")";
    return ShortString(text);
}

// ---------------------------------------------------------------- adapters

GenericClass* ClassUpCastConvertAdapter::GetTargetGenericClass(CHost* host)
{
    // The target may be declared after the converter, so it is resolved on first use and then
    // kept.
    if (!m_TargetClass)
        m_TargetClass = host ? host->FindGenericClass(m_Target) : nullptr;
    if (!m_TargetClass)
    {
        std::fprintf(stderr, "ClassUpCastConvertAdapter::GetTargetGenericClass: panic - can't find generic class for %s!\n", m_Target);
        BindingFatal("converter to a class that is not declared to the host");
    }
    return m_TargetClass;
}

void* ClassUpCastConvertAdapter::ConvertToTarget(void* object)
{
    if (!m_UpCaster)
        BindingFatal("m_UpCaster != 0");
    return m_UpCaster(object);
}

void* ClassUpCastConvertAdapter::ConvertFromTarget(void*)
{
    BindingFatal("ClassUpCastConvertAdapter converts one way only");
}

void* ClassInheritanceConvertAdapter::ConvertFromTarget(void* object)
{
    if (!m_DownCaster)
        BindingFatal("m_DownCaster != 0");
    // Null is answered here, so the down-caster is not called without an object.
    return object ? m_DownCaster(object) : nullptr;
}

// ---------------------------------------------------------------- records

ObjectRecord* ToObjectRecord(lua_State* L, int index)
{
    // The size test cheaply rejects most foreign userdata, but a foreign block can have the same
    // size, so the marker in the metatable decides. The marker's key is the address of a variable
    // private to this code, which no string key can collide with. Raw access avoids running
    // metamethods of a foreign metatable.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(ObjectRecord))
        return nullptr;
    if (!lua_getmetatable(L, index))
        return nullptr;
    lua_pushlightuserdata(L, const_cast<char*>(&RecordMarker));
    lua_rawget(L, -2);
    bool ours = lua_toboolean(L, -1) != 0;
    // Pops the marker value and the metatable, so a negative index names the same value again in
    // the next line. The record's Object may be null, and callers have to check that themselves.
    lua_pop(L, 2);
    return ours ? static_cast<ObjectRecord*>(lua_touserdata(L, index)) : nullptr;
}

// ---------------------------------------------------------------- classes

const char* const OperatorNames[OperatorCount] = {"__add", "__sub", "__mul", "__div", "__mod", "__unm",
                                                  "__eq", "__lt", "__le", "__tostring", "__concat", "__call"};

GenericClass::GenericClass(const char* name, lua_CFunction destructor, const char* typeIdentity)
    : DeclaratedClass(name && *name ? name : typeIdentity), m_TypeIdentity(typeIdentity), m_Destructor(destructor)
{
    if (!m_Destructor)
        BindingFatal("m_Destructor != 0");
}

GenericClass::~GenericClass()
{
    // The class destroys its declarations in place, once per list entry. The same declaration must
    // therefore not be added twice or to two classes.
    for (auto& m : m_Methods)
        m.second->~GenericMethod();
    for (auto& o : m_Operators)
        o.second->~GenericMethod();
    for (GenericConstructor* c : m_Constructors)
        c->~GenericConstructor();
    for (auto& m : m_Members)
        m.second->~GenericMember();
    for (auto& c : m_Constants)
        c.second->~GenericConstant();
    for (auto& c : m_Converters)
        c.second->~ClassConvertAdapter();
}

bool GenericClass::AddMethod(const char* name, GenericMethod* method)
{
    m_Methods.emplace_back(name, method);
    // Sorting by name puts overloads next to each other, so a name's overloads form one range; the
    // stable sort keeps them in the order they were added.
    std::stable_sort(m_Methods.begin(), m_Methods.end(),
                     [](const NamedMethod& a, const NamedMethod& b) { return std::strcmp(a.first, b.first) < 0; });
    // Inserting a method can shift other ranges: adding "a" moves the overloads of "m" up by one.
    // The new version tells a MethodBinding that its First and Count are out of date.
    ++m_MethodsVersion;
    return true;
}

bool GenericClass::AddOperator(int operatorIndex, GenericMethod* handler)
{
    if (operatorIndex < 0 || operatorIndex >= OperatorCount)
        BindingFatal("operator index out of range");
    // Handlers for one operator are kept together in the order they were added. SetMetatables
    // reads this list when it creates the metatable, so handlers must be added before the first
    // record is pushed.
    m_Operators.emplace_back(operatorIndex, handler);
    std::stable_sort(m_Operators.begin(), m_Operators.end(),
                     [](const OperatorHandler& a, const OperatorHandler& b) { return a.first < b.first; });
    return true;
}

bool GenericClass::AddMember(const char* name, GenericMember* member)
{
    m_Members.emplace_back(name, member);
    return true;
}

bool GenericClass::AddConstructor(GenericConstructor* constructor)
{
    m_Constructors.push_back(constructor);
    return true;
}

bool GenericClass::AddConvertAdapter(ClassConvertAdapter* adapter)
{
    // A rejected adapter is destroyed at once because the class destructor walks only the map and
    // would not reach it.
    if (!m_Converters.emplace(adapter->GetTargetTypeInfo(), adapter).second)
        adapter->~ClassConvertAdapter(); // a second one for a target is ignored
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
    // Direct targets are entered first, with a path of length 1, so a longer way through another
    // class cannot replace them.
    for (auto& c : m_Converters)
        m_ReachableClasses[c.first] = {this};
    for (auto& c : m_Converters)
    {
        GenericClass* target = c.second->GetTargetGenericClass(host);
        for (auto& entry : target->m_ReachableClasses)
        {
            auto present = m_ReachableClasses.find(entry.first);
            // 10000 stands for "not reached yet". The comparison is strict, so among equally long
            // paths the first one found stays.
            size_t length = present == m_ReachableClasses.end() ? 10000 : present->second.size();
            if (entry.second.size() + 1 < length)
            {
                std::vector<GenericClass*> path = entry.second;
                // For A converting to B and B to C, B stores {B} for C. A copies that and appends
                // itself, giving {B, A}: the starting class is last and the class nearest the
                // target is first.
                path.push_back(this);
                m_ReachableClasses[entry.first] = path;
            }
        }
    }
}

bool GenericClass::CanUpCastToType(CHost*, const char* type) const
{
    // Types are compared by address, not by text: two equal names at different addresses count as
    // different types.
    return type == m_TypeIdentity || m_ReachableClasses.count(type) != 0;
}

void* GenericClass::UpCastToType(CHost* host, const char* type, void* object) const
{
    if (type == m_TypeIdentity)
        return object;
    auto path = m_ReachableClasses.find(type);
    if (path == m_ReachableClasses.end())
        BindingFatal("i != m_ReachableClasses.end()");
    // The path runs from the target's nearest descendant (first) to this class (last).
    const char* next = path->second.size() == 1 ? type : path->second[path->second.size() - 2]->GetTypeInfo();
    auto adapter = m_Converters.find(next);
    if (adapter == m_Converters.end())
        BindingFatal("ci != m_Converters.end()");
    void* converted = adapter->second->ConvertToTarget(object);
    // A conversion may answer null (an empty pointer, a handle whose object is
    // gone): the caller decides what null means there.
    if (path->second.size() == 1 || !converted)
        return converted;
    // The next class does the rest of the conversion, as a converter knows only its own single
    // step.
    return path->second[path->second.size() - 2]->UpCastToType(host, type, converted);
}

bool GenericClass::ConvertsThroughFunction(const char* type) const
{
    if (type == m_TypeIdentity)
        return false;
    auto path = m_ReachableClasses.find(type);
    if (path == m_ReachableClasses.end())
        return false;
    const char* next = path->second.size() == 1 ? type : path->second[path->second.size() - 2]->GetTypeInfo();
    auto adapter = m_Converters.find(next);
    // One step that is not inheritance is enough to answer true. If this step is a base class, the
    // remaining steps are asked through the next class.
    if (adapter == m_Converters.end() || !adapter->second->IsInheritance())
        return true;
    return path->second.size() > 1 && path->second[path->second.size() - 2]->ConvertsThroughFunction(type);
}

void* GenericClass::SafeCastToType(CHost* host, const char* type, void* object) const
{
    if (!object)
        return nullptr;
    // Going up is tried first because it needs no check of the object's dynamic type.
    if (CanUpCastToType(host, type))
        return UpCastToType(host, type, object);
    GenericClass* target = host ? host->FindGenericClass(type) : nullptr;
    if (!target)
        return nullptr;
    // Down along the target's path to this class: each step must be a checked down-cast.
    auto path = target->m_ReachableClasses.find(m_TypeIdentity);
    if (path != target->m_ReachableClasses.end())
    {
        void* p = object;
        const char* previous = m_TypeIdentity;
        bool ok = true;
        // The target's path already runs in the order needed for going down. From base B to D
        // through M it is {M, D}: M's converter for B turns the object into an M, then D's
        // converter for M turns that into a D.
        for (GenericClass* step : path->second)
        {
            auto adapter = step->m_Converters.find(previous);
            // A conversion function cannot be reversed, so a path containing one is given up, and
            // the search goes on through this class's own converters.
            if (adapter == step->m_Converters.end() || !adapter->second->CanConvertFromTarget())
            {
                ok = false;
                break;
            }
            p = adapter->second->ConvertFromTarget(p);
            if (!p)
            {
                ok = false;
                break;
            }
            previous = step->GetTypeInfo();
        }
        if (ok)
            return p;
    }
    // Sideways: up one step through each converter and try from there.
    for (auto& c : m_Converters)
    {
        GenericClass* next = c.second->GetTargetGenericClass(host);
        // This reaches a sibling base: from one base of an object up to a shared class, then down
        // to the other. A converter that yields null ends its branch at once, through the null
        // check at the top.
        void* p = next->SafeCastToType(host, type, c.second->ConvertToTarget(object));
        if (p)
            return p;
    }
    return nullptr;
}

bool GenericClass::CanConstructObjectFrom(CHost* host, lua_State* L, int index) const
{
    for (GenericConstructor* c : m_Constructors)
        if (c->CanConstructImplicitly(host, L, index))
            return true;
    return false;
}

void* GenericClass::ConstructObjectFrom(CHost* host, lua_State* L, int index) const
{
    // Constructors are tried in the order they were added, and the first fit wins without
    // comparing costs. Callers must have had true from CanConstructObjectFrom for the same value,
    // since finding none stops the program.
    for (GenericConstructor* c : m_Constructors)
        if (c->CanConstructImplicitly(host, L, index))
            return c->CreateAt(host, L, index);
    std::fprintf(stderr, "GenericClass::ConstructObjectFrom: panic - can't find constructor to impicity create object '%s'\n",
                 GetLuaPath().c_str());
    BindingFatal("no implicit constructor");
}

void GenericClass::CopyConstantsToTable(CHost* host, lua_State* L, int tableIndex) const
{
    // Pushing a key and a value moves the top, so a relative index is made absolute first: with 5
    // values on the stack, -1 becomes 5. Pseudo-indices do not survive this sum.
    tableIndex = tableIndex < 0 ? lua_gettop(L) + tableIndex + 1 : tableIndex;
    for (const auto& c : m_Constants)
    {
        lua_pushstring(L, c.first);
        c.second->Push(L);
        lua_rawset(L, tableIndex);
    }
    // Without a host the base classes cannot be looked up, so only the class's own constants are
    // copied.
    if (!host)
        return;
    // Bases last: a base constant overwrites a derived one of the same name in the class table.
    for (const auto& c : m_Converters)
        if (c.second->IsInheritance())
            c.second->GetTargetGenericClass(host)->CopyConstantsToTable(host, L, tableIndex);
}

void GenericClass::SetMetatables(lua_State* L) const
{
    if (lua_gettop(L) < 1 || lua_type(L, -1) != LUA_TUSERDATA)
        BindingFatal("SetMetatables: no userdata on the stack");
    // Every record pushed finds the metatable by one reference, not by two names.
    const void* registry = lua_topointer(L, LUA_REGISTRYINDEX);
    if (m_MetatableRef != LUA_NOREF && m_MetatableRegistry == registry)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_MetatableRef);
        lua_setmetatable(L, -2);
        return;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, MetatableStorage);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, MetatableStorage);
    }
    // Metatables are found by Lua path, so the path must be final and unique before the first
    // record is pushed; two classes with one path would share a metatable and its "__gc".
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
        lua_pushcfunction(L, &GenericClass::MetaOperatorIndex);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &GenericClass::MetaOperatorNewIndex);
        lua_setfield(L, -2, "__newindex");
        for (const auto& o : m_Operators)
        {
            // One C function serves all the operators and learns which one was invoked from this
            // upvalue.
            lua_pushinteger(L, o.first);
            lua_pushcclosure(L, &GenericClass::LuaOperatorCallProxieFunction, 1);
            lua_setfield(L, -2, OperatorNames[o.first]);
        }
        // With false in "__metatable", a script's getmetatable gives false and setmetatable raises
        // an error, so scripts cannot get at the real table this way.
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, GetLuaPath().c_str());
    }
    lua_remove(L, -2);      // storage
    // The reference is stored for the first state only; later states leave it as it is.
    if (m_MetatableRef == LUA_NOREF)
    {
        lua_pushvalue(L, -1);
        m_MetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
        m_MetatableRegistry = registry;
    }
    lua_setmetatable(L, -2); // onto the userdata
}

ObjectRecord* GenericClass::PushRecord(lua_State* L, void* object, bool owned, bool isConst) const
{
    ObjectRecord* record = static_cast<ObjectRecord*>(lua_newuserdata(L, sizeof(ObjectRecord)));
    // Every field is set before the metatable goes on, because from then on "__gc" may be run on
    // the record and must not read uninitialised memory.
    record->Object = object;
    record->Class = const_cast<GenericClass*>(this);
    record->Owned = owned;
    record->Const = isConst;
    record->Reads = 0;
    record->Kept = 0;
    record->Charged = 0;
    record->Tracked = nullptr;
    SetMetatables(L);
    // The reference is taken after the metatable is attached. If attaching raised a Lua error, no
    // "__gc" would run for the record, and a reference taken earlier would not be given back.
    if (m_Retain && object)
        m_Retain(object);
    // An owned record is not registered as a follower, since its object lives as long as Lua keeps
    // it.
    if (m_FollowsObjects && !owned)
        FollowObjectOf(record);
    if (m_ChargesKept && object)
        ChargeKeptRecord(record);
    return record;
}

bool GenericClass::IsHandle() const
{
    // A class without converters is an ordinary class, not a handle; without this test the loop
    // would find no base and answer true.
    if (m_Converters.empty())
        return false;
    for (const auto& c : m_Converters)
        if (c.second->IsInheritance())
            return false;
    return true;
}

void GenericClass::ChargeKeptMemory(CHost* host)
{
    m_ChargesKept = true;
    // The element class is looked up once, and a host is needed only when a pointee type was set.
    // If the lookup finds nothing, a later call tries again.
    if (m_PointeeType && !m_PointeeClass)
        m_PointeeClass = host->FindGenericClass(m_PointeeType);
}

// ---------------------------------------------------------------- namespaces

ShortString Namespace::Prefixed(const ShortString& path) const
{
    if (m_Name.empty())
        return path;
    // Prefixes are added from the inside out: class "C" in namespace "b" is stored as "b.C", and
    // adding "b" to "a" makes it "a.b.C".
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
    // The items already carry the other namespace's prefix and gain this one's on top. The other
    // namespace must be filled beforehand, as items added to it later do not arrive here, and it
    // must not be this namespace, whose lists grow during the loops.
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
    // Swapping with an empty vector also gives back its capacity, which clear would keep. The
    // declarations pointed to are not destroyed, as they belong to the arena.
    std::vector<GenericClass*>().swap(m_Classes);
    std::vector<GenericFunction*>().swap(m_Functions);
    std::vector<GenericConstant*>().swap(m_Constants);
    // With its name gone, the namespace adds no prefix to items put into it afterwards.
    m_Name.clear();
}

} // namespace i
} // namespace qvbind
