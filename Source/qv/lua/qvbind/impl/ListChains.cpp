// The chains of list nodes that positions hold. A chain that was merged into
// another points into it; the list of a chain is the list of the last chain
// of its links. Chains are counted: each position holding one, each chain
// pointing into one, and the list whose chain it is now, hold one count.
// Everything runs on the thread that runs the Lua states.
#include "qv/lua/qvbind/ListChains.h"

#include <unordered_map>

namespace qvbind {
namespace i {

struct ListChain
{
    const void* List = nullptr;
    ListChain* Into = nullptr;
    size_t Holds = 0;
};

namespace {

std::unordered_map<const void*, ListChain*>& Chains()
{
    static auto* chains = new std::unordered_map<const void*, ListChain*>; // outlives every Lua state
    return *chains;
}

void Hold(ListChain* c)
{
    if (c)
        ++c->Holds;
}

void Let(ListChain* c)
{
    while (c && --c->Holds == 0)
    {
        ListChain* into = c->Into;
        delete c;
        c = into;
    }
}

/// The last chain of c's links (a position that finds it holds it instead of c).
ListChain* Last(ListChain* c)
{
    while (c->Into)
        c = c->Into;
    return c;
}

/// Takes the list's chain out of the table (the table's count goes with it).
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
        c = new ListChain;
        c->List = list;
        c->Holds = 1; // the list's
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
    ListChain* last = Last(m_Chain);
    if (last != m_Chain)
    {
        Hold(last);
        Let(m_Chain);
        m_Chain = last;
    }
    return last->List;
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
        Give(to, moved); // the table's count moves with it
        return;
    }
    moved->List = nullptr;
    moved->Into = found->second;
    Hold(moved->Into); // the link's count
    Let(moved);        // the table no longer holds it: only its positions may
}

void EndListChain(const void* list)
{
    if (ListChain* c = Take(list))
    {
        c->List = nullptr;
        Let(c);
    }
}

} // namespace i
} // namespace qvbind
