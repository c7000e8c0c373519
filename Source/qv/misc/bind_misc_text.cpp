// qv.misc's text and file services: the file watcher, the string table with
// g_StringTable.Instance, the localised string and the counted base class.
#include "qv/misc/bind_misc_declarations.h"

#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/FileWatcher.h"
#include "qv/misc/LocalString.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/StringTable.h"

namespace qv {
namespace lua {

void DeclareTextServices(qvbind::i::Namespace* misc)
{
    using namespace qvbind;
    using misc::CFileWatcher;
    using misc::CLocalString;
    using misc::CStringTable;

    // Inert on this platform: it watches nothing and reports no change, so
    // the list of changed files it gives is always an empty table.
    AddClass(misc, &(*Class<CFileWatcher>("CFileWatcher"))
                        .Constructor<bool, unsigned>()
                        .Method("WatchFile", &CFileWatcher::WatchFile)
                        .Method("ClearWatches", &CFileWatcher::ClearWatches)
                        .Method("IsFilesChanged", &CFileWatcher::IsFilesChanged)
                        .Method("GetChangedFiles", &CFileWatcher::GetChangedFiles)
                        .Method("ResetChanges", &CFileWatcher::ResetChanges));

    AddClass(misc, &(*Class<CStringTable>("CStringTable"))
                        .Constructor<>()
                        .Method("GetString", &CStringTable::GetString)
                        .Method("FormatByStringsID", static_cast<std::wstring (CStringTable::*)(const std::wstring&) const>(
                                                         &CStringTable::FormatByStringsID))
                        .Method("FormatByStringsID", static_cast<std::wstring (CStringTable::*)(const std::string&) const>(
                                                         &CStringTable::FormatByStringsID))
                        .Method("FormatByStringsID",
                                static_cast<std::wstring (CStringTable::*)(const char*) const>(&CStringTable::FormatByStringsID)));

    i::Namespace* stringTable = NewNamespace("g_StringTable");
    AddFunction(stringTable, Function("Instance", &CStringTable::Instance));
    AddNamespace(misc, stringTable);

    AddClass(misc, &(*Class<CLocalString>("CLocalString"))
                        .Constructor<>()
                        .Constructor<const std::wstring&>()
                        .Constructor<const CLocalString&>()
                        .Method("c_str", &CLocalString::c_str));

    // Only a base other classes name: scripts never make one.
    AddClass(misc, Class<misc::CRefCountedObj>("CRefCountedObj"));
}

} // namespace lua
} // namespace qv
