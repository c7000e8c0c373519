#pragma once
// Which list a node of a list is in now, for the positions scripts hold.
//
// A list position keeps its node while the node exists, also after a swap or
// a merge carried the node into another list; it then walks that list. The
// nodes of one list form a chain; a position holds the chain its node was in
// when the position came there. A swap exchanges the chains of two lists and
// a merge links the chain of the emptied list into the other's, each in a
// fixed number of steps whatever the lists hold: so the list a chain is in
// now is found by following at most a few links, which the finding shortens.
#include <cstddef>

namespace qvbind {
namespace i {

struct ListChain;

/// A position's hold on the chain of its node (copied with the position).
class ChainRef
{
public:
    ChainRef() = default;
    ChainRef(const ChainRef& o);
    ChainRef& operator=(const ChainRef& o);
    ~ChainRef();

    /// The chain of the nodes of `list` now (made when none is yet).
    static ChainRef Of(const void* list);
    /// The list whose chain it is now: null when there is none (the list went).
    const void* List() const;

private:
    mutable ListChain* m_Chain = nullptr;
};

/// The lists exchanged their nodes.
void SwapListChains(const void* a, const void* b);
/// Every node of `from` moved into `to`.
void MergeListChains(const void* from, const void* to);
/// The list goes: its chain belongs to no list any more.
void EndListChain(const void* list);

} // namespace i
} // namespace qvbind
