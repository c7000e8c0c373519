// Script handles on bricks and the cursor over the level's brick list: the
// existence registry with its serials, the check that reports a gone brick
// and hands out the placeholder, and a cursor that never follows an entry
// that has left the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "scripting/SafeBrickFixture.h"

namespace {

using leveltest::GoneLine;
using leveltest::SafeBrickLevel;

TEST_F(SafeBrickLevel, AHandleActsOnItsBrickWhileItExistsAndOnThePlaceholderAfter)
{
    auto brick = AddBrick("b");
    kd::CSafeBrick h(brick.get(), Level.get());
    EXPECT_TRUE(h.IsExists());
    EXPECT_EQ(h.GetBrick(), brick.get());
    EXPECT_EQ(h.GetId(), "b");
    EXPECT_EQ(h.GetLevel(), Level.get());
    EXPECT_EQ(Out.Take(), "");

    // Off the level's list but held (as a union or a script holds it): still there.
    Unlink(brick.get());
    EXPECT_TRUE(h.IsExists());
    EXPECT_EQ(h.GetBrick(), brick.get());

    brick.reset();
    EXPECT_FALSE(h.IsExists());
    EXPECT_EQ(Out.Take(), "") << "IsExists never reports";
    EXPECT_EQ(h.GetBrick(), Placeholder);
    EXPECT_EQ(Out.Take(), GoneLine("b"));
}

TEST_F(SafeBrickLevel, AHandleWithoutABrickReportsWithoutAnIdentifier)
{
    kd::CSafeBrick none(nullptr, Level.get());
    EXPECT_EQ(Out.Take(), GoneLine()) << "made from no brick: reported once, at once";
    EXPECT_EQ(none.GetId(), "");
    EXPECT_FALSE(none.IsExists());
    EXPECT_EQ(none.GetBrick(), Placeholder);
    EXPECT_EQ(Out.Take(), GoneLine());

    kd::CSafeBrick empty;
    EXPECT_FALSE(empty.IsExists());
    EXPECT_EQ(empty.GetLevel(), nullptr);
    EXPECT_EQ(Out.Take(), "");
    EXPECT_EQ(empty.GetBrick(), Placeholder);
    EXPECT_EQ(Out.Take(), GoneLine());

    // A handle made from a brick that is already gone takes the placeholder's
    // (empty) identifier.
    kd::CBrick* dead;
    {
        auto brick = MakeBrick("d");
        dead = brick.get();
    }
    kd::CSafeBrick late(dead, Level.get());
    EXPECT_EQ(Out.Take(), GoneLine());
    EXPECT_EQ(late.GetId(), "");
    EXPECT_FALSE(late.IsExists());
}

TEST_F(SafeBrickLevel, HandlesAreEqualForTheSameBrickOnly)
{
    auto a = AddBrick("a");
    auto b = AddBrick("b");
    const kd::CSafeBrick ha(a.get(), Level.get()), ha2(a.get(), nullptr), hb(b.get(), Level.get());
    const kd::CSafeBrick empty, none(nullptr, Level.get());
    struct Case
    {
        const kd::CSafeBrick& left;
        const kd::CSafeBrick& right;
        bool equal;
    } cases[] = {{ha, ha2, true}, {ha, hb, false}, {empty, none, true}, {ha, empty, false}, {hb, hb, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
    }
}

TEST_F(SafeBrickLevel, AResetEndsEveryHandleEvenOfHeldBricksAndLeavesNoPlaceholderUntilTheNextStart)
{
    auto held = AddBrick("held");
    kd::CSafeBrick h(held.get(), Level.get());
    kd::CSafeBrickIterator cursor(Level.get());
    ASSERT_FALSE(cursor.IsEnd());

    Level->Clear();
    EXPECT_FALSE(h.IsExists());
    EXPECT_FALSE(kd::CBrick::IsExists(held.get()));
    EXPECT_TRUE(cursor.IsEnd());
    // Between levels there is nothing to act on: the use is reported and refused.
    EXPECT_EQ(h.GetBrick(), nullptr);
    EXPECT_EQ(cursor.GetBrick(), nullptr);
    EXPECT_EQ(Out.Take(), GoneLine("held") + "last line repeated 1 more times\n"); // each use, the second counted

    Level->Init(*Campaign.GetLevel(0));
    ASSERT_NE(kd::CLevel::GetDummyBrick(), nullptr);
    EXPECT_FALSE(h.IsExists()) << "the brick still lives, but not for this level";
    EXPECT_EQ(h.GetBrick(), kd::CLevel::GetDummyBrick());
    Out.Take();
}

TEST_F(SafeBrickLevel, ANewBrickAtTheAddressOfAGoneOneIsNotTakenForIt)
{
    // The brick is built and destroyed in place twice, so the second brick
    // has exactly the first one's address.
    alignas(kd::CBrick) unsigned char storage[sizeof(kd::CBrick)];
    kd::CBrick* first = new (storage) kd::CBrick();
    kd::CSafeBrick old(first, Level.get());
    ASSERT_TRUE(old.IsExists());
    first->~CBrick();

    kd::CBrick* second = new (storage) kd::CBrick();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_TRUE(kd::CBrick::IsExists(second));
    EXPECT_FALSE(old.IsExists());
    EXPECT_EQ(old.GetBrick(), Placeholder);
    EXPECT_EQ(Out.Take(), GoneLine());
    kd::CSafeBrick fresh(second, Level.get());
    EXPECT_TRUE(fresh.IsExists());
    EXPECT_FALSE(fresh == old);
    second->~CBrick();
    EXPECT_FALSE(fresh.IsExists());
}

TEST_F(SafeBrickLevel, ACursorWalksTheBricksInListOrderAndStaysAtTheEnd)
{
    AddBrick("x");
    AddBrick("y");
    AddBrick("z");
    kd::CSafeBrickIterator cur(Level.get());
    std::string seen;
    for (int i = 0; i < 5; ++i, cur.Next())
        seen += cur.IsEnd() ? "." : cur.GetBrick()->GetId();
    EXPECT_EQ(seen, "xyz..");
    EXPECT_EQ(Out.Take(), "");
    // A brick added later is not reached by a cursor that has ended.
    AddBrick("w");
    EXPECT_TRUE(cur.IsEnd());
    EXPECT_EQ(cur.GetBrick(), Placeholder);
    EXPECT_EQ(Out.Take(), GoneLine());

    Level->GetBricks().clear();
    kd::CSafeBrickIterator empty(Level.get());
    EXPECT_TRUE(empty.IsEnd());
    EXPECT_EQ(empty.GetBrick(), Placeholder);
    EXPECT_EQ(Out.Take(), GoneLine());
    EXPECT_TRUE(kd::CSafeBrickIterator().IsEnd());
}

TEST_F(SafeBrickLevel, PlusMovesANewCursorAndLeavesTheOldOne)
{
    AddBrick("x");
    AddBrick("y");
    AddBrick("z");
    const kd::CSafeBrickIterator cur(Level.get());
    struct Case
    {
        int n;
        const char* id; // "" for the end
    } cases[] = {{0, "x"}, {-1, "x"}, {1, "y"}, {2, "z"}, {3, ""}, {100, ""}};
    for (const Case& c : cases)
    {
        kd::CSafeBrickIterator moved = cur + c.n;
        EXPECT_EQ(moved.IsEnd(), *c.id == 0) << c.n;
        EXPECT_EQ(moved.GetCurrent().GetId(), c.id) << c.n;
        EXPECT_EQ(cur.GetCurrent().GetId(), "x");
    }
    EXPECT_EQ(Out.Take(), "");
}

TEST_F(SafeBrickLevel, ACursorWhoseEntryLeftTheListHasEndedForGood)
{
    AddBrick("x");
    auto y = AddBrick("y");
    AddBrick("z");
    kd::CSafeBrickIterator cur(Level.get());
    cur.Next();
    ASSERT_EQ(cur.GetCurrent().GetId(), "y");

    // y leaves the list but lives on (held here): its entry is freed.
    Unlink(y.get());
    EXPECT_TRUE(cur.IsEnd());
    kd::CSafeBrickIterator moved = cur + 1;
    EXPECT_TRUE(moved.IsEnd()) << "+ stops at a removed entry";
    cur.Next();
    EXPECT_TRUE(cur.IsEnd());
    EXPECT_EQ(cur.GetBrick(), Placeholder);
    EXPECT_EQ(Out.Take(), GoneLine("y"));

    // The entry goes back in: a fresh node, and the old cursor stays ended.
    Level->AddBrick(y);
    cur.Next();
    EXPECT_TRUE(cur.IsEnd());
    Out.Take();
}

TEST_F(SafeBrickLevel, ACursorOfADestroyedLevelNeverTouchesItsList)
{
    kd::CLevel* other = new kd::CLevel(&Window, &Player);
    kd::LevelPtr held(other);
    other->AddBrick(MakeBrick("x"));
    kd::CSafeBrickIterator cur(other);
    ASSERT_FALSE(cur.IsEnd());
    held.reset(); // the list goes with the level
    EXPECT_TRUE(cur.IsEnd());
    cur.Next();
    kd::CSafeBrickIterator moved = cur + 1;
    EXPECT_TRUE(moved.IsEnd());
    EXPECT_EQ(cur.GetBrick(), nullptr) << "its reset took the placeholder too";
    EXPECT_EQ(Out.Take(), GoneLine("x"));
}

// A brick still held when the process ends, by a holder made before any
// brick (as the level is held while Lua's panic or another exit() ends the
// process): exit() destroys statics in the reverse order of their making, so
// the holder lets the brick go after everything made with the first brick.
// Its going must not read freed memory (the test build's AddressSanitizer
// would end the process with an error).
TEST(ExistingBricks, ABrickHeldUntilTheProcessEndsGoesWithoutReadingFreedMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: no brick was made in it yet
    EXPECT_EXIT(
        {
            static boost::intrusive_ptr<kd::CBrick> held;
            held.reset(new kd::CBrick());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
