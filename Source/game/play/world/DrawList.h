#pragma once
// kd::CDrawList: the level's objects in the order they are drawn. An entry
// goes before every entry whose draw order is greater than or equal to its
// own (signed comparison), so among equal draw orders the most recently
// inserted entry comes first. The order an entry sorts by is the object's
// draw order when it was inserted; a later change of the object's order does
// not move it.
//
// Levels from shared campaigns may hold a hundred thousand objects that all
// come and go in one frame, so inserting and removing an entry never walks
// the list. The entries are a linked list; beside it, the first entry of each
// draw order present, so an insertion finds its place in logarithmic time of
// the number of different orders. The object keeps a note of one of its
// entries (see CRenderable), which its removal unlinks at once; an object
// registered more than once, or noted by another list, has its other entries
// in a small index beside the list. The list holds plain pointers to the
// objects and owns none: an object is removed before it goes. Main thread
// only.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>

#include "game/scene/Effect.h"

namespace kd {

class CDrawList
{
    struct Node
    {
        Node* Prev;
        Node* Next;
        CRenderable* Object;
        int32_t Order;
    };

public:
    /// Walks the entries in drawing order; dereferences to the object.
    class const_iterator
    {
    public:
        typedef std::bidirectional_iterator_tag iterator_category;
        typedef CRenderable* value_type;
        typedef std::ptrdiff_t difference_type;
        typedef CRenderable* const* pointer;
        typedef CRenderable* const& reference;

        const_iterator() = default;
        explicit const_iterator(const Node* at) : m_At(at) {}
        reference operator*() const { return m_At->Object; }
        pointer operator->() const { return &m_At->Object; }
        const_iterator& operator++()
        {
            m_At = m_At->Next;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            m_At = m_At->Next;
            return was;
        }
        const_iterator& operator--()
        {
            m_At = m_At->Prev;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            m_At = m_At->Prev;
            return was;
        }
        bool operator==(const const_iterator& other) const { return m_At == other.m_At; }
        bool operator!=(const const_iterator& other) const { return m_At != other.m_At; }

    private:
        const Node* m_At = nullptr;
    };
    typedef const_iterator iterator;
    typedef CRenderable* value_type;

    CDrawList() : m_Generation(NextGeneration()) { m_End.Prev = m_End.Next = &m_End; }
    ~CDrawList() { FreeNodes(); }
    CDrawList(const CDrawList&) = delete;
    CDrawList& operator=(const CDrawList&) = delete;

    /// Puts `object` before the first entry whose order is not smaller than `order`.
    void Insert(CRenderable* object, int32_t order)
    {
        auto first = m_FirstOfOrder.lower_bound(order);
        Node* before = first == m_FirstOfOrder.end() ? &m_End : first->second;
        Node* node = new Node{before->Prev, before, object, order};
        before->Prev->Next = node;
        before->Prev = node;
        if (first != m_FirstOfOrder.end() && first->first == order)
            first->second = node;
        else
            m_FirstOfOrder.emplace_hint(first, order, node);
        ++m_Size;
        // A note left by this list before a clear() names nothing any more;
        // one left by another list may still name that list's entry.
        const bool noted = object->m_DrawListHolder == this ? object->m_DrawListGeneration == m_Generation
                                                            : object->m_DrawListHolder != nullptr;
        if (noted)
        {
            m_Others.emplace(object, node);
            return;
        }
        object->m_DrawListHolder = this;
        object->m_DrawListGeneration = m_Generation;
        object->m_DrawListNode = node;
    }
    /// Removes every entry of `object`; nothing when it has none.
    void Remove(const CRenderable* object)
    {
        if (object->m_DrawListHolder == this)
        {
            if (object->m_DrawListGeneration == m_Generation)
                Unlink(static_cast<Node*>(object->m_DrawListNode));
            object->m_DrawListHolder = nullptr;
            object->m_DrawListNode = nullptr;
        }
        if (m_Others.empty())
            return;
        auto range = m_Others.equal_range(object);
        for (auto it = range.first; it != range.second; ++it)
            Unlink(it->second);
        m_Others.erase(range.first, range.second);
    }
    void clear()
    {
        FreeNodes();
        m_End.Prev = m_End.Next = &m_End;
        m_FirstOfOrder.clear();
        m_Others.clear();
        m_Size = 0;
        m_Generation = NextGeneration();
    }
    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const_iterator begin() const { return const_iterator(m_End.Next); }
    const_iterator end() const { return const_iterator(&m_End); }

private:
    /// Every list, and every clear() of one, has a generation of its own, so
    /// an object's note from an earlier one is never taken for a current one.
    static uint64_t NextGeneration()
    {
        static uint64_t last = 0;
        return ++last;
    }

    void Unlink(Node* node)
    {
        auto first = m_FirstOfOrder.find(node->Order);
        if (first != m_FirstOfOrder.end() && first->second == node)
        {
            if (node->Next != &m_End && node->Next->Order == node->Order)
                first->second = node->Next;
            else
                m_FirstOfOrder.erase(first);
        }
        node->Prev->Next = node->Next;
        node->Next->Prev = node->Prev;
        delete node;
        --m_Size;
    }

    void FreeNodes()
    {
        for (Node* node = m_End.Next; node != &m_End;)
        {
            Node* next = node->Next;
            delete node;
            node = next;
        }
    }

    Node m_End{nullptr, nullptr, nullptr, 0};
    std::size_t m_Size = 0;
    uint64_t m_Generation;
    // The first (newest) entry of each draw order present.
    std::map<int32_t, Node*> m_FirstOfOrder;
    // The entries of objects registered more than once, beyond the noted one.
    std::unordered_multimap<const CRenderable*, Node*> m_Others;
};

} // namespace kd
