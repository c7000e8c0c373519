#pragma once
// The invisible helper child that AddToolTip puts over a widget. It carries
// the tip text and covers its parent; after the pointer has rested over it for
// more than 500 ms (time manager time) it asks its window to show the tip next
// to the pointer, and it hides the tip when the pointer leaves it.
#include <string>

#include "qv/gui/Widget.h"
#include "qv/misc/LocalString.h"

namespace qv {
namespace gui {

class CToolTipHelperWidget : public CWidget
{
public:
    /// Rest time (ms) after which the tip shows: it must be exceeded.
    static constexpr int HoverDelayMs = 500;
    /// How far below the pointer the tip's top edge is placed.
    static constexpr int TipOffsetY = 30;

    /// Id "ToolTipHelperWidget", layer 0, mask BroadcastOnMouseMove, hidden.
    explicit CToolTipHelperWidget(const std::wstring& text = std::wstring());

    /// The base behaviour, then anchored on all four sides.
    void SetParentWidget(CBaseWidget* parent) override;
    /// Starts the rest (directly over it) or ends it and hides a shown tip
    /// (broadcast, pointer outside). Always false: the move goes on.
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    /// Shows the tip once the rest is long enough and the window is the top window.
    void DoUpdate() override;

    void SetText(const std::wstring& text) { m_Text = text; }
    /// The resolved text.
    std::wstring GetText() const { return m_Text.c_str(); }
    /// Forgets a pending rest: its tip is not shown.
    void StopShowToolTip() { m_Hovering = false; m_HoverStart = 0; }
    bool IsShown() const { return m_Shown; }
    bool IsHovering() const { return m_Hovering; }

private:
    int m_HoverStart = 0;
    bool m_Hovering = false; ///< a rest is in progress (a start time of 0 is a valid time)
    bool m_Shown = false;
    qv::misc::Vector<int> m_HoverPoint;
    qv::misc::CLocalString m_Text;
};

} // namespace gui
} // namespace qv
