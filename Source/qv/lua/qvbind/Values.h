#pragma once
// Values between Lua and bound code: what each parameter kind costs for a Lua
// value (1 exact, 2 convertible, 3 built implicitly, CantBeConverted no match),
// how it is extracted, how results are pushed, and how parameter lists are
// described in error texts.
//
// Kept on purpose:
// - a number given for a bool is truncated toward zero first: true when that
//   integer is not 0 (0.5 is false, -2 is true);
// - `long` and `unsigned long` are 32-bit values for scripts: an unsigned long
//   parameter given -1 receives 4294967295, and an unsigned long result at or
//   above 2^32 - 1 (npos on 64-bit builds) comes out as 4294967295;
// - nil for a text parameter is the empty text, never a null pointer;
// - wide text converts as UTF-8 <-> UTF-32 without any length cap; the
//   converted text lives in the argument's holder for the whole call.
#include "qv/lua/qvbind/Host.h"
#include "qv/misc/RefCounted.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace qvbind {
namespace i {

template <class T>
class CCl;

/// Identity of a bound class: the address of its declarer's type name.
template <class T>
const char* ClassIdentity()
{
    return typeid(CCl<std::remove_cv_t<T>>).name();
}

/// UTF-8 to UTF-32 (invalid sequences become U+FFFD).
std::wstring ConvertToUnicode(const char* text, size_t length);
/// UTF-32 to UTF-8; null gives the empty text.
std::string ConvertFromUnicode(const wchar_t* text);
/// The number of UTF-8 characters of a text is exactly one: that character, else -1.
long DecodeSingleCharacter(const char* text, size_t length);

/// Full Lua path of the type's class in the host, or "unknown type"; "const " in front for a const type.
ShortString GetVerboseClassName(CHost* host, const char* type, bool isConst);
/// Calls that cannot happen after a successful match (binding errors, not script errors).
[[noreturn]] void ExtractionFault(const char* what);
/// An argument whose conversion answered null where an object is needed (a
/// reference or a value parameter): the call is refused with a script error.
[[noreturn]] void ThrowNullArgument(CHost* host, lua_State* L, int index, const char* type);

/// A record's object usable as the class `type`: 1 same class, 2 through an up-cast, else CantBeConverted.
int MatchRecord(lua_State* L, int index, const char* type, bool acceptConst);

/// Cost product with the cut-off: a factor of CantBeConverted or a product above 999999 is no match.
inline int MultiplyCost(int cost, int factor)
{
    if (factor >= CantBeConverted || cost >= CantBeConverted)
        return CantBeConverted;
    long long product = static_cast<long long>(cost) * factor;
    return product > CantBeConverted - 1 ? CantBeConverted : static_cast<int>(product);
}

/// A Lua number truncated toward zero into 64 bits (NaN gives 0, out of range saturates).
inline int64_t NumberToInt64(lua_Number n)
{
    if (n != n)
        return 0;
    if (n >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (n <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(n);
}

template <class T>
constexpr bool IsBoundClass = std::is_class<std::remove_cv_t<T>>::value || std::is_union<std::remove_cv_t<T>>::value;

template <class T>
constexpr bool IsCharacter = std::is_same<std::remove_cv_t<T>, char>::value || std::is_same<std::remove_cv_t<T>, wchar_t>::value;

template <class T>
constexpr bool IsNumberKind = (std::is_arithmetic<T>::value && !std::is_same<std::remove_cv_t<T>, bool>::value && !IsCharacter<T>) ||
                              std::is_enum<T>::value;

// ---------------------------------------------------------------- names

template <class T>
const char* FundamentalName()
{
    typedef std::remove_cv_t<T> U;
    if (std::is_same<U, bool>::value) return "bool";
    if (std::is_same<U, char>::value) return "char";
    if (std::is_same<U, signed char>::value) return "signed char";
    if (std::is_same<U, unsigned char>::value) return "unsigned char";
    if (std::is_same<U, wchar_t>::value) return "wchar_t";
    if (std::is_same<U, short>::value) return "short";
    if (std::is_same<U, unsigned short>::value) return "unsigned short";
    if (std::is_same<U, int>::value) return "int";
    if (std::is_same<U, unsigned>::value) return "unsigned";
    if (std::is_same<U, long>::value) return "long";
    if (std::is_same<U, unsigned long>::value) return "unsigned long";
    if (std::is_same<U, long long>::value) return "long long";
    if (std::is_same<U, unsigned long long>::value) return "unsigned long long";
    if (std::is_same<U, float>::value) return "float";
    if (std::is_same<U, double>::value) return "double";
    if (std::is_same<U, long double>::value) return "long double";
    return typeid(U).name(); // enumerations: the compiler's name of the type
}

// ---------------------------------------------------------------- numbers

/// A Lua number (or boolean) as the integer type T, with the 32-bit rule for long.
template <class T>
T NumberTo(lua_Number n)
{
    typedef std::remove_cv_t<T> U;
    if (std::is_floating_point<U>::value)
        return static_cast<T>(n);
    int64_t whole = NumberToInt64(n);
    if (std::is_same<U, long>::value)
        return static_cast<T>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole))));
    if (std::is_same<U, unsigned long>::value)
        return static_cast<T>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
    if (std::is_unsigned<U>::value)
        return static_cast<T>(static_cast<uint64_t>(whole));
    return static_cast<T>(whole);
}

template <class T>
lua_Number NumberFrom(T value)
{
    typedef std::remove_cv_t<T> U;
    if (std::is_same<U, unsigned long>::value)
        return static_cast<uint64_t>(value) >= 0xFFFFFFFFull ? 4294967295.0 : static_cast<lua_Number>(value);
    if (std::is_same<U, long>::value)
    {
        long long v = static_cast<long long>(value);
        if (v > 2147483647LL)
            return 2147483647.0;
        if (v < -2147483648LL)
            return -2147483648.0;
        return static_cast<lua_Number>(v);
    }
    return static_cast<lua_Number>(value);
}

// ---------------------------------------------------------------- parameter kinds

/// Param<A>: Match (cost of the value at index), Holder (extraction; Get() yields the argument), Describe.
template <class A, class Enable = void>
struct Param
{
    static_assert(sizeof(A) == 0, "this parameter type cannot be bound");
};

template <class V>
struct ValueHolder
{
    V m_Value;
    V Get() const { return m_Value; }
};

template <>
struct Param<bool>
{
    static int Match(lua_State* L, int index, bool)
    {
        int t = lua_type(L, index);
        return t == LUA_TBOOLEAN ? 1 : t == LUA_TNUMBER ? 2 : CantBeConverted;
    }
    struct Holder : ValueHolder<bool>
    {
        Holder(CHost*, lua_State* L, int index)
            : ValueHolder<bool>{lua_type(L, index) == LUA_TNUMBER ? NumberToInt64(lua_tonumber(L, index)) != 0
                                                                  : lua_toboolean(L, index) != 0} {}
    };
    static std::string Describe(CHost*) { return "bool"; }
};

template <class A>
struct Param<A, std::enable_if_t<IsNumberKind<A>>>
{
    static int Match(lua_State* L, int index, bool)
    {
        int t = lua_type(L, index);
        return t == LUA_TNUMBER ? 1 : t == LUA_TBOOLEAN ? 2 : CantBeConverted;
    }
    struct Holder : ValueHolder<A>
    {
        Holder(CHost*, lua_State* L, int index) : ValueHolder<A>{Read(L, index)} {}
    };
    static A Read(lua_State* L, int index)
    {
        // A matched argument is a number or a boolean; lua_tonumber gives 0 for a boolean.
        lua_Number n = lua_tonumber(L, index);
        if (n == 0 && lua_type(L, index) == LUA_TBOOLEAN)
            n = lua_toboolean(L, index) ? 1 : 0;
        if constexpr (std::is_enum<A>::value)
            return static_cast<A>(NumberTo<std::underlying_type_t<A>>(n));
        else
            return NumberTo<A>(n);
    }
    static std::string Describe(CHost*) { return FundamentalName<A>(); }
};

/// A const reference to a number or bool is taken as the value.
template <class A>
struct Param<const A&, std::enable_if_t<IsNumberKind<A> || std::is_same<A, bool>::value>> : Param<A>
{
    struct Holder
    {
        A m_Value;
        Holder(CHost* host, lua_State* L, int index) : m_Value(typename Param<A>::Holder(host, L, index).Get()) {}
        const A& Get() const { return m_Value; }
    };
};

template <>
struct Param<const char*>
{
    static int Match(lua_State* L, int index, bool)
    {
        int t = lua_type(L, index);
        return t == LUA_TSTRING || t == LUA_TNIL ? 1 : CantBeConverted;
    }
    struct Holder
    {
        const char* m_Text;
        Holder(CHost*, lua_State* L, int index)
        {
            m_Text = lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : "";
        }
        const char* Get() const { return m_Text; }
    };
    static std::string Describe(CHost*) { return "const char*"; }
};

template <>
struct Param<const wchar_t*>
{
    static int Match(lua_State* L, int index, bool)
    {
        int t = lua_type(L, index);
        return t == LUA_TSTRING || t == LUA_TNIL ? 2 : CantBeConverted;
    }
    struct Holder
    {
        std::wstring m_Text;
        Holder(CHost*, lua_State* L, int index)
        {
            if (lua_type(L, index) == LUA_TSTRING)
            {
                size_t length = 0;
                const char* text = lua_tolstring(L, index, &length);
                m_Text = ConvertToUnicode(text, length);
            }
        }
        const wchar_t* Get() const { return m_Text.c_str(); }
    };
    static std::string Describe(CHost*) { return "const wchar_t*"; }
};

struct CharParam
{
    static int Match(lua_State* L, int index, bool)
    {
        return lua_type(L, index) == LUA_TSTRING && lua_objlen(L, index) == 1 ? 1 : CantBeConverted;
    }
    struct Holder
    {
        char m_Value;
        Holder(CHost*, lua_State* L, int index) : m_Value(lua_tostring(L, index)[0]) {}
        const char& Get() const { return m_Value; }
    };
};

template <>
struct Param<char> : CharParam
{
    static std::string Describe(CHost*) { return "char"; }
};

template <>
struct Param<const char&> : CharParam
{
    static std::string Describe(CHost*) { return "const char&"; }
};

/// A wide character parameter takes a text of exactly one UTF-8 character.
struct WideCharParam
{
    static int Match(lua_State* L, int index, bool)
    {
        if (lua_type(L, index) != LUA_TSTRING)
            return CantBeConverted;
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return DecodeSingleCharacter(text, length) >= 0 ? 1 : CantBeConverted;
    }
    struct Holder
    {
        wchar_t m_Value;
        Holder(CHost*, lua_State* L, int index)
        {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            m_Value = static_cast<wchar_t>(DecodeSingleCharacter(text, length));
        }
        const wchar_t& Get() const { return m_Value; }
    };
};

template <>
struct Param<wchar_t> : WideCharParam
{
    static std::string Describe(CHost*) { return "wchar_t"; }
};

template <>
struct Param<const wchar_t&> : WideCharParam
{
    static std::string Describe(CHost*) { return "const wchar_t&"; }
};

// ---------------------------------------------------------------- classes

/// Cost of the value at index for the bound class T (ParameterMatcherForClasses::MatchParam).
template <class T>
int MatchClass(lua_State* L, int index, bool allowImplicit, bool acceptConst)
{
    const char* type = ClassIdentity<T>();
    int cost = MatchRecord(L, index, type, acceptConst);
    if (cost < CantBeConverted || !allowImplicit)
        return cost;
    CHost* host = CHost::GetCurrentHost();
    if (!host)
        return CantBeConverted;
    GenericClass* c = host->FindGenericClass(type);
    if (!c)
    {
        host->ReportError("ParameterMatcherForClasses::MatchParam: panic - can't find generic class for '%s'.", type);
        return CantBeConverted;
    }
    return c->CanConstructObjectFrom(host, L, index) ? 3 : CantBeConverted;
}

/// The object for a matched class parameter: the record's object up-cast to T,
/// or a temporary built implicitly and released by the host after the call.
/// Null when a conversion function on the way answers null.
template <class T>
T* ExtractClass(CHost* host, lua_State* L, int index, bool acceptConst)
{
    typedef std::remove_cv_t<T> U;
    const char* type = ClassIdentity<U>();
    int cost = MatchRecord(L, index, type, acceptConst);
    if (cost < CantBeConverted)
    {
        ObjectRecord* r = ToObjectRecord(L, index);
        return static_cast<T*>(r->Class->UpCastToType(host, type, r->Object));
    }
    GenericClass* c = host->FindGenericClass(type);
    if (!c)
    {
        host->ReportError("PM::ExtractParam: panic - can't find generic class for '%s'.", type);
        return nullptr; // a pointer parameter receives null; any other refuses the call
    }
    if (!c->CanConstructObjectFrom(host, L, index))
        ExtractionFault("PM::ExtractParam: panic - QvBind internal error: trying to extract an unconvertable parameter!");
    U* object = static_cast<U*>(c->ConstructObjectFrom(host, L, index));
    if constexpr (std::is_base_of<qv::misc::CRefCountedObj, U>::value)
    {
        // The call may keep its own reference; the temporary's reference goes after the call.
        object->AddRef();
        host->PushImplicitCreatedObject(object, [](void* p) { static_cast<U*>(p)->Release(); });
    }
    else if constexpr (std::is_destructible<U>::value)
        host->PushImplicitCreatedObject(object, [](void* p) { delete static_cast<U*>(p); });
    else
        ExtractionFault("PM::ExtractParam: panic - a temporary of a class that only its owner can destroy");
    return object;
}

/// T& and const T&.
template <class T>
struct Param<T&, std::enable_if_t<IsBoundClass<T>>>
{
    static int Match(lua_State* L, int index, bool allowImplicit) { return MatchClass<T>(L, index, allowImplicit, std::is_const<T>::value); }
    struct Holder
    {
        T* m_Object;
        Holder(CHost* host, lua_State* L, int index) : m_Object(ExtractClass<T>(host, L, index, std::is_const<T>::value))
        {
            if (!m_Object)
                ThrowNullArgument(host, L, index, ClassIdentity<T>());
        }
        T& Get() const { return *m_Object; }
    };
    static std::string Describe(CHost* host) { return GetVerboseClassName(host, ClassIdentity<T>(), std::is_const<T>::value).str() + "&"; }
};

/// T and const T by value: the function receives a copy of the object.
template <class T>
struct Param<T, std::enable_if_t<IsBoundClass<T>>>
{
    static int Match(lua_State* L, int index, bool allowImplicit) { return MatchClass<T>(L, index, allowImplicit, true); }
    struct Holder
    {
        const T* m_Object;
        Holder(CHost* host, lua_State* L, int index) : m_Object(ExtractClass<const T>(host, L, index, true))
        {
            if (!m_Object)
                ThrowNullArgument(host, L, index, ClassIdentity<T>());
        }
        const T& Get() const { return *m_Object; }
    };
    static std::string Describe(CHost* host) { return GetVerboseClassName(host, ClassIdentity<T>(), std::is_const<T>::value).str(); }
};

/// T* and const T*: nil gives a null pointer (cost 2, so text kinds win a nil),
/// and so does an object whose conversion to T answers null.
template <class T>
struct Param<T*, std::enable_if_t<IsBoundClass<T>>>
{
    static int Match(lua_State* L, int index, bool allowImplicit)
    {
        if (lua_isnil(L, index))
            return 2;
        return MatchClass<T>(L, index, allowImplicit, std::is_const<T>::value);
    }
    struct Holder
    {
        T* m_Object;
        Holder(CHost* host, lua_State* L, int index)
            : m_Object(lua_isnil(L, index) ? nullptr : ExtractClass<T>(host, L, index, std::is_const<T>::value)) {}
        T* Get() const { return m_Object; }
    };
    static std::string Describe(CHost* host) { return GetVerboseClassName(host, ClassIdentity<T>(), std::is_const<T>::value).str() + "*"; }
};

// ---------------------------------------------------------------- lists

/// Cost of the values from `start` for the parameter list A... (amount 0: exactly
/// that many values; amount k > 0: at least k values, only the first ones examined).
template <class... A>
int MatchParamList(lua_State* L, int start, int amount, [[maybe_unused]] bool allowImplicit)
{
    if (amount < 0 || start < 1)
        ExtractionFault("MatchParams: amount >= 0 && start >= 1");
    constexpr int n = static_cast<int>(sizeof...(A));
    int available = lua_gettop(L) - start + 1;
    if (amount == 0 ? available != n : (available < amount || amount < n))
        return CantBeConverted;
    int cost = 1;
    int index = start;
    // Left to right; stops scoring after the first refusal.
    (void)std::initializer_list<int>{(cost = cost >= CantBeConverted ? cost : MultiplyCost(cost, Param<A>::Match(L, index, allowImplicit)), ++index)...};
    return cost;
}

/// "bool, bool, unsigned long, unsigned long"; the empty list gives "".
template <class... A>
ShortString DescribeParamList([[maybe_unused]] CHost* host)
{
    std::string text;
    (void)std::initializer_list<int>{(text += (text.empty() ? "" : ", ") + Param<A>::Describe(host), 0)...};
    return ShortString(text);
}

// ---------------------------------------------------------------- results

template <class T>
void PushByPointer(CHost* host, lua_State* L, T* object)
{
    if (!object)
    {
        lua_pushnil(L);
        return;
    }
    GenericClass* c = host->FindGenericClass(ClassIdentity<T>());
    if (!c)
    {
        // A class no registration of this host declares: the script gets nil.
        lua_pushnil(L);
        host->ReportError("CreateCustomLuaVariable<ByPtr> can't find GenericClass for %s!\n", ClassIdentity<T>());
        return;
    }
    c->PushRecord(L, const_cast<std::remove_cv_t<T>*>(object), false, std::is_const<T>::value);
}

template <class T>
void PushByValue(CHost* host, lua_State* L, T&& value, bool isConst)
{
    typedef std::remove_cv_t<std::remove_reference_t<T>> U;
    GenericClass* c = host->FindGenericClass(ClassIdentity<U>());
    if (!c)
    {
        lua_pushnil(L);
        host->ReportError("CreateCustomLuaVariable<ByVal> can't find GenericClass for %s!\n", ClassIdentity<U>());
        return;
    }
    c->PushRecord(L, new U(std::forward<T>(value)), true, isConst);
}

/// Result<R>::Push(host, L, value) pushes exactly one Lua value.
template <class R, class Enable = void>
struct Result
{
    static_assert(sizeof(R) == 0, "this result type cannot be bound");
};

template <>
struct Result<bool>
{
    static void Push(CHost*, lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
};

template <class R>
struct Result<R, std::enable_if_t<IsNumberKind<R>>>
{
    static void Push(CHost*, lua_State* L, R value)
    {
        if constexpr (std::is_enum<R>::value)
            lua_pushnumber(L, NumberFrom(static_cast<std::underlying_type_t<R>>(value)));
        else
            lua_pushnumber(L, NumberFrom(value));
    }
};

template <class R>
struct Result<const R&, std::enable_if_t<IsNumberKind<R> || std::is_same<R, bool>::value>>
{
    static void Push(CHost* host, lua_State* L, const R& value) { Result<R>::Push(host, L, value); }
};

template <>
struct Result<const char*>
{
    static void Push(CHost*, lua_State* L, const char* value)
    {
        if (value)
            lua_pushstring(L, value);
        else
            lua_pushnil(L);
    }
};

template <>
struct Result<char*> : Result<const char*>
{
};

template <>
struct Result<const wchar_t*>
{
    static void Push(CHost*, lua_State* L, const wchar_t* value)
    {
        if (!value)
        {
            lua_pushnil(L);
            return;
        }
        std::string text = ConvertFromUnicode(value);
        lua_pushlstring(L, text.data(), text.size());
    }
};

template <>
struct Result<char>
{
    static void Push(CHost*, lua_State* L, char value) { lua_pushlstring(L, &value, value ? 1 : 0); }
};

template <>
struct Result<wchar_t>
{
    static void Push(CHost*, lua_State* L, wchar_t value)
    {
        wchar_t text[2] = {value, 0};
        std::string narrow = ConvertFromUnicode(text);
        lua_pushlstring(L, narrow.data(), narrow.size());
    }
};

template <class T>
struct Result<T*, std::enable_if_t<IsBoundClass<T>>>
{
    static void Push(CHost* host, lua_State* L, T* value) { PushByPointer<T>(host, L, value); }
};

template <class T>
struct Result<T&, std::enable_if_t<IsBoundClass<T>>>
{
    static void Push(CHost* host, lua_State* L, T& value) { PushByPointer<T>(host, L, &value); }
};

/// A list of texts (std::vector of std::string or std::wstring): a new table of
/// Lua strings in the list's order, wide texts as UTF-8.
template <class T>
struct IsTextList : std::false_type
{
};
template <class C>
struct IsTextList<std::vector<std::basic_string<C>>> : std::bool_constant<IsCharacter<C>>
{
};

template <class T>
struct Result<T, std::enable_if_t<IsTextList<std::remove_cv_t<T>>::value>>
{
    static void Push(CHost*, lua_State* L, const T& list)
    {
        lua_createtable(L, static_cast<int>(list.size()), 0);
        for (size_t i = 0; i < list.size(); ++i)
        {
            if constexpr (std::is_same<typename std::remove_cv_t<T>::value_type, std::wstring>::value)
            {
                std::string text = ConvertFromUnicode(list[i].c_str());
                lua_pushlstring(L, text.data(), text.size());
            }
            else
                lua_pushlstring(L, list[i].data(), list[i].size());
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
};

template <class T>
struct Result<T, std::enable_if_t<IsBoundClass<T> && !IsTextList<std::remove_cv_t<T>>::value>>
{
    static void Push(CHost* host, lua_State* L, T value) { PushByValue(host, L, std::move(value), std::is_const<T>::value); }
};

// ---------------------------------------------------------------- calls

template <class R, class... A, class F, size_t... I>
int InvokeWithArguments(CHost* host, lua_State* L, int start, F&& call, std::index_sequence<I...>)
{
    // Braced initialisation extracts the arguments in parameter order, so
    // implicit temporaries are queued (and later destroyed) in a fixed order.
    std::tuple<typename Param<A>::Holder...> holders{typename Param<A>::Holder(host, L, start + static_cast<int>(I))...};
    (void)holders;
    if constexpr (std::is_void<R>::value)
    {
        call(std::get<I>(holders).Get()...);
        return 0;
    }
    else
    {
        Result<R>::Push(host, L, call(std::get<I>(holders).Get()...));
        return 1;
    }
}

/// Extracts A... from `start`, calls `call` with them and pushes its R result; returns the results pushed.
template <class R, class... A, class F>
int Invoke(CHost* host, lua_State* L, int start, F&& call)
{
    return InvokeWithArguments<R, A...>(host, L, start, std::forward<F>(call), std::index_sequence_for<A...>());
}

} // namespace i
} // namespace qvbind
