#pragma once
// The table of a process-wide game object: `g_<name>.Instance()` answers the
// object by reference (made on first use, never owned by Lua).
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

/// Adds to `kd` the table `table` holding T::Instance as `Instance`.
template <class T>
void DeclareInstanceTable(qvbind::i::Namespace* kd, const char* table)
{
    qvbind::i::Namespace* ns = qvbind::NewNamespace(table);
    qvbind::AddFunction(ns, qvbind::Function("Instance", &T::Instance));
    qvbind::AddNamespace(kd, ns);
}

} // namespace gameapi
} // namespace kd
