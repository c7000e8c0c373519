// The widget effects a script attaches to widgets (each with its pointer
// class) and the widget manager's modifier-key state.
//
// An effect built by a script is the script's until it is handed to a widget
// (AddEffect takes a counted pointer, so the effect is adopted then); from
// that moment the widget's reference keeps it alive.
#include "qv/gui/bind_gui.h"

#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Effect.h"
#include "qv/gui/Effects.h"
#include "qv/gui/WidgetManager.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {

void DeclareEffectsAndWidgetManager(qvbind::i::Namespace* gui)
{
    using namespace qvbind;
    using gui::CColorChangeEffect;
    using gui::CEffect;
    using gui::CPositionChangeEffect;

    i::CCl<CEffect>* effect = Class<CEffect>("CEffect");
    effect->Constructor<>();
    effect->Method("InitWidget", &CEffect::InitWidget)
        .Method("UpdateWidget", &CEffect::UpdateWidget)
        .Method("SetDead", &CEffect::SetDead)
        .Method("IsDead", &CEffect::IsDead);
    AddClass(gui, effect);
    AddClass(gui, DeclarePointerClass<CEffect>("CEffectPtrT"));

    i::CCl<CPositionChangeEffect>* position = Class<CPositionChangeEffect>("CPositionChangeEffect");
    position->Base<CEffect>();
    position->Constructor<const qv::misc::Vector<float>&, float, float, qv::core::CGroupTimer*>();
    position->Method("InitWidget", &CPositionChangeEffect::InitWidget)
        .Method("UpdateWidget", &CPositionChangeEffect::UpdateWidget);
    AddClass(gui, position);
    AddClass(gui, DeclarePointerClass<CPositionChangeEffect>("CPositionChangeEffectPtrT"));

    i::CCl<CColorChangeEffect>* colour = Class<CColorChangeEffect>("CColorChangeEffect");
    colour->Base<CEffect>();
    colour->Constructor<const qv::graphics::Color&, float, float, qv::core::CGroupTimer*>();
    colour->Method("InitWidget", &CColorChangeEffect::InitWidget).Method("UpdateWidget", &CColorChangeEffect::UpdateWidget);
    AddClass(gui, colour);
    AddClass(gui, DeclarePointerClass<CColorChangeEffect>("CColorChangeEffectPtrT"));

    i::CCl<gui::CWidgetManager>* manager = Class<gui::CWidgetManager>("CWidgetManager");
    manager->Method("GetKeyboardState", &gui::CWidgetManager::GetKeyboardState);
    AddClass(gui, manager);
}

} // namespace lua
} // namespace qv
