#pragma once
// Containers that scripts hold and walk: std::list classes with their
// iterator classes, and the classes of cursors over containers the engine or
// the game owns (qv::misc::CGenericIterator and the like, which check
// themselves).
//
// A list position a script holds is checked on every use, never trusted: it
// holds one node and follows it, so once the node is erased (or its list
// goes) using it is an error; while the node exists it stays usable, also in
// another list a swap or a merge moved it to. Stepping past either end,
// reading the end position, popping an empty list or handing a position to
// another list's method is an error as well. Errors are script errors (a Lua
// error for the calling script), never a read of freed memory, and no check
// walks the list: finding which list a position's node is in now takes a few
// steps however many swaps and merges came before (ListChains.h). The
// iterator and element objects that the methods hand out keep the Lua object
// of their list alive, so a list made by a script lives as long as anything
// taken from it. A list the engine lends to scripts must outlive what scripts
// take from it, as for every lent object.
//
// An element a script takes (`front`, `back`, an iterator's `value`) is the
// element itself, not a copy: it shows every later change of its element and
// is checked on every use like a position. Every operation that erases
// elements (pop_back, pop_front, erase, clear, remove, resize and assign
// shrinking, the collection of the list) first turns what scripts hold of
// them into destroyed objects (ElementRefs.h); swap and merge move the
// elements with what scripts hold of them into the other list. Writing an
// element in place (a `value` write, `assign` over existing elements) keeps
// them. Where a list is expected by swap and merge, a count stands for a
// list of that many default elements made for the call.
//
// Growth is paid for: a count a script gives may ask for no more elements
// than the script memory pool could hold, and while a level script runs every
// element it adds is charged to it and held, with its Lua memory, to its share
// of the pool for as long as the list keeps it (across runs too; a list that
// shrinks or is collected gives its share back). A list that reaches a level
// script whole (returned by value) is charged as it arrives for all its
// elements, as if the script had filled it (KeptMemory.h).
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Iterators.h"
#include "qv/lua/qvbind/KeptMemory.h"
#include "qv/lua/qvbind/ListChains.h"
#include "qv/misc/GenericIterator.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <iterator>
#include <list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qvbind {

namespace i {

/// A script's misuse of a position or a container (a Lua error for the script).
[[noreturn]] inline void PositionError(const char* what)
{
    throw CScriptError(what);
}

/// The most elements a list accepts from a script (counts are 32-bit for scripts).
constexpr unsigned long ListMaxSize = 357913941;

/// The most elements of `elementBytes` each that one count given by a script
/// may ask for: no more than the script memory pool could hold. A count up
/// to max_size would ask for tens of gigabytes.
inline size_t MaxScriptElements(size_t elementBytes)
{
    return CHost::GetPoolSize() / (elementBytes ? elementBytes : 1);
}

/// Refuses, as a script error, a count above MaxScriptElements.
inline size_t CheckScriptCount(const char* what, size_t count, size_t elementBytes)
{
    size_t most = MaxScriptElements(elementBytes);
    if (count > most)
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s: a count of %zu is more than a script may ask for (at most %zu)", what, count, most);
        throw CScriptError(text);
    }
    return count;
}

// ---------------------------------------------------------------- list positions

/// A position in a std::list. A forward position designates the element at its
/// node; a reverse one keeps a base node and designates the element before it.
///
/// A position at an element holds the element's node: it stays usable while
/// the node exists, in whichever list a swap or a merge carried it to (it then
/// walks that list), and follows the node's element, so that once the node is
/// erased, or its list goes, using the position is an error. A position at the
/// end holds its list, whose end never moves, and goes with the list. No
/// check walks the list (ListChains.h says what finding the list costs).
template <class L, bool Reverse, bool Const>
class ListIteratorHolder
{
public:
    typedef typename L::value_type T;
    typedef typename L::iterator Node;
    typedef std::conditional_t<Const, const T, T> Element;
    static constexpr bool IsReverse = Reverse;

    ListIteratorHolder() = default;
    ListIteratorHolder(L& list, Node node) { Place(list, node, ChainRef()); }
    ListIteratorHolder(const ListIteratorHolder& o) { CopyFrom(o); }
    ListIteratorHolder& operator=(const ListIteratorHolder& o)
    {
        if (this != &o)
            CopyFrom(o);
        return *this;
    }

    void inc() { Step(!Reverse); }
    void dec() { Step(Reverse); }
    /// The same node (for end positions: the same list's end).
    bool operator==(const ListIteratorHolder& o) const
    {
        CheckUsable();
        o.CheckUsable();
        if (m_End || o.m_End)
            return m_End == o.m_End;
        return m_Node == o.m_Node;
    }

    static Element& GetValue(ListIteratorHolder* h) { return h->At(); }
    static void SetValue(ListIteratorHolder* h, const T& value) { h->At() = value; }

    /// The list the position is in now (checked usable).
    L& CurrentList() const
    {
        CheckUsable();
        if (m_End)
            return *m_End;
        L* list = static_cast<L*>(const_cast<void*>(m_Chain.List()));
        if (!list)
            PositionError("iterator: its list is gone");
        return *list;
    }
    /// The node, checked usable (its list's end included).
    Node CheckedNode() const { return m_End ? CurrentList().end() : (CheckUsable(), m_Node); }
    /// The node of the designated element, checked (not the end position).
    Node ElementNode() const
    {
        if (Reverse)
        {
            L& list = CurrentList();
            Node base = m_End ? list.end() : m_Node;
            if (base == list.begin())
                PositionError("iterator: the position is before the first element");
            return std::prev(base);
        }
        CheckUsable();
        if (m_End)
            PositionError("iterator: the position is the end of its list");
        return m_Node;
    }
    Element& At() const { return *ElementNode(); }

private:
    void CheckUsable() const
    {
        if (!m_Placed)
            PositionError("iterator: it belongs to no list");
        if (m_CopiedGone || m_Watch.Gone())
            PositionError(m_End ? "iterator: its list is gone" : "iterator: its element was erased");
    }
    /// Puts the position at `node` of `list` (the chain of list's nodes when known).
    void Place(L& list, Node node, const ChainRef& chain)
    {
        m_Placed = true;
        m_CopiedGone = false;
        if (node == list.end())
        {
            m_End = &list;
            m_Node = Node();
            m_Chain = ChainRef();
            m_Watch.Follow(nullptr, &list);
        }
        else
        {
            m_End = nullptr;
            m_Node = node;
            m_Chain = chain.List() == &list ? chain : ChainRef::Of(&list);
            m_Watch.Follow(nullptr, &*node);
        }
    }
    void CopyFrom(const ListIteratorHolder& o)
    {
        if (!o.m_Placed || o.m_CopiedGone || o.m_Watch.Gone())
        {
            // A copy of an unusable position is unusable the same way.
            m_Placed = o.m_Placed;
            m_End = o.m_End;
            m_Node = Node();
            m_Chain = ChainRef();
            m_Watch.Stop();
            m_CopiedGone = o.m_Placed;
            return;
        }
        if (o.m_End)
            Place(*o.m_End, o.m_End->end(), ChainRef());
        else
            Place(o.CurrentList(), o.m_Node, o.m_Chain);
    }
    void Step(bool forward)
    {
        L& list = CurrentList();
        Node n = m_End ? list.end() : m_Node;
        if (forward)
        {
            if (m_End)
                PositionError("iterator: advanced past the end of its list");
            Place(list, std::next(n), m_Chain);
        }
        else
        {
            if (n == list.begin())
                PositionError("iterator: moved before the beginning of its list");
            Place(list, std::prev(n), m_Chain);
        }
    }

    bool m_Placed = false;
    /// At the end of this list; null at an element.
    L* m_End = nullptr;
    Node m_Node{};
    ChainRef m_Chain;
    ElementWatch m_Watch;
    /// A copy of a position whose element or list had gone (it follows nothing).
    bool m_CopiedGone = false;
};

template <class L, bool Reverse, bool Const>
struct KeepsOwner<ListIteratorHolder<L, Reverse, Const>> : std::true_type
{
};

// What scripts take of a list's elements, directly or through a position,
// follows the element by its address (no container: see ElementRefs.h).
template <class T, class A>
struct ElementsOf<std::list<T, A>> : std::true_type
{
    static const void* Container(const std::list<T, A>&) { return nullptr; }
};
template <class L, bool Reverse, bool Const>
struct ElementsOf<ListIteratorHolder<L, Reverse, Const>> : std::true_type
{
    static const void* Container(const ListIteratorHolder<L, Reverse, Const>&) { return nullptr; }
};

// Equality and ordering of elements, where the element type has them.
template <class T, class = void>
struct HasEqual : std::false_type
{
};
template <class T>
struct HasEqual<T, std::void_t<decltype(std::declval<const T&>() == std::declval<const T&>())>> : std::true_type
{
};
template <class T, class = void>
struct HasLess : std::false_type
{
};
template <class T>
struct HasLess<T, std::void_t<decltype(std::declval<const T&>() < std::declval<const T&>())>> : std::true_type
{
};

/// The methods of a std::list class, as free functions taking the list first.
template <class L>
struct ListGlue
{
    typedef typename L::value_type T;
    typedef unsigned long U;
    typedef ListIteratorHolder<L, false, false> It;
    typedef ListIteratorHolder<L, false, true> CIt;
    typedef ListIteratorHolder<L, true, false> RIt;
    typedef ListIteratorHolder<L, true, true> CRIt;

    /// The standard list L is (or derives from).
    typedef std::list<T, typename L::allocator_type> StdList;
    /// What one element takes on the heap: its node's block, which holds the
    /// element and two links.
    static constexpr size_t NodeBytes = OwnedHeapBytes<StdList>::NodeBytes;
    /// What keeping a list costs on the heap: its block, and its nodes,
    /// which are charged as its growth is (Grow, Settle).
    static size_t OwnBytes(const void*) { return HeapBlockBytes(sizeof(L)); }
    static size_t NodesBytes(const void* l) { return OwnedHeapBytes<StdList>::Of(*static_cast<const L*>(l)); }

    static L& Writable(const L& l) { return const_cast<L&>(l); }
    static size_t Count(U n)
    {
        if (n > ListMaxSize)
            PositionError("list: the count is above max_size");
        return CheckScriptCount("list", static_cast<size_t>(n), NodeBytes);
    }
    /// Before the list grows by n elements: a level script that makes it grow
    /// pays for them, and holds them with its memory while the list lives.
    static void Grow(const L& l, size_t n)
    {
        if (n && !::qv::lua::impl::ChargeContainerGrowth(&l, n * NodeBytes))
            PositionError("list: the elements would exceed what a level script may hold");
    }
    /// After the list may have shrunk: what it no longer holds is given back.
    static void Settle(const L& l) { ::qv::lua::impl::SettleContainer(&l, l.size() * NodeBytes); }

    /// Before the element at n is erased: what scripts hold of it goes.
    static void Forget(typename L::const_iterator n) { ForgetElement(nullptr, &*n); }
    /// Before the elements from `from` up to `to` are erased.
    static void ForgetRange(typename L::const_iterator from, typename L::const_iterator to)
    {
        if (AnyElementReferences())
            for (; from != to; ++from)
                Forget(from);
    }
    /// Before the list is cut to its first `count` elements.
    static void ForgetBeyond(const L& l, size_t count)
    {
        if (count < l.size() && AnyElementReferences())
            ForgetRange(std::next(l.begin(), static_cast<std::ptrdiff_t>(count)), l.end());
    }
    /// Before a list goes: its elements, its end and its chain of nodes go,
    /// and what it held is given back.
    static void Discard(const L& l)
    {
        ForgetRange(l.begin(), l.end());
        ForgetElement(nullptr, &l); // the positions at its end
        EndListChain(&l);
        ::qv::lua::impl::SettleContainer(&l, 0);
    }
    /// The collection of a list Lua owns: the list goes with it.
    static void Collected(ObjectRecord* record)
    {
        if (record->Owned && record->Object)
            Discard(*static_cast<const L*>(record->Object));
    }
    /// A new list of n elements made by `fill`, paid for first.
    template <class F>
    static L* Made(size_t n, F&& fill)
    {
        std::unique_ptr<L> l(new L());
        Grow(*l, n);
        try
        {
            fill(*l);
        }
        catch (...)
        {
            Settle(*l);
            throw;
        }
        return l.release();
    }
    /// A list made for one call, which goes after it.
    struct Temporary
    {
        explicit Temporary(L* made) : List(made) {}
        ~Temporary() { Discard(*List); }
        std::unique_ptr<L> List;
    };
    static void RequireElements(const L& l)
    {
        if (l.empty())
            PositionError("list: the list is empty");
    }
    /// A position argument of this list (the end allowed).
    template <class H>
    static typename L::iterator Pos(L& l, const H& it)
    {
        if (&it.CurrentList() != &l)
            PositionError("list: the iterator belongs to another list");
        return it.CheckedNode();
    }
    /// Copies of the elements from first up to last, in the iterators' own order.
    template <class H>
    static std::vector<T> Range(const H& first, const H& last)
    {
        L* list = &first.CurrentList();
        if (&last.CurrentList() != list)
            PositionError("list: the iterators of a range belong to different lists");
        typename L::iterator from = first.CheckedNode(), to = last.CheckedNode();
        std::vector<T> items;
        while (from != to)
        {
            if (H::IsReverse)
            {
                if (from == list->begin())
                    PositionError("list: the range's last position comes before its first");
                --from;
                items.push_back(*from);
            }
            else
            {
                if (from == list->end())
                    PositionError("list: the range's last position comes before its first");
                items.push_back(*from);
                ++from;
            }
        }
        return items;
    }

    static L* New() { return new L(); }
    static L* Copy(const L& other) { return Made(other.size(), [&other](L& l) { l = other; }); }
    static L* Filled(U n)
    {
        size_t count = Count(n);
        return Made(count, [count](L& l) { l.resize(count); });
    }
    static L* FilledWith(U n, const T& value)
    {
        size_t count = Count(n);
        return Made(count, [count, &value](L& l) { l.assign(count, value); });
    }

    static It Begin(L& l) { return It(l, l.begin()); }
    static CIt CBegin(const L& l) { return CIt(Writable(l), Writable(l).begin()); }
    static It End(L& l) { return It(l, l.end()); }
    static CIt CEnd(const L& l) { return CIt(Writable(l), Writable(l).end()); }
    static RIt RBegin(L& l) { return RIt(l, l.end()); }
    static CRIt CRBegin(const L& l) { return CRIt(Writable(l), Writable(l).end()); }
    static RIt REnd(L& l) { return RIt(l, l.begin()); }
    static CRIt CREnd(const L& l) { return CRIt(Writable(l), Writable(l).begin()); }
    static void Clear(L& l)
    {
        ForgetRange(l.begin(), l.end());
        l.clear();
        Settle(l);
    }
    static bool Empty(const L& l) { return l.empty(); }
    static U Size(const L& l) { return static_cast<U>(l.size()); }
    static U MaxSize(const L&) { return ListMaxSize; }
    /// The elements change lists with their nodes: what scripts hold of them
    /// and the positions at them go along, at no cost.
    static void Swap(L& l, L& other)
    {
        l.swap(other);
        SwapListChains(&l, &other);
        ::qv::lua::impl::SwapContainerCharges(&l, &other);
    }
    /// A count stands for a list of that many default elements, made for the
    /// call: this list's former elements go with it afterwards.
    static void SwapCount(L& l, U n)
    {
        Temporary other(Filled(n));
        Swap(l, *other.List);
    }

    static It EraseAt(L& l, const It& pos)
    {
        typename L::iterator n = Pos(l, pos);
        if (n == l.end())
            PositionError("list: erase at the end position");
        Forget(n);
        It after(l, l.erase(n));
        Settle(l);
        return after;
    }
    static It EraseRange(L& l, const It& first, const It& last)
    {
        typename L::iterator from = Pos(l, first), to = Pos(l, last);
        for (typename L::iterator n = from; n != to; ++n)
            if (n == l.end())
                PositionError("list: the range's last position comes before its first");
        ForgetRange(from, to);
        It after(l, l.erase(from, to));
        Settle(l);
        return after;
    }
    template <class H>
    static void InsertRange(L& l, const It& pos, const H& first, const H& last)
    {
        typename L::iterator at = Pos(l, pos);
        std::vector<T> items = Range(first, last);
        Grow(l, items.size());
        l.insert(at, items.begin(), items.end());
    }
    static void InsertFill(L& l, const It& pos, U n, const T& value)
    {
        typename L::iterator at = Pos(l, pos);
        size_t count = Count(n);
        Grow(l, count);
        L copies(count, value); // built first: value may be an element of this list
        l.splice(at, copies);
    }
    static It InsertValue(L& l, const It& pos, const T& value)
    {
        typename L::iterator at = Pos(l, pos);
        Grow(l, 1);
        return It(l, l.insert(at, value));
    }
    /// The list is about to hold `count` elements.
    static void Becomes(const L& l, size_t count) { Grow(l, count > l.size() ? count - l.size() : 0); }
    static void AssignFill(L& l, U n, const T& value)
    {
        size_t count = Count(n);
        Becomes(l, count);
        T copy = value; // value may be an element of this list
        ForgetBeyond(l, count);
        l.assign(count, copy);
        Settle(l);
    }
    template <class H>
    static void AssignRange(L& l, const H& first, const H& last)
    {
        std::vector<T> items = Range(first, last);
        Becomes(l, items.size());
        ForgetBeyond(l, items.size());
        l.assign(items.begin(), items.end());
        Settle(l);
    }

    static T& Back(L& l) { return RequireElements(l), l.back(); }
    static const T& CBack(const L& l) { return RequireElements(l), l.back(); }
    static T& Front(L& l) { return RequireElements(l), l.front(); }
    static const T& CFront(const L& l) { return RequireElements(l), l.front(); }
    static void PopBack(L& l) { RequireElements(l), Forget(std::prev(l.end())), l.pop_back(), Settle(l); }
    static void PopFront(L& l) { RequireElements(l), Forget(l.begin()), l.pop_front(), Settle(l); }
    static void PushBack(L& l, const T& value) { Grow(l, 1), l.push_back(value); }
    static void PushFront(L& l, const T& value) { Grow(l, 1), l.push_front(value); }

    /// Elements without an ordering are never less than another: merging then
    /// moves the other list's elements, in their order, to the end. The moved
    /// elements keep what scripts hold of them and the positions at them.
    static void Merge(L& l, L& other)
    {
        if (&other == &l)
            return;
        if constexpr (HasLess<T>::value)
            l.merge(other);
        else
            l.splice(l.end(), other);
        MergeListChains(&other, &l);
        ::qv::lua::impl::MoveContainerCharge(&other, &l);
    }
    /// A count stands for a list of that many default elements, made for the call.
    static void MergeCount(L& l, U n)
    {
        Temporary other(Filled(n));
        Merge(l, *other.List);
    }
    /// Elements without an equality are never equal to a value: nothing is removed.
    static void Remove(L& l, const T& value)
    {
        if constexpr (HasEqual<T>::value)
        {
            T copy = value; // value may be an element of this list
            if (AnyElementReferences())
            {
                for (typename L::iterator n = l.begin(); n != l.end();)
                    if (*n == copy)
                    {
                        Forget(n);
                        n = l.erase(n);
                    }
                    else
                        ++n;
            }
            else
                l.remove(copy);
            Settle(l);
        }
    }
    static void Reverse(L& l) { l.reverse(); }
    static void ResizeWith(L& l, U n, const T& value)
    {
        size_t count = Count(n);
        Becomes(l, count);
        T copy = value;
        ForgetBeyond(l, count);
        l.resize(count, copy);
        Settle(l);
    }
    static void Resize(L& l, U n)
    {
        size_t count = Count(n);
        Becomes(l, count);
        ForgetBeyond(l, count);
        l.resize(count);
        Settle(l);
    }
};

/// A constructor of a container class over a factory function returning a new object.
template <auto F>
struct Factory;
template <class S, class... A, S* (*F)(A...)>
struct Factory<F>
{
    static void* Create(CHost* host, lua_State* L, int start)
    {
        S* object = nullptr;
        Invoke<void, A...>(host, L, start, [&object](auto&&... args) { object = F(std::forward<decltype(args)>(args)...); });
        return object;
    }
    static GenericConstructor* Declare(bool isCopy)
    {
        return HostNew<GenericConstructor>(ClassIdentity<S>(), &MatchParamList<A...>, &DescribeParamList<A...>, &Create, nullptr,
                                           isCopy, static_cast<int>(sizeof...(A)));
    }
};

/// The class of a std::list with what every sequence container has: the
/// default and copy constructors, `begin`, `clear`, `empty`, `_end`, `erase`,
/// the range forms of `insert`, `rbegin`, `rend`, `size` and `swap`.
template <class L>
CCl<L>* DeclareSequenceClass(const char* name)
{
    typedef ListGlue<L> G;
    CCl<L>* c = HostNew<CCl<L>>(name);
    c->SetCollectHook(&G::Collected);
    c->SetKeptBytes(&G::OwnBytes);
    c->SetContainerBytes(&G::NodesBytes);
    c->AddConstructor(Factory<&G::New>::Declare(false));
    c->AddConstructor(Factory<&G::Copy>::Declare(true));
    AddContainerMethod(c, "begin", &G::Begin);
    AddContainerMethod(c, "begin", &G::CBegin);
    AddContainerMethod(c, "clear", &G::Clear);
    AddContainerMethod(c, "empty", &G::Empty);
    AddContainerMethod(c, "_end", &G::End);
    AddContainerMethod(c, "_end", &G::CEnd);
    AddContainerMethod(c, "erase", &G::EraseAt);
    AddContainerMethod(c, "erase", &G::EraseRange);
    AddContainerMethod(c, "insert", &G::template InsertRange<typename G::It>);
    AddContainerMethod(c, "insert", &G::template InsertRange<typename G::CIt>);
    AddContainerMethod(c, "insert", &G::template InsertRange<typename G::RIt>);
    AddContainerMethod(c, "insert", &G::template InsertRange<typename G::CRIt>);
    AddContainerMethod(c, "rbegin", &G::RBegin);
    AddContainerMethod(c, "rbegin", &G::CRBegin);
    AddContainerMethod(c, "rend", &G::REnd);
    AddContainerMethod(c, "rend", &G::CREnd);
    AddContainerMethod(c, "size", &G::Size);
    AddContainerMethod(c, "swap", &G::Swap);
    return c;
}

/// A std::list class `name` with its iterator classes "iterator",
/// "const_iterator", "reverse_iterator" and "const_reverse_iterator" as fields
/// of its class table. Returns an unnamed namespace holding all five; the
/// caller merges it where the list belongs.
template <class L>
Namespace* DeclareListClass(const char* name)
{
    typedef ListGlue<L> G;
    typedef typename L::value_type T;
    CCl<L>* c = DeclareSequenceClass<L>(name);
    // Declared like a copy constructor so that it is never used implicitly: a
    // number where a list is expected would build that many elements.
    c->AddConstructor(Factory<&G::Filled>::Declare(true));
    c->AddConstructor(Factory<&G::FilledWith>::Declare(false));
    AddContainerMethod(c, "assign", &G::AssignFill);
    AddContainerMethod(c, "assign", &G::template AssignRange<typename G::It>);
    AddContainerMethod(c, "assign", &G::template AssignRange<typename G::CIt>);
    AddContainerMethod(c, "assign", &G::template AssignRange<typename G::RIt>);
    AddContainerMethod(c, "assign", &G::template AssignRange<typename G::CRIt>);
    AddContainerMethod(c, "back", &G::Back);
    AddContainerMethod(c, "back", &G::CBack);
    AddContainerMethod(c, "front", &G::Front);
    AddContainerMethod(c, "front", &G::CFront);
    AddContainerMethod(c, "insert", &G::InsertFill);
    AddContainerMethod(c, "insert", &G::InsertValue);
    AddContainerMethod(c, "max_size", &G::MaxSize);
    AddContainerMethod(c, "merge", &G::Merge);
    AddContainerMethod(c, "merge", &G::MergeCount);
    AddContainerMethod(c, "swap", &G::SwapCount);
    AddContainerMethod(c, "pop_back", &G::PopBack);
    AddContainerMethod(c, "pop_front", &G::PopFront);
    AddContainerMethod(c, "push_back", &G::PushBack);
    AddContainerMethod(c, "push_front", &G::PushFront);
    AddContainerMethod(c, "remove", &G::Remove);
    AddContainerMethod(c, "reverse", &G::Reverse);
    AddContainerMethod(c, "resize", &G::ResizeWith);
    AddContainerMethod(c, "resize", &G::Resize);

    Namespace* unnamed = NewNamespace(nullptr);
    AddClass(unnamed, c);
    Namespace* iterators = NewNamespace(name);
    CCl<typename G::It>* it = DeclareIteratorClass<typename G::It>("iterator");
    it->AddMember("value", Property<typename G::It, const T&, T&>(&G::It::GetValue, &G::It::SetValue));
    CCl<typename G::CIt>* cit = DeclareIteratorClass<typename G::CIt>("const_iterator");
    cit->AddMember("value", Property<typename G::CIt, const T&>(&G::CIt::GetValue));
    CCl<typename G::RIt>* rit = DeclareIteratorClass<typename G::RIt>("reverse_iterator");
    rit->AddMember("value", Property<typename G::RIt, const T&, T&>(&G::RIt::GetValue, &G::RIt::SetValue));
    CCl<typename G::CRIt>* crit = DeclareIteratorClass<typename G::CRIt>("const_reverse_iterator");
    crit->AddMember("value", Property<typename G::CRIt, const T&>(&G::CRIt::GetValue));
    AddClass(iterators, it);
    AddClass(iterators, cit);
    AddClass(iterators, rit);
    AddClass(iterators, crit);
    AddNamespace(unnamed, iterators);
    return unnamed;
}

// ---------------------------------------------------------------- cursors

// What a cursor's `Get` hands out follows its element in the cursor's container.
template <class L>
struct ElementsOf<::qv::misc::CGenericIterator<L>> : std::true_type
{
    static const void* Container(const ::qv::misc::CGenericIterator<L>& cursor) { return cursor.GetContainer(); }
};
template <class L>
struct ElementsOf<::qv::misc::CConstGenericIterator<L>> : std::true_type
{
    static const void* Container(const ::qv::misc::CConstGenericIterator<L>& cursor) { return cursor.GetContainer(); }
};

template <class Cursor>
struct CursorGlue
{
    typedef std::remove_reference_t<decltype(std::declval<Cursor&>().Get())> Element;
    static const Element& CGet(const Cursor& c) { return c.Get(); }
    static Element& Get(Cursor& c) { return c.Get(); }
    static void Next(Cursor& c) { c.Next(); }
    static bool IsEnd(const Cursor& c) { return c.IsEnd(); }
};

/// A cursor class: `Get` (const: the element read-only), `Get` (the element,
/// writable), `Next`, `IsEnd` (const); a read-only cursor class has `Next`,
/// `Get` (const) and `IsEnd`. Elements are pushed as references that keep the
/// cursor's Lua object alive and follow their element in the container (whose
/// owner forgets them before they go). No constructor: cursors come from methods.
template <class Cursor, bool Writable = true>
CCl<Cursor>* DeclareCursorClass(const char* name)
{
    typedef CursorGlue<Cursor> G;
    CCl<Cursor>* c = HostNew<CCl<Cursor>>(name);
    if constexpr (Writable)
    {
        AddContainerMethod(c, "Get", &G::CGet);
        AddContainerMethod(c, "Get", &G::Get);
        AddContainerMethod(c, "Next", &G::Next);
    }
    else
    {
        AddContainerMethod(c, "Next", &G::Next);
        AddContainerMethod(c, "Get", &G::CGet);
    }
    AddContainerMethod(c, "IsEnd", &G::IsEnd);
    return c;
}

} // namespace i
} // namespace qvbind
