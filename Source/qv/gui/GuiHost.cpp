/*
 * Keeps the process-wide pointer to the current host, without owning the host.
 */
#include "qv/gui/GuiHost.h"

namespace qv { namespace gui {

namespace {
CGuiHost* g_Current = nullptr;
} // namespace

CGuiHost* CGuiHost::GetCurrent() { return g_Current; }
void CGuiHost::SetCurrent(CGuiHost* host) { g_Current = host; }

}} // namespace qv::gui
