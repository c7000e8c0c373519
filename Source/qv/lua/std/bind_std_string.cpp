// std.string and std.wstring: one declaration over both string types.
//
// Positions and counts are 32-bit for scripts: 4294967295 is npos on input
// and every result at or above it (npos of a 64-bit build) comes out as
// 4294967295. Positions past the end make the string class raise its error,
// which reaches the script as a Lua error. A (text, n) form takes at most the
// text's own length, never bytes past its end. Iterators given to a method
// must be iterators of that string (or, for a range, of one string) with their
// positions inside it.
//
// While a level script runs, every character an operation makes is charged to
// the script first (as work, and held with its Lua memory to its share of the
// script pool), so doubling a string in a loop stops at that share. No script
// may make one operation produce more characters than the script pool could
// hold: a count up to npos would ask for gigabytes.
#include "qv/lua/std/bind_std.h"

#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/Bind.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qv {
namespace lua {

namespace {

using namespace qvbind;
using qvbind::i::CCl;
using qvbind::i::GenericMethod;
using qvbind::i::SMC;
using qvbind::i::Factory;
using qvbind::i::StringPosition;
using qvbind::i::STLIteratorHolder;

// Stateless adapter between scripts and one string type S: all functions are static, and Bind
// registers their addresses. Most take the string as their first parameter, convert positions with
// N, and pass through Make any characters they are about to create. The code is the same for
// narrow and wide text; what differs is sizeof(C), which matters wherever characters are turned
// into bytes.
template <class S>
struct StdString
{
    typedef typename S::value_type C;
    typedef const C* P;
    typedef unsigned long U;
    typedef std::char_traits<C> Traits;

    // The two flags select reverse order and const access. All four kinds carry the same pair, a
    // string pointer and an index, so they differ in how they are read and not in what they store.
    typedef STLIteratorHolder<StringPosition<S, false, false>, C> It;
    typedef STLIteratorHolder<StringPosition<S, false, true>, C> CIt;
    typedef STLIteratorHolder<StringPosition<S, true, false>, C> RIt;
    typedef STLIteratorHolder<StringPosition<S, true, true>, C> CRIt;

    // ------------------------------------------------------------ helpers

    /// 4294967295 from a script is npos.
    static size_t N(U value) { return static_cast<uint32_t>(value) == 0xFFFFFFFFu ? S::npos : static_cast<size_t>(value); }
    /// A count of characters of a text, cut at the text's own length.
    static size_t Cut(P text, U n) { return std::min(N(n), Traits::length(text)); }
    static U Out(size_t value) { return static_cast<U>(value); }
    /// Charges the characters an operation is about to make; returns their count.
    static size_t Make(size_t chars)
    {
        // Saturates instead of wrapping. With four-byte characters a count of npos times 4 would
        // overflow to a small number and be charged almost nothing; SIZE_MAX keeps the request as
        // huge as it is.
        size_t bytes = chars > SIZE_MAX / sizeof(C) ? SIZE_MAX : chars * sizeof(C);
        // The charge comes before anything is allocated, so a refusal leaves the target string as
        // it was. The exception replaces the operation, and no caller has to test a result.
        if (!lua::impl::ChargeBoundMemory(bytes))
            throw std::length_error("string: the text would exceed what a level script may hold");
        i::CheckScriptCount("string", chars, sizeof(C));
        // Handing the count back lets a caller write Make(...) as an argument of the string
        // operation. Arguments are evaluated before the call, so the charge still comes first.
        return chars;
    }
    /// At most n characters of str (from any position).
    static size_t Part(const S& str, U n) { return std::min(N(n), str.size()); }

    /// The characters from first up to last in the iterators' own order.
    template <class H>
    static S Range(const H& first, const H& last)
    {
        // Both ends must point at the same string object; equal text in two strings is not enough.
        // The null test covers an iterator that is bound to no string.
        const S* s = first.m_It.String;
        if (!s || s != last.m_It.String)
            throw std::invalid_argument("iterator range: the iterators belong to different strings");
        // Signed 64-bit values let an index that was moved below 0 be seen as negative, where
        // size_t would turn it into a huge position.
        int64_t size = static_cast<int64_t>(s->size());
        // Reverse iterators run from high to low indices, so their ends are swapped to get an
        // ordinary slice. For "abcd", rbegin to rend is 4 and 0, which becomes a = 0 and b = 4;
        // the copy "abcd" is then reversed to "dcba".
        int64_t a = first.m_It.Index, b = last.m_It.Index;
        if (H::IteratorType::IsReverse)
            std::swap(a, b);
        // Checked after the swap, so a > b means wrong order for both directions. Equal ends pass
        // and give an empty string.
        if (a < 0 || a > b || b > size)
            throw std::out_of_range("iterator range: the range is outside its string");
        // The result is a copy of its own, which lets callers append, assign or insert a range
        // taken from the very string they change.
        S result = s->substr(static_cast<size_t>(a), Make(static_cast<size_t>(b - a)));
        if (H::IteratorType::IsReverse)
            std::reverse(result.begin(), result.end());
        return result;
    }

    /// The index of an iterator of this string (the end allowed when `end`).
    static size_t At(const S& s, const It& it, bool end)
    {
        // Ownership is decided by the string's address, then the index is held to 0 through size.
        // The end position is a valid place to insert but names no character, so EraseAt passes
        // false for `end` and the others true.
        int64_t size = static_cast<int64_t>(s.size());
        if (it.m_It.String != &s || it.m_It.Index < 0 || it.m_It.Index > size || (!end && it.m_It.Index == size))
            throw std::out_of_range("iterator: the position is outside this string");
        return static_cast<size_t>(it.m_It.Index);
    }

    // Builds any of the four iterator kinds from a plain index. The index is stored as given, so
    // callers must pass a position that suits the kind, as RBegin does with the size.
    template <class H>
    static H Iterator(const S& s, size_t index)
    {
        H h;
        // The holder has one non-const pointer for all kinds, hence the cast. Const kinds stay
        // read-only for scripts because AddIteratorClass gives their "value" no setter.
        h.m_It.String = const_cast<S*>(&s);
        h.m_It.Index = static_cast<int64_t>(index);
        return h;
    }

    // ------------------------------------------------------------ constructors

    static S* New() { return new S(); }
    // The comma operator runs Make first and yields the new object, so the charge is complete
    // before the allocation starts. The same form is used wherever the length is not itself an
    // argument.
    static S* Copy(const S& str) { return Make(str.size()), new S(str); }
    static S* FromText(P text) { return Make(Traits::length(text)), new S(text); }
    // Cut limits n to the text's length and Make passes it on: "abc" with n = 10 charges and
    // copies 3 characters.
    static S* FromTextN(P text, U n) { return new S(text, Make(Cut(text, n))); }
    // Charges the whole of str although only the part from pos is copied. The charge is an upper
    // bound, so it needs no check of pos beforehand; the constructor raises the error for a
    // position past the end.
    static S* FromStrPos(const S& str, U pos) { return Make(str.size()), new S(str, N(pos)); }
    // Part ignores pos and may therefore charge too much, never too little. With 10 characters,
    // pos 8 and n 5, it charges 5 while 2 are copied.
    static S* FromStrPosN(const S& str, U pos, U n) { return Make(Part(str, n)), new S(str, N(pos), N(n)); }
    // The count comes straight from the script with no text to limit it, so Make is the only bound
    // before the allocation.
    static S* Fill(U count, C ch) { return new S(Make(N(count)), ch); }

    // ------------------------------------------------------------ container

    static It Begin(S& s) { return Iterator<It>(s, 0); }
    static CIt CBegin(const S& s) { return Iterator<CIt>(s, 0); }
    static It End(S& s) { return Iterator<It>(s, s.size()); }
    static CIt CEnd(const S& s) { return Iterator<CIt>(s, s.size()); }
    // A reverse iterator stores the index one past the character it stands for. That is why the
    // reverse beginning is the size and the reverse end is 0: in "abcd" the step from 4 to 3
    // covers "d".
    static RIt RBegin(S& s) { return Iterator<RIt>(s, s.size()); }
    static CRIt CRBegin(const S& s) { return Iterator<CRIt>(s, s.size()); }
    static RIt REnd(S& s) { return Iterator<RIt>(s, 0); }
    static CRIt CREnd(const S& s) { return Iterator<CRIt>(s, 0); }
    static void Clear(S& s) { s.clear(); }
    static bool Empty(const S& s) { return s.empty(); }
    // The returned iterator keeps the same index, which now names the character that followed the
    // erased one, or the end if the last one went.
    static It EraseAt(S& s, const It& it)
    {
        size_t at = At(s, it, false);
        s.erase(at, 1);
        return Iterator<It>(s, at);
    }
    // Both ends may be the end position, and equal ends erase nothing. Nothing is charged, because
    // no character is made.
    static It EraseRange(S& s, const It& first, const It& last)
    {
        size_t a = At(s, first, true), b = At(s, last, true);
        if (a > b)
            throw std::out_of_range("iterator range: first comes after last");
        s.erase(a, b - a);
        return Iterator<It>(s, a);
    }
    template <class H>
    static void InsertRange(S& s, const It& it, const H& first, const H& last)
    {
        // The position is checked before the range is copied, so a bad iterator fails without a
        // charge.
        size_t at = At(s, it, true);
        // The copy must be complete before s changes: the range may lie in s itself, and inserting
        // would move the characters it refers to.
        S inserted = Range(first, last);
        s.insert(at, inserted);
    }
    static U Size(const S& s) { return Out(s.size()); }
    // Exchanges the texts only. An iterator holds the address of its string object and an index,
    // so after a swap it still belongs to the same object and now reads the other text.
    static void Swap(S& s, S& other) { s.swap(other); }

    // ------------------------------------------------------------ append, assign

    static S& AppendText(S& s, P text) { return Make(Traits::length(text)), s.append(text); }
    static S& AppendTextN(S& s, P text, U n) { return s.append(text, Make(Cut(text, n))); }
    // pos and n select from str and not from s. A pos past the end of str raises the error after
    // the charge was made.
    static S& AppendStrPosN(S& s, const S& str, U pos, U n) { return Make(Part(str, n)), s.append(str, N(pos), N(n)); }
    static S& AppendStr(S& s, const S& str) { return Make(str.size()), s.append(str); }
    static S& AppendFill(S& s, U count, C ch) { return s.append(Make(N(count)), ch); }
    // The charge happens inside Range, which also makes the temporary copy; a second Make here
    // would count the same characters twice.
    template <class H>
    static void AppendRange(S& s, const H& first, const H& last) { s.append(Range(first, last)); }

    // The full new text is charged, with no credit for the text it replaces.
    static S& AssignText(S& s, P text) { return Make(Traits::length(text)), s.assign(text); }
    static S& AssignTextN(S& s, P text, U n) { return s.assign(text, Make(Cut(text, n))); }
    static S& AssignStrPosN(S& s, const S& str, U pos, U n) { return Make(Part(str, n)), s.assign(str, N(pos), N(n)); }
    static S& AssignStr(S& s, const S& str) { return Make(str.size()), s.assign(str); }
    static S& AssignFill(S& s, U count, C ch) { return s.assign(Make(N(count)), ch); }
    template <class H>
    static void AssignRange(S& s, const H& first, const H& last) { s.assign(Range(first, last)); }

    // ------------------------------------------------------------ access, compare, erase

    static C AtPos(S& s, U pos) { return s.at(N(pos)); }
    // Returns the character by value, so a script cannot write through "at". Unlike the operations
    // that take a starting position, this one also refuses a position equal to the size.
    static C CAtPos(const S& s, U pos) { return s.at(N(pos)); }
    // The pointer belongs to the string and holds only until the string is changed or destroyed.
    // It also serves as the __tostring result.
    static P CStr(const S& s) { return s.c_str(); }
    static U Capacity(const S& s) { return Out(s.capacity()); }
    static int CompareStr(const S& s, const S& str) { return s.compare(str); }
    // n needs no Cut, since compare itself stops at the end of s; only pos can raise an error.
    static int ComparePosStr(const S& s, U pos, U n, const S& str) { return s.compare(N(pos), N(n), str); }
    static int CompareText(const S& s, P text) { return s.compare(text); }
    static int ComparePosText(const S& s, U pos, U n, P text) { return s.compare(N(pos), N(n), text); }
    // n is cut to what is left after pos. A pos equal to the size erases nothing, while a larger
    // one raises the error.
    static S& ErasePosN(S& s, U pos, U n) { return s.erase(N(pos), N(n)); }

    // ------------------------------------------------------------ searches

#define QV_STD_SEARCH(Name, member)                                                                   \
    static U Name##Text(const S& s, P text, U pos) { return Out(s.member(text, N(pos))); }            \
    static U Name##TextN(const S& s, P text, U pos, U n) { return Out(s.member(text, N(pos), Cut(text, n))); } \
    static U Name##Str(const S& s, const S& str, U pos) { return Out(s.member(str, N(pos))); }
    // Each use creates three functions, here FindText, FindTextN and FindStr. The start position
    // is a required argument, because a function pointer carries no defaults: a full forward
    // search passes 0, and a full backward search passes 4294967295, which N turns into npos. A
    // start past the end raises no error in a search.
    QV_STD_SEARCH(Find, find)
    QV_STD_SEARCH(FindFirstNotOf, find_first_not_of)
    QV_STD_SEARCH(FindFirstOf, find_first_of)
    QV_STD_SEARCH(FindLastNotOf, find_last_not_of)
    QV_STD_SEARCH(FindLastOf, find_last_of)
    QV_STD_SEARCH(RFind, rfind)
#undef QV_STD_SEARCH
    static U RFindChar(const S& s, C ch, U pos) { return Out(s.rfind(ch, N(pos))); }

    // ------------------------------------------------------------ insert, replace, the rest

    static S& InsertText(S& s, U pos, P text) { return Make(Traits::length(text)), s.insert(N(pos), text); }
    // pos refers to s and n to text. Make receives the cut length, so the charge equals what is
    // inserted.
    static S& InsertTextN(S& s, U pos, P text, U n) { return s.insert(N(pos), text, Make(Cut(text, n))); }
    static S& InsertStr(S& s, U pos, const S& str) { return Make(str.size()), s.insert(N(pos), str); }
    // pos is the place in s, while pos2 and n pick the part of str.
    static S& InsertStrPosN(S& s, U pos, const S& str, U pos2, U n) { return Make(Part(str, n)), s.insert(N(pos), str, N(pos2), N(n)); }
    static S& InsertFill(S& s, U pos, U count, C ch) { return s.insert(N(pos), Make(N(count)), ch); }
    // At and Make are both arguments, in no fixed order, but either error comes before insert runs
    // and leaves s unchanged.
    static void InsertItFill(S& s, const It& it, U count, C ch) { s.insert(At(s, it, true), Make(N(count)), ch); }
    static It InsertItChar(S& s, const It& it, C ch)
    {
        size_t at = At(s, it, true);
        // Uses the form with index and count, because the checked position is an index and not a
        // library iterator. The index stays valid if the buffer moves and then names the new
        // character.
        s.insert(at, Make(1), ch);
        return Iterator<It>(s, at);
    }
    static U Length(const S& s) { return Out(s.length()); }
    static U MaxSize(const S& s) { return Out(s.max_size()); }
    static void PushBack(S& s, C ch) { Make(1), s.push_back(ch); }
    // Only the incoming text is charged; the n characters it replaces are not subtracted.
    static S& ReplaceText(S& s, U pos, U n, P text) { return Make(Traits::length(text)), s.replace(N(pos), N(n), text); }
    static S& ReplaceStr(S& s, U pos, U n, const S& str) { return Make(str.size()), s.replace(N(pos), N(n), str); }
    // n limits the part of s that goes and len the part of text that comes in, so the two may
    // differ and the string may grow or shrink.
    static S& ReplaceTextN(S& s, U pos, U n, P text, U len) { return s.replace(N(pos), N(n), text, Make(Cut(text, len))); }
    static S& ReplaceFill(S& s, U pos, U n, U count, C ch) { return s.replace(N(pos), N(n), Make(N(count)), ch); }
    // Charges the requested capacity in full, whatever the string already has.
    static void Reserve(S& s, U n) { s.reserve(Make(N(n))); }
    // Charges the whole new size and not the growth: going from 100 to 110 characters counts 110,
    // and shrinking to 10 counts 10.
    static void Resize(S& s, U n, C ch) { s.resize(Make(N(n)), ch); }
    // The result is a new string, so the charge is bounded by Part before substr checks pos and
    // copies.
    static S Substr(const S& s, U pos, U n) { return Make(Part(s, n)), s.substr(N(pos), N(n)); }

    /// "+" and ".." make a string as long as both operands together.
    class ChargeOperands final : public i::GenericMethodPolicy
    {
    public:
        // The policy enters itself in its inherited list. The destructor empties that list, so the
        // base destructor, which runs afterwards, finds no pointer to this object.
        ChargeOperands() { m_Policies.push_back(this); }
        ~ChargeOperands() override { m_Policies.clear(); }
        void BeforeCall(CHost*, lua_State* L, i::ObjectRecord*, bool) override
        {
            // Adds up both operands from the Lua stack. A Lua string counts its bytes divided by
            // sizeof(C), and a bound object counts its size if its class is exactly S; anything
            // else adds nothing. A Lua string of 2 characters and a bound string of 3 give a
            // charge of 5.
            size_t chars = 0;
            for (int index = 1; index <= 2; ++index)
                if (lua_type(L, index) == LUA_TSTRING)
                    chars += lua_objlen(L, index) / sizeof(C);
                else if (i::ObjectRecord* record = static_cast<i::ObjectRecord*>(lua_touserdata(L, index)))
                    if (record->Object && record->Class && record->Class->GetTypeInfo() == i::ClassIdentity<S>())
                        chars += static_cast<const S*>(record->Object)->size();
            // One charge for the sum, made before the operator runs. If it is refused, the
            // exception leaves here and no joined string is built.
            Make(chars);
        }
    };

    // ------------------------------------------------------------ declaration

    template <class F>
    static void M(CCl<S>* c, const char* name, F f)
    {
        i::AddContainerMethod(c, name, f);
    }

    // Declares the members that work on the string as a container; Bind then adds the text
    // operations to the same class object.
    static CCl<S>* DeclareStringContainer(const char* name)
    {
        CCl<S>* c = HostNew<CCl<S>>(name);
        c->AddConstructor(Factory<&New>::Declare(false));
        c->AddConstructor(Factory<&Copy>::Declare(true));
        // Registering a name again adds another overload. Here one takes a mutable string and
        // gives an iterator, the other takes a const string and gives a const_iterator.
        M(c, "begin", &Begin);
        M(c, "begin", &CBegin);
        M(c, "clear", &Clear);
        M(c, "empty", &Empty);
        // `end` is a reserved word in Lua, so str:end() would not parse; hence the underscore.
        M(c, "_end", &End);
        M(c, "_end", &CEnd);
        M(c, "erase", &EraseAt);
        M(c, "erase", &EraseRange);
        // The template is registered once for each iterator kind. Both ends of the range share the
        // kind H, but the insert position is an ordinary iterator.
        M(c, "insert", &InsertRange<It>);
        M(c, "insert", &InsertRange<CIt>);
        M(c, "insert", &InsertRange<RIt>);
        M(c, "insert", &InsertRange<CRIt>);
        M(c, "rbegin", &RBegin);
        M(c, "rbegin", &CRBegin);
        M(c, "rend", &REnd);
        M(c, "rend", &CREnd);
        M(c, "size", &Size);
        M(c, "swap", &Swap);
        return c;
    }

    // Writable selects whether "value" has a setter. The choice is made at compile time, so for
    // const kinds SetValue is not even referenced.
    template <class H, bool Writable>
    static void AddIteratorClass(i::Namespace* ns, const char* kind)
    {
        CCl<H>* c = i::DeclareIteratorHolder<H>(kind);
        if constexpr (Writable)
            c->AddMember("value", Property<H, C, C>(&H::GetValue, &H::SetValue));
        else
            c->AddMember("value", Property<H, C>(&H::GetValue));
        AddClass(ns, c);
    }

    // Returns a namespace without a name that holds two things called `name`: the class, and a
    // namespace with its iterator classes. Scripts thus find both the string class and, for
    // example, its "iterator" under one name.
    static i::Namespace* Bind(const char* name)
    {
        i::Namespace* unnamed = NewNamespace(nullptr);
        CCl<S>* c = DeclareStringContainer(name);

        c->AddConstructor(Factory<&FromText>::Declare(false));
        c->AddConstructor(Factory<&FromTextN>::Declare(false));
        c->AddConstructor(Factory<&FromStrPos>::Declare(false));
        c->AddConstructor(Factory<&FromStrPosN>::Declare(false));
        c->AddConstructor(Factory<&Fill>::Declare(false));

        M(c, "append", &AppendText);
        M(c, "append", &AppendTextN);
        M(c, "append", &AppendStrPosN);
        M(c, "append", &AppendStr);
        M(c, "append", &AppendFill);
        M(c, "append", &AppendRange<It>);
        M(c, "append", &AppendRange<CIt>);
        M(c, "append", &AppendRange<RIt>);
        M(c, "append", &AppendRange<CRIt>);
        M(c, "assign", &AssignText);
        M(c, "assign", &AssignTextN);
        M(c, "assign", &AssignStrPosN);
        M(c, "assign", &AssignStr);
        M(c, "assign", &AssignFill);
        M(c, "assign", &AssignRange<It>);
        M(c, "assign", &AssignRange<CIt>);
        M(c, "assign", &AssignRange<RIt>);
        M(c, "assign", &AssignRange<CRIt>);
        M(c, "at", &AtPos);
        M(c, "at", &CAtPos);
        M(c, "c_str", &CStr);
        M(c, "capacity", &Capacity);
        M(c, "compare", &CompareStr);
        M(c, "compare", &ComparePosStr);
        M(c, "compare", &CompareText);
        M(c, "compare", &ComparePosText);
        // Joins the two iterator forms of "erase" that DeclareStringContainer registered.
        M(c, "erase", &ErasePosN);
        M(c, "find", &FindText);
        M(c, "find", &FindTextN);
        M(c, "find", &FindStr);
        M(c, "find_first_not_of", &FindFirstNotOfText);
        M(c, "find_first_not_of", &FindFirstNotOfTextN);
        M(c, "find_first_not_of", &FindFirstNotOfStr);
        M(c, "find_first_of", &FindFirstOfText);
        M(c, "find_first_of", &FindFirstOfTextN);
        M(c, "find_first_of", &FindFirstOfStr);
        M(c, "find_last_not_of", &FindLastNotOfText);
        M(c, "find_last_not_of", &FindLastNotOfTextN);
        M(c, "find_last_not_of", &FindLastNotOfStr);
        M(c, "find_last_of", &FindLastOfText);
        M(c, "find_last_of", &FindLastOfTextN);
        M(c, "find_last_of", &FindLastOfStr);
        M(c, "insert", &InsertText);
        M(c, "insert", &InsertTextN);
        M(c, "insert", &InsertStr);
        M(c, "insert", &InsertStrPosN);
        M(c, "insert", &InsertFill);
        M(c, "insert", &InsertItFill);
        M(c, "insert", &InsertItChar);
        M(c, "length", &Length);
        M(c, "max_size", &MaxSize);
        M(c, "push_back", &PushBack);
        M(c, "replace", &ReplaceText);
        M(c, "replace", &ReplaceStr);
        M(c, "replace", &ReplaceTextN);
        M(c, "replace", &ReplaceFill);
        M(c, "reserve", &Reserve);
        M(c, "resize", &Resize);
        // Of the searches, only "rfind" has a form for a single character.
        M(c, "rfind", &RFindChar);
        M(c, "rfind", &RFindText);
        M(c, "rfind", &RFindTextN);
        M(c, "rfind", &RFindStr);
        M(c, "substr", &Substr);

        c->Operator(9, HostNew<SMC<S, true, P>>("__tostring", &CStr, true));
        // Operators that build a joined string get a ChargeOperands of their own, because the
        // operator itself does not go through Make.
        c->Operator(0, BinaryOperator<S, 0, true, true, i::ConstSelfTypeTag>(HostNew<ChargeOperands>()));
        c->Operator(6, BinaryOperator<S, 6, true, true, i::ConstSelfTypeTag>());
        c->Operator(6, BinaryOperator<S, 6, true, true, P>());
        c->Operator(6, BinaryOperator<S, 6, true, false, P>());
        c->Operator(10, BinaryOperator<S, 10, true, true, S>(HostNew<ChargeOperands>()));
        c->Operator(10, BinaryOperator<S, 10, true, true, P>(HostNew<ChargeOperands>()));
        c->Operator(10, BinaryOperator<S, 10, true, false, P>(HostNew<ChargeOperands>()));

        // This value is exact as a Lua number, which the 64-bit npos would not be, and N maps it
        // back to npos when a script passes it in.
        c->Constant("npos", 4294967295.0);
        AddClass(unnamed, c);

        i::Namespace* named = NewNamespace(name);
        AddIteratorClass<It, true>(named, "iterator");
        AddIteratorClass<CIt, false>(named, "const_iterator");
        AddIteratorClass<RIt, true>(named, "reverse_iterator");
        AddIteratorClass<CRIt, false>(named, "const_reverse_iterator");
        AddNamespace(unnamed, named);
        return unnamed;
    }
};

} // namespace

// Both entry points instantiate the same template, so a change in StdString affects narrow and
// wide strings alike.
qvbind::i::Namespace* BindStdString(const char* name) { return StdString<std::string>::Bind(name); }
qvbind::i::Namespace* BindStdWString(const char* name) { return StdString<std::wstring>::Bind(name); }

} // namespace lua
} // namespace qv
