// Cursors handed to scripts: they walk a vector or a list, end with their
// container and refuse every use at or past the end.
#include "qv/misc/GenericIterator.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using qv::misc::CConstGenericIterator;
using qv::misc::CContainerLife;
using qv::misc::CGenericIterator;

namespace {

// Keeps a container and its life token together, as a cursor is built from both. Destroying the
// owner ends the token too, which is how a remaining cursor learns that its container is gone.
template <class L>
struct Owner
{
    L items;
    CContainerLife life;
};

// Takes the cursor by value, so the caller's own cursor would not move.
template <class L>
std::string Walk(CConstGenericIterator<L> it)
{
    std::string seen;
    for (; !it.IsEnd(); it.Next())
        seen += it.Get();
    return seen;
}

// Returns the message of the out_of_range thrown by the call, or "" if nothing was thrown; other
// exception types pass through. It takes a plain function pointer, so each case must build its own
// container and capture nothing.
std::string Error(void (*use)())
{
    try
    {
        use();
    }
    catch (const std::out_of_range& e)
    {
        return e.what();
    }
    return "";
}

} // namespace

TEST(GenericIterator, WalksVectorsAndLists)
{
    Owner<std::vector<char>> v{{'a', 'b', 'c'}, {}};
    Owner<std::list<char>> l{{'x', 'y'}, {}};
    EXPECT_EQ("abc", Walk(CConstGenericIterator<std::vector<char>>(v.items, v.life)));
    EXPECT_EQ("xy", Walk(CConstGenericIterator<std::list<char>>(l.items, l.life)));
    CGenericIterator<std::list<char>> it(l.items, l.life);
    it.Next();
    // Get on the non-const cursor gives a reference into the container, so the write shows up in
    // the list itself.
    it.Get() = 'z';
    EXPECT_EQ('z', l.items.back());
    // A cursor that refers to nothing has ended at once.
    EXPECT_TRUE(CGenericIterator<std::vector<char>>().IsEnd());
}

TEST(GenericIterator, UsesAtOrPastTheEndAndAfterTheContainerAreRefused)
{
    struct Case
    {
        void (*use)();
        const char* error;
    };
    // A default-constructed cursor reports a missing container, not a position past the end. With
    // one element, the first Next is allowed because it only reaches the end; a Get or a second
    // Next from there is refused.
    const Case cases[] = {
        {[] { CGenericIterator<std::vector<int>>().Get(); }, "iterator: its container no longer exists"},
        {[] {
             Owner<std::vector<int>> o{{1}, {}};
             CGenericIterator<std::vector<int>> it(o.items, o.life);
             it.Next();
             it.Get();
         },
         "iterator: used at or past the end"},
        {[] {
             Owner<std::vector<int>> o{{1}, {}};
             CGenericIterator<std::vector<int>> it(o.items, o.life);
             it.Next();
             it.Next();
         },
         "iterator: used at or past the end"},
        {[] {
             auto o = std::make_unique<Owner<std::list<int>>>();
             o->items = {1, 2};
             CGenericIterator<std::list<int>> it(o->items, o->life);
             o.reset(); // the cursor outlives its container
             EXPECT_TRUE(it.IsEnd());
             it.Get();
         },
         "iterator: its container no longer exists"},
        {[] {
             auto o = std::make_unique<Owner<std::vector<int>>>();
             o->items = {1};
             // The copy must not keep the original's token alive: the cursor was made from the
             // original and has to fail once that is gone, although an equal container still
             // exists.
             Owner<std::vector<int>> copy = *o; // a copy lives on its own
             CConstGenericIterator<std::vector<int>> it(o->items, o->life);
             o.reset();
             it.Next();
         },
         "iterator: its container no longer exists"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, Error(c.use));
}
