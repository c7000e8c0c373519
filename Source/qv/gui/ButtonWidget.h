#pragma once
// The push button: four state pictures cut from one strip (normal, over,
// pressed, disabled from left to right), an optional label on top, cross-fades
// between pictures and label colours on a signed-speed timer, template sounds,
// and the actions "overed", "lost_over" and "pressed" sent to the parent.
// Factory type name "button_widget".
//
// Fade timer convention: speed -1000 runs the fade position towards 0 (the
// front picture fades out: mouse over, ShowStateImages), +1000 towards the
// fade time (the front picture fades back in: mouse gone, Load).
//
// Template keys ("button_template"): "image", "label_template", "tile_step_x",
// "tile_step_y", "image_fade_time", "sound_on_press", "sound_on_over",
// "sound_on_disabled_press", "color_normal", "color_over", "color_pressed",
// "color_disabled"; element keys "button_template", "text", "disabled".
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Image.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

typedef boost::intrusive_ptr<CImageWidget> ImageWidgetPtr;
typedef boost::intrusive_ptr<CLabelWidget> LabelWidgetPtr;

class CButtonWidget : public CWidget
{
public:
    enum States
    {
        StateNormal = 0,
        StateOver = 1,
        StatePressed = 2,
        StateDisabled = 3
    };

    /// From an empty image, no label, empty id, layer 0, mask 0 (the factory's button).
    CButtonWidget();
    /// The mask always gets BroadcastOnMouseMove and BroadcastOnMouseUp, so the
    /// button notices the pointer leaving and a release outside itself.
    CButtonWidget(const qv::graphics::CImage& image, const LabelWidgetPtr& label, const qv::StringA88& id,
                  uint32_t layer, int broadcastMask);
    ~CButtonWidget() override;

    /// Stores the size; with tile steps, rounds the part beyond two thirds of
    /// the normal picture's texture up to whole steps (45 with a 30-pixel
    /// texture and step 8 gives 52).
    void SetSize(float w, float h) override;
    /// The label's preferred size, at least a quarter of the strip's texture width and its height.
    qv::misc::Vector<float> GetPreferredSize() override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    /// Pressed like a left-button mouse-down.
    bool OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// One cross-fade step.
    void DoUpdate() override;
    /// Plays the press sound and sends "pressed" to the parent.
    virtual void OnButtonPressed();

    /// Cuts the four state pictures from the texture's first frame. False
    /// (nothing done) when the image has no texture.
    bool CreateStateImages(const qv::graphics::CImage& image);
    /// Shows only the pictures of `front` (on top) and `back`, both opaque;
    /// the fade runs backwards; the label takes the front state's colour.
    void ShowStateImages(int front, int back);
    /// Enters or leaves StateDisabled (nothing when already there).
    void DisableButton(bool disable);
    /// Takes effect at the next ShowStateImages, DisableButton or fade step.
    void SetLabelColor(States state, const qv::graphics::Color& color);
    void SetText(const std::wstring& text);
    std::wstring GetText() const;
    States GetButtonState() const { return m_State; }
    int GetButtonStateInt() const { return static_cast<int>(m_State); }

    CImageWidget* GetStateImage(int state) const;
    CLabelWidget* GetLabel() const { return m_Label.get(); }
    const qv::graphics::Color& GetLabelColor(int state) const { return m_LabelColors[state & 3]; }
    float GetImageFadeTime() const { return m_ImageFadeTime; }
    /// The fade timer: time = fade position in ms, speed +-1000.
    qv::core::CTimer* GetFadeTimer() const { return m_FadeTimer.get(); }
    int GetFrontState() const { return m_FrontState; }
    int GetBackState() const { return m_BackState; }
    int GetTileStepX() const { return m_TileStepX; }
    int GetTileStepY() const { return m_TileStepY; }
    void SetTileSteps(int x, int y)
    {
        m_TileStepX = x;
        m_TileStepY = y;
    }
    void SetImageFadeTime(float ms) { m_ImageFadeTime = ms; }

private:
    States m_State = StateNormal;
    ImageWidgetPtr m_StateImages[4];
    LabelWidgetPtr m_Label;
    qv::graphics::Color m_LabelColors[4];
    float m_ImageFadeTime = 0.0f;
    qv::core::TimerPtr m_FadeTimer;
    int32_t m_FrontState = 0;
    int32_t m_BackState = 1;
    qv::StringA88 m_SoundOnPress;
    qv::StringA88 m_SoundOnOver;
    qv::StringA88 m_SoundOnDisabledPress;
    int32_t m_TileStepX = 0;
    int32_t m_TileStepY = 0;
};

} // namespace gui
} // namespace qv
