#pragma once
// stand-in until the cursor and tool-tip module lands: the invisible helper
// child that AddToolTip puts over a widget. It carries the tip text and covers
// its parent; showing the tip after the pointer rests on it comes with windows.
#include <string>

#include "qv/gui/Widget.h"
#include "qv/misc/LocalString.h"

namespace qv {
namespace gui {

class CToolTipHelperWidget : public CWidget
{
public:
    /// Id "ToolTipHelperWidget", layer 0, mask BroadcastOnMouseMove, hidden.
    explicit CToolTipHelperWidget(const std::wstring& text = std::wstring());

    /// The base behaviour, then anchored on all four sides.
    void SetParentWidget(CBaseWidget* parent) override;

    void SetText(const std::wstring& text) { m_Text = text; }
    /// The resolved text.
    std::wstring GetText() const { return m_Text.c_str(); }

private:
    qv::misc::CLocalString m_Text;
};

} // namespace gui
} // namespace qv
