#pragma once
// A check box: a box picture, a check picture shown (or faded in) over it,
// gray pictures for the unspecified state, and a text label left or right of
// the box. A click toggles it, plays template sounds and sends "check_changed"
// to the parent; the pointer entering and leaving sends "overed" and
// "lost_over". Factory type name "checkbox_widget".
//
// Check states: 0 unchecked, 1 checked, 2 unspecified. The check fade runs on
// a timer whose time (ms, 0..check time) is the check picture's opacity:
// speed +1000 fades in (checking), -1000 fades out.
//
// Template keys ("checkbox_template"): "box_image", "check_image",
// "gray_box_image", "gray_check_image", "font", "indent", "text_loc",
// "check_time", "sound_on_check", "sound_on_check_true",
// "sound_on_check_false"; element keys "checkbox_template", "text", "checked".
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace graphics {
class CFont;
}
namespace gui {

class CCheckboxWidget : public CWidget
{
public:
    /// Empty pictures, no font, empty text, empty id, layer 0, mask 0.
    CCheckboxWidget();
    /// The mask always gets BroadcastOnMouseMove.
    CCheckboxWidget(const qv::graphics::CImage& boxImage, const qv::graphics::CImage& checkImage,
                    const qv::graphics::CFont* font, const std::wstring& text, const qv::StringA88& id,
                    uint32_t layer, int broadcastMask);
    ~CCheckboxWidget() override;

    /// (0, 0) without a box picture; (label width, 0) when the box has no
    /// texture; else the box texture's size widened by the label.
    qv::misc::Vector<float> GetPreferredSize() override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    /// Normal pass: toggles (unspecified becomes checked) and plays the sounds.
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// One step of the check fade (nothing without a check time).
    void DoUpdate() override;
    /// Sends "check_changed" to the parent.
    virtual void OnCheckChanged();

    /// Shows the box and check pictures (fading with a check time); with
    /// `notify`, OnCheckChanged also when nothing changed.
    void Check(bool checked, bool notify);
    bool IsChecked() const { return m_CheckState == 1; }
    /// State 2 with the gray pictures; no notification.
    void SetUnspecifiedState();
    int GetCheckState() const { return m_CheckState; }

    void SetText(const std::wstring& text);
    /// 0 text left of the box, 1 right; larger values are ignored; a negative
    /// one is stored and then nothing is placed, only the size is updated.
    void SetTextLocation(int location);
    int GetTextLocation() const { return m_TextLocation; }
    void SetIndent(float indent);
    float GetIndent() const { return m_Indent; }
    /// Milliseconds, truncated; the check timer's pause state is not changed.
    void SetCheckTime(float ms);
    int GetCheckTime() const { return m_CheckTime; }
    /// Places label and pictures and sizes the check box around them.
    void Arrange();

    bool IsHovered() const { return m_Hover == 1; }
    CImageWidget* GetBoxImage() const { return m_Box.get(); }
    CImageWidget* GetCheckImage() const { return m_CheckMark.get(); }
    CImageWidget* GetGrayBoxImage() const { return m_GrayBox.get(); }
    CImageWidget* GetGrayCheckImage() const { return m_GrayCheck.get(); }
    CLabelWidget* GetLabel() const { return m_Label.get(); }
    qv::core::CTimer* GetCheckTimer() const { return m_CheckTimer.get(); }

private:
    typedef boost::intrusive_ptr<CImageWidget> ImagePtr;
    typedef boost::intrusive_ptr<CLabelWidget> LabelPtr;

    static void Show(CImageWidget* w, bool show);

    uint32_t m_Hover = 0;
    int32_t m_CheckState = 0;
    ImagePtr m_Box;
    ImagePtr m_CheckMark;
    ImagePtr m_GrayBox;
    ImagePtr m_GrayCheck;
    LabelPtr m_Label;
    int32_t m_TextLocation = 1;
    float m_Indent = 0.0f;
    qv::StringA88 m_SoundOnCheck;
    qv::StringA88 m_SoundOnCheckTrue;
    qv::StringA88 m_SoundOnCheckFalse;
    qv::core::TimerPtr m_CheckTimer;
    int32_t m_CheckTime = 0;
};

typedef boost::intrusive_ptr<CCheckboxWidget> CheckboxWidgetPtr;

} // namespace gui
} // namespace qv
