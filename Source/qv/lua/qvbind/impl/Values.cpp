// Shared helpers of the value conversions: text codecs, class matching of
// records, type names for error texts.
#include "qv/lua/qvbind/Values.h"

#include "qv/misc/StringUtils.h"

namespace qvbind {
namespace i {

std::wstring ConvertToUnicode(const char* text, size_t length)
{
    if (!text)
        return std::wstring();
    return qv::misc::ConvertUtf8ToWide(std::string(text, length));
}

std::string ConvertFromUnicode(const wchar_t* text)
{
    if (!text)
        return std::string();
    return qv::misc::ConvertWideToUtf8(std::wstring(text));
}

long DecodeSingleCharacter(const char* text, size_t length)
{
    if (!text || length == 0 || length > 4)
        return -1;
    unsigned char lead = static_cast<unsigned char>(text[0]);
    if (length == 1)
        return lead < 0x80 ? lead : -1;
    std::wstring wide = ConvertToUnicode(text, length);
    // One well-formed character (a decoded U+FFFD that was not in the text means a broken sequence).
    if (wide.size() != 1)
        return -1;
    if (wide[0] == 0xFFFD && !(length == 3 && lead == 0xEF && static_cast<unsigned char>(text[1]) == 0xBF &&
                               static_cast<unsigned char>(text[2]) == 0xBD))
        return -1;
    return static_cast<long>(wide[0]);
}

ShortString GetVerboseClassName(CHost* host, const char* type, bool isConst)
{
    if (!host)
        BindingFatal("host != 0");
    GenericClass* c = host->FindGenericClass(type);
    std::string text = isConst ? "const " : "";
    text += c ? c->GetLuaPath().str() : std::string("unknown type");
    return ShortString(text);
}

void ThrowNullArgument(CHost* host, lua_State* L, int index, const char* type)
{
    ObjectRecord* r = ToObjectRecord(L, index);
    std::string text = "Attempt to use a null " + GetVerboseClassName(host, type, false).str() + " reached through " +
                       (r ? r->Class->GetLuaPath().str() : std::string("unknown type")) + ".\n";
    throw CScriptError(text);
}

void ExtractionFault(const char* what)
{
    // Reached only when a call skipped its match: an error of the binding code.
    throw std::logic_error(what);
}

int MatchRecord(lua_State* L, int index, const char* type, bool acceptConst)
{
    if (lua_type(L, index) != LUA_TUSERDATA)
        return CantBeConverted;
    ObjectRecord* r = ToObjectRecord(L, index);
    if (!r || !r->Object || (r->Const && !acceptConst))
        return CantBeConverted;
    if (r->Class->GetTypeInfo() == type)
        return 1;
    if (r->Class->CanUpCastToType(CHost::GetCurrentHost(), type))
        return 2;
    return CantBeConverted;
}

} // namespace i
} // namespace qvbind
