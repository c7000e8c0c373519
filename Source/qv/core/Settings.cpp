#include "qv/core/Settings.h"

#include <algorithm>
#include <set>
#include <strings.h>
#include <unistd.h>

#include "qv/diag/Log.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace core {

using qv::misc::ConvertWideToUtf8;
using qv::misc::UberXMLNode;
using qv::misc::UberXMLSpan;
using qv::misc::UberXMLStatus;

// ---------------------------------------------------------------------------
// Pooled value texts.

namespace {

struct EntryLess
{
    typedef void is_transparent;
    bool operator()(const CSettingsRefCountedConstString::Entry& a, const CSettingsRefCountedConstString::Entry& b) const { return a.text < b.text; }
    bool operator()(const CSettingsRefCountedConstString::Entry& a, const std::string& b) const { return a.text < b; }
    bool operator()(const std::string& a, const CSettingsRefCountedConstString::Entry& b) const { return a < b.text; }
};

// Set n holds the texts of length n (0..15), set 16 every longer one.
struct CValuePool
{
    std::set<CSettingsRefCountedConstString::Entry, EntryLess> sets[17];
    size_t totalBytes = 0;
    size_t usedBytes = 0;
};

// Never destroyed: handles in static objects may be released after main.
CValuePool& ValuePool()
{
    static CValuePool* pool = new CValuePool;
    return *pool;
}

const CSettingsRefCountedConstString::Entry* Acquire(const std::string& text)
{
    CValuePool& pool = ValuePool();
    auto& set = pool.sets[text.size() < 16 ? text.size() : 16];
    auto it = set.find(text);
    if (it == set.end()) {
        it = set.insert(CSettingsRefCountedConstString::Entry{text, 0u}).first;
        pool.totalBytes += text.size() + 1;
    }
    if (it->count++ == 0)
        pool.usedBytes += text.size() + 1;
    return &*it;
}

void CollectValues()
{
    CValuePool& pool = ValuePool();
    if (pool.totalBytes <= 4096 || (pool.totalBytes - pool.usedBytes) * 100 / pool.totalBytes < 11)
        return;
    qv::diag::CLog::Instance().Write("core", qv::diag::LogTrace, "CSettingsRefCountedConstString strings gc start. bytes: %u",
                    static_cast<unsigned>(pool.totalBytes));
    for (auto& set : pool.sets) {
        for (auto it = set.begin(); it != set.end();) {
            if (it->count == 0) {
                pool.totalBytes -= it->text.size() + 1;
                it = set.erase(it);
            } else {
                ++it;
            }
        }
    }
    qv::diag::CLog::Instance().Write("core", qv::diag::LogTrace, "CSettingsRefCountedConstString strings gc end. bytes: %u",
                    static_cast<unsigned>(pool.totalBytes));
}

void Release(const CSettingsRefCountedConstString::Entry* e)
{
    CValuePool& pool = ValuePool();
    if (--e->count == 0)
        pool.usedBytes -= e->text.size() + 1;
    CollectValues();
}

std::string& CharBuffer(const char* text)
{
    static std::string buffer;
    buffer.reserve(1024);
    buffer.assign(text ? text : "");
    return buffer;
}

} // namespace

CSettingsRefCountedConstString::CSettingsRefCountedConstString() : m_Entry(Acquire(std::string())) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const std::string& text) : m_Entry(Acquire(text)) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const char* text) : m_Entry(Acquire(CharBuffer(text))) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other)
    : m_Entry(other.m_Entry)
{
    if (m_Entry->count++ == 0)
        ValuePool().usedBytes += m_Entry->text.size() + 1;
}
CSettingsRefCountedConstString::~CSettingsRefCountedConstString()
{
    Release(m_Entry);
}
CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const CSettingsRefCountedConstString& other)
{
    if (m_Entry != other.m_Entry) {
        const Entry* old = m_Entry;
        m_Entry = other.m_Entry;
        ++m_Entry->count; // the entry is in use already (other holds it)
        Release(old);
    }
    return *this;
}
CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const std::string& text)
{
    const Entry* old = m_Entry;
    m_Entry = Acquire(text);
    Release(old);
    return *this;
}
CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const char* text)
{
    return *this = std::string(CharBuffer(text));
}
size_t CSettingsRefCountedConstString::GetTotalBytes() { return ValuePool().totalBytes; }
size_t CSettingsRefCountedConstString::GetUsedBytes() { return ValuePool().usedBytes; }

// ---------------------------------------------------------------------------
// Groups.

namespace {

const StringA88* EmptyName()
{
    static const StringA88* empty = InternText("", 0);
    return empty;
}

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

} // namespace

CSettingsGroup::CSettingsGroup(const StringA88& id) : m_Id(InternString(id)) {}

CSettingsGroup::~CSettingsGroup()
{
    // Children outlive this group only when held elsewhere: they lose their parent.
    for (const Ptr& c : m_Children)
        if (c->m_Parent == this)
            c->m_Parent = nullptr;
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
    child->m_Parent = this;
    m_Children.push_back(child);
    child->m_Self = std::prev(m_Children.end());
    if (!name.empty())
        m_NamedChildren.push_back(NamedChild{InternString(name), child});
}

void CSettingsGroup::RemoveChild(const CSettingsGroup& child)
{
    if (RefuseChange("RemoveChild") || child.m_Parent != this)
        return;
    Ptr keep = *child.m_Self; // the group may live on only through this reference
    for (auto it = m_NamedChildren.begin(); it != m_NamedChildren.end(); ++it) {
        if (it->child.get() == &child) {
            m_NamedChildren.erase(it);
            break;
        }
    }
    keep->m_Parent = nullptr;
    m_Children.erase(child.m_Self);
}

const CSettingsGroup* CSettingsGroup::GetChildRef(const StringA88& id, bool recursive) const
{
    for (const Ptr& c : m_Children) {
        if (SameName(*c->m_Id, id))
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
            if (i >= 0 && c->m_Values[static_cast<size_t>(i)].value.str() == value)
                return c.get();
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
    auto next = std::next(m_Self);
    return next == m_Parent->m_Children.end() ? nullptr : next->get();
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
    const StringA88* k = InternString(key);
    // Inserting after the last key that is not greater keeps the table sorted,
    // which is what sorting the whole table again would give.
    auto at = std::upper_bound(m_Values.begin(), m_Values.end(), k, [](const StringA88* a, const Value& v) {
        return a->Compare(*v.key) < 0;
    });
    m_Values.insert(at, Value{k, CSettingsRefCountedConstString(value)});
}

void CSettingsGroup::AddValue(const char* key, const char* value)
{
    AddValue(StringA88(key), std::string(value ? value : ""));
}

int CSettingsGroup::FindValue(const StringA88& key) const
{
    const int count = static_cast<int>(m_Values.size());
    int low = 0;
    if (count >= 2) {
        int high = count - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const StringA88& k = *m_Values[static_cast<size_t>(middle)].key;
            if (SameName(k, key))
                return middle;
            if (k.Compare(key) > 0)
                high = middle - 1;
            else
                low = middle + 1;
        }
    }
    if (low < count && SameName(*m_Values[static_cast<size_t>(low)].key, key))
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
    return i >= 0 ? m_Values[static_cast<size_t>(i)].value.str() : EmptyText();
}

const StringA88& CSettingsGroup::GetAttribute(unsigned long index) const
{
    return index < m_Values.size() ? *m_Values[index].key : EmptyKey();
}

void CSettingsGroup::CopyTo(CSettingsGroup& out) const
{
    if (out.RefuseChange("CopyTo") || &out == this)
        return;
    out.m_Id = m_Id;
    for (const Ptr& c : m_Children) {
        Ptr copy(new CSettingsGroup);
        c->CopyTo(*copy);
        const StringA88* name = EmptyName();
        for (const NamedChild& n : m_NamedChildren) {
            if (n.child == c) {
                name = n.name;
                break;
            }
        }
        out.AddChild(copy, StringA88(name->c_str()));
    }
    out.m_Values = m_Values;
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
            const StringA88* name = EmptyName();
            for (const NamedChild& n : top->m_NamedChildren) {
                if (n.child == c) {
                    name = n.name;
                    break;
                }
            }
            merged->AddChild(copy, StringA88(name->c_str()));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Loading.

namespace {

// Node words: user[0] the group made for the element (null for a
// "named_object"), user[1] the pending name of a "named_object" (interned).
struct CLoadState
{
    CSettingsGroup* tree;
};

bool IsNamedObject(const UberXMLSpan& s)
{
    return s.len == 12 && ::strncasecmp(s.ptr, "named_object", 12) == 0;
}

void OnXmlElementStart(void* user, UberXMLNode* nodes, int index)
{
    CLoadState& st = *static_cast<CLoadState*>(user);
    UberXMLNode& node = nodes[index];
    node.user[1] = nullptr;
    if (IsNamedObject(node.name)) {
        node.user[0] = nullptr;
        return;
    }
    CSettingsGroup::Ptr group(new CSettingsGroup(StringA88(node.name.ptr, node.name.len)));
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
            if (up != index - 2)
                name = nullptr;
        }
    }
    dest->AddChild(group, name ? StringA88(name->c_str()) : StringA88());
}

void OnXmlAttribute(void* /*user*/, UberXMLNode* nodes, int index, const UberXMLSpan& name, const UberXMLSpan& value,
                    bool)
{
    UberXMLNode& node = nodes[index];
    if (node.user[0]) {
        static_cast<CSettingsGroup*>(node.user[0])->AddValue(StringA88(name.ptr, name.len),
                                                            std::string(value.ptr, value.len));
    } else if (name.len == 4 && ::strncasecmp(name.ptr, "name", 4) == 0) {
        // Copied: a decoded value lives in the tokenizer's work buffer only.
        node.user[1] = const_cast<StringA88*>(InternString(StringA88(value.ptr, value.len)));
    }
}

} // namespace

bool CSettings::Parse(const char* data, size_t size)
{
    CLoadState st{this};
    const bool ok = qv::misc::UberXMLParse(data, size, &st, OnXmlElementStart, OnXmlAttribute, nullptr, nullptr,
                                           nullptr, &m_LoadStatus);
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
    while (!temp.m_Children.empty()) {
        Ptr child = temp.m_Children.front();
        const StringA88* name = nullptr;
        for (const NamedChild& n : temp.m_NamedChildren)
            if (n.child == child)
                name = n.name;
        temp.RemoveChild(*child);
        AddChild(child, name ? StringA88(name->c_str()) : StringA88());
    }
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
