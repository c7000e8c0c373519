#pragma once
// stand-in until the image, scroll and button widgets and the widget manager's
// key codes land: the list, table, combo box and edit widget reach those
// neighbours only through the names below. When the real classes are in,
// switch the three aliases (ImageWidgetClass -> CImageWidget, ScrollWidgetClass
// -> CScrollWidget, ButtonWidgetClass -> CButtonWidget), take the key codes and
// the text cursor from the widget manager and the cursor, and delete this file
// and ListStandIns.cpp.
//
// The stand-ins keep the numbers and reports the owners rely on (scroll value,
// maximum, page, step, wheel factor, "value_changed"; the button's "pressed" on
// release; the picture's placement over the whole widget), nothing more.
#include <cstdint>

#include "qv/graphics/Image.h"
#include "qv/gui/Widget.h"
#include "qv/misc/String.h"

namespace qv {
namespace gui {
namespace standin {

/// Engine key codes of the widget manager (same values).
enum KeyCodes
{
    QV_LEFT = 10000,
    QV_RIGHT = 10001,
    QV_UP = 10002,
    QV_DOWN = 10003,
    QV_HOME = 10004,
    QV_END = 10005,
    QV_PGUP = 10006,
    QV_PGDOWN = 10007,
    QV_INSERT = 10008,
    QV_DELETE = 10009,
    QV_SPACE = 10010,
    QV_BACK = 10011,
    QV_RETURN = 10012
};

/// Asks for the text-entry pointer shape (the cursor's CursorText); nothing yet.
void ShowTextCursor();

/// A picture stretched over the whole widget; takes no input (FlagDisabled).
class CImageWidget : public CWidget
{
public:
    CImageWidget(const qv::graphics::CImage& image, const qv::StringA88& id, uint32_t layer, int mask);
    CImageWidget(const qv::StringA88& textureId, const qv::StringA88& id, uint32_t layer, int mask);

    void SetSize(float w, float h) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    qv::graphics::CImage& GetImage() { return m_Image; }
    const qv::graphics::CImage& GetImage() const { return m_Image; }

private:
    void Init();
    qv::graphics::CImage m_Image;
};

/// The numbers of a scroll bar without its pictures. Vertical unless told.
class CScrollWidget : public CWidget
{
public:
    CScrollWidget(bool vertical, const qv::StringA88& id, uint32_t layer, int mask);

    /// Clamped to [0, max - page]; always reports "value_changed".
    void SetValue(float v);
    float GetValue() const { return m_Value; }
    /// At least 1; the value scales with it, the page is cut to it.
    void SetMaxValue(float m);
    float GetMaxValue() const { return m_MaxValue; }
    /// In [1, max].
    void SetPageSize(float p);
    float GetPageSize() const { return m_PageSize; }
    void SetButtonValue(float step) { m_ButtonValue = step; }
    float GetButtonValue() const { return m_ButtonValue; }
    float WheelFactor = 1.0f;
    bool IsVertical() const { return m_Vertical; }

    /// A vertical bar keeps a non-zero width, a horizontal one a non-zero height.
    void SetSize(float w, float h) override;
    qv::misc::Vector<float> GetPreferredSize() override;
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keys, bool broadcast) override;
    /// Template "vertical" (through "scroll_template"), element "max_value",
    /// "page_size", "value", "mouse_wheel_k", "button_value", "width"/"height".
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    virtual void OnValueChanged();

private:
    float m_Value = 0.0f, m_MaxValue = 1.0f, m_PageSize = 1.0f, m_ButtonValue = 1.0f;
    bool m_Vertical;
};

/// A push button without pictures: reports "pressed" when a press made on it
/// is released on it. Its template ("button_template") may give "width" and "height".
class CButtonWidget : public CWidget
{
public:
    CButtonWidget(const qv::StringA88& id, uint32_t layer, int mask);

    qv::misc::Vector<float> GetPreferredSize() override { return m_Preferred; }
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    bool IsPressed() const { return m_Pressed; }
    void SetPreferredSize(float w, float h) { m_Preferred = qv::misc::Vector<float>(w, h); }

private:
    qv::misc::Vector<float> m_Preferred;
    bool m_Pressed = false;
};

} // namespace standin

typedef standin::CImageWidget ImageWidgetClass;
typedef standin::CScrollWidget ScrollWidgetClass;
typedef standin::CButtonWidget ButtonWidgetClass;
typedef boost::intrusive_ptr<ImageWidgetClass> StandInImagePtr;
typedef boost::intrusive_ptr<ScrollWidgetClass> StandInScrollPtr;
typedef boost::intrusive_ptr<ButtonWidgetClass> StandInButtonPtr;

/// Makes a scroll widget as the owners do (four empty pictures, vertical or
/// not, empty id, layer 0, mask 0).
StandInScrollPtr MakeScrollWidget(bool vertical);
/// Makes a button from an empty picture and no label (empty id, layer 0, mask 0).
StandInButtonPtr MakeButtonWidget();

} // namespace gui
} // namespace qv
