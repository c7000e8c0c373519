#pragma once
// stand-in until the button and image widgets land (qv/gui/ButtonWidget.h,
// qv/gui/ImageWidget.h): the tab widget, the context menu and the toolbar reach
// them only through the names below. When the real classes are in, point the
// two aliases at CButtonWidget and CImageWidget, include their headers instead
// of this file's stand-ins, and delete the stand-in classes (TabWidgetHooks.cpp).
//
// The stand-ins keep only what those owners rely on: the button's preferred
// size, caption, disabled state and its "pressed" report on a release over it;
// the picture's texture stretched over the widget.
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "qv/graphics/Image.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {
namespace tabhook {

/// A push button without pictures. Its template ("button_template") may give
/// "width" and "height" (its preferred size); the element gives "text" and "disabled".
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
    CButtonWidget();

    qv::misc::Vector<float> GetPreferredSize() override { return m_Preferred; }
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    virtual void OnButtonPressed();

    void DisableButton(bool disable);
    void SetText(const std::wstring& text) { m_Text = text; }
    std::wstring GetText() const { return m_Text; }
    States GetButtonState() const { return m_State; }

private:
    qv::misc::Vector<float> m_Preferred;
    std::wstring m_Text;
    States m_State = StateNormal;
};

/// A texture stretched over the whole widget; takes no input (FlagDisabled).
class CImageWidget : public CWidget
{
public:
    CImageWidget(const qv::StringA88& textureId, const qv::StringA88& id, uint32_t layer, int mask);
    void SetSize(float w, float h) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    qv::graphics::CImage& GetImage() { return m_Image; }
    const qv::graphics::CImage& GetImage() const { return m_Image; }

private:
    qv::graphics::CImage m_Image;
};

} // namespace tabhook

typedef tabhook::CButtonWidget TabButtonWidget;
typedef tabhook::CImageWidget TabImageWidget;
typedef boost::intrusive_ptr<TabButtonWidget> TabButtonPtr;
typedef boost::intrusive_ptr<TabImageWidget> TabImagePtr;

} // namespace gui
} // namespace qv
