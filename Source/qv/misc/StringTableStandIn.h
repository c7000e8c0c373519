#pragma once
// stand-ins until qv/diag/Log.h, qv/diag/Message.h, qv/misc/GamePack.h and
// qv/misc/StringUtils.h land. The few log lines and
// the one message box of the time manager and the string table go through these
// two functions. Delete this file (and its .cpp) and call CLog / message::ShowA
// directly once the diagnostics module is on main.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {
namespace standin {

/// Writes one log line "[channel][level]: text" to stderr (level as CLog's levels).
void LogLine(const char* channel, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// Logs "caption: ...\nmessage: ..." the way a suppressed message box does.
void ShowMessage(const char* caption, const char* message);

// stand-in until qv/misc/GamePack.h lands: reads a whole data file from the
// working directory into a malloc'ed buffer (null when missing).
const void* OpenDataFile(const char* path, uint32_t* size);
void CloseDataFile(const void* data);

// stand-in until qv/misc/StringUtils.h lands: UTF-8 to UTF-32, each invalid
// sequence becomes U+FFFD.
std::wstring Utf8ToWide(const char* text, size_t length);

// stand-in until qv/misc/UberXml.h lands: a small tokenizer that reports each
// attribute (decoded value) and the text of each leaf element (decoded).
// Returns false when the document has no "xml" head or ends inside a tag.
typedef void (*XmlAttributeHandler)(void* user, const char* name, size_t nameLength,
                                    const char* value, size_t valueLength);
typedef void (*XmlTextHandler)(void* user, const char* text, size_t length);
bool ParseXml(const char* data, size_t size, void* user, XmlAttributeHandler onAttribute, XmlTextHandler onText);

} // namespace standin
} // namespace qv
