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
// the list: both take logarithmic time. The list holds plain pointers and
// owns nothing. Main thread only.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>

namespace kd {

class CRenderable;

class CDrawList
{
    struct Key
    {
        int32_t Order;
        // Falls with every insertion: the newer of two equal orders sorts first.
        uint64_t Rank;
        bool operator<(const Key& other) const
        {
            return Order != other.Order ? Order < other.Order : Rank < other.Rank;
        }
    };
    typedef std::map<Key, CRenderable*> Entries;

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
        explicit const_iterator(Entries::const_iterator at) : m_At(at) {}
        reference operator*() const { return m_At->second; }
        pointer operator->() const { return &m_At->second; }
        const_iterator& operator++()
        {
            ++m_At;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_At;
            return was;
        }
        const_iterator& operator--()
        {
            --m_At;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            --m_At;
            return was;
        }
        bool operator==(const const_iterator& other) const { return m_At == other.m_At; }
        bool operator!=(const const_iterator& other) const { return m_At != other.m_At; }

    private:
        Entries::const_iterator m_At;
    };
    typedef const_iterator iterator;
    typedef CRenderable* value_type;

    /// Puts `object` before the first entry whose order is not smaller than `order`.
    void Insert(CRenderable* object, int32_t order)
    {
        Entries::iterator at = m_Entries.emplace(Key{order, m_NextRank--}, object).first;
        m_Where.emplace(object, at);
    }
    /// Removes every entry of `object`; nothing when it has none.
    void Remove(const CRenderable* object)
    {
        auto range = m_Where.equal_range(object);
        for (auto it = range.first; it != range.second; ++it)
            m_Entries.erase(it->second);
        m_Where.erase(range.first, range.second);
    }
    void clear()
    {
        m_Entries.clear();
        m_Where.clear();
    }
    std::size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const_iterator begin() const { return const_iterator(m_Entries.begin()); }
    const_iterator end() const { return const_iterator(m_Entries.end()); }

private:
    Entries m_Entries;
    // Where each object's entries are, for removal without a walk.
    std::unordered_multimap<const CRenderable*, Entries::iterator> m_Where;
    uint64_t m_NextRank = UINT64_MAX;
};

} // namespace kd
