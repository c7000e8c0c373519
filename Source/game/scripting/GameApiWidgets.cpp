// The game's own widgets for the main state's scripts: the table of fixed
// cells, the stepped slider, the start-up logo, the brick-template preview,
// the animated background and the credits scroller. Each is a widget for the
// engine's GUI bindings as well.
//
// A widget a script builds is counted like every widget: its Lua object holds
// one reference, so a parent or a pointer object that took it keeps it alive
// after the script's object is collected. The cells' containers handed out by
// GetCell belong to the table.
#include "game/scripting/GameApiDeclare.h"

#include "game/screens/BackgroundWidget.h"
#include "game/screens/BrickTemplateRendererWidget.h"
#include "game/screens/CreditsWidget.h"
#include "game/screens/FixedSliderWidget.h"
#include "game/screens/FixedTableWidget.h"
#include "game/screens/LogoWidget.h"
#include "qv/core/Settings.h"
#include "qv/graphics/Image.h"
#include "qv/gui/Widget.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/qvbind/Bind.h"

#include <cstdint>
#include <string>

namespace kd {
namespace gameapi {

using namespace qvbind;
using qv::gui::CWidget;
using qv::lua::DeclarePointerClass;

namespace {

// The cell's container, nil outside the grid.
const CWidget* GetCellReadOnly(const CFixedTableWidget& table, int row, int column) { return table.GetCell(row, column).get(); }
CWidget* GetCell(CFixedTableWidget& table, int row, int column) { return table.GetCell(row, column).get(); }

qvbind::i::CCl<CFixedTableWidget>* DeclareTable()
{
    i::CCl<CFixedTableWidget>* c = Class<CFixedTableWidget>("CFixedTableWidget");
    c->Base<CWidget>();
    c->Constructor<>();
    c->Constant("FlagCellEnabled", static_cast<double>(CFixedTableWidget::FlagCellEnabled))
        .Constant("FlagCellVisible", static_cast<double>(CFixedTableWidget::FlagCellVisible))
        .Constant("FlagCellShowHint", static_cast<double>(CFixedTableWidget::FlagCellShowHint))
        .Constant("ModeNoSelect", static_cast<double>(CFixedTableWidget::ModeNoSelect))
        .Constant("ModeClickSelect", static_cast<double>(CFixedTableWidget::ModeClickSelect))
        .Constant("ModeOverSelect", static_cast<double>(CFixedTableWidget::ModeOverSelect));
    c->Method("GetSizeInCells", &CFixedTableWidget::GetSizeInCells)
        .Method("GetSelectedCell", &CFixedTableWidget::GetSelectedCell)
        .Method("GetCellSize", &CFixedTableWidget::GetCellSize)
        .Method("AddRow", &CFixedTableWidget::AddRow)
        .Method("SetFlagToCell", &CFixedTableWidget::SetFlagToCell)
        .Method("SetFlagsToCell", &CFixedTableWidget::SetFlagsToCell)
        .Method("SetHintToCell", &CFixedTableWidget::SetHintToCell)
        .Method("SetVisibleSizeInCells", &CFixedTableWidget::SetVisibleSizeInCells)
        .Method("SetSelectMode", &CFixedTableWidget::SetSelectMode)
        .Method("GetSelectMode", &CFixedTableWidget::GetSelectMode)
        .Method("SetSelectedCell", &CFixedTableWidget::SetSelectedCell)
        .Method("GetCell", &GetCellReadOnly)
        .Method("GetCell", &GetCell);
    return c;
}

qvbind::i::CCl<CFixedSliderWidget>* DeclareSlider()
{
    i::CCl<CFixedSliderWidget>* c = Class<CFixedSliderWidget>("CFixedSliderWidget");
    c->Base<CWidget>();
    // Track, fill and hover pictures, id, layer, broadcast mask.
    c->Constructor<const qv::graphics::CImage&, const qv::graphics::CImage&, const qv::graphics::CImage&,
                   const qv::StringA88&, uint32_t, int>();
    c->Method("SetValue", &CFixedSliderWidget::SetValue).Method("GetValue", &CFixedSliderWidget::GetValue);
    return c;
}

} // namespace

void DeclareTableSliderAndBranch(i::Namespace* kd)
{
    AddClass(kd, DeclareTable());
    AddClass(kd, DeclareSlider());
    i::CCl<CBranch>* branch = Class<CBranch>("CBranch");
    branch->Base<CWidget>();
    branch->Constructor<const std::wstring&>();
    AddClass(kd, branch);
    AddClass(kd, DeclarePointerClass<CBranch>("CBranchPtrT"));
}

void DeclareBrickTemplateRenderer(i::Namespace* kd)
{
    i::CCl<CBrickTemplateRendererWidget>* c = Class<CBrickTemplateRendererWidget>("CBrickTemplateRendererWidget");
    c->Base<CWidget>();
    c->Constructor<>();
    AddClass(kd, c);
}

void DeclareBackgroundWidget(i::Namespace* kd)
{
    i::CCl<CBackgroundWidget>* c = Class<CBackgroundWidget>("CBackgroundWidget");
    c->Base<CWidget>();
    c->Constructor<>();
    c->Method("SetBackgroundId", &CBackgroundWidget::SetBackgroundId)
        .Method("GetBackgroundId", &CBackgroundWidget::GetBackgroundId)
        .Method("Load", &CBackgroundWidget::Load)
        .Method("Play", &CBackgroundWidget::Play)
        .Method("Reset", &CBackgroundWidget::Reset)
        .Method("Stop", &CBackgroundWidget::Stop)
        .Method("Pause", &CBackgroundWidget::Pause);
    AddClass(kd, c);
    AddClass(kd, DeclarePointerClass<CBackgroundWidget>("CBackgroundWidgetPtrT"));
}

void DeclareTextSlideWidget(i::Namespace* kd)
{
    i::CCl<CTextSlideWidget>* c = Class<CTextSlideWidget>("CTextSlideWidget");
    c->Base<CWidget>();
    c->Constructor<>();
    c->Method("Detect", &CTextSlideWidget::Detect);
    AddClass(kd, c);
    AddClass(kd, DeclarePointerClass<CTextSlideWidget>("CTextSlideWidgetPtrT"));
}

} // namespace gameapi
} // namespace kd
