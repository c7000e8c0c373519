#pragma once
// GUI effects: small counted objects attached to a widget that change it over
// time (move it, fade its colour, change its flags after a delay). A widget
// calls InitWidget once when the effect is added, UpdateWidget at each of its
// updates while the effect lives, PreDraw / PostDraw around its drawing, and
// drops the effect at the first update after it was marked dead.
#include <cstdint>

#include "qv/gui/BaseWidget.h"

namespace qv {
namespace gui {

void intrusive_ptr_add_ref(CEffect* e);
void intrusive_ptr_release(CEffect* e);

class CEffect
{
public:
    CEffect() = default;
    virtual ~CEffect() = default;
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    virtual void InitWidget(CBaseWidget& widget);
    virtual void UpdateWidget(CBaseWidget& widget);
    virtual void PreDraw(CBaseWidget& widget, qv::graphics::CRenderer* renderer);
    virtual void PostDraw(CBaseWidget& widget, qv::graphics::CRenderer* renderer);

    bool IsDead() const { return m_Dead; }
    void SetDead(bool dead) { m_Dead = dead; }

    uint32_t GetRefCount() const { return m_RefCount; }

private:
    uint32_t m_RefCount = 0;
    bool m_Dead = false;

    friend void intrusive_ptr_add_ref(CEffect* e);
    friend void intrusive_ptr_release(CEffect* e);
};

} // namespace gui
} // namespace qv
