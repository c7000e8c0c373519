// List classes with their iterator classes, and cursors over containers the
// host program owns: a display-mode record in a list class, a score table
// that lends cursors to scripts and can be destroyed under them.
#include "bind_test_support.h"

#include "qv/misc/GenericIterator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace qvbind;

namespace {

struct DisplayMode
{
    unsigned long Width = 0;
    unsigned long Height = 0;
    bool Bpp32 = false;
};
typedef std::list<DisplayMode> ModesT;

/// A list of modes whose objects take the places of lists that went, the
/// place freed last first, as the system's allocator may do at any time: a
/// list made right after one went is at that list's address.
struct ReusedModes : ModesT
{
    using ModesT::ModesT;
    static void* operator new(size_t size);
    static void operator delete(void* place);
};
constexpr size_t ReusedPlaces = 16;
alignas(ReusedModes) unsigned char g_Places[ReusedPlaces][sizeof(ReusedModes)];
size_t g_PlacesEverUsed = 0;
std::vector<void*> g_FreedPlaces; // the place freed last at the back
void* ReusedModes::operator new(size_t size)
{
    if (size != sizeof(ReusedModes))
        throw std::bad_alloc();
    if (!g_FreedPlaces.empty())
    {
        void* place = g_FreedPlaces.back();
        g_FreedPlaces.pop_back();
        return place;
    }
    if (g_PlacesEverUsed == ReusedPlaces)
        throw std::bad_alloc();
    return g_Places[g_PlacesEverUsed++];
}
void ReusedModes::operator delete(void* place)
{
    if (place)
        g_FreedPlaces.push_back(place);
}
/// Where a list is, for a script to compare (the text lasts until the next call).
const char* PlaceOf(const ReusedModes& list)
{
    static char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(&list));
    return text;
}

/// An object with a mode of its own, handed out by reference.
struct Screen
{
    Screen() { Mode.Width = 7; }
    const DisplayMode& GetMode() const { return Mode; }
    DisplayMode Mode;
};
const DisplayMode& ModeOf(const Screen& screen) { return screen.Mode; }

void Available(ModesT& modes)
{
    modes.assign(3, DisplayMode());
    unsigned long width = 640;
    for (DisplayMode& m : modes)
    {
        m.Width = width;
        m.Height = width * 3 / 4;
        m.Bpp32 = true;
        width += 160;
    }
}

struct Record
{
    int score = 0;
};
typedef std::vector<Record> Records;
typedef qv::misc::CGenericIterator<Records> RecordIterT;
typedef qv::misc::CConstGenericIterator<Records> ConstRecordIterT;

struct Table
{
    Records records;
    qv::misc::CContainerLife life;
    RecordIterT Iterate() { return RecordIterT(records, life); }
    ConstRecordIterT ConstIterate() const { return ConstRecordIterT(records, life); }
};
} // namespace

namespace qvbind {
namespace i {
template <>
struct ElementsOf<ReusedModes> : ElementsOf<ModesT>
{
};
} // namespace i
} // namespace qvbind

namespace {

std::unique_ptr<Table> g_Table;
Table* GetTable() { return g_Table.get(); }
void DropTable() { g_Table.reset(); }

void DeclareSequences()
{
    i::Namespace* gfx = NewNamespace("gfx");
    i::CCl<DisplayMode>* mode = Class<DisplayMode>("Mode");
    mode->Member("Width", &DisplayMode::Width).Member("Height", &DisplayMode::Height).Member("Bpp32", &DisplayMode::Bpp32);
    AddClass(gfx, mode); // the element class before the list that hands it out
    AddNamespace(gfx, i::DeclareListClass<ModesT>("ModesT"));
    AddNamespace(gfx, i::DeclareListClass<ReusedModes>("ReusedModesT"));
    AddFunction(gfx, Function("PlaceOf", &PlaceOf));
    i::CCl<Screen>* screen = Class<Screen>("Screen");
    screen->Constructor<>().Method("GetMode", &Screen::GetMode).Method("ModeOf", &ModeOf);
    AddClass(gfx, screen);
    AddFunction(gfx, Function("Available", &Available));
    CHost::GetDeclaringHost()->Insert(gfx);

    i::Namespace* game = NewNamespace("game");
    i::CCl<Record>* record = Class<Record>("Record");
    record->Member("score", &Record::score);
    i::CCl<Table>* table = Class<Table>("Table");
    table->Method("Iterate", &Table::Iterate).Method("ConstIterate", &Table::ConstIterate);
    AddClass(game, record);
    AddClass(game, table);
    AddClass(game, i::DeclareCursorClass<RecordIterT>("RecordIterT"));
    AddClass(game, i::DeclareCursorClass<ConstRecordIterT, false>("ConstRecordIterT"));
    AddFunction(game, Function("GetTable", &GetTable));
    AddFunction(game, Function("DropTable", &DropTable));
    CHost::GetDeclaringHost()->Insert(game);
}

class Sequences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_T.Declare(&DeclareSequences);
        EXPECT_EQ("", Run("M = gfx.ModesT"));
    }
    std::string Run(const std::string& code) { return m_T.Exec(code); }
    BindTestHost m_T;
};

} // namespace

TEST_F(Sequences, ListsBehaveAsLists)
{
    const char* checks[] = {
        "local l = M() assert(l.size() == 0 and l.empty() and l.begin() == l._end() and l.rbegin() == l.rend())",
        "local l = M(3) assert(l.size() == 3 and l.front().Width == 0 and l.back().Bpp32 == false)",
        "local l = M(2) l.front().Width = 9 local c = M(l) c.front().Width = 1 assert(l.front().Width == 9)",
        "local l = M() gfx.Available(l) local seen = {} local it = l.begin()\n"
        "while not (it == l._end()) do seen[#seen + 1] = it.value.Width it.inc() end\n"
        "assert(#seen == 3 and seen[1] == 640 and seen[3] == 960)",
        "local l = M() gfx.Available(l) local seen = {} local it = l.rbegin()\n"
        "while not (it == l.rend()) do seen[#seen + 1] = it.value.Width it.inc() end\n"
        "assert(#seen == 3 and seen[1] == 960 and seen[3] == 640)",
        "local l = M() gfx.Available(l) local it = l.begin() it.value.Width = 1\n"
        "assert(l.front().Width == 1) l.back().Height = 2 assert(l.rbegin().value.Height == 2)",
        "local l = M() gfx.Available(l) local after = l.erase(l.begin()) assert(after == l.begin() and l.size() == 2)\n"
        "local last = l.begin() last.inc() assert(l.erase(last) == l._end())",
        "local l = M() gfx.Available(l) local pos = l.begin() pos.inc() local r = l.front()\n"
        "local new = l.insert(pos, r) assert(new.value.Width == 640 and l.size() == 4) new.inc() assert(new == pos)",
        "local l = M(3) l.front().Width = 5 l.resize(1) assert(l.size() == 1 and l.front().Width == 5)\n"
        "l.resize(4) assert(l.size() == 4 and l.back().Width == 0) l.resize(6, l.front()) assert(l.back().Width == 5)",
        "local l = M() gfx.Available(l) local c = M() c.assign(l.rbegin(), l.rend()) assert(c.front().Width == 960)\n"
        "c.assign(2, l.front()) assert(c.size() == 2 and c.back().Width == 640)\n"
        "c.insert(c.begin(), l.begin(), l._end()) assert(c.size() == 5 and c.front().Width == 640)",
        "local l = M() assert(l.max_size() == 357913941) l.push_back(M(1).front()) l.front().Width = -1\n"
        "assert(l.front().Width == 4294967295)",
        "local a, b = M(1), M(2) a.merge(b) assert(a.size() == 3 and b.size() == 0) a.remove(a.front()) assert(a.size() == 3)",
        "local l = M(2) l.front().Width = 1 l.reverse() assert(l.back().Width == 1) l.swap(M(5)) assert(l.size() == 5)",
        // a const list hands out const positions, including the reverse ones
        "local l = M(2) local c = __const(l) local it = c.rbegin() assert(__get_type(it) == 'gfx.ModesT.const_reverse_iterator')\n"
        "assert(__get_type(c.begin()) == 'gfx.ModesT.const_iterator')",
    };
    for (const char* check : checks)
        EXPECT_EQ("", Run(check)) << check;
}

TEST_F(Sequences, PositionsAreCheckedAtEveryUse)
{
    struct Case
    {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"M().begin().inc()", "iterator: advanced past the end of its list"},
        {"M(1).begin().dec()", "iterator: moved before the beginning of its list"},
        {"M(1).rend().inc()", "iterator: moved before the beginning of its list"},
        {"local x = M()._end().value", "iterator: the position is the end of its list"},
        {"local x = M().rbegin().value", "iterator: the position is before the first element"},
        {"local l = M(1) local it = l.begin() l.clear() local x = it.value", "iterator: its element was erased"},
        {"local l = M(2) local it = l.begin() l.pop_front() it.inc()", "iterator: its element was erased"},
        {"local l = M(2) local it = l.begin() local c = M(1) l.pop_front() c.assign(it, l._end())", "iterator: its element was erased"},
        {"local l = M(2) local it = l.begin() l.pop_front() return it == l.begin()", "iterator: its element was erased"},
        {"local l = M(2) local it = l.begin() l.pop_front() return l.begin() == it", "iterator: its element was erased"},
        {"local l = M(1) local it = l.begin() l.swap(3) it.inc()", "iterator: its element was erased"},
        // carried into a list that then goes, at the end of it
        {"local l = M(1) local it = l.begin() do local o = M() l.swap(o) it.inc() end collectgarbage() collectgarbage()\n"
         "it.dec()", "iterator: its list is gone"},
        {"M().front()", "list: the list is empty"},
        {"M().pop_back()", "list: the list is empty"},
        {"local l = M(1) l.erase(l._end())", "list: erase at the end position"},
        {"local a, b = M(1), M(1) a.erase(b.begin())", "list: the iterator belongs to another list"},
        {"local l = M(3) l.erase(l._end(), l.begin())", "list: the range's last position comes before its first"},
        {"local a, b = M(1), M(1) a.assign(a.begin(), b._end())", "list: the iterators of a range belong to different lists"},
        {"M(-1)", "list: the count is above max_size"},
        {"M(1).resize(357913942)", "list: the count is above max_size"},
    };
    for (const Case& c : cases)
    {
        std::string error = Run(c.code);
        EXPECT_NE(std::string::npos, error.find(c.error)) << c.code << " gave: " << error;
    }
    EXPECT_EQ(0u, m_T.Host().GetImplicitCreatedStackSize());
}

// A position holds its node while the node exists: swap and merge carry it
// into the other list, which it then walks; a count where a list is expected
// stands for that many default elements.
TEST_F(Sequences, PositionsFollowTheirNodeIntoAnotherList)
{
    const char* checks[] = {
        "local a, b = M(), M(1) gfx.Available(a) local p = a.begin() p.inc() a.swap(b)\n"
        "assert(p.value.Width == 800) p.inc() assert(p.value.Width == 960) p.inc() assert(p == b._end())\n"
        "p.dec() p.dec() p.dec() assert(p == b.begin() and not pcall(p.dec))",
        "local a, b = M(1), M() gfx.Available(b) local p, q, e = b.begin(), b.begin(), b.rbegin() a.merge(b)\n"
        "assert(b.empty() and a.size() == 4 and p.value.Width == 640) p.inc() p.inc() p.inc() assert(p == a._end())\n"
        "assert(e == b.rend() and not pcall(function() return e.value end))\n"
        "q.dec() assert(q == a.begin()) a.erase(q, a._end()) assert(a.empty() and p == a._end())\n"
        "assert(not pcall(function() return q.value end))",
        // a position that came to the end of the other list belongs to it
        "local a, b = M(1), M(1) local p = a.begin() a.swap(b) p.inc() assert(p == b._end() and not (p == a._end()))\n"
        "b.insert(p, M(1).front()) assert(b.size() == 2) assert(not pcall(a.insert, p, M(1).front()))",
        // positions at nodes that stayed, after elements came and went around them
        "local l = M() gfx.Available(l) local p = l.begin() p.inc() l.pop_front() l.pop_back() l.push_front(M(1).front())\n"
        "l.reverse() l.reverse() assert(p.value.Width == 800) p.dec() assert(p == l.begin())",
        "local l = M() gfx.Available(l) local f = l.front() l.swap(3) assert(l.size() == 3 and l.front().Width == 0)\n"
        "assert(not pcall(function() return f.Width end)) l.swap(true) assert(l.size() == 1)",
        "local l = M(1) l.merge(2) assert(l.size() == 3) l.merge(false) assert(l.size() == 3) l.merge(l) assert(l.size() == 3)",
    };
    for (const char* check : checks)
        EXPECT_EQ("", Run(check)) << check;
    m_T.Collect();
    EXPECT_EQ(0u, i::g_ElementReferenceCount);
}

// Merges between lists that both have positions: the positions of either
// list walk the list merged into, whichever way the lists were merged, after
// chains of merges and swaps and with positions collected between the steps.
TEST_F(Sequences, PositionsOfBothListsOfAMergeWalkTheListMergedInto)
{
    // L(...) is a list of modes of those widths; In(p, l) says whether p walks
    // to l's end (and puts it back).
    EXPECT_EQ("", Run("function L(...) local l = M(select('#', ...)) local p = l.begin()\n"
                      "  for i = 1, select('#', ...) do p.value.Width = select(i, ...) p.inc() end return l end\n"
                      "function In(p, l) local n, at = 0, true\n"
                      "  while not (p == l._end()) do\n"
                      "    if n == l.size() or not pcall(p.inc) then at = false break end n = n + 1 end\n"
                      "  for i = 1, n do p.dec() end return at end"));
    const char* checks[] = {
        "local a, b = L(1), L(2, 3) local pa, pb = a.begin(), b.begin() a.merge(b) collectgarbage()\n"
        "pb.inc() pb.inc() assert(pb == a._end()) pa.inc() assert(pa.value.Width == 2 and In(pa, a))",
        "local a, b = L(1), L(2, 3) local pa, pb = a.begin(), b.begin() b.merge(a) pb = nil collectgarbage()\n"
        "assert(In(pa, b)) pa.dec() assert(pa.value.Width == 3) pa.inc() pa.inc() assert(pa == b._end())",
        // the list merged away had been merged into before: its chain goes above the other's
        "local a, b, c = L(1), L(2), L(3) local pa, pb, pc = a.begin(), b.begin(), c.begin() a.merge(b) c.merge(a)\n"
        "pc = nil collectgarbage() assert(In(pa, c) and In(pb, c) and a.empty() and c.size() == 3)\n"
        "a.push_back(c.front()) local qa = a.begin() assert(In(qa, a) and not In(pb, a) and pb.value.Width == 2)\n"
        "c.merge(a) assert(In(qa, c) and In(pa, c)) pa.dec() assert(pa == c.begin())",
        // a root with a chain below it goes below another root and then goes (nothing
        // holds it, or no longer): the chain below moves up to the other root
        "local a, b, d, e = L(1), L(2), L(3), L(4) local pa, pb, pd, pe = a.begin(), b.begin(), d.begin(), e.begin()\n"
        "a.merge(b) d.merge(e) pa = nil collectgarbage() d.merge(a) collectgarbage()\n"
        "assert(In(pb, d) and In(pd, d) and In(pe, d) and d.size() == 4 and pb.value.Width == 2)",
        "local a, b, d, e = L(1), L(2), L(3), L(4) local pa, pb, pd, pe = a.begin(), b.begin(), d.begin(), e.begin()\n"
        "a.merge(b) d.merge(e) d.merge(a) pa = nil collectgarbage()\n"
        "assert(In(pb, d) and In(pd, d) and In(pe, d) and d.size() == 4 and pb.value.Width == 2)",
        // the same with three chains below the root that goes: every one of them moves up
        "local a, b, c, f, d, e = L(1), L(2), L(3), L(6), L(4), L(5)\n"
        "local pa, pb, pc, pf, pd, pe = a.begin(), b.begin(), c.begin(), f.begin(), d.begin(), e.begin()\n"
        "a.merge(b) a.merge(c) a.merge(f) d.merge(e) pa = nil collectgarbage() d.merge(a) collectgarbage()\n"
        "assert(In(pb, d) and In(pc, d) and In(pf, d) and In(pd, d) and d.size() == 6)\n"
        "assert(pb.value.Width == 2 and pc.value.Width == 3 and pf.value.Width == 6)\n"
        "pb, pc, pf, pd, pe = nil, nil, nil, nil, nil collectgarbage()",
        // the root with three chains below went below another root while held; the
        // position holding it finds its list and lets go of it: its chains move up
        "local a, b, c, f, d, e = L(1), L(2), L(3), L(6), L(4), L(5)\n"
        "local pa, pb, pc, pf, pd, pe = a.begin(), b.begin(), c.begin(), f.begin(), d.begin(), e.begin()\n"
        "a.merge(b) a.merge(c) a.merge(f) d.merge(e) d.merge(a) assert(In(pa, d))\n"
        "assert(In(pb, d) and In(pc, d) and In(pf, d) and pf.value.Width == 6)\n"
        "pa, pb, pc, pf, pd, pe = nil, nil, nil, nil, nil collectgarbage()",
        // swaps between merges, positions on both sides, some collected after each step
        "local a, b, c = L(1), L(2), L(3) local p1, p2, p3 = a.begin(), b.begin(), c.begin()\n"
        "a.merge(b) a.swap(c) p3 = nil collectgarbage() assert(In(p1, c) and In(p2, c))\n"
        "local q = a.begin() b.push_back(q.value) local pb = b.begin() b.merge(c) collectgarbage()\n"
        "c.swap(b) c.merge(a) p1 = nil collectgarbage() assert(In(q, c) and In(pb, c) and In(p2, c))\n"
        "assert(c.size() == 4 and pb.value.Width == 3 and p2.value.Width == 2 and q.value.Width == 3)",
    };
    for (const char* check : checks)
        EXPECT_EQ("", Run(check)) << check;

    // Four lists merged and swapped at random, with positions taken on both
    // sides of each step, some dropped and collected: every position kept
    // stays at its element and walks the list that holds it now (where[w]
    // says which list holds the element of width w).
    EXPECT_EQ("", Run("local lists, where, held, seed, width = {M(), M(), M(), M()}, {}, {}, 7, 0\n"
                      "local function rand(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n + 1 end\n"
                      "local function take(i) local l = lists[i]\n"
                      "  if l.empty() then width = width + 1 l.push_back(M(1).front()) l.back().Width = width where[width] = i end\n"
                      "  local p = l.begin() for k = 2, rand(l.size()) do p.inc() end held[#held + 1] = {p, p.value.Width}\n"
                      "end\n"
                      "local function check() for _, h in ipairs(held) do\n"
                      "  assert(h[1].value.Width == h[2] and In(h[1], lists[where[h[2]]]), 'width ' .. h[2]) end end\n"
                      "for step = 1, 200 do\n"
                      "  local i, j = rand(4), rand(4) take(i) take(j)\n"
                      "  if rand(3) == 1 then lists[i].swap(lists[j])\n"
                      "    for w, at in pairs(where) do if at == i then where[w] = j elseif at == j then where[w] = i end end\n"
                      "  else lists[j].merge(lists[i]) for w, at in pairs(where) do if at == i then where[w] = j end end end\n"
                      "  while #held > 40 or #held > 0 and rand(3) == 1 do table.remove(held, rand(#held)) end\n"
                      "  collectgarbage()\n"
                      "  if rand(4) == 1 then check() end\n"
                      "end\n"
                      "check() held = nil"));
    m_T.Collect();
}

// However many merges come between lists at a node that positions hold, the
// chains of nodes alive stay within the positions held plus the lists, and
// every held position still finds its list.
TEST_F(Sequences, ChainsOfNodesStayFewWhateverTheMerges)
{
    m_T.Collect();
    const size_t before = i::LiveListChains();
    // 1,000 positions at x in a; x goes back and forth between a and b, a
    // fresh position taken in the list merged into each time: 100,000 merges.
    // Every fourth time, a list whose chain no position holds any more, with
    // the chain of a held position below it, is merged into a too, and that
    // position then finds its list: 12,500 more merges.
    EXPECT_EQ("", Run("a, b = M(1), M() a.front().Width = 5 held = {} for i = 1, 1000 do held[i] = a.begin() end\n"
                      "function Merges(count) for k = 1, count do\n"
                      "  b.push_back(a.front()) local q = b.begin() b.merge(a) b.pop_front()\n"
                      "  a.push_back(b.front()) q = a.begin() a.merge(b) a.pop_front()\n"
                      "  if k % 4 == 0 then\n"
                      "    local c, d = M(1), M(1) local r, s = c.begin(), d.begin() c.merge(d) r.inc() r.inc()\n"
                      "    a.merge(c) s.inc() assert(s == a._end()) a.pop_back() a.pop_back()\n"
                      "  end\n"
                      "end end"));
    for (int thousands = 1; thousands <= 50; ++thousands)
    {
        ASSERT_EQ("", Run("Merges(1000) assert(a.size() == 1 and b.empty())"));
        m_T.Collect();
        ASSERT_LE(i::LiveListChains(), before + 1000 + 2 + 4) << "after " << thousands << ",000 rounds of merges";
    }
    EXPECT_EQ("", Run("for _, p in ipairs(held) do assert(p.value.Width == 5) p.inc() assert(p == a._end()) p.dec() end\n"
                      "b.swap(a) for _, p in ipairs(held) do assert(p == b.begin()) end"));
    EXPECT_LE(i::LiveListChains(), before + 1000 + 2 + 4);
    EXPECT_EQ("", Run("a, b, held, Merges = nil, nil, nil, nil"));
    m_T.Collect();
    EXPECT_EQ(before, i::LiveListChains());
}

// A list that goes while positions hold nodes carried into it: they report
// their element erased, and the next list made at its address (a
// ReusedModesT list takes the place freed last) starts with nothing of it:
// once those positions let go, a position taken in the new list still walks
// the list its node is merged into.
TEST_F(Sequences, AListThatGoesLeavesNothingToTheNextListAtItsAddress)
{
    struct Case
    {
        const char* Name;
        const char* Setup; ///< makes the list `a` and the positions `held`, and keeps nothing else of a
    };
    const Case cases[] = {
        {"the position at the carried node holds the list's chain",
         "a = R(1) local x = R(1) held = {x.begin()} a.merge(x)"},
        {"no position holds the list's chain; the carried node's chain is below it",
         "a = R(1) local pa = a.begin() local x = R(1) held = {x.begin()} a.merge(x)\n"
         "pa.inc() pa.inc() assert(pa == a._end()) pa = nil"},
        {"no position holds the list's chain; two carried nodes' chains are below it",
         "a = R(1) local pa = a.begin() local x, y = R(1), R(1) held = {x.begin(), y.begin()} a.merge(x) a.merge(y)\n"
         "pa.inc() pa.inc() pa.inc() assert(pa == a._end()) pa = nil"},
    };
    EXPECT_EQ("", Run("R = gfx.ReusedModesT"));
    for (const Case& c : cases)
    {
        m_T.Collect();
        const std::string code =
            std::string("local a, held\n") + c.Setup + "\n" +
            "local at = gfx.PlaceOf(a) a = nil collectgarbage()\n"
            "for _, p in ipairs(held) do local ok, e = pcall(function() return p.value end)\n"
            "  assert(not ok and e:find('its element was erased', 1, true), e) end\n"
            "local n = R(1) assert(gfx.PlaceOf(n) == at, 'the new list is not at the address of the one that went')\n"
            "local q = n.begin() held = nil collectgarbage()\n"
            "local b = R(1) b.merge(n) b.erase(q) assert(b.size() == 1 and n.empty())";
        EXPECT_EQ("", Run(code)) << c.Name;
    }
    m_T.Collect();
}

TEST_F(Sequences, WhatIsTakenFromAListKeepsItAlive)
{
    EXPECT_EQ("", Run("local it = M(2).begin() local r = M(1).front() collectgarbage()\n"
                      "it.inc() it.value.Width = 3 assert(it.value.Width == 3) r.Width = 2 assert(r.Width == 2)\n"
                      "it.inc() assert(not pcall(function() return it.value end))"));
}

TEST_F(Sequences, CursorsEndWithTheirContainer)
{
    g_Table.reset(new Table);
    g_Table->records.resize(3);
    for (int n = 0; n < 3; ++n)
        g_Table->records[n].score = 10 * (n + 1);
    EXPECT_EQ("", Run("local c = game.GetTable().Iterate() local sum = 0\n"
                      "while not c.IsEnd() do sum = sum + c.Get().score c.Get().score = 0 c.Next() end\n"
                      "assert(sum == 60)\n"
                      "v_cursor = game.GetTable().Iterate() v_const = game.GetTable().ConstIterate()"));
    EXPECT_EQ(0, g_Table->records[2].score);
    EXPECT_NE(std::string::npos, Run("v_const.Get().score = 1").find("const object"));
    EXPECT_NE(std::string::npos, Run("local c = game.GetTable().Iterate() c.Next() c.Next() c.Next() c.Get()")
                                     .find("iterator: used at or past the end"));
    EXPECT_NE(std::string::npos, Run("local c = game.GetTable().Iterate() for i = 1, 4 do c.Next() end")
                                     .find("iterator: used at or past the end"));
    // The table goes while scripts hold its cursors: they have ended, and using them is an error.
    DropTable();
    EXPECT_EQ("", Run("assert(v_cursor.IsEnd() and v_const.IsEnd())"));
    EXPECT_NE(std::string::npos, Run("v_cursor.Get()").find("iterator: its container no longer exists"));
    EXPECT_NE(std::string::npos, Run("v_const.Next()").find("iterator: its container no longer exists"));
    EXPECT_EQ("", Run("v_cursor, v_const = nil, nil"));
}

// An element taken from a list (front, back, the value of each kind of
// position, and what is made from it: a cast) is checked at every use: each
// way of erasing it turns it into a destroyed object. Writing the element in
// place keeps it and shows the new value; swap and merge move it, with what
// scripts hold of it, into the other list.
TEST_F(Sequences, ElementsTakenFromAListGoWithTheirElement)
{
    // Each list holds three modes, 640, 800 and 960 wide; every way takes the
    // first or the last (a const view of the list is another object for it).
    const char* ways[] = {"l.front()", "l.back()", "l.begin().value", "__const(__cast(l, gfx.ModesT)).begin().value",
                          "l.rbegin().value", "__const(__cast(l, gfx.ModesT)).rbegin().value", "__cast(l.front(), gfx.Mode)"};
    const char* erasures[] = {
        "while not l.empty() do l.pop_back() end",
        "while not l.empty() do l.pop_front() end",
        "while not l.empty() do l.erase(l.begin()) end",
        "l.erase(l.begin(), l._end())",
        "l.clear()",
        "l.resize(0)",
        "l.resize(0, M(1).front())",
        "l.assign(0, M(1).front())",
        "l.assign(l._end(), l._end())",
        "local other = M() l.swap(other) other.clear()",
        "local other = M() other.merge(l) other.pop_back() other.pop_front() other.pop_back()",
    };
    for (const char* way : ways)
        for (const char* erase : erasures)
        {
            const std::string code = std::string("local l = M() gfx.Available(l) local r = ") + way + "\n" + erase +
                                     "\nlocal w = r.Width";
            const std::string error = Run(code);
            EXPECT_NE(std::string::npos, error.find("Attempt to use a destroyed object of class gfx.Mode")) << code << "\ngave: " << error;
        }

    const char* kept[] = {
        // written in place: the reference shows the new value
        "local l = M() gfx.Available(l) local r = l.front() local s = l.back() l.begin().value = s assert(r.Width == 960)\n"
        "l.assign(2, M(1).front()) assert(r.Width == 0 and l.size() == 2)",
        // other elements go, this one stays
        "local l = M() gfx.Available(l) local r = l.back() l.pop_front() l.erase(l.begin()) l.resize(1) assert(r.Width == 960)",
        // swapped and merged away: still the element, now in the other list
        "local a, b = M(), M(2) gfx.Available(a) local r = a.front() a.swap(b) r.Width = 7 assert(b.front().Width == 7)\n"
        "a.clear() assert(r.Width == 7) local c = M() c.merge(b) b.clear() c.reverse() assert(c.back().Width == 7 and r.Width == 7)",
        // grows, reverses, gets new elements before it
        "local l = M(1) local r = l.front() l.push_front(M(1).front()) l.resize(50) l.reverse() r.Width = 5\n"
        "assert(l.rbegin().value.Width == 0) local it = l.begin() for i = 1, 48 do it.inc() end assert(it.value.Width == 5)",
    };
    for (const char* code : kept)
        EXPECT_EQ("", Run(code)) << code;

    // What scripts took of elements is forgotten once collected: nothing is followed any more.
    EXPECT_EQ("", Run("local l = M(3) kept = {l.front(), l.back(), l.begin().value} kept = nil"));
    m_T.Collect();
    EXPECT_EQ(0u, i::g_ElementReferenceCount);
}

// What a cursor's Get hands out is the element in its owner's container: the
// owner forgets it before it goes, and using it then is an error.
TEST_F(Sequences, ElementsACursorHandsOutGoWhenTheirOwnerForgetsThem)
{
    g_Table.reset(new Table);
    g_Table->records.resize(2);
    EXPECT_EQ("", Run("local c = game.GetTable().Iterate() first = c.Get() c.Next() second = c.Get() second.score = 4"));
    EXPECT_EQ(4, g_Table->records[1].score);
    i::ForgetElement(&g_Table->records, &g_Table->records[0]);
    EXPECT_NE(std::string::npos, Run("return first.score").find("destroyed object of class game.Record"));
    EXPECT_EQ("", Run("assert(second.score == 4)"));
    i::ForgetContainer(&g_Table->records);
    g_Table->records.clear();
    EXPECT_NE(std::string::npos, Run("second.score = 1").find("destroyed object of class game.Record"));
    EXPECT_EQ("", Run("first, second = nil, nil"));
    DropTable();
}

// A member a method hands out by reference keeps its object alive, whether
// the method is a member function or a function taking the object first.
TEST_F(Sequences, AMemberHandedOutByReferenceKeepsItsObjectAlive)
{
    EXPECT_EQ("", Run("local a, b = gfx.Screen().GetMode(), gfx.Screen().ModeOf() collectgarbage() collectgarbage()\n"
                      "assert(a.Width == 7 and b.Width == 7)"));
}
