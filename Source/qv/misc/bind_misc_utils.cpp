// qv.misc's small services for scripts: bit arithmetic on 32-bit integers,
// wide-text comparison, paths, file checks, checksums, gzip packing, the
// working directory, message boxes and the plane-geometry helpers.
//
// Paths are joined and read without fixed-size buffers. Packing and unpacking
// refuse a target that is the source itself (it would be replaced by its own
// transformation); a missing text (nil) is read as "" by the message boxes
// and refused, with a log line, by the file functions.
#include "qv/misc/bind_misc_declarations.h"

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/Crc.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/Gzip.h"
#include "qv/misc/Math2D.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace lua {
namespace {

using namespace qvbind;
using misc::Vector;
typedef Vector<float> FV;

void LogRefusal(const char* function, const char* why)
{
    diag::CLog::Instance().Write("lua", diag::LogWarning, "qv.misc.%s: %s", function, why);
}

bool StringCompare(const std::wstring& a, const std::wstring& b) { return a.compare(b) <= 0; }
int BitwiseOr(int a, int b) { return a | b; }
int BitwiseAnd(int a, int b) { return a & b; }
int BitwiseXor(int a, int b) { return a ^ b; }
std::wstring AppendPath(const std::wstring& first, const std::wstring& second) { return misc::AppendPath(first, second); }
bool CheckExistPath(const std::wstring& path) { return misc::CheckExistPath(path); }

long CalcFileCRC(const wchar_t* path)
{
    if (!path)
    {
        LogRefusal("CalcFileCRC", "no path given");
        return -1;
    }
    return misc::CalcFileCRC(path);
}

void SetNamedFullAccess(const std::wstring& path, bool full) { misc::SetNamedFullAccess(path, full); }

/// True when both paths name one existing file (the same text, or one file by two names).
bool IsSameFile(const std::wstring& a, const std::wstring& b)
{
    if (a == b)
        return true;
    char first[kMaxPathBytes + 1];
    char second[kMaxPathBytes + 1];
    struct stat sa, sb;
    return WidePathToUtf8(a.c_str(), first, sizeof first) && WidePathToUtf8(b.c_str(), second, sizeof second) &&
           ::stat(first, &sa) == 0 && ::stat(second, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Compress(const std::wstring& source, const std::wstring& target)
{
    if (IsSameFile(source, target))
    {
        LogRefusal("Compress", "the target is the source itself");
        return false;
    }
    return misc::Compress(source, target);
}

bool Uncompress(const std::wstring& source, const std::wstring& target)
{
    if (IsSameFile(source, target))
    {
        LogRefusal("Uncompress", "the target is the source itself");
        return false;
    }
    return misc::Uncompress(source, target);
}

void SetCurrentDirectory(const wchar_t* path)
{
    if (!path)
    {
        LogRefusal("SetCurrentDirectory", "no path given");
        return;
    }
    std::wstring forward(path);
    for (wchar_t& c : forward)
        if (c == L'\\')
            c = L'/';
    SetWorkingDirectoryW(forward.c_str());
}

std::wstring GetCurrentDirectory()
{
    // Room for the longest path the platform names (never fewer characters than bytes).
    std::vector<wchar_t> buffer(kMaxPathBytes + 1);
    if (!GetWorkingDirectoryW(buffer.data(), buffer.size()))
        return std::wstring();
    return std::wstring(buffer.data());
}

void MessageBox(const char* text, const char* caption, unsigned)
{
    diag::message::ShowA(caption ? caption : "", text ? text : "");
}
void MessageBoxW(const std::wstring& text, unsigned) { diag::message::ShowW(text.c_str()); }

FV GetOrthogonalPos(const FV& a, const FV& b, const FV& p) { return misc::GetOrthogonalPos(a, b, p); }
bool GetLinesIntersect(const FV& p1, const FV& p2, const FV& p3, const FV& p4, FV& out)
{
    return misc::GetLinesIntersect(p1, p2, p3, p4, out);
}
FV GetBezierPos(const FV& start, const FV& end, const FV& control1, const FV& control2, float t)
{
    return misc::GetBezierPos(start, end, control1, control2, t);
}
misc::BoolFloatPair GetAngle(const FV& a, const FV& b, const FV& q) { return misc::GetAngle(a, b, q); }

} // namespace

void DeclareUtilityFunctions(qvbind::i::Namespace* ns)
{
    AddFunction(ns, Function("StringCompare", &StringCompare));
    AddFunction(ns, Function("BitwiseOr", &BitwiseOr));
    AddFunction(ns, Function("BitwiseAnd", &BitwiseAnd));
    AddFunction(ns, Function("BitwiseXor", &BitwiseXor));
    AddFunction(ns, Function("AppendPath", &AppendPath));
    AddFunction(ns, Function("CheckExistPath", &CheckExistPath));
    AddFunction(ns, Function("CalcFileCRC", &CalcFileCRC));
    AddFunction(ns, Function("SetNamedFullAccess", &SetNamedFullAccess));
    AddFunction(ns, Function("Compress", &Compress));
    AddFunction(ns, Function("Uncompress", &Uncompress));
    AddFunction(ns, Function("SetCurrentDirectory", &SetCurrentDirectory));
    AddFunction(ns, Function("GetCurrentDirectory", &GetCurrentDirectory));
}

void DeclareMessageAndGeometryHelpers(qvbind::i::Namespace* ns)
{
    typedef misc::BoolFloatPair Pair;
    AddFunction(ns, Function("MessageBox", &MessageBox));
    AddFunction(ns, Function("MessageBoxW", &MessageBoxW));
    AddFunction(ns, Function("GetOrthogonalPos", &GetOrthogonalPos));
    AddFunction(ns, Function("GetLinesIntersect", &GetLinesIntersect));
    AddFunction(ns, Function("GetBezierPos", &GetBezierPos));
    AddClass(ns, &(*Class<Pair>("BoolFloatPair")).Constructor<>().Member("first", &Pair::first).Member("second", &Pair::second));
    AddFunction(ns, Function("GetAngle", &GetAngle));
}

} // namespace lua
} // namespace qv
