// stand-in until the cursor (qv::gui::CCursor) lands; see ButtonCursorHook.h.
#include "qv/gui/ButtonCursorHook.h"

#include <utility>

namespace qv {
namespace gui {

namespace {

std::function<void()>& Hook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SetHandCursor()
{
    if (Hook())
        Hook()();
}

std::function<void()> SetHandCursorHook(std::function<void()> hook)
{
    std::function<void()> old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

} // namespace gui
} // namespace qv
