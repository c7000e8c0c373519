#include "qv/lua/LentHosts.h"

#include "qv/lua/qvbind/Declarations.h"
#include "qv/lua/qvbind/KeptMemory.h"

#include <unordered_map>
#include <unordered_set>

namespace qv {
namespace lua {
namespace {

// host -> each object lent for it, in any state. A set per host: a script may
// hold thousands of objects lent for one host, and each collection takes its
// own out without looking at the others.
typedef std::unordered_map<const void*, std::unordered_set<qvbind::i::ObjectRecord*>> LentMap;

LentMap& LentHosts()
{
    static LentMap lent;
    return lent;
}

} // namespace

void RememberLentHost(const void* host, qvbind::i::ObjectRecord* record)
{
    LentHosts()[host].insert(record);
}

void ForgetLentObject(qvbind::i::ObjectRecord* record)
{
    auto found = LentHosts().find(record->Object);
    if (found == LentHosts().end())
        return;
    found->second.erase(record);
    if (found->second.empty())
        LentHosts().erase(found);
}

void ForgetLentHost(const CLua& host)
{
    auto found = LentHosts().find(static_cast<const void*>(&host));
    if (found == LentHosts().end())
        return;
    for (qvbind::i::ObjectRecord* record : found->second)
    {
        qvbind::i::ReleaseKeptRecord(record);
        record->Object = nullptr;
    }
    LentHosts().erase(found);
}

size_t CountLentObjects(const void* host)
{
    auto found = LentHosts().find(host);
    return found == LentHosts().end() ? 0 : found->second.size();
}

} // namespace lua
} // namespace qv
