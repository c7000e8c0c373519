/*
 * Turns a refused declaration start into a reported false that callers test before declaring.
 */
#include "qv/lua/bind_passes.h"

#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {

bool BeginPass(qvbind::CHost* host)
{
    if (qvbind::BeginDeclarations(host))
        return true;
    host->ReportError("%s", "host stack overflow");
    return false;
}

} // namespace lua
} // namespace qv
