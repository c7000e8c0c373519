/*
 * Reads a document of nested groups and fonts into a tree of CResourceDeclarations. Load takes the
 * bytes from the game pack and hands them to Parse, which picks the target group and runs the
 * tokenizer with three callbacks. The start callback adds a group or font and notes its place in
 * the node's user slots, the attribute callback fills it in, and the tag-end callback finishes a
 * font or drops it as a duplicate. The callbacks share one CParseState for the length of a Parse
 * call.
 */
#include "qv/core/ResourceDeclarations.h"

#include <cstring>
#include <set>
#include <strings.h>

#include "qv/core/InternString.h"
#include "qv/diag/Log.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace core {

using qv::misc::UberXMLNode;
using qv::misc::UberXMLSpan;

namespace {

const StringA88* EmptyName()
{
    // Gives new objects a valid pointer to the pooled empty text, so id and image can be
    // dereferenced before any attribute is read.
    static const StringA88* empty = InternText("", 0);
    return empty;
}

bool NameIs(const UberXMLSpan& s, const char* name)
{
    const size_t n = std::strlen(name);
    // The length test comes first, so a longer name with the same beginning does not match; letter
    // case is ignored.
    return s.len == n && ::strncasecmp(s.ptr, name, n) == 0;
}

// What a node of the tokenizer's stack stands for (kept in user[1]).
enum NodeKind : uintptr_t { NodeNothing = 0, NodeGroup = 1, NodeDeclaration = 2 };

// Made anew for each Parse, so a font id must be unique across all groups of one document but is
// not checked against earlier documents. declarationMode is set by a font's start and cleared by
// the next group's.
struct CParseState
{
    CResourceDeclarations* target;
    bool declarationMode = false;
    std::set<std::string> seenIds;
};

NodeKind KindOf(const UberXMLNode& n) { return static_cast<NodeKind>(reinterpret_cast<uintptr_t>(n.user[1])); }
void Point(UberXMLNode& n, void* at, NodeKind kind)
{
    n.user[0] = at;
    n.user[1] = reinterpret_cast<void*>(static_cast<uintptr_t>(kind));
}

void OnXmlElementStart(void* user, UberXMLNode* nodes, int index)
{
    CParseState& st = *static_cast<CParseState*>(user);
    UberXMLNode& node = nodes[index];
    if (index == 0) {
        // The root, whatever its name, stands for the target group.
        Point(node, st.target, NodeGroup);
        st.declarationMode = false;
        return;
    }
    const bool isGroup = NameIs(node.name, "group");
    const bool isFont = NameIs(node.name, "font");
    UberXMLNode& parent = nodes[index - 1];
    if ((!isGroup && !isFont) || KindOf(parent) != NodeGroup) {
        // Ignored, or with no group to go to (inside an ignored element or a font).
        Point(node, nullptr, NodeNothing);
        return;
    }
    CResourceDeclarations* group = static_cast<CResourceDeclarations*>(parent.user[0]);
    if (isGroup) {
        group->groups.emplace_back();
        // This pointer holds while the node is open: nested elements grow this group's own lists,
        // not the list the group sits in.
        Point(node, &group->groups.back(), NodeGroup);
        st.declarationMode = false;
    } else {
        group->declarations.emplace_back();
        // The group's start tag has been read in full before its children begin, so its flags are
        // final here.
        group->declarations.back().flags = group->flags;
        // The vector may grow later, so the node keeps the group and the
        // declaration is always its group's last one while its tag is read.
        Point(node, group, NodeDeclaration);
        st.declarationMode = true;
    }
}

void OnXmlAttribute(void* user, UberXMLNode* nodes, int index, const UberXMLSpan& name, const UberXMLSpan& value,
                    bool)
{
    CParseState& st = *static_cast<CParseState*>(user);
    UberXMLNode& node = nodes[index];
    const NodeKind kind = KindOf(node);
    if (kind == NodeNothing)
        return;
    CResourceDeclarations* group = static_cast<CResourceDeclarations*>(node.user[0]);
    if (kind == NodeGroup && !st.declarationMode) {
        if (NameIs(name, "id"))
            group->id = InternSpan(value);
        else if (NameIs(name, "flags"))
            group->flags = 0; // no group flag is defined: any value gives 0
    } else if (kind == NodeDeclaration && st.declarationMode) {
        group->declarations.back().SetAttribute(name, value);
    }
}

void OnXmlStartTagEnd(void* user, UberXMLNode* nodes, int index)
{
    CParseState& st = *static_cast<CParseState*>(user);
    UberXMLNode& node = nodes[index];
    if (KindOf(node) != NodeDeclaration || !st.declarationMode)
        return;
    CResourceDeclarations* group = static_cast<CResourceDeclarations*>(node.user[0]);
    FontDeclaration& decl = group->declarations.back();
    decl.OnElementEnd();
    const std::string id(decl.id->c_str(), decl.id->length());
    // The first declaration of an id wins, whichever group holds it. Two fonts whose id is still
    // empty here count as duplicates too.
    if (!st.seenIds.insert(id).second) {
        qv::diag::CLog::Instance().Write("resdecl", qv::diag::LogWarning, "Resource declaration \"%s\" already loaded.", id.c_str());
        // The font just read is its group's last entry, so the earlier one stays. Elements inside
        // a font are ignored, so nothing reaches for the removed entry afterwards.
        group->declarations.pop_back();
    }
}

} // namespace

FontDeclaration::FontDeclaration() : id(EmptyName()), image(EmptyName()) {}

void FontDeclaration::SetAttribute(const UberXMLSpan& name, const UberXMLSpan& value)
{
    if (NameIs(name, "id")) {
        // Names are cut to 87 bytes, so ids that differ only after that count as the same.
        id = InternSpan(value);
    } else if (NameIs(name, "image")) {
        image = InternSpan(value);
    } else if (NameIs(name, "file")) {
        file.assign(value.ptr, value.len);
    } else if (NameIs(name, "color")) {
        uint32_t argb = 0;
        // A value that cannot be parsed leaves the colour as it was. The warning shows an empty id
        // if id has not been set yet.
        if (!qv::misc::ParseColorWord(value.ptr, value.len, argb)) {
            qv::diag::CLog::Instance().Write("resdecl", qv::diag::LogWarning, "Font \"%s\": color \"%.*s\" is not a number.",
                            id->c_str(), static_cast<int>(value.len), value.ptr);
            return;
        }
        color = argb;
    }
}

bool FontDeclaration::operator==(const FontDeclaration& o) const
{
    return *id == *o.id && *image == *o.image && file == o.file && color == o.color;
}

CResourceDeclarations::CResourceDeclarations() : id(EmptyName()) {}

CResourceDeclarations::~CResourceDeclarations()
{
    declarations.clear();
    groups.clear();
}

bool CResourceDeclarations::Load(const char* path, const char* group)
{
    uint32_t size = 0;
    const char* data = path ? static_cast<const char*>(qv::misc::CGamePack::Instance().OpenFile(path, &size)) : nullptr;
    if (!data)
    {
        // Nothing stops here, but every font it would declare is missing: say so.
        qv::diag::CLog::Instance().Write("resdecl", qv::diag::LogError,
                                         "Resource declarations: \"%s\" is missing; nothing is declared from it.",
                                         path ? path : "");
        return false;
    }
    const bool ok = Parse(data, size, group);
    // Closed only after parsing, since the spans point into data; SetAttribute interns the names
    // and copies the file text, so those outlive it.
    qv::misc::CGamePack::Instance().CloseFile(data);
    return ok;
}

// A null or empty group puts the document into this object itself; otherwise it goes into the
// direct child of that name, added if absent. Parsing into an existing group adds to its contents,
// and what was read before an error stays.
bool CResourceDeclarations::Parse(const char* data, size_t size, const char* group)
{
    const bool named = group && *group;
    CResourceDeclarations* target = this;
    if (named) {
        target = FindGroup(group, false);
        if (!target) {
            groups.emplace_back();
            target = &groups.back();
        }
    }
    CParseState st;
    st.target = target;
    qv::misc::UberXMLStatus status;
    const bool ok = qv::misc::UberXMLParse(data, size, &st, OnXmlElementStart, OnXmlAttribute, OnXmlStartTagEnd,
                                           nullptr, nullptr, &status);
    if (!ok || status != qv::misc::UberXMLStatus::Complete)
        qv::diag::CLog::Instance().Write("resdecl", qv::diag::LogError, "Resource declarations: document is %s.",
                        qv::misc::UberXMLStatusText(status));
    // Done after parsing because an id on the root element overwrites the target's: with group
    // "menu" and a root id of "main", the target ends as "menu", and a later FindGroup("menu")
    // finds it.
    if (named)
        target->id = InternString(StringA88(group));
    return ok;
}

// Checks all direct children first, then searches each child's subtree in turn. If A holds B, B
// holds X, and A's sibling C also holds an X, the deeper X under A is returned. A null name looks
// for an empty id.
CResourceDeclarations* CResourceDeclarations::FindGroup(const char* name, bool recursive)
{
    const StringA88 key(name ? name : "");
    for (CResourceDeclarations& g : groups)
        if (*g.id == key)
            return &g;
    if (recursive)
        for (CResourceDeclarations& g : groups)
            if (CResourceDeclarations* found = g.FindGroup(name, true))
                return found;
    return nullptr;
}

} // namespace core
} // namespace qv
