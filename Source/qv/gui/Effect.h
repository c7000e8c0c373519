#pragma once
// GUI effects: small counted objects attached to a widget that change it over
// time (move it, fade its colour, change its flags after a delay). A widget
// calls InitWidget once when the effect is added, UpdateWidget at each of its
// updates while the effect lives, PreDraw / PostDraw around its drawing, and
// drops the effect at the first update after it was marked dead.
#include <cstdint>

#include "qv/gui/BaseWidget.h"
#include "qv/misc/RefCounted.h"

namespace qv {
namespace gui {

/// Counted (qv::misc::CRefCountedObj): held through EffectPtr.
class CEffect : public qv::misc::CRefCountedObj
{
public:
    CEffect() = default;
    ~CEffect() override = default;
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    virtual void InitWidget(CBaseWidget& widget);
    virtual void UpdateWidget(CBaseWidget& widget);
    virtual void PreDraw(CBaseWidget& widget, qv::graphics::CRenderer* renderer);
    virtual void PostDraw(CBaseWidget& widget, qv::graphics::CRenderer* renderer);

    bool IsDead() const { return m_Dead; }
    void SetDead(bool dead) { m_Dead = dead; }

private:
    bool m_Dead = false;
};

} // namespace gui
} // namespace qv
