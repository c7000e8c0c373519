#pragma once
// Lua objects that refer to native objects Lua does not keep alive (a
// profile in the manager's list, the level inside its game window) would
// point at freed memory once their native object goes. Before such an object
// is destroyed, its owner turns every Lua object of the state that refers
// into it into a destroyed object: a later use is reported ("Attempt to use a
// destroyed object ...") and collecting it releases nothing.
#include <cstddef>
#include <vector>

#include "qv/misc/RefCounted.h"

namespace qv { namespace lua { class CLua; } }

namespace kd {

/// Memory about to be freed: `Size` bytes from `Begin`. `Live` names a counted
/// object that lives on (it has only left its owner): each counted record
/// cleared in the span gives back the reference it held on it.
struct MemorySpan
{
    const void* Begin;
    size_t Size;
    const qv::misc::CRefCountedObj* Live = nullptr;
};

/// Walks everything the state can still reach (registry, globals, every
/// table, function upvalue and environment, object environment, metatable and
/// coroutine stack) and clears each bound object whose native object lies in
/// one of `spans`. Returns the number of objects cleared.
int ForgetScriptObjects(qv::lua::CLua& lua, const std::vector<MemorySpan>& spans);

/// The span of one native object.
template <class T>
MemorySpan SpanOf(const T& object)
{
    return MemorySpan{&object, sizeof(T)};
}

} // namespace kd
