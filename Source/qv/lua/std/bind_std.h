#pragma once
// The Lua namespace "std": the string classes std.string and std.wstring with
// their iterator classes, and the numeric functions (abs ... sqrt).
#include "qv/lua/qvbind/Declarations.h"

namespace qvbind {
class CHost;
}

namespace qv {
namespace lua {

/// Declares and publishes the whole "std" namespace into the host, which must
/// already be the declaring host (inside a registration pass).
void BindStd(qvbind::CHost* host);
/// std::string under `name` with its four iterator classes (nested under `name`),
/// in a namespace without a name.
qvbind::i::Namespace* BindStdString(const char* name);
/// The same for std::wstring.
qvbind::i::Namespace* BindStdWString(const char* name);

} // namespace lua
} // namespace qv
