/*
 * Builds an XML document in memory as a list of fixed-size chunks, then saves it or copies it out
 * in one piece. Elements keep no tree: each one writes its markup straight into the shared writer,
 * so the order of calls is the order of the output. A start tag is left open for attributes until
 * the first child or the flush ends it. Both outputs walk the chunks alike: full ones first, then
 * the used part of the last.
 */
#include "qv/misc/XmlWriter.h"

#include <cstdlib>
#include <cstring>

#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace misc {
namespace {

const char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

CXmlWriter::CXmlWriter(bool header)
{
    // Sixteen pointers cover 4 MiB of text before the list itself has to grow.
    m_Chunks.reserve(16);
    m_Chunks.push_back(static_cast<char*>(std::malloc(ChunkSize)));
    if (header)
        Write(kHeader, static_cast<int>(sizeof(kHeader) - 1));
}

CXmlWriter::~CXmlWriter()
{
    for (char* chunk : m_Chunks)
        std::free(chunk);
}

void CXmlWriter::Write(const char* text, int length)
{
    if (!text)
        return;
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // Fills the last chunk to the brim before adding another. With 262140 bytes used, a 10-byte
    // text puts 4 here and 6 in a new chunk. An exact fit adds no chunk until more bytes come.
    for (;;) {
        const size_t room = ChunkSize - m_Used;
        if (n <= room) {
            std::memcpy(m_Chunks.back() + m_Used, text, n);
            m_Used += n;
            return;
        }
        std::memcpy(m_Chunks.back() + m_Used, text, room);
        text += room;
        n -= room;
        m_Chunks.push_back(static_cast<char*>(std::malloc(ChunkSize)));
        m_Used = 0;
    }
}

void CXmlWriter::Write(const wchar_t* text)
{
    if (!text)
        return;
    const std::string escaped = EscapeXmlW(text);
    Write(escaped.data(), static_cast<int>(escaped.size()));
}

bool CXmlWriter::SaveToFile(const std::wstring& widePath) const
{
    if (m_Chunks.empty())
        return false;
    // File names are UTF-8; backslashes of old data become separators, as in the file layer.
    std::vector<char> utf8(widePath.size() * 4 + 1);
    const bool converted = WidePathToUtf8(widePath.c_str(), utf8.data(), utf8.size());
    // The fallback conversion only serves the log message; a path that failed to convert is never
    // opened.
    const std::string path = converted ? std::string(utf8.data()) : ConvertWideToUtf8(widePath);
    const std::string cannotOpen = "Cannot open file to save (\"" + path + "\")";
    if (!converted) {
        qv::diag::CLog::Instance().Write("xmlwriter", qv::diag::LogError, "%s", cannotOpen.c_str());
        return false;
    }
    CSaveFile file(path, "xmlwriter", cannotOpen);
    for (size_t i = 0; i + 1 < m_Chunks.size(); ++i)
        file.Write(m_Chunks[i], ChunkSize);
    file.Write(m_Chunks.back(), m_Used);
    return file.Commit();
}

bool CXmlWriter::CopyToBuffer(void** data, size_t* size) const
{
    if (m_Chunks.empty())
        return false;
    // Three chunks with 100 bytes used in the last give 2 * 262144 + 100 = 524388.
    const size_t total = (m_Chunks.size() - 1) * static_cast<size_t>(ChunkSize) + m_Used;
    // malloc(0) may return null, which would look like a failure for an empty document.
    char* out = static_cast<char*>(std::malloc(total ? total : 1));
    if (!out)
        return false;
    size_t at = 0;
    for (size_t i = 0; i + 1 < m_Chunks.size(); ++i, at += ChunkSize)
        std::memcpy(out + at, m_Chunks[i], ChunkSize);
    std::memcpy(out + at, m_Chunks.back(), m_Used);
    *data = out;
    *size = total;
    return true;
}

CXmlElement::CXmlElement(CXmlWriter& writer, const char* name) : m_Name(name), m_Writer(writer)
{
    m_Writer.Write("<", 1);
    m_Writer.Write(m_Name);
    m_Writer.Write(" ", 1);
}

CXmlElement::CXmlElement(CXmlElement& parent, const char* name) : m_Name(name), m_Writer(parent.m_Writer)
{
    // Only the first child ends the parent's start tag; later ones find the flag set.
    if (!parent.m_HasChildren) {
        m_Writer.Write(">\n", 2);
        parent.m_HasChildren = true;
    }
    m_Writer.Write("<", 1);
    m_Writer.Write(m_Name);
    m_Writer.Write(" ", 1);
}

CXmlElement::~CXmlElement()
{
    Flush();
}

void CXmlElement::Attr(const char* name, const char* value)
{
    m_Writer.Write(name);
    m_Writer.Write("=\"", 2);
    // Escaped (unlike raw bytes), so a quote or "&" in a name cannot break the file.
    const std::string escaped = EscapeXml(value ? value : "");
    m_Writer.Write(escaped.data(), static_cast<int>(escaped.size()));
    m_Writer.Write("\" ", 2);
}

void CXmlElement::AttrW(const char* name, const wchar_t* value)
{
    m_Writer.Write(name);
    m_Writer.Write("=\"", 2);
    // A null value becomes an empty attribute; the wide overload does the escaping.
    m_Writer.Write(value ? value : L"");
    m_Writer.Write("\" ", 2);
}

void CXmlElement::Flush()
{
    // Makes the destructor harmless after an explicit Flush.
    if (m_Closed)
        return;
    m_Closed = true;
    if (!m_HasChildren) {
        m_Writer.Write("/>\n", 3);
        return;
    }
    m_Writer.Write("</", 2);
    m_Writer.Write(m_Name);
    m_Writer.Write(">\n", 2);
}

} // namespace misc
} // namespace qv
