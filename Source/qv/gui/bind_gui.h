#pragma once
// The registration pass of qv.gui and the pieces it runs, each declaring its
// classes into the pass's namespace in the namespace's order (every class
// after the classes it converts to, each pointer class right after its
// element class).
namespace qvbind {
class CHost;
namespace i {
class Namespace;
}
} // namespace qvbind

namespace qv {
namespace lua {

/// Declares qv.gui: the justification and key-code constants, then the GUI
/// classes with their pointer classes, g_Cursor and the widget iterators.
/// Once per host: a second run is refused whole by the host (reported).
void BindGui(qvbind::CHost* host);

/// FloatInsets, IntInsets and CCursor, then the table g_Cursor.
void DeclareInsetsAndCursor(qvbind::i::Namespace* gui);
/// CEffect, CPositionChangeEffect and CColorChangeEffect, each with its
/// pointer class, then CWidgetManager.
void DeclareEffectsAndWidgetManager(qvbind::i::Namespace* gui);
/// CBaseWidget and CBaseWidgetPtrT.
void DeclareBaseWidget(qvbind::i::Namespace* gui);
/// CWidget, CWidgetPtrT, then WidgetIteratorT and ConstWidgetIteratorT inside
/// the class table CBaseWidget.
void DeclareWidget(qvbind::i::Namespace* gui);
/// CBaseWindow and CWindow, each with its pointer class.
void DeclareWindows(qvbind::i::Namespace* gui);
/// CImageWidget, CLabelWidget, CClipWidget, CButtonWidget, CCheckboxWidget,
/// CComboBoxWidget and CEditWidget, each with its pointer class.
void DeclareControls(qvbind::i::Namespace* gui);

/// CListWidget, CScrollWidget, CSliderWidget, CTableWidget, CTabWidget,
/// CRadioButtonGroupWidget and CProgressBarWidget, each with its pointer class,
/// then CLuaWidget (no pointer class) and CToolTipHelperWidget with its own.
void DeclareListsAndLuaWidgets(qvbind::i::Namespace* gui);

} // namespace lua
} // namespace qv
