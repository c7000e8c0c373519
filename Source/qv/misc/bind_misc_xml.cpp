// qv.misc's XML writer and elements for scripts. A script's objects are
// collected in any order, so what Lua holds shares the writer: an element
// keeps its writer alive until the element is closed and gone, and keeps a
// copy of its name, which it writes again in its closing tag.
#include "qv/misc/bind_misc_declarations.h"

#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/XmlWriter.h"

#include <cstring>
#include <memory>
#include <string>

namespace qv {
namespace lua {
namespace {

/// The writer as scripts hold it (qv.misc.CXmlWriter).
class CScriptXmlWriter
{
public:
    CScriptXmlWriter() : CScriptXmlWriter(true) {}
    explicit CScriptXmlWriter(bool header) : m_Writer(std::make_shared<misc::CXmlWriter>(header)) {}
    // The second flag is accepted and changes nothing.
    CScriptXmlWriter(bool header, bool) : CScriptXmlWriter(header) {}

    void SaveToFile(const std::wstring& path) const { m_Writer->SaveToFile(path); }
    /// The first `length` bytes, never more than the text holds; all of it when negative.
    void Write(const char* text, int length)
    {
        const size_t available = std::strlen(text);
        m_Writer->Write(text, length < 0 || static_cast<size_t>(length) > available ? static_cast<int>(available) : length);
    }
    void WriteEscaped(const wchar_t* text) { m_Writer->Write(text); }

    const std::shared_ptr<misc::CXmlWriter>& Get() const { return m_Writer; }

private:
    std::shared_ptr<misc::CXmlWriter> m_Writer;
};

/// An element as scripts hold it (qv.misc.CXmlElement): flushed when collected.
class CScriptXmlElement
{
public:
    CScriptXmlElement(CScriptXmlElement& parent, const char* name)
        : m_Writer(parent.m_Writer), m_Name(name), m_Element(std::make_unique<misc::CXmlElement>(*parent.m_Element, m_Name.c_str())) {}
    CScriptXmlElement(CScriptXmlWriter& writer, const char* name)
        : m_Writer(writer.Get()), m_Name(name), m_Element(std::make_unique<misc::CXmlElement>(*m_Writer, m_Name.c_str())) {}

    void Flush() { m_Element->Flush(); }
    void Attr(const char* name, const char* value) { m_Element->Attr(name, value); }

private:
    // In this order: the element goes (and flushes) before its name and its writer.
    std::shared_ptr<misc::CXmlWriter> m_Writer;
    std::string m_Name;
    std::unique_ptr<misc::CXmlElement> m_Element;
};

} // namespace

void DeclareXmlServices(qvbind::i::Namespace* misc)
{
    using namespace qvbind;
    AddClass(misc, &(*Class<CScriptXmlWriter>("CXmlWriter"))
                        .Constructor<>()
                        .Constructor<bool>()
                        .Constructor<bool, bool>()
                        .Method("SaveToFile", &CScriptXmlWriter::SaveToFile)
                        .Method("Write", &CScriptXmlWriter::Write)
                        .Method("Write", &CScriptXmlWriter::WriteEscaped));
    AddClass(misc, &(*Class<CScriptXmlElement>("CXmlElement"))
                        .Constructor<CScriptXmlElement&, const char*>()
                        .Constructor<CScriptXmlWriter&, const char*>()
                        .Method("Flush", &CScriptXmlElement::Flush)
                        .Method("Attr", &CScriptXmlElement::Attr));
}

} // namespace lua
} // namespace qv
