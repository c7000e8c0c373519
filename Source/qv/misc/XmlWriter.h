#pragma once
// In-memory XML document builder: the game writes its settings, saves,
// campaigns and levels through it. Flat output, one element per line, in the
// order elements and attributes are made:
//   <name a="1" b="2" >
//   <child />
//   </name>
// (always a blank before the ">" or "/>" that closes a start tag).
#include <cstddef>
#include <string>
#include <vector>

namespace qv {
namespace misc {

class CXmlWriter
{
public:
    /// Bytes per chunk; text never moves once written.
    enum { ChunkSize = 262144 };

    /// Allocates the first chunk; with `header` writes
    /// "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n".
    explicit CXmlWriter(bool header = true);
    ~CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    /// Appends `length` bytes unchanged (-1: up to the terminator).
    void Write(const char* text, int length = -1);
    /// Appends the text as UTF-8, escaped for XML (quotes, "&", "<", ">",
    /// bytes below 32 as "&#xHH;").
    void Write(const wchar_t* text);

    /// Writes the document to `path` (UTF-8 file name) whole or not at all
    /// (qv/misc/SaveFile.h). On failure logs on "xmlwriter", leaves the old
    /// file as it was and returns false; the document stays in memory and can
    /// be saved again.
    bool SaveToFile(const std::wstring& path) const;

    /// Copies the whole document into one malloc'ed buffer that the caller frees.
    /// False when there is no chunk.
    bool CopyToBuffer(void** data, size_t* size) const;

private:
    std::vector<char*> m_Chunks;
    size_t m_Used = 0; ///< bytes used in the last chunk; every earlier one is full
};

/// One element being written; closes itself (Flush) when destroyed.
/// Attributes must come right after construction, before the first child; a
/// child must be flushed before the parent's next child or the parent's Flush.
class CXmlElement
{
public:
    /// A top-level element: writes "<" name " ". `name` is not copied and must
    /// stay valid until the element is flushed.
    CXmlElement(CXmlWriter& writer, const char* name);
    /// A child: closes the parent's start tag at its first child.
    CXmlElement(CXmlElement& parent, const char* name);
    ~CXmlElement();
    CXmlElement(const CXmlElement&) = delete;
    CXmlElement& operator=(const CXmlElement&) = delete;

    /// name="value" with the value escaped, so any text reads back unchanged.
    void Attr(const char* name, const char* value);
    void Attr(const char* name, const std::string& value) { Attr(name, value.c_str()); }
    /// The same for a wide value, written as UTF-8.
    void AttrW(const char* name, const wchar_t* value);
    /// Closes the element once: "/>\n" without children, "</name>\n" with them.
    void Flush();

private:
    const char* m_Name;
    bool m_HasChildren = false;
    bool m_Closed = false;
    CXmlWriter& m_Writer;
};

} // namespace misc
} // namespace qv
