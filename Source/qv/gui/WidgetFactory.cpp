/*
 * Builds widgets from their type names. RegisterStandardWidgets fills the shared table with one
 * creator function per kind, and Create looks a name up there and runs its creator. Registration
 * therefore has to come first, or Create logs an error and returns null for these names.
 */
#include "qv/gui/WidgetFactory.h"

#include "qv/diag/Log.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/CheckBoxWidget.h"
#include "qv/gui/ClipWidget.h"
#include "qv/gui/ComboBoxWidget.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/ImageBoxWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/ListWidget.h"
#include "qv/gui/LuaWidget.h"
#include "qv/gui/ProgressBarWidget.h"
#include "qv/gui/RadioGroupWidget.h"
#include "qv/gui/ScrollWidget.h"
#include "qv/gui/SliderWidget.h"
#include "qv/gui/TabWidget.h"
#include "qv/gui/TableWidget.h"
#include "qv/gui/ToolbarWidget.h"
#include "qv/gui/TemplateValues.h"

namespace qv {
namespace gui {

CWidgetFactory& CWidgetFactory::Instance()
{
    // Held through a pointer that is not deleted, so the table can still be used while other
    // static objects are being destroyed at exit.
    static CWidgetFactory* instance = new CWidgetFactory();
    return *instance;
}

WidgetPtr CWidgetFactory::Create(const qv::StringA88& typeName) const
{
    Iterator it = Find(typeName);
    if (it == End())
    {
        qv::diag::CLog::Instance().Write(GuiLogChannel, qv::diag::LogError,
                                         "CWidgetFactory::Create - unknown widget type \"%s\"", typeName.c_str());
        return WidgetPtr();
    }
    // The raw pointer goes straight into a WidgetPtr, so the new widget has an owner from the
    // start.
    return WidgetPtr(it->Create());
}

namespace {

// Gives every kind a creator of the same signature. T must derive from CWidget and have a
// constructor that needs no arguments.
template <typename T>
CWidget* Make()
{
    return new T();
}

} // namespace

void RegisterStandardWidgets()
{
    CWidgetFactory& f = CWidgetFactory::Instance();
    // In this order: label, image, button, checkbox, scroll, list, combobox,
    // edit, slider, tab, table, image_box, radio_group, progress_bar, lua,
    // clip, toolbar ("..._widget"). Each kind is added here when its class is built.
    f.Register("label_widget", &Make<CLabelWidget>);
    // Only the address of the creator is stored, so no widget is built here. The string is the
    // exact name Create is asked for; a new kind needs its include above and a line in this list.
    f.Register("image_widget", &Make<CImageWidget>);
    f.Register("button_widget", &Make<CButtonWidget>);
    f.Register("checkbox_widget", &Make<CCheckboxWidget>);
    f.Register("scroll_widget", &Make<CScrollWidget>);
    f.Register("list_widget", &Make<CListWidget>);
    f.Register("combobox_widget", &Make<CComboBoxWidget>);
    f.Register("edit_widget", &Make<CEditWidget>);
    f.Register("slider_widget", &Make<CSliderWidget>);
    f.Register("tab_widget", &Make<CTabWidget>);
    f.Register("table_widget", &Make<CTableWidget>);
    f.Register("image_box_widget", &Make<CImageBoxWidget>);
    f.Register("radio_group_widget", &Make<CRadioButtonGroupWidget>);
    f.Register("progress_bar_widget", &Make<CProgressBarWidget>);
    f.Register("lua_widget", &Make<CLuaWidget>);
    f.Register("clip_widget", &Make<CClipWidget>);
    f.Register("toolbar_widget", &Make<CToolbarWidget>);
}

} // namespace gui
} // namespace qv
