#include "qv/lua/LentHosts.h"

#include "qv/lua/qvbind/Declarations.h"

#include <map>

namespace qv {
namespace lua {
namespace {

// host -> each object lent for it, in any state.
std::multimap<const void*, qvbind::i::ObjectRecord*>& LentHosts()
{
    static std::multimap<const void*, qvbind::i::ObjectRecord*> lent;
    return lent;
}

} // namespace

void RememberLentHost(const void* host, qvbind::i::ObjectRecord* record)
{
    LentHosts().emplace(host, record);
}

void ForgetLentObject(qvbind::i::ObjectRecord* record)
{
    auto range = LentHosts().equal_range(record->Object);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == record)
        {
            LentHosts().erase(it);
            return;
        }
}

void ForgetLentHost(const CLua& host)
{
    auto range = LentHosts().equal_range(static_cast<const void*>(&host));
    for (auto it = range.first; it != range.second; ++it)
        it->second->Object = nullptr;
    LentHosts().erase(range.first, range.second);
}

} // namespace lua
} // namespace qv
