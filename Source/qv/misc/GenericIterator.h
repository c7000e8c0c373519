#pragma once
// qv::misc::CGenericIterator and CConstGenericIterator: cursors over the
// program's lists and vectors that are handed to scripts (a widget's
// children, the record table's records, the play statistics): `Get` the
// element at the cursor, `Next`, `IsEnd`.
//
// A script keeps a cursor as long as it likes, while the container changes or
// goes away, so a cursor trusts nothing it holds. It keeps its container, a
// watch on the container's life (the container owns a CContainerLife) and the
// index of its element, and checks them on every use: once the container is
// gone the cursor has ended, and `Get` or `Next` on an ended cursor throws
// std::out_of_range (a script error for the script that called it) instead of
// reading freed memory. Elements removed in front of the cursor move it on.
// An element a script got from `Get` is the element itself: the container's
// owner says so before such elements go (qv/misc/ElementFollowers.h).
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace qv {
namespace misc {

/// The life of a container that hands out cursors. A copy of the container
/// is another container: it gets a life of its own.
class CContainerLife
{
public:
    CContainerLife() : m_Alive(std::make_shared<char>(0)) {}
    CContainerLife(const CContainerLife&) : CContainerLife() {}
    CContainerLife& operator=(const CContainerLife&) { return *this; }
    std::weak_ptr<const void> Watch() const { return m_Alive; }

private:
    std::shared_ptr<char> m_Alive;
};

namespace detail {

/// A checked index into a container (const or not).
template <class Container>
class CheckedCursor
{
public:
    CheckedCursor() = default;
    CheckedCursor(Container& container, const CContainerLife& life) : m_Container(&container), m_Life(life.Watch()) {}

    /// True when the cursor refers to no container, its container is gone or it is at the container's end.
    bool IsEnd() const { return !Alive() || m_Index >= m_Container->size(); }
    /// The container the cursor walks (null for a cursor of none), by address only.
    const void* GetContainer() const { return m_Container; }
    /// Moves to the following element.
    void Next()
    {
        Require();
        ++m_Index;
    }

protected:
    auto& At() const
    {
        Require();
        return *std::next(m_Container->begin(), static_cast<std::ptrdiff_t>(m_Index));
    }

private:
    bool Alive() const { return m_Container && !m_Life.expired(); }
    void Require() const
    {
        if (!Alive())
            throw std::out_of_range("iterator: its container no longer exists");
        if (m_Index >= m_Container->size())
            throw std::out_of_range("iterator: used at or past the end");
    }

    Container* m_Container = nullptr;
    std::weak_ptr<const void> m_Life;
    size_t m_Index = 0;
};

} // namespace detail

/// A cursor that can change the elements it reaches.
template <class L>
class CGenericIterator : public detail::CheckedCursor<L>
{
public:
    CGenericIterator() = default;
    /// At the container's first element.
    CGenericIterator(L& container, const CContainerLife& life) : detail::CheckedCursor<L>(container, life) {}
    typename L::value_type& Get() { return this->At(); }
    const typename L::value_type& Get() const { return this->At(); }
};

/// A cursor that reads the elements it reaches.
template <class L>
class CConstGenericIterator : public detail::CheckedCursor<const L>
{
public:
    CConstGenericIterator() = default;
    /// At the container's first element.
    CConstGenericIterator(const L& container, const CContainerLife& life) : detail::CheckedCursor<const L>(container, life) {}
    const typename L::value_type& Get() const { return this->At(); }
};

} // namespace misc
} // namespace qv
