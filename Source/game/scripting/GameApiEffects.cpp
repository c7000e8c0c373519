// The effects scripts reach in the main state: the level effects, made by id
// through the effects factory and handed to balls, the paddle and the level,
// and the game's three widget effects (colour, position, removal).
//
// Ownership: every effect here is counted. A pointer object holds one
// reference; a plain object a script builds with a widget effect's
// constructor holds one too, so collecting it only lets go of that reference:
// an effect a widget, a ball, the paddle or the level took keeps living for
// them. The level effects reach scripts only as pointer objects (the
// factory's result) and the plain objects `get` and `__cast` give, which own
// nothing.
#include "game/scripting/GameApiDeclare.h"
#include "game/scripting/GameApiInstance.h"

#include "game/play/paddle/BallEffect.h"
#include "game/play/paddle/BoardEffect.h"
#include "game/scene/Effect.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/weapons/WeaponTransformEffect.h"
#include "game/screens/WindowEffects.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Effect.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/Vector.h"

namespace kd {
namespace gameapi {

using namespace qvbind;
using qv::lua::DeclarePointerClass;

void DeclareLevelEffects(i::Namespace* kd)
{
    i::CCl<CEffect>* effect = Class<CEffect>("CEffect");
    effect->Method("SetName", &CEffect::SetName);
    AddClass(kd, effect);
    AddClass(kd, DeclarePointerClass<CEffect>("CEffectPtrT"));

    i::CCl<CBallEffect>* ball = Class<CBallEffect>("CBallEffect");
    ball->Base<CEffect>();
    AddClass(kd, ball);
    AddClass(kd, DeclarePointerClass<CBallEffect>("CBallEffectPtrT"));

    i::CCl<CBoardEffect>* board = Class<CBoardEffect>("CBoardEffect");
    board->Base<CEffect>();
    AddClass(kd, board);
    AddClass(kd, DeclarePointerClass<CBoardEffect>("CBoardEffectPtrT"));

    i::CCl<CWeaponTransformEffect>* transform = Class<CWeaponTransformEffect>("CWeaponTransformEffect");
    transform->Base<CBoardEffect>();
    transform->Method("SetWeaponEffectId", &CWeaponTransformEffect::SetWeaponEffectId);
    AddClass(kd, transform);
    AddClass(kd, DeclarePointerClass<CWeaponTransformEffect>("CWeaponTransformEffectPtrT"));

    // The result is a pointer object in every case, empty for an id that
    // gives no effect: scripts test `get()`, never the result itself.
    i::CCl<CEffectsFactory>* factory = Class<CEffectsFactory>("CEffectsFactory");
    factory->Method("CreateAndLoadEffect", &CEffectsFactory::CreateAndLoadEffect);
    AddClass(kd, factory);
    DeclareInstanceTable<CEffectsFactory>(kd, "g_EffectsFactory");
}

void DeclareGuiEffects(i::Namespace* kd)
{
    // Durations first, then delays, in ms of the time manager's clock; the
    // delay counts from the attachment to a widget.
    i::CCl<CColorChangeEffect>* colour = Class<CColorChangeEffect>("CColorChangeEffect");
    colour->Base<qv::gui::CEffect>();
    colour->Constructor<const qv::graphics::Color&, float, float>();
    AddClass(kd, colour);
    AddClass(kd, DeclarePointerClass<CColorChangeEffect>("CColorChangeEffectPtrT"));

    i::CCl<CPositionChangeEffect>* position = Class<CPositionChangeEffect>("CPositionChangeEffect");
    position->Base<qv::gui::CEffect>();
    position->Constructor<const qv::misc::Vector<float>&, float, float>();
    AddClass(kd, position);
    AddClass(kd, DeclarePointerClass<CPositionChangeEffect>("CPositionChangeEffectPtrT"));

    i::CCl<CRemoveWidgetEffect>* remove = Class<CRemoveWidgetEffect>("CRemoveWidgetEffect");
    remove->Base<qv::gui::CEffect>();
    remove->Constructor<float>();
    AddClass(kd, remove);
    AddClass(kd, DeclarePointerClass<CRemoveWidgetEffect>("CRemoveWidgetEffectPtrT"));
}

} // namespace gameapi
} // namespace kd
