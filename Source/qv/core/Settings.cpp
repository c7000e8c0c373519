#include "qv/core/Settings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <new>
#include <strings.h>
#include <unistd.h>

#include "qv/core/InternString.h"
#include "qv/diag/Log.h"
#include "qv/misc/ElementFollowers.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/HashTable.h"

namespace qv {
namespace core {

using qv::misc::ConvertWideToUtf8;
using qv::misc::UberXMLNode;
using qv::misc::UberXMLSpan;
using qv::misc::UberXMLStatus;

// ---------------------------------------------------------------------------
// Pooled value texts.

namespace {

typedef CSettingsRefCountedConstString::Entry Entry;

// The pool: an open-addressing table of the texts, entries carved from blocks
// and recycled through a free list, and a list of the entries whose count is 0
// so that a collection visits only what it removes. Loading a document and dropping it again costs
// a few steps per value, however many texts the pool holds.
class CValuePool
{
public:
    size_t totalBytes = 0;
    size_t usedBytes = 0;

    const Entry* Acquire(const char* text, size_t length)
    {
        const size_t hash = qv::misc::HashText(text, length);
        Entry* e = Find(text, length, hash);
        if (!e)
            e = Insert(text, length, hash);
        Retain(e);
        return e;
    }

    void Retain(const Entry* e)
    {
        if (e->count++ == 0) {
            usedBytes += e->text.size() + 1;
            if (e->unusedPrev)
                Unlink(e);
        }
    }

    void Release(const Entry* e)
    {
        if (--e->count == 0) {
            usedBytes -= e->text.size() + 1;
            // Newest first: a text dropped and taken again at once is found at the head.
            e->unusedPrev = &m_Unused;
            e->unusedNext = m_Unused.unusedNext;
            m_Unused.unusedNext->unusedPrev = const_cast<Entry*>(e);
            m_Unused.unusedNext = const_cast<Entry*>(e);
        }
        Collect();
    }

private:
    typedef qv::misc::CProbeTable<Entry> Table;

    Entry* Find(const char* text, size_t length, size_t hash) const
    {
        return m_Table.Find(hash, [text, length](const Entry* e) {
            return e->text.size() == length && qv::misc::SameText(e->text.data(), text, length);
        });
    }

    Entry* Insert(const char* text, size_t length, size_t hash)
    {
        Entry* e = NewEntry();
        new (&e->text) std::string(text, length);
        e->count = 0;
        e->hash = static_cast<uint32_t>(hash);
        e->chain = nullptr;
        e->unusedPrev = e->unusedNext = nullptr;
        m_Table.Insert(e, hash);
        totalBytes += length + 1;
        return e;
    }

    void Unlink(const Entry* e)
    {
        e->unusedPrev->unusedNext = e->unusedNext;
        e->unusedNext->unusedPrev = e->unusedPrev;
        e->unusedPrev = e->unusedNext = nullptr;
    }

    // Run after every release: only when more than 4 KB are pooled and at
    // least 11 % of them are unused does it remove every unused text.
    void Collect()
    {
        if (totalBytes <= 4096 || (totalBytes - usedBytes) * 100 / totalBytes < 11)
            return;
        qv::diag::CLog::Instance().Write("core", qv::diag::LogTrace, "CSettingsRefCountedConstString strings gc start. bytes: %u",
                        static_cast<unsigned>(totalBytes));
        while (m_Unused.unusedNext != &m_Unused) {
            Entry* e = m_Unused.unusedNext;
            Unlink(e);
            m_Table.Remove(e, e->hash);
            totalBytes -= e->text.size() + 1;
            e->text.~basic_string();
            e->chain = m_Free;
            m_Free = e;
        }
        qv::diag::CLog::Instance().Write("core", qv::diag::LogTrace, "CSettingsRefCountedConstString strings gc end. bytes: %u",
                        static_cast<unsigned>(totalBytes));
    }

    Entry* NewEntry()
    {
        if (!m_Free) {
            enum { BlockEntries = 1024 };
            Entry* block = static_cast<Entry*>(::operator new(sizeof(Entry) * BlockEntries));
            for (int i = BlockEntries - 1; i >= 0; --i) {
                block[i].chain = m_Free;
                m_Free = &block[i];
            }
        }
        Entry* e = m_Free;
        m_Free = e->chain;
        if (m_Free)
            __builtin_prefetch(m_Free); // the next entry made: freed ones lie anywhere
        return e;
    }

    Table m_Table{4096};
    Entry* m_Free = nullptr; // linked through `chain`
    // Head of the unused list (only its links are used).
    Entry m_Unused{std::string(), 0u, 0u, nullptr, &m_Unused, &m_Unused};
};

// Never destroyed: handles in static objects may be released after main.
CValuePool& ValuePool()
{
    static CValuePool* pool = new CValuePool;
    return *pool;
}

const Entry* Acquire(const char* text, size_t length)
{
    return ValuePool().Acquire(text, length);
}

const Entry* Acquire(const std::string& text)
{
    return ValuePool().Acquire(text.data(), text.size());
}

const Entry* AcquireText(const char* text)
{
    return text ? Acquire(text, std::strlen(text)) : Acquire("", 0);
}

} // namespace

CSettingsRefCountedConstString::CSettingsRefCountedConstString() : m_Entry(Acquire("", 0)) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const std::string& text) : m_Entry(Acquire(text)) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const char* text) : m_Entry(AcquireText(text)) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other)
    : m_Entry(other.m_Entry)
{
    ValuePool().Retain(m_Entry);
}
CSettingsRefCountedConstString::~CSettingsRefCountedConstString()
{
    if (m_Entry)
        ValuePool().Release(m_Entry);
}
CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const CSettingsRefCountedConstString& other)
{
    if (m_Entry != other.m_Entry) {
        const Entry* old = m_Entry;
        m_Entry = other.m_Entry;
        ValuePool().Retain(m_Entry);
        if (old)
            ValuePool().Release(old);
    }
    return *this;
}
CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const std::string& text)
{
    const Entry* old = m_Entry;
    m_Entry = Acquire(text);
    if (old)
        ValuePool().Release(old);
    return *this;
}
CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const char* text)
{
    const Entry* old = m_Entry;
    m_Entry = AcquireText(text);
    if (old)
        ValuePool().Release(old);
    return *this;
}
size_t CSettingsRefCountedConstString::GetTotalBytes() { return ValuePool().totalBytes; }
size_t CSettingsRefCountedConstString::GetUsedBytes() { return ValuePool().usedBytes; }
const Entry* CSettingsRefCountedConstString::AcquireEntry(const char* text, size_t length)
{
    return Acquire(text, length);
}
void CSettingsRefCountedConstString::RetainEntry(const Entry* entry) { ValuePool().Retain(entry); }
void CSettingsRefCountedConstString::ReleaseEntry(const Entry* entry) { ValuePool().Release(entry); }

// ---------------------------------------------------------------------------
// Documents: the value texts of one load, shared by the groups made from it.

struct CSettingsDocument
{
    /// Room for the values of a document of `size` bytes: they are part of
    /// it, so the first block rarely has to be followed by another.
    explicit CSettingsDocument(size_t size) : m_Next(size / 2 + 256) {}

    /// A copy of the bytes (not terminated), alive as long as the document.
    const char* Copy(const char* text, size_t length)
    {
        if (length == 0)
            return "";
        char* copy = static_cast<char*>(Take(length, 1));
        // Most values are short: copied in two overlapping words, without a call.
        if (length >= 8 && length <= 16) {
            std::memcpy(copy, text, 8);
            std::memcpy(copy + length - 8, text + length - 8, 8);
        } else if (length >= 4 && length < 8) {
            std::memcpy(copy, text, 4);
            std::memcpy(copy + length - 4, text + length - 4, 4);
        } else
            std::memcpy(copy, text, length);
        return copy;
    }

    /// Room for `count` values, alive as long as the document.
    CSettingsGroup::Value* Values(size_t count)
    {
        return static_cast<CSettingsGroup::Value*>(Take(count * sizeof(CSettingsGroup::Value), alignof(CSettingsGroup::Value)));
    }

    /// A value's text as a std::string, alive as long as the document.
    const std::string* Make(const char* text, size_t length)
    {
        m_Made.emplace_back(text, length);
        return &m_Made.back();
    }

    void Retain() { ++m_Refs; }
    static void Release(CSettingsDocument* document)
    {
        if (document && --document->m_Refs == 0)
            delete document;
    }

private:
    void* Take(size_t bytes, size_t alignment)
    {
        size_t pad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(m_At)) & (alignment - 1);
        if (bytes + pad > m_Left) {
            const size_t size = bytes + alignment > m_Next ? bytes + alignment : m_Next;
            m_Blocks.emplace_back(new char[size]);
            m_At = m_Blocks.back().get();
            m_Left = size;
            m_Next = size * 2;
            pad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(m_At)) & (alignment - 1);
        }
        char* at = m_At + pad;
        m_At = at + bytes;
        m_Left -= bytes + pad;
        return at;
    }

    std::vector<std::unique_ptr<char[]>> m_Blocks;
    char* m_At = nullptr;
    size_t m_Left = 0;
    size_t m_Next;
    std::deque<std::string> m_Made;
    unsigned m_Refs = 0;
};

// ---------------------------------------------------------------------------
// Groups.

namespace {

const StringA88& EmptyKey()
{
    static const StringA88* key = new StringA88;
    return *key;
}

const std::string& EmptyText()
{
    static const std::string* text = new std::string;
    return *text;
}

// Ids and keys compare like fixed strings: length, hash, then bytes.
bool SameName(const StringA88& a, const StringA88& b)
{
    return a == b;
}

// A name being looked up. Its hash is settled once per lookup (stored in the
// string as its own comparison would), so each candidate is turned away on its
// length and hash without a call; only a likely match compares bytes.
class SoughtName
{
public:
    explicit SoughtName(const StringA88& name)
        : m_Name(name), m_Length(name.length()),
          m_Hash(name.hash() ? name.hash() : const_cast<StringA88&>(name).UpdateHash())
    {
    }

    bool Matches(const StringA88& candidate) const
    {
        if (&candidate == &m_Name)
            return true;
        if (candidate.length() != m_Length)
            return false;
        uint16_t hash = candidate.hash();
        if (hash == 0) // not worked out yet: stored, as the strings' own comparison does
            hash = const_cast<StringA88&>(candidate).UpdateHash();
        if (hash != m_Hash)
            return false;
        return std::memcmp(candidate.c_str(), m_Name.c_str(), m_Length) == 0;
    }

    /// Sign of candidate against the name in the fixed strings' order (bytes
    /// unsigned, a prefix first).
    int Order(const StringA88& candidate) const
    {
        const unsigned char* a = reinterpret_cast<const unsigned char*>(candidate.c_str());
        const unsigned char* b = reinterpret_cast<const unsigned char*>(m_Name.c_str());
        for (;; ++a, ++b) {
            if (*a != *b)
                return *a < *b ? -1 : 1;
            if (*a == 0)
                return 0;
        }
    }

private:
    const StringA88& m_Name;
    size_t m_Length;
    uint16_t m_Hash;
};

} // namespace

CSettingsGroup::CSettingsGroup(const StringA88& id) : m_Id(InternString(id)) {}

CSettingsGroup::~CSettingsGroup()
{
    qv::misc::ForgetElementsOf(this); // what scripts hold of the group goes with it
    ReleaseValues();
    // Children outlive this group only when held elsewhere: they lose their parent.
    for (const Ptr& c : m_Children)
        if (c->m_Parent == this)
            c->m_Parent = nullptr;
}

void CSettingsGroup::ReleaseValues()
{
    qv::misc::ForgetElementsOf(ValueTexts());
    for (uint32_t i = 0; i < m_ValueCount; ++i)
        if (m_Values[i].pooled)
            CSettingsRefCountedConstString::ReleaseEntry(m_Values[i].entry);
    if (m_ValueRoom)
        delete[] m_Values;
    m_Values = nullptr;
    m_ValueCount = m_ValueRoom = 0;
    CSettingsDocument::Release(m_Document);
    m_Document = nullptr;
}

void CSettingsGroup::OwnValues(size_t count)
{
    if (m_ValueRoom >= count)
        return;
    const size_t room = std::max<size_t>({count, size_t(m_ValueRoom) * 2, 4});
    Value* table = new Value[room];
    std::copy(m_Values, m_Values + m_ValueCount, table);
    if (m_ValueRoom)
        delete[] m_Values;
    m_Values = table;
    m_ValueRoom = static_cast<uint32_t>(room);
}

const std::string& CSettingsGroup::TextOf(const Value& value) const
{
    if (value.pooled)
        return value.entry->text;
    if (!value.made) // only this group's document holds its loaded values
        const_cast<Value&>(value).made = m_Document->Make(value.text, value.length);
    return *value.made;
}

const CSettingsGroup& CSettingsGroup::Empty()
{
    static const CSettingsGroup* empty = new CSettingsGroup;
    return *empty;
}

bool CSettingsGroup::IsSharedEmpty() const
{
    return this == &Empty();
}

bool CSettingsGroup::RefuseChange(const char* what) const
{
    if (!IsSharedEmpty())
        return false;
    qv::diag::CLog::Instance().Write("core", qv::diag::LogError, "CSettingsGroup::%s: the shared empty group cannot be changed", what);
    return true;
}

void CSettingsGroup::AddChild(Ptr child, const StringA88& name)
{
    if (RefuseChange("AddChild") || !child)
        return;
    if (child.get() == this || child->IsSharedEmpty() || child->m_Parent) {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogError, "CSettingsGroup::AddChild: group \"%s\" cannot be added here",
                        child->GetId().c_str());
        return;
    }
    Attach(std::move(child), name.empty() ? nullptr : InternString(name));
}

void CSettingsGroup::Attach(Ptr&& child, const StringA88* name)
{
    child->m_Parent = this;
    child->m_Index = m_Children.size();
    if (name)
        m_NamedChildren.push_back(NamedChild{name, child});
    m_Children.push_back(std::move(child));
}

const StringA88* CSettingsGroup::NameOf(const CSettingsGroup* child) const
{
    for (const NamedChild& n : m_NamedChildren)
        if (n.child.get() == child)
            return n.name;
    return nullptr;
}

void CSettingsGroup::RemoveChild(const CSettingsGroup& child)
{
    if (RefuseChange("RemoveChild") || child.m_Parent != this)
        return;
    const size_t at = child.m_Index;
    Ptr keep = m_Children[at]; // the group may live on only through this reference
    for (auto it = m_NamedChildren.begin(); it != m_NamedChildren.end(); ++it) {
        if (it->child.get() == &child) {
            m_NamedChildren.erase(it);
            break;
        }
    }
    keep->m_Parent = nullptr;
    m_Children.erase(m_Children.begin() + static_cast<std::ptrdiff_t>(at));
    for (size_t i = at; i < m_Children.size(); ++i)
        m_Children[i]->m_Index = i;
}

const CSettingsGroup* CSettingsGroup::GetChildRef(const StringA88& id, bool recursive) const
{
    const SoughtName sought(id);
    for (const Ptr& c : m_Children) {
        if (sought.Matches(*c->m_Id))
            return c.get();
        if (recursive && !c->m_Children.empty())
            if (const CSettingsGroup* found = c->GetChildRef(id, true))
                return found;
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetChild(const StringA88& id, bool recursive) const
{
    const CSettingsGroup* g = GetChildRef(id, recursive);
    return g ? *g : Empty();
}

const CSettingsGroup* CSettingsGroup::GetNamedChildRef(const StringA88& name, bool recursive) const
{
    for (const NamedChild& n : m_NamedChildren) {
        if (SameName(*n.name, name))
            return n.child.get();
        if (recursive && !n.child->m_Children.empty())
            if (const CSettingsGroup* found = n.child->GetNamedChildRef(name, true))
                return found;
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetNamedChild(const StringA88& name, bool recursive) const
{
    const CSettingsGroup* g = GetNamedChildRef(name, recursive);
    return g ? *g : Empty();
}

const CSettingsGroup* CSettingsGroup::GetChildByAttributeRef(const StringA88& id, const StringA88& key,
                                                             const std::string& value, bool recursive) const
{
    for (const Ptr& c : m_Children) {
        if (SameName(*c->m_Id, id)) {
            const int i = c->FindValue(key);
            if (i >= 0) {
                const Value& v = c->m_Values[static_cast<size_t>(i)];
                if (v.length == value.size() && std::memcmp(v.text, value.data(), value.size()) == 0)
                    return c.get();
            }
        }
        if (recursive && !c->m_Children.empty())
            if (const CSettingsGroup* found = c->GetChildByAttributeRef(id, key, value, true))
                return found;
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetChildByAttribute(const StringA88& id, const StringA88& key,
                                                          const std::string& value, bool recursive) const
{
    const CSettingsGroup* g = GetChildByAttributeRef(id, key, value, recursive);
    return g ? *g : Empty();
}

const CSettingsGroup* CSettingsGroup::GetFirstChildRef() const
{
    return m_Children.empty() ? nullptr : m_Children.front().get();
}

const CSettingsGroup& CSettingsGroup::GetFirstChild() const
{
    const CSettingsGroup* g = GetFirstChildRef();
    return g ? *g : Empty();
}

const CSettingsGroup* CSettingsGroup::GetNextSiblingRef() const
{
    if (m_Id->empty() || !m_Parent)
        return nullptr;
    const size_t next = m_Index + 1;
    return next < m_Parent->m_Children.size() ? m_Parent->m_Children[next].get() : nullptr;
}

const CSettingsGroup& CSettingsGroup::GetNextSibling() const
{
    const CSettingsGroup* g = GetNextSiblingRef();
    return g ? *g : Empty();
}

unsigned long CSettingsGroup::EnumChildren(const StringA88& id) const
{
    if (id.empty())
        return static_cast<unsigned long>(m_Children.size());
    unsigned long n = 0;
    for (const Ptr& c : m_Children)
        if (SameName(*c->m_Id, id))
            ++n;
    return n;
}

void CSettingsGroup::AddValue(const StringA88& key, const std::string& value)
{
    if (RefuseChange("AddValue"))
        return;
    Value added;
    added.key = InternString(key);
    added.entry = CSettingsRefCountedConstString::AcquireEntry(value.data(), value.size());
    added.text = added.entry->text.data();
    added.length = static_cast<uint32_t>(value.size());
    added.pooled = true;
    InsertValue(added);
}

void CSettingsGroup::InsertValue(const Value& value)
{
    // Inserting after the last key that is not greater keeps the table sorted,
    // which is what sorting the whole table again would give.
    OwnValues(size_t(m_ValueCount) + 1);
    Value* at = std::upper_bound(m_Values, m_Values + m_ValueCount, value.key, [](const StringA88* a, const Value& v) {
        return a->Compare(*v.key) < 0;
    });
    std::copy_backward(at, m_Values + m_ValueCount, m_Values + m_ValueCount + 1);
    ++m_ValueCount;
    *at = value;
}

void CSettingsGroup::AddValue(const char* key, const char* value)
{
    AddValue(StringA88(key), std::string(value ? value : ""));
}

int CSettingsGroup::FindValue(const StringA88& key) const
{
    const int count = static_cast<int>(m_ValueCount);
    if (count == 0)
        return -1;
    const SoughtName sought(key);
    int low = 0;
    if (count >= 2) {
        int high = count - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const StringA88& k = *m_Values[static_cast<size_t>(middle)].key;
            if (sought.Matches(k))
                return middle;
            if (sought.Order(k) > 0)
                high = middle - 1;
            else
                low = middle + 1;
        }
    }
    if (low < count && sought.Matches(*m_Values[static_cast<size_t>(low)].key))
        return low;
    return -1;
}

bool CSettingsGroup::IsValue(const StringA88& key) const
{
    return FindValue(key) >= 0;
}

const std::string& CSettingsGroup::GetValue(const StringA88& key) const
{
    const int i = FindValue(key);
    return i >= 0 ? TextOf(m_Values[static_cast<size_t>(i)]) : EmptyText();
}

bool CSettingsGroup::IsValueRead(const StringA88& key) const
{
    const int i = FindValue(key);
    if (i < 0)
        return false;
    const Value& value = m_Values[static_cast<size_t>(i)];
    return value.pooled || value.made;
}

const StringA88& CSettingsGroup::GetAttribute(unsigned long index) const
{
    return index < m_ValueCount ? *m_Values[index].key : EmptyKey();
}

void CSettingsGroup::CopyTo(CSettingsGroup& out) const
{
    if (out.RefuseChange("CopyTo") || &out == this)
        return;
    out.m_Id = m_Id;
    out.m_Children.reserve(out.m_Children.size() + m_Children.size());
    for (const Ptr& c : m_Children) {
        Ptr copy(new CSettingsGroup);
        c->CopyTo(*copy);
        out.Attach(std::move(copy), NameOf(c.get()));
    }
    // The copy shares this group's document (and its table while that lies
    // in the document) and pooled texts.
    if (m_Document)
        m_Document->Retain();
    out.ReleaseValues();
    out.m_Document = m_Document;
    if (m_ValueRoom) {
        out.OwnValues(m_ValueCount);
        std::copy(m_Values, m_Values + m_ValueCount, out.m_Values);
    } else
        out.m_Values = m_Values;
    out.m_ValueCount = m_ValueCount;
    for (uint32_t i = 0; i < m_ValueCount; ++i)
        if (m_Values[i].pooled)
            CSettingsRefCountedConstString::RetainEntry(m_Values[i].entry);
}

bool CSettingsGroup::MergeFromFiles(const std::wstring& mask, const std::wstring& fallbackMask,
                                    const StringA88& newId, const StringA88& sourceId, bool maskOrder)
{
    if (RefuseChange("MergeFromFiles"))
        return false;
    CSettings temp;
    if (maskOrder)
        temp.LoadXmlFiles(mask, fallbackMask);
    else
        temp.LoadXmlFiles(fallbackMask, mask);
    Ptr merged(new CSettingsGroup(newId));
    AddChild(merged, StringA88());
    for (const Ptr& top : temp.m_Children) {
        if (!SameName(*top->m_Id, sourceId))
            continue;
        for (const Ptr& c : top->m_Children) {
            Ptr copy(new CSettingsGroup);
            c->CopyTo(*copy);
            merged->Attach(std::move(copy), top->NameOf(c.get()));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Loading.

namespace {

bool IsNamedObject(const UberXMLSpan& s)
{
    return s.len == 12 && ::strncasecmp(s.ptr, "named_object", 12) == 0;
}

// Documents repeat a handful of element and attribute names thousands of
// times: the last name seen for each small signature is checked first.
class CNameCache
{
public:
    const StringA88* Intern(const UberXMLSpan& s)
    {
        if (s.len == 0)
            return InternSpan(s);
        const size_t slot = (s.len * 7 + static_cast<unsigned char>(s.ptr[0]) * 3 + static_cast<unsigned char>(s.ptr[s.len - 1])) & 127;
        const StringA88* cached = m_Names[slot];
        if (cached && cached->length() == s.len && qv::misc::SameText(cached->c_str(), s.ptr, s.len))
            return cached;
        const StringA88* name = InternSpan(s);
        if (name->length() == s.len)
            m_Names[slot] = name;
        return name;
    }

private:
    const StringA88* m_Names[128] = {};
};

// Byte order of the fixed-string comparison for keys read from a document
// (name characters only, so no zero bytes): unsigned bytes, a prefix first.
bool KeyLess(const StringA88* a, const StringA88* b)
{
    if (a == b)
        return false; // interned: the same key
    const size_t na = a->length(), nb = b->length(), n = na < nb ? na : nb;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a->c_str());
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b->c_str());
    for (size_t i = 0; i < n; ++i) // keys are short: no call to memcmp
        if (x[i] != y[i])
            return x[i] < y[i];
    return na < nb;
}

} // namespace

namespace {

// Blocks of one size for the groups documents make (each group and its shared
// count in one block), carved from 64 KB chunks and recycled through a free
// list: a loaded tree costs no general-purpose allocation per element, and
// dropping one returns every block at once to the list. Main thread only,
// like the rest of the tree.
template <size_t Size>
class CBlockList
{
public:
    static void* Take()
    {
        if (!s_Free) {
            enum { Chunk = 65536 };
            const size_t count = Chunk / Size;
            char* chunk = static_cast<char*>(::operator new(count * Size));
            for (size_t i = count; i-- > 0;)
                Give(chunk + i * Size);
        }
        Link* block = s_Free;
        s_Free = block->next;
        return block;
    }
    static void Give(void* p)
    {
        Link* block = static_cast<Link*>(p);
        block->next = s_Free;
        s_Free = block;
    }

private:
    struct Link
    {
        Link* next;
    };
    static Link* s_Free;
};
template <size_t Size>
typename CBlockList<Size>::Link* CBlockList<Size>::s_Free = nullptr;

template <class T>
struct CGroupAllocator
{
    typedef T value_type;
    // Blocks are multiples of the strictest fundamental alignment.
    static constexpr size_t BlockSize = (sizeof(T) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

    CGroupAllocator() = default;
    template <class U>
    CGroupAllocator(const CGroupAllocator<U>&) {}
    T* allocate(size_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned block");
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(CBlockList<BlockSize>::Take());
    }
    void deallocate(T* p, size_t n)
    {
        if (n != 1)
            ::operator delete(p);
        else
            CBlockList<BlockSize>::Give(p);
    }
    template <class U>
    bool operator==(const CGroupAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const CGroupAllocator<U>&) const { return false; }
};

// Ends a group made by MakeGroup and gives its block back.
struct CGroupDeleter
{
    void operator()(CSettingsGroup* group) const
    {
        group->~CSettingsGroup();
        CGroupAllocator<CSettingsGroup>().deallocate(group, 1);
    }
};

// A new group and its shared count, each in a block. Made from the pointer,
// the count starts at one: no atomic count changes on the way (an
// allocate_shared hands its pointer over through a copy, which costs two).
template <class... Args>
CSettingsGroup::Ptr MakeGroup(Args&&... args)
{
    CSettingsGroup* group = new (CGroupAllocator<CSettingsGroup>().allocate(1)) CSettingsGroup(std::forward<Args>(args)...);
    return CSettingsGroup::Ptr(group, CGroupDeleter(), CGroupAllocator<CSettingsGroup>());
}

} // namespace

// Builds the tree from the tokenizer's events. Node words: user[0] the group
// made for the element (null for a "named_object"), user[1] the pending name
// of a "named_object" (interned).
//
// The attributes of a start tag are gathered first and given to their group
// at the end of the tag in one sorted block, so a group's value table is
// allocated once at its final size.
struct CSettingsLoader
{
    struct Pending
    {
        const StringA88* key;
        const char* text; // in the document's copy
        uint32_t length;
    };

    // The order that sorts the keys of a start tag, kept for the last tag of
    // each small signature of its element name: documents repeat the same
    // element with the same attributes in the same order many times over.
    struct SortedShape
    {
        const StringA88* id = nullptr;
        std::vector<const StringA88*> keys; // in document order
        std::vector<uint32_t> order;        // indexes into keys, sorted
    };

    CSettingsGroup* tree;
    CSettingsDocument* document; // counted once for each group made
    CSettingsGroup* group = nullptr; // whose attributes are pending
    std::vector<Pending> pending;
    CNameCache names;
    SortedShape shapes[32];

    ~CSettingsLoader() { Flush(); }

    // The order of the pending values by key, equal keys in document order, as
    // appending them one by one to a sorted table would give.
    const std::vector<uint32_t>& SortedOrder()
    {
        const size_t n = pending.size();
        SortedShape& shape = shapes[(reinterpret_cast<uintptr_t>(group->m_Id) >> 4) & 31];
        bool known = shape.id == group->m_Id && shape.keys.size() == n;
        for (size_t i = 0; known && i < n; ++i)
            known = shape.keys[i] == pending[i].key;
        if (known)
            return shape.order;
        shape.id = group->m_Id;
        shape.keys.resize(n);
        shape.order.resize(n);
        for (size_t i = 0; i < n; ++i) {
            shape.keys[i] = pending[i].key;
            const uint32_t at = static_cast<uint32_t>(i);
            size_t j = i;
            for (; j > 0 && KeyLess(pending[i].key, pending[shape.order[j - 1]].key); --j)
                shape.order[j] = shape.order[j - 1];
            shape.order[j] = at;
        }
        return shape.order;
    }

    void Flush()
    {
        if (!group)
            return;
        const std::vector<uint32_t>& order = SortedOrder();
        auto make = [](const Pending& p) {
            CSettingsGroup::Value v;
            v.key = p.key;
            v.text = p.text;
            v.made = nullptr;
            v.length = p.length;
            v.pooled = false;
            return v;
        };
        if (group->m_ValueCount == 0) {
            // A start tag gives all of its group's values: one table in the document.
            CSettingsGroup::Value* values = document->Values(pending.size());
            for (size_t i = 0; i < pending.size(); ++i)
                values[i] = make(pending[order[i]]);
            group->m_Values = values;
            group->m_ValueCount = static_cast<uint32_t>(pending.size());
        } else {
            for (size_t i = 0; i < pending.size(); ++i)
                group->InsertValue(make(pending[order[i]]));
        }
        pending.clear();
        group = nullptr;
    }

    static void OnElementStart(void* user, UberXMLNode* nodes, int index)
    {
        CSettingsLoader& st = *static_cast<CSettingsLoader*>(user);
        st.Flush();
        UberXMLNode& node = nodes[index];
        node.user[1] = nullptr;
        if (IsNamedObject(node.name)) {
            node.user[0] = nullptr;
            return;
        }
        CSettingsGroup::Ptr group = MakeGroup(st.names.Intern(node.name), CSettingsGroup::Interned());
        st.document->Retain();
        group->m_Document = st.document;
        node.user[0] = group.get();
        // The enclosing group; inside a "named_object" the child is registered under
        // its name (a named_object at the top registers in the tree object). One
        // nested directly in another hands its children to the nearest enclosing
        // group without a name; one without "name" adds them without a name.
        CSettingsGroup* dest = st.tree;
        const StringA88* name = nullptr;
        if (index > 0) {
            const UberXMLNode& parent = nodes[index - 1];
            if (parent.user[0]) {
                dest = static_cast<CSettingsGroup*>(parent.user[0]);
            } else {
                name = static_cast<const StringA88*>(parent.user[1]);
                int up = index - 2;
                while (up >= 0 && !nodes[up].user[0])
                    --up;
                if (up >= 0)
                    dest = static_cast<CSettingsGroup*>(nodes[up].user[0]);
                if (up != index - 2 || (name && name->empty()))
                    name = nullptr;
            }
        }
        if (dest->m_Children.empty())
            dest->m_Children.reserve(4); // a group with children mostly has a few: fewer regrowths
        dest->Attach(std::move(group), name);
    }

    static void OnAttribute(void* user, UberXMLNode* nodes, int index, const UberXMLSpan& name, const UberXMLSpan& value,
                            bool)
    {
        CSettingsLoader& st = *static_cast<CSettingsLoader*>(user);
        UberXMLNode& node = nodes[index];
        if (node.user[0]) {
            CSettingsGroup* g = static_cast<CSettingsGroup*>(node.user[0]);
            if (g != st.group) {
                st.Flush();
                st.group = g;
            }
            // Copied at once: a decoded value lives in the tokenizer's work buffer only.
            // (Filled in place: a whole record built aside and copied in stalls on its halves.)
            Pending& p = st.pending.emplace_back();
            p.key = st.names.Intern(name);
            p.text = st.document->Copy(value.ptr, value.len);
            p.length = static_cast<uint32_t>(value.len);
        } else if (name.len == 4 && ::strncasecmp(name.ptr, "name", 4) == 0) {
            // Copied: a decoded value lives in the tokenizer's work buffer only.
            node.user[1] = const_cast<StringA88*>(InternString(StringA88(value.ptr, value.len)));
        }
    }

    static void OnStartTagEnd(void* user, UberXMLNode*, int) { static_cast<CSettingsLoader*>(user)->Flush(); }
};

bool CSettings::Parse(const char* data, size_t size)
{
    bool ok;
    CSettingsDocument* document = new CSettingsDocument(size);
    document->Retain(); // held through the load, even when no group is made
    {
        CSettingsLoader st{this, document, nullptr, {}, {}, {}};
        ok = qv::misc::UberXMLParse(data, size, &st, &CSettingsLoader::OnElementStart, &CSettingsLoader::OnAttribute,
                                    &CSettingsLoader::OnStartTagEnd, nullptr, nullptr, &m_LoadStatus);
    }
    CSettingsDocument::Release(document);
    if (ok && m_LoadStatus == UberXMLStatus::Truncated)
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "CSettings: document ends with elements still open");
    return ok;
}

bool CSettings::LoadXml(const std::string& path)
{
    qv::diag::CLog::Instance().Write("core", qv::diag::LogTrace, "CSettings::LoadXml loading %s", path.c_str());
    uint32_t size = 0;
    const char* data = static_cast<const char*>(qv::misc::CGamePack::Instance().OpenFile(path.c_str(), &size));
    const bool ok = data && Parse(data, size);
    qv::misc::CGamePack::Instance().CloseFile(data);
    if (!ok)
        qv::diag::CLog::Instance().Write("core", qv::diag::LogError, "CSettings::LoadXml failed on file %s", path.c_str());
    return ok;
}

bool CSettings::LoadXmlDirect(const std::wstring& path)
{
    const std::string shown = ConvertWideToUtf8(path);
    qv::diag::CLog::Instance().Write("core", qv::diag::LogTrace, "CSettings::LoadXml loading %s", shown.c_str());
    std::vector<wchar_t> full(kMaxPathChars + 1, L'\0');
    bool ok = true;
    if (IsRelativePathW(path.c_str()))
        ok = GetWorkingDirectoryW(full.data(), full.size()) && AppendPathW(full.data(), full.size(), path.c_str());
    else
        ok = path.size() <= kMaxPathChars && (std::copy(path.begin(), path.end(), full.begin()), true);
    // Read into a tree of its own first: a player's file that is cut short must
    // not be half-applied (and then saved back, losing the rest).
    CSettings temp;
    uint32_t size = 0;
    const char* data = ok ? static_cast<const char*>(MapFileW(full.data(), &size)) : nullptr;
    ok = data && temp.Parse(data, size) && temp.m_LoadStatus == UberXMLStatus::Complete;
    UnmapFile(data);
    m_LoadStatus = temp.m_LoadStatus;
    if (!ok) {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogError, "CSettings::LoadXml failed on file %s",
                                         shown.c_str());
        return false;
    }
    std::vector<Ptr> children;
    children.swap(temp.m_Children);
    m_Children.reserve(m_Children.size() + children.size());
    for (Ptr& child : children) {
        const StringA88* name = temp.NameOf(child.get());
        Attach(std::move(child), name);
    }
    temp.m_NamedChildren.clear();
    return true;
}

bool CSettings::LoadXmlFromMemory(const void* data, size_t size)
{
    return Parse(static_cast<const char*>(data), size);
}

bool CSettings::LoadXmlFromString(const std::string& text)
{
    return Parse(text.data(), text.size());
}

int CSettings::LoadXmlFiles(const std::wstring& mask, const std::wstring& fallbackMask)
{
    std::list<std::wstring> files;
    qv::misc::EnumFiles(files, mask.c_str());
    if (files.empty())
        qv::misc::EnumFiles(files, fallbackMask.c_str());
    // File names are UTF-8 bytes on this platform (never \uXXXX escapes).
    for (const std::wstring& f : files)
        LoadXml(ConvertWideToUtf8(f));
    return static_cast<int>(files.size());
}

} // namespace core
} // namespace qv
