#pragma once
// Script objects may point at an element inside an object of the engine: a
// group of a settings tree, one of its value texts, an element of a list. The
// binding library keeps track of them (qv/lua/qvbind/ElementRefs.h); code
// below it tells it here, before such elements go, so that what scripts hold
// of them becomes a destroyed object instead of a pointer into freed memory.
//
// Nothing is paid while no script object follows an element: one counter is
// tested, inline.
#include <cstddef>

namespace qv {
namespace misc {

/// The number of script objects that follow an element now (kept by the binding library).
inline size_t g_ElementFollowers = 0;
/// Set by the binding library before it counts its first follower: what
/// follows an element of `container` becomes a destroyed object.
inline void (*g_ForgetElementFollowers)(const void* container) = nullptr;

/// Set with the one above: what follows the list element at `element`
/// becomes a destroyed object.
inline void (*g_ForgetElementFollower)(const void* element) = nullptr;

/// The elements of `container` (an address that names them, such as the
/// owning object's) go: whatever scripts hold of them becomes a destroyed object.
inline void ForgetElementsOf(const void* container)
{
    if (g_ElementFollowers != 0)
        g_ForgetElementFollowers(container);
}

/// Every element of a standard list that scripts may hold (a list of a bound
/// list class, whose elements are known by their own addresses) goes: before
/// it is emptied, refilled or assigned to by C++ code.
template <class List>
void ForgetEachElementOf(const List& list)
{
    if (g_ElementFollowers != 0)
        for (const auto& element : list)
            g_ForgetElementFollower(&element);
}

} // namespace misc
} // namespace qv
