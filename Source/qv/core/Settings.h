#pragma once
// The property tree: every XML file of the engine and the game (game.xml,
// properties/, saves, campaigns, levels, GUI templates) is read into a tree of
// groups, one per element, with one key/value pair per attribute.
// Accessors never fail: a missing child is the shared empty group, a missing
// value an empty text; only the ...Ref forms answer null.
//
// Loading keeps one copy of the document's value texts, shared by the groups
// made from it; a value becomes a std::string the first time it is read as
// one. Only values a change adds (AddValue from code, scripts or the editor)
// go through the process-wide pool of reference-counted texts.
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qv/core/InternString.h"
#include "qv/misc/String.h"
#include "qv/misc/UberXml.h"

namespace qv {
namespace core {

/// A handle to a pooled, reference-counted value text. Equal texts are stored
/// once. The pool is collected when it holds more than 4096 bytes of which at
/// least 11 % are unused. Holds the values changes add to a tree.
class CSettingsRefCountedConstString
{
public:
    /// A pooled text. The links belong to the pool: its free list and, while
    /// the count is 0, the list of unused entries the collection walks.
    struct Entry
    {
        std::string text;
        mutable unsigned count;
        uint32_t hash; // low bits of the hash: where the pool table looks for it
        Entry* chain; // next free entry while not in use
        mutable Entry* unusedPrev;
        mutable Entry* unusedNext;
    };

    CSettingsRefCountedConstString();
    CSettingsRefCountedConstString(const std::string& text);
    CSettingsRefCountedConstString(const char* text);
    CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other);
    /// Takes the other's reference; the other may then only be destroyed or assigned to.
    CSettingsRefCountedConstString(CSettingsRefCountedConstString&& other) noexcept : m_Entry(other.m_Entry) { other.m_Entry = nullptr; }
    ~CSettingsRefCountedConstString();
    CSettingsRefCountedConstString& operator=(const CSettingsRefCountedConstString& other);
    CSettingsRefCountedConstString& operator=(const std::string& text);
    CSettingsRefCountedConstString& operator=(const char* text);

    bool operator<(const CSettingsRefCountedConstString& o) const { return m_Entry->text < o.m_Entry->text; }
    bool operator==(const CSettingsRefCountedConstString& o) const { return m_Entry->text == o.m_Entry->text; }
    const std::string& str() const { return m_Entry->text; }

    /// Sum of length + 1 over all pooled texts / over the texts in use.
    static size_t GetTotalBytes();
    static size_t GetUsedBytes();

    /// The counted entry of a text (one reference taken for the caller), and
    /// the release of such a reference: for holders that keep entries themselves.
    static const Entry* AcquireEntry(const char* text, size_t length);
    static void RetainEntry(const Entry* entry);
    static void ReleaseEntry(const Entry* entry);

private:
    const Entry* m_Entry;
};

/// The value texts of one loaded document (internal to the tree).
struct CSettingsDocument;

class CSettingsGroup
{
public:
    typedef boost::shared_ptr<CSettingsGroup> Ptr;

    explicit CSettingsGroup(const StringA88& id = StringA88());
protected:
    struct Interned
    {
    };

public:
    /// A group whose id is already interned (the loader's path).
    CSettingsGroup(const StringA88* id, Interned) : m_Id(id) {}
    ~CSettingsGroup();
    CSettingsGroup(const CSettingsGroup&) = delete;
    CSettingsGroup& operator=(const CSettingsGroup&) = delete;

    /// The process-wide empty group the lookups answer when nothing is found.
    /// It cannot be changed: every change made to it is ignored and logged.
    static const CSettingsGroup& Empty();

    const StringA88& GetId() const { return *m_Id; }
    const CSettingsGroup* GetParent() const { return m_Parent; }

    /// Appends the child (not null) and sets its parent; a non-empty name also
    /// registers it in the named-child index.
    void AddChild(Ptr child, const StringA88& name);
    /// Detaches a direct child (pointer identity); anything else is ignored.
    void RemoveChild(const CSettingsGroup& child);

    const CSettingsGroup* GetChildRef(const StringA88& id, bool recursive = false) const;
    const CSettingsGroup& GetChild(const StringA88& id, bool recursive = false) const;
    const CSettingsGroup* GetNamedChildRef(const StringA88& name, bool recursive = false) const;
    const CSettingsGroup& GetNamedChild(const StringA88& name, bool recursive = false) const;
    const CSettingsGroup* GetChildByAttributeRef(const StringA88& id, const StringA88& key, const std::string& value,
                                                 bool recursive = false) const;
    const CSettingsGroup& GetChildByAttribute(const StringA88& id, const StringA88& key, const std::string& value,
                                              bool recursive = false) const;
    const CSettingsGroup* GetFirstChildRef() const;
    const CSettingsGroup& GetFirstChild() const;
    /// None for a group with an empty id or without parent.
    const CSettingsGroup* GetNextSiblingRef() const;
    const CSettingsGroup& GetNextSibling() const;
    /// Children with this id; all children when id is empty.
    unsigned long EnumChildren(const StringA88& id) const;

    /// Appends key = value (the table stays sorted by key; an equal key is not
    /// replaced, both stay and a lookup finds one of them).
    void AddValue(const StringA88& key, const std::string& value);
    void AddValue(const char* key, const char* value);
    bool IsValue(const StringA88& key) const;
    /// The value's text, or a shared empty text.
    const std::string& GetValue(const StringA88& key) const;
    /// Whether the value has been read as text (GetValue, by this group or a
    /// copy sharing its loaded table) since it was loaded: the checks of the
    /// shipped data find with it the attributes no reader takes. A value a
    /// change added counts as read, a missing one as not.
    bool IsValueRead(const StringA88& key) const;
    unsigned long EnumAttributes() const { return m_ValueCount; }
    /// The address by which the value texts of this group are named when they
    /// go (the table replaced, the group destroyed): what scripts hold of them
    /// follows them there (qv/misc/ElementFollowers.h), as what they hold of
    /// the group follows the group's own address.
    const void* ValueTexts() const { return &m_Values; }
    /// The key at index of the sorted table, or an empty string out of range.
    const StringA88& GetAttribute(unsigned long index) const;

    /// Deep copy into out: id, every child (with its name) after out's own
    /// children, and the value table (replacing out's).
    void CopyTo(CSettingsGroup& out) const;

    /// Loads the files of a mask (or of the fallback mask when the first lists
    /// none; swapped when maskOrder is false) into a temporary tree and copies
    /// the children of its top-level groups with id sourceId into a new child
    /// group newId of this group.
    bool MergeFromFiles(const std::wstring& mask, const std::wstring& fallbackMask, const StringA88& newId,
                        const StringA88& sourceId, bool maskOrder);

protected:
    struct NamedChild
    {
        const StringA88* name;
        Ptr child;
    };
    /// One attribute. A value read from a document keeps its bytes in the
    /// document's copy (`text`, `length`) and gets its std::string there at
    /// the first read (`made`); a value added by a change is pooled (`entry`).
    struct Value
    {
        const StringA88* key;
        const char* text;
        union
        {
            const std::string* made;                           // document values: null until read
            const CSettingsRefCountedConstString::Entry* entry; // pooled values: counted for this value
        };
        uint32_t length;
        bool pooled;
    };

    bool IsSharedEmpty() const;
    bool RefuseChange(const char* what) const;
    int FindValue(const StringA88& key) const;
    /// The value's text as a std::string (made in the document at the first read).
    const std::string& TextOf(const Value& value) const;
    /// Drops the value table and the document its values came from.
    void ReleaseValues();
    /// Makes the table the group's own (on the heap) with room for `count` values.
    void OwnValues(size_t count);
    /// Puts the value after the last one whose key is not greater (the table stays sorted).
    void InsertValue(const Value& value);
    /// Appends a child that has no parent; `name` is interned (null: no name).
    void Attach(Ptr&& child, const StringA88* name);
    /// The name this child has in the named-child index, or null.
    const StringA88* NameOf(const CSettingsGroup* child) const;

    const StringA88* m_Id;
    CSettingsGroup* m_Parent = nullptr;
    std::vector<Ptr> m_Children;
    std::vector<NamedChild> m_NamedChildren;
    // The value table, sorted by key: in the document's copy as loaded (and
    // then possibly shared by copies of the group), on the heap once changed.
    Value* m_Values = nullptr;
    uint32_t m_ValueCount = 0;
    uint32_t m_ValueRoom = 0; // entries of a heap table; 0 while the table lies in the document
    // The document whose copy holds this group's loaded values and table (counted), or null.
    CSettingsDocument* m_Document = nullptr;
    // Where this group sits in its parent's child list (valid while m_Parent is set).
    size_t m_Index = 0;

    friend class CSettings;
    friend struct CSettingsLoader;
    friend struct CSettingsDocument;
};

/// A tree root: loading a document adds its root element as a child group.
class CSettings : public CSettingsGroup
{
public:
    explicit CSettings(const StringA88& id = StringA88()) : CSettingsGroup(id) {}

    /// A data file through the game pack (language overlays included).
    bool LoadXml(const std::string& path);
    /// A file on disk only (relative paths from the working directory); used
    /// for files the game writes. All or nothing: a file that is cut short or
    /// malformed adds nothing and answers false, so the caller keeps what it had.
    bool LoadXmlDirect(const std::wstring& path);
    bool LoadXmlFromMemory(const void* data, size_t size);
    bool LoadXmlFromString(const std::string& text);
    /// Loads every file of the mask (or of the fallback mask when the first
    /// lists none), in listing order. Returns the number of files listed.
    int LoadXmlFiles(const std::wstring& mask, const std::wstring& fallbackMask);

    /// How the last document read by this object ended (Truncated: the data
    /// ended with elements open; the part read stays in the tree).
    qv::misc::UberXMLStatus GetLoadStatus() const { return m_LoadStatus; }

private:
    bool Parse(const char* data, size_t size);

    qv::misc::UberXMLStatus m_LoadStatus = qv::misc::UberXMLStatus::Complete;
};

} // namespace core
} // namespace qv
