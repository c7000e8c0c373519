#pragma once
// The typed declarations that hold host code: free functions (FunctionClass),
// methods over member functions (MC) and over free functions taking the object
// first (GMC), data members (MbC) and constants (CCt). One variadic template
// per family; the numbered names (FunctionClass0..5, MC0..MC9, GMC0..GMC7)
// are aliases of it.
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Values.h"

#include <type_traits>
#include <utility>

namespace qvbind {
namespace i {

// ---------------------------------------------------------------- free functions

/// A free function with the parameters A... and the result R.
template <class R, class... A>
class FunctionClass final : public GenericFunction
{
public:
    typedef R (*Function)(A...);
    FunctionClass(const char* name, Function function, GenericMethodPolicy* policies = nullptr)
        : GenericFunction(name, &MatchParamList<A...>, &DescribeParamList<A...>, policies), m_Function(function) {}

    int Call(CHost* host, lua_State* L) override
    {
        Function function = m_Function;
        return Invoke<R, A...>(host, L, 1, [function](auto&&... args) -> R { return function(std::forward<decltype(args)>(args)...); });
    }

    // Matching, extraction and the call in one piece (the common case of a
    // function with one overload and no policies).
    int CallIfMatching(CHost* host, lua_State* L) override
    {
        if (HasPolicies())
            return GenericFunction::CallIfMatching(host, L);
        if (MatchParamList<A...>(L, 1, 0, true) >= CantBeConverted)
            return -1;
        if constexpr (!MayBuildTemporaries)
            return Call(host, L);
        HostImplicitCreatedStackFrameGuard guard(host);
        return Call(host, L);
    }

    /// The Lua entry of a function that is the only one of its path and has no
    /// policies, made for its own signature: the arguments are matched, read
    /// and passed without the general dispatch, which serves only a call that
    /// does not fit (its report) or a path that has gained overloads since.
    lua_CFunction DirectEntry() const override { return HasPolicies() ? nullptr : &LuaDirect; }

private:
    /// Only a bound class parameter can be built implicitly for the call.
    static constexpr bool MayBuildTemporaries =
        (IsBoundClass<std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<A>>>> || ... || false);

    static int LuaDirect(lua_State* L)
    {
        const auto* binding = static_cast<const FunctionBinding*>(lua_touserdata(L, lua_upvalueindex(2)));
        if (!binding || binding->Overloads->size() != 1 || binding->Host != CHost::GetCurrentHost())
            return LuaGlobalFunctionDispatcher(L);
        return qv::lua::CallFromLua(L, [L, binding] {
            auto* self = static_cast<FunctionClass*>(binding->Overloads->front());
            if (MatchParamList<A...>(L, 1, 0, true) >= CantBeConverted)
                return DispatchGlobalFunction(L); // reports why nothing fits
            if constexpr (!MayBuildTemporaries)
                return self->Call(binding->Host, L);
            HostImplicitCreatedStackFrameGuard guard(binding->Host);
            return self->Call(binding->Host, L);
        });
    }

    Function m_Function;
};

template <class R> using FunctionClass0 = FunctionClass<R>;
template <class R, class A1> using FunctionClass1 = FunctionClass<R, A1>;
template <class R, class A1, class A2> using FunctionClass2 = FunctionClass<R, A1, A2>;
template <class R, class A1, class A2, class A3> using FunctionClass3 = FunctionClass<R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4> using FunctionClass4 = FunctionClass<R, A1, A2, A3, A4>;
template <class R, class A1, class A2, class A3, class A4, class A5> using FunctionClass5 = FunctionClass<R, A1, A2, A3, A4, A5>;

// ---------------------------------------------------------------- methods

/// Makes the record on top of the stack keep the object of the running method
/// closure alive: a handle to the object itself or an iterator into it. Only
/// for results of methods called through a method closure (whose first upvalue
/// is the object's userdata); `object` must be that userdata's object.
void LinkResultToCalledObject(lua_State* L, const void* object);

/// What a method of S does with its one result R when R refers into the
/// object (a reference, or an iterator holder): the result keeps the object's
/// Lua value alive, and follows the element the object is (or, for a
/// container, the element it is) while it exists.
template <class S, class R>
void FollowCalledObject(lua_State* L, ObjectRecord* record, const S* object)
{
    LinkResultToCalledObject(L, record->Object);
    if constexpr (std::is_lvalue_reference<R>::value && ElementsOf<S>::value)
        TrackElementAtTop(L, ElementsOf<S>::Container(*object));
    else if constexpr (std::is_reference<R>::value)
    {
        if (AnyElementReferences())
            TrackResultOf(L, record);
    }
    else if (AnyElementReferences())
        TrackResultOf(L, record, &DeleteObject<std::decay_t<R>>);
}

/// A member function of T (virtual ones run the object's override).
template <class T, bool ConstObject, class R, class... A>
class MC final : public GenericMethod
{
public:
    typedef std::conditional_t<ConstObject, R (T::*)(A...) const, R (T::*)(A...)> Function;
    MC(const char* name, Function function, GenericMethodPolicy* policies = nullptr, bool selfIsFirstArgument = false)
        : GenericMethod(name, ConstObject, &MatchParamList<A...>, &DescribeParamList<A...>, policies, selfIsFirstArgument,
                        static_cast<int>(sizeof...(A))),
          m_Function(function) {}

    int PerformCallV(CHost* host, lua_State* L, ObjectRecord* record) override
    {
        T* object = static_cast<T*>(record->Object);
        Function function = m_Function;
        int results = Invoke<R, A...>(host, L, 1, [object, function](auto&&... args) -> R {
            return (object->*function)(std::forward<decltype(args)>(args)...);
        });
        // A member the method returns by reference lives in the object.
        if constexpr (std::is_lvalue_reference<R>::value)
            if (results == 1)
                FollowCalledObject<T, R>(L, record, object);
        return results;
    }

    // Matching, extraction and the call in one piece (a method with one
    // overload, no policies, its object not among the arguments).
    int CallIfMatching(CHost* host, lua_State* L, ObjectRecord* record, const void* self) override
    {
        if (NeedsGeneralCall())
            return GenericMethod::CallIfMatching(host, L, record, self);
        if (record->Const && !ConstObject)
            return -1;
        const int factor = ConstObject && !record->Const ? 2 : 1;
        if (MultiplyCost(MatchParamList<A...>(L, 1, 0, true), factor) >= CantBeConverted)
            return -1;
        HostImplicitCreatedStackFrameGuard guard(host);
        return PerformCallV(host, L, record);
    }

private:
    Function m_Function;
};

/// A free function taking the object (a reference or a pointer, const when IsConst) first.
template <class T, bool ConstObject, class R, class... A>
class GMC final : public GenericMethod
{
public:
    typedef std::conditional_t<ConstObject, const T, T> Object;
    typedef R (*RefFunction)(Object&, A...);
    typedef R (*PtrFunction)(Object*, A...);
    GMC(const char* name, RefFunction function, GenericMethodPolicy* policies = nullptr, bool selfIsFirstArgument = false)
        : GenericMethod(name, ConstObject, &MatchParamList<A...>, &DescribeParamList<A...>, policies, selfIsFirstArgument,
                        static_cast<int>(sizeof...(A))),
          m_Ref(function) {}
    GMC(const char* name, PtrFunction function, GenericMethodPolicy* policies = nullptr, bool selfIsFirstArgument = false)
        : GenericMethod(name, ConstObject, &MatchParamList<A...>, &DescribeParamList<A...>, policies, selfIsFirstArgument,
                        static_cast<int>(sizeof...(A))),
          m_Ptr(function) {}

    int PerformCallV(CHost* host, lua_State* L, ObjectRecord* record) override
    {
        Object* object = static_cast<T*>(record->Object);
        RefFunction ref = m_Ref;
        PtrFunction ptr = m_Ptr;
        int results = Invoke<R, A...>(host, L, 1, [object, ref, ptr](auto&&... args) -> R {
            if (ref)
                return ref(*object, std::forward<decltype(args)>(args)...);
            return ptr(object, std::forward<decltype(args)>(args)...);
        });
        if constexpr (std::is_lvalue_reference<R>::value)
            if (results == 1)
                FollowCalledObject<T, R>(L, record, object);
        return results;
    }

private:
    RefFunction m_Ref = nullptr;
    PtrFunction m_Ptr = nullptr;
};

template <class T, bool C, class R> using MC0 = MC<T, C, R>;
template <class T, bool C, class R, class A1> using MC1 = MC<T, C, R, A1>;
template <class T, bool C, class R, class A1, class A2> using MC2 = MC<T, C, R, A1, A2>;
template <class T, bool C, class R, class A1, class A2, class A3> using MC3 = MC<T, C, R, A1, A2, A3>;
template <class T, bool C, class R, class A1, class A2, class A3, class A4> using MC4 = MC<T, C, R, A1, A2, A3, A4>;
template <class T, bool C, class R, class A1, class A2, class A3, class A4, class A5> using MC5 = MC<T, C, R, A1, A2, A3, A4, A5>;
template <class T, bool C, class R, class A1, class A2, class A3, class A4, class A5, class A6>
using MC6 = MC<T, C, R, A1, A2, A3, A4, A5, A6>;
template <class T, bool C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8, class A9>
using MC9 = MC<T, C, R, A1, A2, A3, A4, A5, A6, A7, A8, A9>;
template <class T, bool C, class R> using GMC0 = GMC<T, C, R>;
template <class T, bool C, class R, class A1> using GMC1 = GMC<T, C, R, A1>;
template <class T, bool C, class R, class A1, class A2> using GMC2 = GMC<T, C, R, A1, A2>;
template <class T, bool C, class R, class A1, class A2, class A3> using GMC3 = GMC<T, C, R, A1, A2, A3>;
template <class T, bool C, class R, class A1, class A2, class A3, class A4> using GMC4 = GMC<T, C, R, A1, A2, A3, A4>;
template <class T, bool C, class R, class A1, class A2, class A3, class A4, class A5> using GMC5 = GMC<T, C, R, A1, A2, A3, A4, A5>;
template <class T, bool C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using GMC7 = GMC<T, C, R, A1, A2, A3, A4, A5, A6, A7>;

// ---------------------------------------------------------------- members

/// Makes the userdata on top of the stack keep the userdata at `owner` alive
/// (through its environment table), for records that point into another object.
void KeepOwnerAlive(lua_State* L, int owner);
/// Pushes the registry's table under `key`, made on first use with the weak
/// `mode` ("k", "v" or "kv").
void PushWeakRegistryTable(lua_State* L, const void* key, const char* mode);

/// A data member of T. Numbers and booleans are read and written by value; a
/// member object is pushed as a record pointing into the object (changes reach
/// the member); pointers to const (texts included) are read-only.
template <class T, class M>
class MbC final : public GenericMember
{
public:
    explicit MbC(M T::*member) : m_Member(member) {}

    int Get(CHost* host, lua_State* L, ObjectRecord* record, int objectIndex) override
    {
        T* object = static_cast<T*>(record->Object);
        if constexpr (IsBoundClass<M>)
        {
            PushByPointer<M>(host, L, &(object->*m_Member));
            if (ObjectRecord* pushed = ToObjectRecord(L, -1))
            {
                pushed->Const = pushed->Const || record->Const;
                if (record->Tracked)
                    TrackLike(record, pushed); // a member of an element goes with it
            }
            KeepOwnerAlive(L, objectIndex);
        }
        else
            Result<M>::Push(host, L, object->*m_Member);
        return 1;
    }

    int PerformNewIndexOperator(CHost* host, lua_State* L, ObjectRecord* record, int valueIndex) override
    {
        if constexpr (std::is_const<M>::value || (std::is_pointer<M>::value && std::is_const<std::remove_pointer_t<M>>::value))
        {
            host->ReportError("%s", "MemberClass::PerformNewIndexOperator: can't assign to a const variable.\n");
            return 0;
        }
        else
        {
            typedef std::conditional_t<IsBoundClass<M>, const M&, M> P;
            if (Param<P>::Match(L, valueIndex, true) >= CantBeConverted)
            {
                host->ReportError("%s", "MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n");
                return 0;
            }
            HostImplicitCreatedStackFrameGuard guard(host);
            typename Param<P>::Holder value(host, L, valueIndex);
            static_cast<T*>(record->Object)->*m_Member = value.Get();
            return 0;
        }
    }

private:
    M T::*m_Member;
};

// ---------------------------------------------------------------- constants

/// A constant: a number, an enumerator, a boolean, a text or a pointer to a bound object.
template <class V>
class CCt final : public GenericConstant
{
public:
    CCt(const char* name, V value) : GenericConstant(name), m_Value(value) {}
    void Push(lua_State* L) override
    {
        if constexpr (std::is_pointer<V>::value && IsBoundClass<std::remove_pointer_t<V>>)
        {
            CHost* host = CHost::GetCurrentHost();
            if (!host)
            {
                lua_pushnil(L);
                return;
            }
            Result<V>::Push(host, L, m_Value);
        }
        else
            Result<V>::Push(nullptr, L, m_Value);
    }

private:
    V m_Value;
};

} // namespace i

// ---------------------------------------------------------------- registration helpers

/// A free-function declaration in the declaring host's arena.
template <class R, class... A>
i::GenericFunction* Function(const char* name, R (*function)(A...), i::GenericMethodPolicy* policies = nullptr)
{
    return HostNew<i::FunctionClass<R, A...>>(name, function, policies);
}

/// A constant declaration in the declaring host's arena.
template <class V>
i::GenericConstant* Constant(const char* name, V value)
{
    return HostNew<i::CCt<V>>(name, value);
}

/// A policy that moves ownership (0 the object, k > 0 argument k, -1 the result).
inline i::GenericMethodPolicy* Adopt(int index)
{
    return HostNew<i::AdoptPolicy>(index);
}

/// A policy that makes the object keep argument `argument` alive in `slot`
/// (for objects that keep a plain pointer to what they were given).
inline i::GenericMethodPolicy* KeepArgument(int argument, const void* slot)
{
    return HostNew<i::KeepArgumentPolicy>(argument, slot);
}

} // namespace qvbind
