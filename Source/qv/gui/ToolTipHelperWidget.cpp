// stand-in until the cursor and tool-tip module lands (see the header).
#include "qv/gui/ToolTipHelperWidget.h"

namespace qv {
namespace gui {

CToolTipHelperWidget::CToolTipHelperWidget(const std::wstring& text)
    : CWidget("ToolTipHelperWidget", 0, BroadcastOnMouseMove), m_Text(text)
{
    m_Flags = FlagHidden;
}

void CToolTipHelperWidget::SetParentWidget(CBaseWidget* parent)
{
    CWidget::SetParentWidget(parent);
    SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
}

} // namespace gui
} // namespace qv
