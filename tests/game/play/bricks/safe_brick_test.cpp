// Script handles on bricks and the cursor over the level's brick list: the
// existence registry with its serials, the check that reports a gone brick
// and hands out the placeholder, and a cursor that never follows an entry
// that has left the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "LevelBuildFixture.h"
#include "game/campaign/DataLimits.h"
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

// What a level script keeps of bricks' identifiers, seen in what it can keep
// besides. The script first fills its share with texts it keeps for the
// whole level (one at a time, so that the collection for the share comes
// between them) and lets 4 MiB of them go; then it measures the room left by
// keeping tables of 16 numbers (a few hundred bytes each) until the share
// refuses one. The room is measured with no handle kept; then with handles on
// one brick that died, whose one identifier they keep; then with as many
// handles more, each on a brick that died, of an identifier of its own of the
// longest length: each such identifier is paid from the share, so the room
// shrinks by at least its length for each. Once the script has let every
// handle go, the room is what it was first: the identifiers' charges are
// given back. Bricks of new identifiers were made, killed and let go once
// before the first measure, so that what the state grows once for them
// (Lua's own tables) is in every measure.
typedef leveltest::LevelBuildFixture BrickIdsInTheShare;

TEST_F(BrickIdsInTheShare, AnIdentifierOnlyHandlesKeepIsPaidFromTheShareUntilTheLastGoes)
{
    const int handles = 1000;
    leveltest::CapturedStderr out;
    leveltest::CapturedErrors errors;
    kd::le::CLevelEntry& entry =
        Entry("<layer><brick id=\"keeper\" template=\"red\" size=\"50 26\" pos=\"700 550\" ps=\"4\"/></layer>");
    entry.GetData().Script =
        "local K, LONGEST = " + std::to_string(handles) + ", " + std::to_string(kd::le::MaxBrickIdBytes) + "\n" +
        R"lua(
local function Id(i) local head = 'n' .. i return head .. string.rep('x', LONGEST - #head) end
local function At(i) return 20 + (i % 100) * 7, 100 + math.floor(i / 100) * 9 end
local slots = {} for i = 1, 30000 do slots[i] = false end
local function Room()
  local n = 0
  local function fill() for i = 1, 50 do n = n + 1 slots[n] = {0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0} end end
  while n < 30000 and pcall(fill) do end
  for i = 1, n do slots[i] = false end
  return n
end
local texts, k = {}, 0 for i = 1, 200 do texts[i] = false end
local function keepText() k = k + 1 texts[k] = string.rep('t', 262080) .. k for j = 1, 300 do end end
while pcall(keepText) do end
for i = k, k - 16, -1 do texts[i] = false end
Wait(0)
local function OwnHandles(first)
  local own = {}
  for i = 1, K do own[i] = g_Level.CreateBrick(Id(first + i), 'red', At(i)) own[i].SetDead(true) end
  return own
end
local once = OwnHandles(K) once = nil
Wait(0) Wait(0) Wait(0)
local before = Room() Wait(0)
local one, oneId = {}, Id(0)
local b = g_Level.CreateBrick(oneId, 'red', 400, 500)
for i = 1, K do one[i] = g_Level.GetBrick(oneId) end
b.SetDead(true) b = nil
Wait(0) Wait(0) Wait(0)
local withOne = Room() Wait(0)
local own = OwnHandles(0)
Wait(0) Wait(0) Wait(0)
local withOwn = Room() Wait(0)
one, own = nil, nil
Wait(0)
local after = Room() Wait(0)
Error('rooms ' .. before .. ' ' .. withOne .. ' ' .. withOwn .. ' ' .. after)
)lua";
    Level->Init(entry);
    std::string text;
    for (int f = 0; f < 40 && text.find("rooms") == std::string::npos; ++f)
    {
        Frame();
        text += out.Take();
    }
    std::istringstream rooms(text.substr(std::min(text.find("rooms"), text.size())));
    std::string word;
    long before = -1, withOne = -1, withOwn = -1, after = -1;
    rooms >> word >> before >> withOne >> withOwn >> after;
    ASSERT_EQ(word, "rooms") << text << leveltest::Joined(errors.Lines);
    std::printf("rooms: %ld, with handles on one brick %ld, on bricks of their own %ld, after %ld\n", before,
                withOne, withOwn, after);
    ASSERT_GT(withOwn, handles) << "the share had too little room to measure";
    // The identifiers alone: at least their length for each, in tables of at most 512 bytes.
    const long identifiers = (withOne - withOwn) - (before - withOne);
    EXPECT_GE(identifiers, handles * static_cast<long>(kd::le::MaxBrickIdBytes) / 512)
        << "the handles' own identifiers took " << identifiers << " tables' room";
    EXPECT_GE(after, before - handles / 8) << "the identifiers' charges were not given back";
    EXPECT_TRUE(errors.Reports().empty()) << leveltest::Joined(errors.Reports());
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
