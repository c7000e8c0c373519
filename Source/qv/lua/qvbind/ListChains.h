#pragma once
// Which list a node of a list is in now, for the positions scripts hold.
//
// A list position keeps its node while the node exists, also after a swap or
// a merge carried the node into another list; it then walks that list. The
// nodes of one list form a chain; a position holds the chain its node was in
// when the position came there. The chains form a disjoint-set forest: the
// chains whose nodes are in one list now hang, link by link, below one root,
// and only a root names its list. A swap exchanges the roots of two lists; a
// merge puts the root of lower rank below the other (union by rank), and the
// root that stays above names the list merged into.
//
// What it costs, with N the chains ever made (a position taken in a list makes
// one when the list has none):
// - a swap: two table look-ups and two entries exchanged;
// - a merge: the same and a fixed number of steps, plus, when the root that
//   goes below is held by no position, moving its chains below it up one
//   link (see the moves below);
// - finding the list of a position: the links from its chain to the root,
//   never more than log2(N): ranks grow strictly towards the root, and a root
//   of rank r needed two roots of rank r - 1 to become one, so 2^r chains
//   made; every chain on the way is put right below the root, and the
//   position moves its hold to the root, so its next finding follows no link
//   until a merge puts that root below another;
// - the moves: every chain a finding, a merge or a letting go moves gets a
//   parent of higher rank than the one it had, so one chain moves at most
//   log2(N) times in its life, one fixed step each time; the moves cost
//   O(log N) for each chain made, in all.
//
// What stays alive: a chain lives while a position holds it, or while it is
// the root of a list with chains below it. The last position that lets go of
// a chain (it goes, moves on, or finds the root) frees it at once, its chains
// below moving to its parent (below a list that went: each becoming a root
// of its own); a root that a merge puts below another and that no position
// holds is freed the same way. So the chains alive are never more than the
// chains positions hold plus the lists that have one, however many swaps and
// merges came before.
//
// Everything runs on the thread that runs the Lua states.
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
    /// The list whose chain it is now: null when there is none (the list
    /// went). Points the links it follows at the root, and holds the root.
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

/// The chains alive now (what tests and benchmarks check the bound with).
size_t LiveListChains();

} // namespace i
} // namespace qvbind
