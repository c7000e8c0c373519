// The chains of list nodes that positions hold, as a disjoint-set forest.
// Each chain knows its parent (`Into`) and its children, in a list of their
// own, so that a chain that goes hands them to its parent in as many steps as
// it has children. `Holds` counts the positions that hold a chain; a chain
// that is not a root is always held (see Settle). The table maps each list to
// its root, which alone names the list.
#include "qv/lua/qvbind/ListChains.h"

#include <unordered_map>
#include <utility>

namespace qvbind {
namespace i {

struct ListChain
{
    const void* List = nullptr; ///< roots only; null for a root whose list went
    ListChain* Into = nullptr;  ///< the parent; null for a root
    ListChain* First = nullptr; ///< the first child
    ListChain* Next = nullptr;  ///< the next and previous sibling
    ListChain* Prev = nullptr;
    size_t Holds = 0;           ///< positions holding this chain itself
    unsigned Rank = 0;          ///< grows only while a root; below its parent's
};

namespace {

size_t g_Live = 0;

std::unordered_map<const void*, ListChain*>& Chains()
{
    static auto* chains = new std::unordered_map<const void*, ListChain*>; // outlives every Lua state
    return *chains;
}

ListChain* Make()
{
    ++g_Live;
    return new ListChain;
}

void Free(ListChain* c)
{
    --g_Live;
    delete c;
}

/// Takes c out of its parent's children: c becomes a root.
void Unlink(ListChain* c)
{
    if (c->Prev)
        c->Prev->Next = c->Next;
    else
        c->Into->First = c->Next;
    if (c->Next)
        c->Next->Prev = c->Prev;
    c->Into = c->Next = c->Prev = nullptr;
}

/// Puts the root c below `parent`.
void LinkUnder(ListChain* c, ListChain* parent)
{
    c->Into = parent;
    c->Next = parent->First;
    if (c->Next)
        c->Next->Prev = c;
    parent->First = c;
}

/// Moves c below `parent` (of higher rank than its parent now).
void Move(ListChain* c, ListChain* parent)
{
    Unlink(c);
    LinkUnder(c, parent);
}

/// After c lost a hold, a child or its list, or went below another root: a
/// chain no position holds goes unless it is the root of a list with
/// children. Its children move to its parent, or become roots when it is the
/// root of a list that went (they are held).
void Settle(ListChain* c)
{
    if (c->Holds)
        return;
    if (!c->Into && c->List)
    {
        if (c->First)
            return;
        Chains().erase(c->List);
        Free(c);
        return;
    }
    ListChain* up = c->Into;
    while (ListChain* child = c->First)
        if (up)
            Move(child, up);
        else
            Unlink(child);
    if (up)
        Unlink(c);
    Free(c);
    if (up)
        Settle(up);
}

void Hold(ListChain* c)
{
    if (c)
        ++c->Holds;
}

void Let(ListChain* c)
{
    if (c && --c->Holds == 0)
        Settle(c);
}

/// The root of c, with every chain on the way moved right below it.
ListChain* Root(ListChain* c)
{
    ListChain* root = c;
    while (root->Into)
        root = root->Into;
    while (c->Into && c->Into != root)
    {
        ListChain* up = c->Into;
        Move(c, root);
        c = up;
    }
    return root;
}

/// Takes the list's root out of the table.
ListChain* Take(const void* list)
{
    auto found = Chains().find(list);
    if (found == Chains().end())
        return nullptr;
    ListChain* c = found->second;
    Chains().erase(found);
    return c;
}

void Give(const void* list, ListChain* c)
{
    if (!c)
        return;
    c->List = list;
    Chains()[list] = c;
}

} // namespace

ChainRef::ChainRef(const ChainRef& o) : m_Chain(o.m_Chain) { Hold(m_Chain); }

ChainRef& ChainRef::operator=(const ChainRef& o)
{
    Hold(o.m_Chain);
    Let(m_Chain);
    m_Chain = o.m_Chain;
    return *this;
}

ChainRef::~ChainRef() { Let(m_Chain); }

ChainRef ChainRef::Of(const void* list)
{
    ListChain*& c = Chains()[list];
    if (!c)
    {
        c = Make();
        c->List = list;
    }
    ChainRef ref;
    ref.m_Chain = c;
    Hold(c);
    return ref;
}

const void* ChainRef::List() const
{
    if (!m_Chain)
        return nullptr;
    ListChain* root = Root(m_Chain);
    if (root != m_Chain)
    {
        ListChain* was = m_Chain;
        Hold(root);
        m_Chain = root;
        Let(was);
    }
    return root->List;
}

void SwapListChains(const void* a, const void* b)
{
    if (a == b)
        return;
    ListChain* ofA = Take(a);
    ListChain* ofB = Take(b);
    Give(b, ofA);
    Give(a, ofB);
}

void MergeListChains(const void* from, const void* to)
{
    if (from == to)
        return;
    ListChain* moved = Take(from);
    if (!moved)
        return;
    auto found = Chains().find(to);
    if (found == Chains().end())
    {
        Give(to, moved);
        return;
    }
    ListChain* above = found->second;
    ListChain* below = moved;
    if (below->Rank > above->Rank)
        std::swap(above, below);
    above->List = to;
    found->second = above;
    below->List = nullptr;
    LinkUnder(below, above);
    if (!below->Holds)
        Settle(below); // its children move up to `above`
    else if (below->Rank == above->Rank)
        ++above->Rank;
}

void EndListChain(const void* list)
{
    if (ListChain* c = Take(list))
    {
        c->List = nullptr;
        Settle(c);
    }
}

size_t LiveListChains() { return g_Live; }

} // namespace i
} // namespace qvbind
