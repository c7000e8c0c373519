#pragma once
// The objects qv.lua.CLua.GetLua lent for hosts the asking state did not make
// (another state's script made them, or C++ did). A host's destruction clears
// every object lent for it, in any state, so what a script kept of a host that
// is gone is refused as a destroyed object instead of being read.
#include <cstddef>

namespace qvbind {
namespace i {
struct ObjectRecord;
}
} // namespace qvbind

namespace qv {
namespace lua {

class CLua;

/// Notes that the object was lent for the host at that address.
void RememberLentHost(const void* host, qvbind::i::ObjectRecord* record);

/// The collection of a host object: a lent one leaves the list.
void ForgetLentObject(qvbind::i::ObjectRecord* record);

/// Clears every object lent for the host. The host's destructor calls it.
void ForgetLentHost(const CLua& host);

/// How many objects lent for the host are alive, in all states.
size_t CountLentObjects(const void* host);

} // namespace lua
} // namespace qv
