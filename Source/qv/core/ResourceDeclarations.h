#pragma once
// Resource declarations: the tree of declaration groups read from
// "properties/fonts.xml", whose "font" elements become FontDeclaration records
// that the font manager turns into fonts.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "qv/core/InternString.h"
#include "qv/misc/UberXml.h"

namespace qv {
namespace core {

/// Base of the declaration records: receives the element's attributes.
struct Declaration
{
    virtual void SetAttribute(const qv::misc::UberXMLSpan& name, const qv::misc::UberXMLSpan& value) = 0;
    virtual void OnElementEnd() {}

protected:
    ~Declaration() = default;
};

/// One "font" element.
struct FontDeclaration final : Declaration
{
    const StringA88* id;
    uint32_t flags = 0;
    const StringA88* image;
    std::string file;
    /// 0xAARRGGBB; the font manager turns it into the font's drawing colour.
    uint32_t color = 0xFFFFFFFFu;

    FontDeclaration();
    /// "id" and "image" are interned (cut to 87 characters), "file" kept as text,
    /// "color" a decimal 0xAARRGGBB word (see qv::misc::ParseColorWord). Others are ignored.
    void SetAttribute(const qv::misc::UberXMLSpan& name, const qv::misc::UberXMLSpan& value) override;
    void OnElementEnd() override {}
    bool operator==(const FontDeclaration& o) const;
};

/// One declaration group; the object the application owns is the root.
class CResourceDeclarations
{
public:
    CResourceDeclarations();
    ~CResourceDeclarations();

    /// Reads a declarations file into the group named `group` (or this group
    /// when null or empty). A missing file is silent; false when it was not read.
    bool Load(const char* path, const char* group);
    /// Parses a document held in memory (see Load).
    bool Parse(const char* data, size_t size, const char* group);

    /// The first direct child group with this id (case-sensitive); when
    /// recursive and none matches, each child's subtree in child order.
    CResourceDeclarations* FindGroup(const char* name, bool recursive);
    CResourceDeclarations* GetRoot() { return this; }

    const StringA88* id;
    uint32_t flags = 0;
    std::list<CResourceDeclarations> groups;
    std::vector<FontDeclaration> declarations;
};

} // namespace core
} // namespace qv
