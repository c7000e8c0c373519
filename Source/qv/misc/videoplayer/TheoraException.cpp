/*
 * Shortens the throwing file's path for the player's exception and joins it with line and error
 * text into one report, which PrintReport writes to the console.
 */
#include "qv/misc/videoplayer/TheoraException.h"

#include <cstdio>

_TheoraGenericException::_TheoraGenericException(const std::string& errorText, const std::string& type,
                                                 const std::string& file, int line)
    : m_ErrorText(errorText), m_LineNumber(line)
{
    (void)type; // kept empty on purpose: reports never carried it
    const size_t src = file.find("src");
    // The first "src" found counts, and 4 skips it plus one separator: "a/src/b.cpp" gives src = 2
    // and keeps "b.cpp". The size test leaves the name empty when nothing follows.
    if (src != std::string::npos)
        m_File = file.size() > src + 4 ? file.substr(src + 4, 1000) : std::string();
    else
        m_File = file;
}

std::string _TheoraGenericException::FormatReport() const
{
    std::string text;
    if (!m_Type.empty())
        text += m_Type + ": ";
    if (!m_File.empty())
        text += "[" + m_File + ":" + std::to_string(m_LineNumber) + "] - ";
    return text + m_ErrorText;
}

void _TheoraGenericException::PrintReport() const
{
    std::printf("----------------\nException Error!\n\n%s\n----------------", FormatReport().c_str());
}
