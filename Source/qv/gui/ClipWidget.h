#pragma once
// Plays an animation clip inside a widget: the clip's view fills the widget,
// the clip restarts whenever the widget is added to a parent, and it advances
// once per frame (not while the widget is disabled). Children are not drawn.
// Factory type name "clip_widget"; element key "clip" (clip id).
#include <cstdint>

#include "qv/gui/Widget.h"
#include "qv/misc/anim/Clip.h"

namespace qv {
namespace gui {

class CClipWidget : public CWidget
{
public:
    /// Empty id, layer 0, mask 0, empty clip.
    CClipWidget();
    CClipWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CClipWidget() override;

    /// Stores the size and gives it to the clip.
    void SetSize(float w, float h) override;
    /// The clip's view size.
    qv::misc::Vector<float> GetPreferredSize() override;
    /// "clip" (loaded with a reset transform), the preferred size, the base keys.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// The clip, its view centred on the widget.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Advances the clip.
    void DoUpdate() override;
    /// Restarts the clip (stop, play), then takes the parent.
    void SetParentWidget(CBaseWidget* parent) override;

    /// Scripts drive the clip directly.
    qv::misc::anim::CClip& GetClip() { return m_Clip; }

private:
    qv::misc::anim::CClip m_Clip;
};

} // namespace gui
} // namespace qv
