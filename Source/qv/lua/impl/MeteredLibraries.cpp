// String and table functions for restricted bodies whose work is counted.
//
// Lua's pattern matching, string.rep and the shifting and sorting table
// functions run in C, where the instruction hook never sees them: one call
// with a pattern of many quantifiers over a few thousand characters, or an
// empty text repeated a billion times, keeps the game busy for minutes. The
// versions here charge their steps to the running body's budget.
//
// The pattern matcher follows Lua 5.1's pattern language and results exactly
// (classes, sets, captures, position captures, back references, %b, %f,
// anchors), with two additions: every step is counted, and the nesting of the
// matcher is bounded, so a long pattern cannot overflow the C stack.
//
// Written in plain C style on purpose: these functions raise Lua errors
// directly, so none of their locals may own anything.
#include "qv/lua/impl/RestrictedBudget.h"

#include <cctype>
#include <cstring>

namespace qv {
namespace lua {
namespace impl {

namespace {

// Sizes the fixed array in MatchState, so StartCapture must refuse a further capture before it
// writes one.
constexpr int MaxCaptures = 32;
constexpr char Esc = '%';
// A pattern holding none of these characters has nothing to interpret, which lets find skip the
// matcher and use FindPlain.
constexpr char Specials[] = "^$*+?.([%-";
// Both marks are negative because a closed capture's length is zero or more, so one field can hold
// either a length or a state.
constexpr ptrdiff_t CapUnfinished = -1;
constexpr ptrdiff_t CapPosition = -2;
/// Nesting of the matcher (each pattern item may add a level).
constexpr int MaxMatchDepth = 200;
/// Steps counted locally before one charge to the budget.
constexpr long StepsPerCharge = 256;

// The state of one library call. The text pointers borrow the bytes of a Lua string, which must
// stay on the stack or in an upvalue meanwhile. Entries of Capture below Level are meaningful;
// callers reset Level and Depth for each start position, while Steps runs on across them.
struct MatchState
{
    const char* SrcInit;
    const char* SrcEnd;
    lua_State* L;
    int Level;
    int Depth;
    long Steps;
    struct
    {
        const char* Init;
        ptrdiff_t Len;
    } Capture[MaxCaptures];
};

void InitState(MatchState* ms, lua_State* L, const char* s, size_t length)
{
    ms->L = L;
    ms->SrcInit = s;
    ms->SrcEnd = s + length;
    ms->Level = 0;
    ms->Depth = 0;
    ms->Steps = 0;
}

// Gathers steps so that the budget is not called for every character: 255 pending steps plus one
// make 256, which are charged together. Steps is cleared before the charge, so the same work is
// not counted again by Settle.
void Step(MatchState* ms, long n = 1)
{
    ms->Steps += n;
    if (ms->Steps < StepsPerCharge)
        return;
    long charged = ms->Steps;
    ms->Steps = 0;
    if (!ChargeWork(static_cast<size_t>(charged)))
        RaiseStop(ms->L);
}

// Charges what is left over at the end of a call.
void Settle(MatchState* ms)
{
    if (ms->Steps > 0 && !ChargeWork(static_cast<size_t>(ms->Steps)))
        RaiseStop(ms->L);
    ms->Steps = 0;
}

// The ctype functions need a value from 0 to 255, and a plain char may be negative for bytes above
// 127.
inline int Uchar(char c) { return static_cast<unsigned char>(c); }

// Takes the digit as a character and returns an index: '1' gives 0. "%0" gives -1 and is refused,
// as is a capture still open, such as the one in "(a%1)", because it has no length yet.
int CheckCapture(MatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->Level || ms->Capture[l].Len == CapUnfinished)
        return luaL_error(ms->L, "invalid capture index");
    return l;
}

// Searches from the newest capture down, so brackets close innermost first: in "((a)b)" the first
// ')' closes index 1 and the second closes index 0.
int CaptureToClose(MatchState* ms)
{
    int level = ms->Level;
    for (level--; level >= 0; level--)
        if (ms->Capture[level].Len == CapUnfinished)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the position just after one single-character item, which is where DoMatch looks for a
// quantifier. It also rejects unfinished items, so the functions that later read the item need not
// look for the end of the pattern.
const char* ClassEnd(MatchState* ms, const char* p)
{
    switch (*p++)
    {
    case Esc:
        if (*p == '\0')
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        // The body runs before the test for ']', so a bracket in first place is an ordinary
        // member: "[]a]" is the set of ']' and 'a'. An escaped character is skipped whole, so
        // "[%]]" does not end early.
        do
        {
            if (*p == '\0')
                luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == Esc && *p != '\0')
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

int MatchClass(int c, int cl)
{
    int res;
    switch (std::tolower(cl))
    {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = (c == 0); break;
    // Returns before the negation below, so an escaped character that is no class letter stands
    // for itself, upper case included: "%." matches only a dot.
    default: return cl == c;
    }
    // An upper-case letter is the complement of its class: "%D" accepts whatever "%d" rejects.
    if (std::isupper(cl))
        res = !res;
    return res;
}

// Expects p on the opening '[' and ec on the closing ']'. The variable sig is the answer for a
// member, so "[^...]" needs no second loop: a hit returns 0 and running out of members returns 1.
int MatchBracketClass(int c, const char* p, const char* ec)
{
    int sig = 1;
    if (*(p + 1) == '^')
    {
        sig = 0;
        p++;
    }
    while (++p < ec)
    {
        if (*p == Esc)
        {
            p++;
            if (MatchClass(c, Uchar(*p)))
                return sig;
        }
        else if (*(p + 1) == '-' && p + 2 < ec)
        {
            p += 2;
            if (Uchar(*(p - 2)) <= c && c <= Uchar(*p))
                return sig;
        }
        else if (Uchar(*p) == c)
            return sig;
    }
    return !sig;
}

// Tests one character against one item without looking at quantifiers. The caller must have
// checked that there is a character to read; ep comes from ClassEnd, so ep - 1 is the closing
// bracket of a set.
int SingleMatch(int c, const char* p, const char* ep)
{
    switch (*p)
    {
    case '.': return 1;
    case Esc: return MatchClass(c, Uchar(*(p + 1)));
    case '[': return MatchBracketClass(c, p, ep - 1);
    default: return Uchar(*p) == c;
    }
}

const char* Match(MatchState* ms, const char* s, const char* p);

// Here p points at the two delimiters after "%b". For "%b()" on "(a(b)c)d", cont goes 1, 2, 1, 0
// and the result points at 'd'. The closing delimiter is tested first, so if both are the same
// character, its next occurrence ends the match.
const char* MatchBalance(MatchState* ms, const char* s, const char* p)
{
    if (*p == 0 || *(p + 1) == 0)
        luaL_error(ms->L, "unbalanced pattern");
    if (s >= ms->SrcEnd || *s != *p)
        return nullptr;
    int b = *p;
    int e = *(p + 1);
    int cont = 1;
    while (++s < ms->SrcEnd)
    {
        Step(ms);
        if (*s == e)
        {
            if (--cont == 0)
                return s + 1;
        }
        else if (*s == b)
            cont++;
    }
    return nullptr;
}

// Greedy repetition: takes as many characters as fit, then gives them back one at a time until the
// rest matches. For "a*ab" on "aaab", i reaches 3, the rest fails there, and it succeeds at i = 2.
// The count is signed because the loop ends by passing below zero.
const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0;
    while (s + i < ms->SrcEnd && SingleMatch(Uchar(*(s + i)), p, ep))
    {
        Step(ms);
        i++;
    }
    while (i >= 0)
    {
        const char* res = Match(ms, s + i, ep + 1);
        if (res)
            return res;
        i--;
    }
    return nullptr;
}

// Tries the rest of the pattern first and takes one more character only when that fails, giving
// the shortest repetition. It has no Step of its own, since each try enters DoMatch, which counts
// one.
const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;)
    {
        const char* res = Match(ms, s, ep + 1);
        if (res)
            return res;
        if (s < ms->SrcEnd && SingleMatch(Uchar(*s), p, ep))
            s++;
        else
            return nullptr;
    }
}

// Opens a capture and matches the whole remaining pattern inside this call, so that a failure can
// remove the capture again before the caller tries another alternative. A position capture is
// complete at once and needs no EndCapture.
const char* StartCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what)
{
    int level = ms->Level;
    if (level >= MaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->Capture[level].Init = s;
    ms->Capture[level].Len = what;
    ms->Level = level + 1;
    const char* res = Match(ms, s, p);
    if (!res)
        ms->Level--;
    return res;
}

// A failed rest reopens the capture so that backtracking can close it elsewhere. With "(a*)ab" on
// "aab" it is first closed at length 2, reopened, then closed at length 1, where the rest matches.
const char* EndCapture(MatchState* ms, const char* s, const char* p)
{
    int l = CaptureToClose(ms);
    ms->Capture[l].Len = s - ms->Capture[l].Init;
    const char* res = Match(ms, s, p);
    if (!res)
        ms->Capture[l].Len = CapUnfinished;
    return res;
}

const char* MatchCapture(MatchState* ms, const char* s, int l)
{
    l = CheckCapture(ms, l);
    size_t len = static_cast<size_t>(ms->Capture[l].Len);
    // Charged before the comparison, one step per 16 bytes; shorter captures add nothing beyond
    // the step DoMatch already counted.
    Step(ms, static_cast<long>(len / 16));
    if (static_cast<size_t>(ms->SrcEnd - s) >= len && std::memcmp(ms->Capture[l].Init, s, len) == 0)
        return s + len;
    return nullptr;
}

// Returns the end of the match or null. Items that leave no alternative behind jump back to init
// instead of recursing, so a plain run of characters stays at one nesting level: "abc" matching
// fully takes four steps, the last for the pattern's end, at depth 1. Items that may need
// backtracking go through Match.
const char* DoMatch(MatchState* ms, const char* s, const char* p)
{
init:
    Step(ms);
    switch (*p)
    {
    case '(':
        if (*(p + 1) == ')')
            return StartCapture(ms, s, p + 2, CapPosition);
        return StartCapture(ms, s, p + 1, CapUnfinished);
    case ')':
        return EndCapture(ms, s, p + 1);
    case Esc:
        switch (*(p + 1))
        {
        case 'b':
            s = MatchBalance(ms, s, p + 2);
            if (!s)
                return nullptr;
            // Skips the percent sign, the 'b' and both delimiters.
            p += 4;
            goto init;
        case 'f':
        {
            p += 2;
            if (*p != '[')
                luaL_error(ms->L, "missing '[' after '%%f' in pattern");
            const char* ep = ClassEnd(ms, p);
            // A frontier compares the characters on both sides of s and consumes neither. The
            // edges of the text count as '\0', so "%f[%w]" matches at the start of "cat": '\0' is
            // outside the set and 'c' is inside.
            char previous = (s == ms->SrcInit) ? '\0' : *(s - 1);
            char current = (s < ms->SrcEnd) ? *s : '\0';
            if (MatchBracketClass(Uchar(previous), p, ep - 1) || !MatchBracketClass(Uchar(current), p, ep - 1))
                return nullptr;
            p = ep;
            goto init;
        }
        default:
            if (std::isdigit(Uchar(*(p + 1))))
            {
                s = MatchCapture(ms, s, Uchar(*(p + 1)));
                if (!s)
                    return nullptr;
                p += 2;
                goto init;
            }
            goto dflt;
        }
    case '\0':
        return s;
    case '$':
        // The dollar sign is an anchor only as the last pattern character; anywhere else it is
        // matched as an ordinary one.
        if (*(p + 1) == '\0')
            return (s == ms->SrcEnd) ? s : nullptr;
        goto dflt;
    default:
    dflt:
    {
        const char* ep = ClassEnd(ms, p);
        // At the end of the text m is 0 without reading a character, yet '?', '*' and '-' can
        // still succeed by matching nothing.
        int m = s < ms->SrcEnd && SingleMatch(Uchar(*s), p, ep);
        switch (*ep)
        {
        case '?':
        {
            const char* res;
            // Tries with the character first; if the rest then fails, the loop goes on from the
            // same s as though the item were absent.
            if (m && (res = Match(ms, s + 1, ep + 1)) != nullptr)
                return res;
            p = ep + 1;
            goto init;
        }
        case '*':
            return MaxExpand(ms, s, p, ep);
        case '+':
            // The one required character is consumed here, so MaxExpand may fall back to zero
            // further ones.
            return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
        case '-':
            return MinExpand(ms, s, p, ep);
        default:
            if (!m)
                return nullptr;
            s++;
            p = ep;
            goto init;
        }
    }
    }
}

// The matcher's recursion passes through here, which makes this the one place to bound it: 200
// nested calls are accepted and the next raises an error. Depth is not restored on an error,
// because that abandons the whole call.
const char* Match(MatchState* ms, const char* s, const char* p)
{
    if (++ms->Depth > MaxMatchDepth)
        luaL_error(ms->L, "pattern too complex");
    const char* res = DoMatch(ms, s, p);
    --ms->Depth;
    return res;
}

// Without captures, index 0 means the whole match from s to e, which is why "%1" works in a gsub
// replacement for a pattern that has none. Other indices past Level are errors.
void PushOneCapture(MatchState* ms, int i, const char* s, const char* e)
{
    if (i >= ms->Level)
    {
        if (i == 0)
            lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
        else
            luaL_error(ms->L, "invalid capture index");
        return;
    }
    ptrdiff_t l = ms->Capture[i].Len;
    if (l == CapUnfinished)
        luaL_error(ms->L, "unfinished capture");
    // Position captures yield a number counted from 1, so "()" at the very start of the text gives
    // 1.
    if (l == CapPosition)
        lua_pushinteger(ms->L, ms->Capture[i].Init - ms->SrcInit + 1);
    else
        lua_pushlstring(ms->L, ms->Capture[i].Init, static_cast<size_t>(l));
}

// Passing a null s suppresses the whole-match fallback. FindAux does so for find, which has
// already pushed the match's bounds and adds only explicit captures.
int PushCaptures(MatchState* ms, const char* s, const char* e)
{
    int levels = (ms->Level == 0 && s) ? 1 : ms->Level;
    luaL_checkstack(ms->L, levels, "too many captures");
    for (int i = 0; i < levels; i++)
        PushOneCapture(ms, i, s, e);
    return levels;
}

// Negative positions count from the end: with length 5, -1 becomes 5, while -7 falls before the
// start and becomes 0. FindAux then subtracts one and clamps to the text.
ptrdiff_t RelativePosition(ptrdiff_t pos, size_t len)
{
    if (pos < 0)
        pos += static_cast<ptrdiff_t>(len) + 1;
    return pos >= 0 ? pos : 0;
}

// A plain search; every candidate position costs the length compared.
const char* FindPlain(MatchState* ms, const char* s1, size_t l1, const char* s2, size_t l2)
{
    if (l2 == 0)
        return s1;
    if (l2 > l1)
        return nullptr;
    // From here l2 counts the pattern's bytes after the first and l1 the possible start positions:
    // a text of 5 and a pattern of 3 leave 3 starts. This keeps each memcmp inside the text.
    l2--;
    l1 = l1 - l2;
    const char* init;
    while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr)
    {
        Step(ms, 1 + static_cast<long>(l2 / 16) + static_cast<long>((init - s1) / 64));
        init++;
        if (std::memcmp(init, s2 + 1, l2) == 0)
            return init - 1;
        l1 -= static_cast<size_t>(init - s1);
        s1 = init;
    }
    return nullptr;
}

// Serves find and match, which differ only in their results and in the plain search reserved for
// find. For "l+" in "hello", s1 - s is 2 and res - s is 4, so find returns 3 and 4.
int FindAux(lua_State* L, bool find)
{
    size_t l1, l2;
    const char* s = luaL_checklstring(L, 1, &l1);
    const char* p = luaL_checklstring(L, 2, &l2);
    ptrdiff_t init = RelativePosition(luaL_optinteger(L, 3, 1), l1) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > l1)
        init = static_cast<ptrdiff_t>(l1);
    MatchState ms;
    InitState(&ms, L, s, l1);
    if (find && (lua_toboolean(L, 4) || std::strpbrk(p, Specials) == nullptr))
    {
        const char* s2 = FindPlain(&ms, s + init, l1 - static_cast<size_t>(init), p, l2);
        Settle(&ms);
        if (s2)
        {
            lua_pushinteger(L, s2 - s + 1);
            lua_pushinteger(L, s2 - s + static_cast<ptrdiff_t>(l2));
            return 2;
        }
    }
    else
    {
        bool anchor = *p == '^';
        if (anchor)
            p++;
        const char* s1 = s + init;
        do
        {
            ms.Level = 0;
            ms.Depth = 0;
            const char* res = Match(&ms, s1, p);
            if (res)
            {
                Settle(&ms);
                if (find)
                {
                    lua_pushinteger(L, s1 - s + 1);
                    lua_pushinteger(L, res - s);
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, res);
            }
        } while (s1++ < ms.SrcEnd && !anchor);
        Settle(&ms);
    }
    lua_pushnil(L);
    return 1;
}

int Find(lua_State* L) { return FindAux(L, true); }
int MatchFunction(lua_State* L) { return FindAux(L, false); }

// The iterator's upvalues are the text, the pattern and the offset where the next search starts. A
// leading '^' is not stripped here, so the matcher treats it as an ordinary character. Returning
// no values ends a generic for loop.
int GmatchAux(lua_State* L)
{
    size_t ls;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    MatchState ms;
    InitState(&ms, L, s, ls);
    for (const char* src = s + static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3))); src <= ms.SrcEnd; src++)
    {
        ms.Level = 0;
        ms.Depth = 0;
        const char* e = Match(&ms, src, p);
        if (e)
        {
            Settle(&ms);
            lua_Integer newStart = e - s;
            // Without this step an empty match would be found at the same place forever. On "ab"
            // with "x*" the stored offsets are 1, 2 and 3, and the last lies beyond the text, so
            // the iteration ends.
            if (e == src)
                newStart++; // an empty match moves on by one position
            lua_pushinteger(L, newStart);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
    }
    Settle(&ms);
    return 0;
}

// The checks also turn numbers into strings in place, so the iterator's upvalues are strings.
// Extra arguments are dropped so that exactly the text, the pattern and offset 0 become the three
// upvalues.
int Gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, GmatchAux, 3);
    return 1;
}

// Expands a replacement text: "%0" is the whole match, "%1" to "%9" are captures, and a percent
// sign before a non-digit yields that character, so "%%" gives one percent sign.
void AddString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    size_t l;
    const char* news = lua_tolstring(ms->L, 3, &l);
    Step(ms, static_cast<long>(l / 16));
    for (size_t i = 0; i < l; i++)
    {
        if (news[i] != Esc)
            luaL_addchar(b, news[i]);
        else
        {
            i++; // the escape itself
            if (!std::isdigit(Uchar(news[i])))
                luaL_addchar(b, news[i]);
            else if (news[i] == '0')
                luaL_addlstring(b, s, static_cast<size_t>(e - s));
            else
            {
                PushOneCapture(ms, news[i] - '1', s, e);
                luaL_addvalue(b);
            }
        }
    }
}

// Adds the replacement for one match. A function receives all captures, a table is indexed by the
// first one, and both fall back to the whole match when the pattern has none. A false or nil
// result keeps the original text, though Gsub still counts the match.
void AddValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = ms->L;
    switch (lua_type(L, 3))
    {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddString(ms, b, s, e);
        return;
    case LUA_TFUNCTION:
    {
        lua_pushvalue(L, 3);
        int n = PushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    }
    if (!lua_toboolean(L, -1))
    {
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<size_t>(e - s)); // keep the original text
    }
    else if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(b);
}

int Gsub(lua_State* L)
{
    size_t srcl;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checkstring(L, 2);
    int tr = lua_type(L, 3);
    // The default limit is one more than the length because an empty pattern also matches at the
    // end: "abc" has four such places.
    int maxS = luaL_optint(L, 4, static_cast<int>(srcl) + 1);
    bool anchor = *p == '^';
    if (anchor)
        p++;
    int n = 0;
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    MatchState ms;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    InitState(&ms, L, src, srcl);
    while (n < maxS)
    {
        ms.Level = 0;
        ms.Depth = 0;
        const char* e = Match(&ms, src, p);
        if (e)
        {
            n++;
            AddValue(&ms, &b, src, e);
        }
        // A non-empty match is skipped whole. Otherwise one character is copied, which also
        // guarantees progress after an empty match: replacing "" by "-" in "abc" gives "-a-b-c-"
        // with a count of 4.
        if (e && e > src)
            src = e;
        else if (src < ms.SrcEnd)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    Settle(&ms);
    // Copies the text left over when the count limit or an anchor stopped the loop early.
    luaL_addlstring(&b, src, static_cast<size_t>(ms.SrcEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

// string.rep: the copies are charged before they are made, and an empty text
// or a count below one costs nothing however large the count.
int Rep(lua_State* L)
{
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    lua_Integer n = luaL_checkinteger(L, 2);
    if (n <= 0 || l == 0)
    {
        lua_pushliteral(L, "");
        return 1;
    }
    // The product is taken in floating point so that the test itself cannot overflow: 65536 copies
    // of 32768 bytes make 2147483648, one above the limit, and are refused.
    if (static_cast<double>(n) * static_cast<double>(l) > 2147483647.0)
        return luaL_error(L, "%s", "string.rep: the result would be too long");
    size_t total = static_cast<size_t>(n) * l;
    // One step per 16 bytes plus one, so 100 copies of a 16-byte text cost 101.
    if (!ChargeWork(total / 16 + 1))
        return RaiseStop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (lua_Integer i = 0; i < n; i++)
        luaL_addlstring(&b, s, l);
    luaL_pushresult(&b);
    return 1;
}

// ---------------------------------------------------------------- table functions

// Work of a table function in elements, from its arguments.
size_t TableLength(lua_State* L)
{
    // A wrong first argument measures as 0 rather than raising here, which leaves the error to the
    // library function that runs next.
    return lua_type(L, 1) == LUA_TTABLE ? lua_objlen(L, 1) : 0;
}

// Estimates n times the number of binary digits of n: for 8 elements log ends at 4, giving 32. An
// empty table gives 0.
size_t SortWork(lua_State* L)
{
    size_t n = TableLength(L);
    size_t log = 1;
    for (size_t m = n; m > 1; m >>= 1)
        ++log;
    return n * log;
}

// Uses the range that the third and fourth arguments select, defaulting to 1 and the table's
// length: 2 to 5 counts as 4. Empty ranges cost 0, and huge ones are cut to 1e12 before the
// conversion to an integer.
size_t ConcatWork(lua_State* L)
{
    lua_Number first = lua_isnumber(L, 3) ? lua_tonumber(L, 3) : 1;
    lua_Number last = lua_isnumber(L, 4) ? lua_tonumber(L, 4) : static_cast<lua_Number>(TableLength(L));
    lua_Number n = last - first + 1;
    return n > 0 ? (n > 1e12 ? static_cast<size_t>(1e12) : static_cast<size_t>(n)) : 0;
}

// table.maxn walks every key, the hash part included: one step per key.
int Maxn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_Number max = 0;
    long steps = 0;
    lua_pushnil(L);
    while (lua_next(L, 1))
    {
        // Removes the value but leaves the key, which lua_next needs to continue. The type is
        // checked first so that a string key such as "10" does not count as a number.
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > max)
            max = lua_tonumber(L, -1);
        if (++steps == StepsPerCharge)
        {
            steps = 0;
            if (!ChargeWork(StepsPerCharge))
                return RaiseStop(L);
        }
    }
    // Charges the remainder, and the extra one makes even an empty table cost a step.
    if (!ChargeWork(static_cast<size_t>(steps) + 1))
        return RaiseStop(L);
    lua_pushnumber(L, max);
    return 1;
}

// A measure must leave the stack as it found it, since ChargedCall afterwards runs the library
// function on the same arguments.
typedef size_t (*WorkOf)(lua_State* L);

// Upvalue 1: the library's function; upvalue 2: the measure of its work. The
// library's function runs in this call's own frame (it reads only its
// arguments), so its errors name the same function and place as when called directly.
int ChargedCall(lua_State* L)
{
    WorkOf work = reinterpret_cast<WorkOf>(lua_touserdata(L, lua_upvalueindex(2)));
    // The charge comes before the work, so a refused call has not touched the table. The added one
    // gives calls measured as 0 a cost too.
    if (!ChargeWork(work(L) + 1))
        return RaiseStop(L);
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

// Replaces a library function in place, so the library must already be in the table, and table
// must be an absolute index because the pushes here would shift a relative one. An entry that is
// missing or not a C function stays as it is.
void WrapCharged(lua_State* L, int table, const char* name, WorkOf work)
{
    lua_getfield(L, table, name);
    if (!lua_tocfunction(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(work));
    lua_pushcclosure(L, ChargedCall, 2);
    lua_setfield(L, table, name);
}

} // namespace

void SetMeteredStringFunctions(lua_State* L, int table)
{
    // Makes a relative index absolute before anything is pushed: with three values on the stack,
    // -1 becomes 3.
    table = table < 0 ? lua_gettop(L) + table + 1 : table;
    const luaL_Reg functions[] = {{"find", Find}, {"match", MatchFunction}, {"gmatch", Gmatch},
                                  {"gsub", Gsub}, {"rep", Rep}};
    for (const luaL_Reg& f : functions)
    {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, table, f.name);
    }
}

void SetMeteredTableFunctions(lua_State* L, int table)
{
    table = table < 0 ? lua_gettop(L) + table + 1 : table;
    // Inserting or removing may shift every later element, so the full length is charged whatever
    // the position.
    WrapCharged(L, table, "insert", TableLength);
    WrapCharged(L, table, "remove", TableLength);
    lua_pushcfunction(L, Maxn);
    lua_setfield(L, table, "maxn");
    WrapCharged(L, table, "sort", SortWork);
    WrapCharged(L, table, "concat", ConcatWork);
}

} // namespace impl
} // namespace lua
} // namespace qv
