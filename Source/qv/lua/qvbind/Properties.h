#pragma once
// qvbind::i::FPC ("FreePropertyClass"): a property of a bound class served by
// two free functions, a getter taking the object and an optional setter taking
// the object and the new value. Without a setter the property is read-only.
//
// Values: a char reads as a one-byte Lua string (a zero element reads as the
// empty string); a wchar_t as its UTF-8 text; a reference to a bound class as
// a record pointing at the referred object (not owned, const for a const
// reference) that keeps the indexed object alive.
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Values.h"

#include <cstring>
#include <type_traits>

namespace qvbind {
namespace i {

/// A Lua string whose text, up to its first zero byte, is one character: one
/// byte for char, one UTF-8 character for wchar_t. Numbers are not texts here.
template <class C>
long SingleCharacterText(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING)
        return -1;
    const char* text = lua_tostring(L, index);
    size_t length = std::strlen(text);
    if constexpr (std::is_same<C, char>::value)
        return length == 1 ? static_cast<unsigned char>(text[0]) : -1;
    else
        return DecodeSingleCharacter(text, length);
}

template <class Class, class SetterArgument, class GetterResult>
class FPC final : public GenericMember
{
public:
    typedef GetterResult (*Getter)(Class*);
    typedef void (*Setter)(Class*, SetterArgument);

    FPC(Getter getter, Setter setter) : m_Getter(getter), m_Setter(setter) {}

    int Get(CHost* host, lua_State* L, ObjectRecord* record, int objectIndex) override
    {
        typedef std::remove_reference_t<GetterResult> V;
        if constexpr (IsBoundClass<V>)
        {
            GetterResult value = m_Getter(static_cast<Class*>(record->Object));
            PushByPointer<V>(host, L, &value);
            if constexpr (ElementsOf<Class>::value)
                TrackElementAtTop(L, ElementsOf<Class>::Container(*static_cast<Class*>(record->Object)));
            else if (record->Tracked)
                TrackLike(record, ToObjectRecord(L, -1)); // a part of an element goes with it
            KeepOwnerAlive(L, objectIndex);
        }
        else
            Result<std::remove_cv_t<V>>::Push(host, L, m_Getter(static_cast<Class*>(record->Object)));
        return 1;
    }

    int PerformNewIndexOperator(CHost* host, lua_State* L, ObjectRecord* record, int valueIndex) override
    {
        if (!m_Setter)
        {
            host->ReportError("%s", "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n");
            return 0;
        }
        if (record->Const)
        {
            host->ReportError("%s", "FreePropertyClass::PerformNewIndexOperator: can't change property at const object.\n");
            return 0;
        }
        typedef std::remove_cv_t<std::remove_reference_t<SetterArgument>> V;
        if constexpr (IsCharacter<V>)
        {
            long character = SingleCharacterText<V>(L, valueIndex);
            if (character < 0)
                return ReportUnconvertible(host, L, valueIndex);
            m_Setter(static_cast<Class*>(record->Object), static_cast<V>(character));
        }
        else
        {
            if (Param<SetterArgument>::Match(L, valueIndex, true) >= CantBeConverted)
                return ReportUnconvertible(host, L, valueIndex);
            HostImplicitCreatedStackFrameGuard guard(host);
            typename Param<SetterArgument>::Holder value(host, L, valueIndex);
            m_Setter(static_cast<Class*>(record->Object), value.Get());
        }
        return 0;
    }

private:
    static int ReportUnconvertible(CHost* host, lua_State* L, int valueIndex)
    {
        std::string parameters = GetParametersInfo(L, valueIndex);
        host->ReportError("FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\nParameters are:\n%s",
                          parameters.c_str());
        return 0;
    }

    Getter m_Getter;
    Setter m_Setter;
};

} // namespace i

/// A read-only property in the declaring host's arena (add it with the class's AddMember).
template <class Class, class GetterResult>
i::GenericMember* Property(GetterResult (*getter)(Class*))
{
    return HostNew<i::FPC<Class, int, GetterResult>>(getter, nullptr);
}

/// A read-write property in the declaring host's arena.
template <class Class, class SetterArgument, class GetterResult>
i::GenericMember* Property(GetterResult (*getter)(Class*), void (*setter)(Class*, SetterArgument))
{
    return HostNew<i::FPC<Class, SetterArgument, GetterResult>>(getter, setter);
}

} // namespace qvbind
