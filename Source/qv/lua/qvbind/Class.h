#pragma once
// qvbind::i::CCl<T>: the declarer of one bound class. Its run-time type name is
// the class's identity in every host; its MetaGC is the class's "__gc". The
// chained declaration calls add constructors, methods, members, operators,
// constants, bases and conversions before the class is published.
//
// Objects of classes derived from qv::misc::CRefCountedObj are counted: every
// record holds one reference and its collection releases it. Other classes are
// deleted by the collection of the record that owns them, exactly once.
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/KeptMemory.h"
#include "qv/lua/qvbind/Wrappers.h"
#include "qv/misc/RefCounted.h"

#include <functional>
#include <type_traits>

namespace qvbind {
namespace i {

/// True for the parameter list of a copy constructor of T.
template <class T, class... P>
struct IsCopyParams : std::false_type
{
};
template <class T, class P>
struct IsCopyParams<T, P> : std::is_same<std::decay_t<P>, T>
{
};

/// A one-way conversion of T to the bound class U by a function of the object
/// (a handle to the object it designates), asked again on every use. It may
/// answer null: a call that needs the object is then refused, never made.
template <class T, class U, class F>
class FunctionConvertAdapter final : public ClassUpCastConvertAdapter
{
public:
    explicit FunctionConvertAdapter(F convert) : ClassUpCastConvertAdapter(ClassIdentity<U>(), nullptr), m_Convert(convert) {}
    void* ConvertToTarget(void* object) override
    {
        if (!object)
            return nullptr;
        U* target = std::invoke(m_Convert, *static_cast<T*>(object));
        return const_cast<std::remove_cv_t<U>*>(target);
    }

private:
    F m_Convert;
};

template <class T>
class CCl final : public GenericClass
{
public:
    static constexpr bool IsCounted = std::is_base_of<qv::misc::CRefCountedObj, T>::value;

    /// `name`: the last segment of the class's Lua path; empty: the declarer's type name.
    explicit CCl(const char* name) : GenericClass(name, &MetaGC, ClassIdentity<T>())
    {
        SetKeptBytes(&KeptBytesOf<T>);
        if constexpr (IsCounted)
        {
            SetRetainFunction([](void* object) { static_cast<T*>(object)->AddRef(); });
            SetCountedFunction([](const void* object) -> const qv::misc::CRefCountedObj* {
                return static_cast<const T*>(object);
            });
        }
    }

    /// "__gc" of the class's records. Clears the record first, so the object goes exactly once.
    static int MetaGC(lua_State* L)
    {
        return qv::lua::CallFromLua(L, [L] {
            if (lua_type(L, -1) != LUA_TUSERDATA)
                throw std::logic_error("lua_isuserdata(L, -1) != 0");
            ObjectRecord* record = static_cast<ObjectRecord*>(lua_touserdata(L, -1));
            if (record->Tracked)
                UntrackElementReference(record);
            if (record->Kept)
                ReleaseKeptRecord(record);
            if (GenericClass::CollectHook hook = record->Class ? record->Class->GetCollectHook() : nullptr)
                hook(record);
            void* object = record->Object;
            bool owned = record->Owned;
            record->Object = nullptr;
            record->Owned = false;
            if (!object)
                return 0;
            if constexpr (IsCounted)
                static_cast<T*>(object)->Release();
            else if (owned)
                delete static_cast<T*>(object);
            return 0;
        }, qv::lua::WhenSpent::Run);
    }

    /// A constructor taking P...; (const T&) alone is the copy constructor, never used implicitly.
    template <class... P>
    CCl& Constructor(GenericMethodPolicy* policies = nullptr)
    {
        constexpr bool isCopy = IsCopyParams<T, P...>::value;
        AddConstructor(HostNew<GenericConstructor>(ClassIdentity<T>(), &MatchParamList<P...>, &DescribeParamList<P...>,
                                                   &Create<P...>, policies, isCopy, static_cast<int>(sizeof...(P))));
        return *this;
    }

    // Methods over member functions of T or of a base of T.
    template <class C, class R, class... A>
    CCl& Method(const char* name, R (C::*function)(A...), GenericMethodPolicy* policies = nullptr)
    {
        static_assert(std::is_base_of<C, T>::value, "the member belongs to an unrelated class");
        AddMethod(name, HostNew<MC<T, false, R, A...>>(name, static_cast<R (T::*)(A...)>(function), policies));
        return *this;
    }
    template <class C, class R, class... A>
    CCl& Method(const char* name, R (C::*function)(A...) const, GenericMethodPolicy* policies = nullptr)
    {
        static_assert(std::is_base_of<C, T>::value, "the member belongs to an unrelated class");
        AddMethod(name, HostNew<MC<T, true, R, A...>>(name, static_cast<R (T::*)(A...) const>(function), policies));
        return *this;
    }
    template <class C, class R, class... A>
    CCl& Method(const char* name, R (C::*function)(A...) noexcept, GenericMethodPolicy* policies = nullptr)
    {
        return Method(name, static_cast<R (C::*)(A...)>(function), policies);
    }
    template <class C, class R, class... A>
    CCl& Method(const char* name, R (C::*function)(A...) const noexcept, GenericMethodPolicy* policies = nullptr)
    {
        return Method(name, static_cast<R (C::*)(A...) const>(function), policies);
    }

    // Methods over free functions taking the object first.
    template <class R, class... A>
    CCl& Method(const char* name, R (*function)(T&, A...), GenericMethodPolicy* policies = nullptr)
    {
        AddMethod(name, HostNew<GMC<T, false, R, A...>>(name, function, policies));
        return *this;
    }
    template <class R, class... A>
    CCl& Method(const char* name, R (*function)(const T&, A...), GenericMethodPolicy* policies = nullptr)
    {
        AddMethod(name, HostNew<GMC<T, true, R, A...>>(name, function, policies));
        return *this;
    }
    template <class R, class... A>
    CCl& Method(const char* name, R (*function)(T*, A...), GenericMethodPolicy* policies = nullptr)
    {
        AddMethod(name, HostNew<GMC<T, false, R, A...>>(name, function, policies));
        return *this;
    }
    template <class R, class... A>
    CCl& Method(const char* name, R (*function)(const T*, A...), GenericMethodPolicy* policies = nullptr)
    {
        AddMethod(name, HostNew<GMC<T, true, R, A...>>(name, function, policies));
        return *this;
    }

    /// A data member of T (or of a base of T).
    template <class C, class M>
    CCl& Member(const char* name, M C::*member)
    {
        static_assert(std::is_base_of<C, T>::value, "the member belongs to an unrelated class");
        AddMember(name, HostNew<MbC<T, M>>(static_cast<M T::*>(member)));
        return *this;
    }

    template <class V>
    CCl& Constant(const char* name, V value)
    {
        AddConstant(name, HostNew<CCt<V>>(name, value));
        return *this;
    }

    CCl& Operator(int operatorIndex, GenericMethod* handler)
    {
        AddOperator(operatorIndex, handler);
        return *this;
    }

    /// A real base class B: objects of T are accepted where B is expected; casts back are checked.
    template <class B>
    CCl& Base()
    {
        static_assert(std::is_base_of<B, T>::value, "not a base class");
        AddConvertAdapter(HostNew<ClassInheritanceConvertAdapter>(ClassIdentity<B>(), &UpCast<B>, &DownCast<B>));
        return *this;
    }

    /// A conversion to the bound class U that is not a base: T's get() yields the U
    /// (a counted pointer class to the class it points at; null when it holds nothing).
    template <class U>
    CCl& ConvertsTo()
    {
        AddConvertAdapter(HostNew<ClassUpCastConvertAdapter>(ClassIdentity<U>(), &Dereference<U>));
        return *this;
    }

    /// A conversion to the bound class U by `convert` (a member function of T or a
    /// function taking T&, answering a U* that may be null), run on every use.
    template <class U, class F>
    CCl& ConvertsTo(F convert)
    {
        AddConvertAdapter(HostNew<FunctionConvertAdapter<T, U, F>>(convert));
        return *this;
    }

private:
    template <class... P>
    static void* Create(CHost* host, lua_State* L, int start)
    {
        T* object = nullptr;
        Invoke<void, P...>(host, L, start, [&object](auto&&... args) { object = new T(std::forward<decltype(args)>(args)...); });
        return object;
    }
    template <class B>
    static void* UpCast(void* object)
    {
        return static_cast<B*>(static_cast<T*>(object));
    }
    template <class B>
    static void* DownCast(void* object)
    {
        if constexpr (std::is_polymorphic<B>::value)
            return dynamic_cast<T*>(static_cast<B*>(object));
        else
            return nullptr; // without run-time type information no down-cast can be checked
    }
    template <class U>
    static void* Dereference(void* object)
    {
        return static_cast<U*>(static_cast<T*>(object)->get());
    }
};

} // namespace i

/// A class declarer in the declaring host's arena.
template <class T>
i::CCl<T>* Class(const char* name)
{
    return HostNew<i::CCl<T>>(name);
}

} // namespace qvbind
