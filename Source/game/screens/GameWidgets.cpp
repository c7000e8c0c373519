/*
 * Ties widget type names to creator functions in the one shared widget factory, so that a widget
 * can be made from its name alone.
 */
#include "game/screens/GameWidgets.h"

#include "game/screens/BackgroundWidget.h"
#include "game/screens/BrickTemplateRendererWidget.h"
#include "game/screens/FixedSliderWidget.h"
#include "game/screens/FixedTableWidget.h"
#include "game/screens/LevelWidget.h"
#include "game/screens/ParticleWidget.h"
#include "game/screens/WindowEffects.h"
#include "game/campaign/PanelWidget.h"
#include "qv/gui/WidgetFactory.h"

namespace kd {

void RegisterGameWidgets()
{
    qv::gui::CWidgetFactory& factory = qv::gui::CWidgetFactory::Instance();
    // No widget is built here: each lambda makes a new one whenever it is called and keeps no
    // pointer to it. The stated return type gives the lambdas one signature, whatever class they
    // create.
    factory.Register("kd_level_widget", []() -> qv::gui::CWidget* { return new CLevelWidget(); });
    factory.Register("le_panel_widget", []() -> qv::gui::CWidget* { return new le::CPanelWidget(); });
    factory.Register("brick_template_renderer_widget",
                     []() -> qv::gui::CWidget* { return new CBrickTemplateRendererWidget(); });
    factory.Register("fixed_slider_widget", []() -> qv::gui::CWidget* { return new CFixedSliderWidget(); });
    factory.Register("fixed_table_widget", []() -> qv::gui::CWidget* { return new CFixedTableWidget(); });
    RegisterWindowEffects();
    // The string is the lookup key and is independent of the class name, so renaming the class
    // must leave it alone.
    factory.Register("background_not_edit_widget", []() -> qv::gui::CWidget* { return new CBackgroundWidget(); });
    factory.Register("particle_widget", []() -> qv::gui::CWidget* { return new CParticleWidget(); });
}

} // namespace kd
