#pragma once
// A localised text in a bitmap font inside the widget's rectangle: aligned in
// nine ways, optionally word-wrapped and underlined, over a back colour, scaled
// by a font scale. Factory type name "label_widget".
//
// Template keys: element "label_template" (id of a "label_template" child of
// the templates group), template "font" and "label_underline", element "text",
// "multi_string_flag", "justification" and "label_font_scale", besides the keys
// every widget reads.
#include <cstdint>
#include <string>

#include "qv/graphics/Color.h"
#include "qv/gui/Widget.h"
#include "qv/misc/LocalString.h"
#include "qv/misc/Rect.h"

namespace qv {
namespace graphics {
class CFont;
}
namespace gui {

enum JustificationH
{
    JustifyLeft = -1,
    JustifyCenterH = 0,
    JustifyRight = 1
};

enum JustificationV
{
    JustifyTop = -1,
    JustifyCenterV = 0,
    JustifyBottom = 1
};

class CLabelWidget : public CWidget
{
public:
    /// Empty id, layer 0, mask 0, empty text, no font.
    CLabelWidget();
    /// Sets (and resolves) the text.
    CLabelWidget(const qv::graphics::CFont* font, const std::wstring& text, const qv::StringA88& id, uint32_t layer,
                 int broadcastMask);
    ~CLabelWidget() override;

    /// Without a font (0, 0). With word break: (current width, bottom of the
    /// last character + bottom inset). Otherwise the measured text plus the
    /// insets. The font scale is not applied.
    qv::misc::Vector<float> GetPreferredSize() override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// The children, then the text (and the frame when on).
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Sets the transformation to the uniform font-scale matrix, every frame.
    void DoUpdate() override;

    /// Stores the source text and resolves "$<id>" string-table references.
    void SetText(const std::wstring& text);
    /// The resolved text.
    const std::wstring& GetText() const { return m_ResolvedText; }
    /// Replaces the alignment bits; values outside -1..1 set no bit of their axis.
    void SetJustifications(JustificationH h, JustificationV v);
    /// Clamped to 0.1..100.
    void SetFontScale(float scale);
    float GetFontScale() const { return m_FontScale; }
    void SetWordBreak(bool wordBreak) { m_WordBreak = wordBreak; }
    bool GetWordBreak() const { return m_WordBreak; }
    /// Sizes the widget to its preferred size; unless exact it only grows.
    void ResizeToFitText(bool exact);
    void SetBackColor(const qv::graphics::Color& c) { m_BackColor = c; }
    const qv::graphics::Color& GetBackColor() const { return m_BackColor; }
    void SetDrawFrame(bool on) { m_DrawFrame = on; }
    bool GetDrawFrame() const { return m_DrawFrame; }
    void SetUnderline(bool on) { m_Underline = on; }
    bool GetUnderline() const { return m_Underline; }
    void SetFont(const qv::graphics::CFont* font) { m_Font = font; }
    const qv::graphics::CFont* GetFont() const { return m_Font; }
    /// Alignment bits of the text flags (0x20 / 0x40 / 0x80, 0x100 / 0x200 / 0x400).
    uint32_t GetTextFlags() const { return m_TextFlags; }
    /// The text box: the widget rectangle less the insets, truncated to integers.
    qv::misc::Rect<int> GetTextRect() const;

    /// Text-layout flag bits the label uses.
    static constexpr uint32_t TextWordWrap = 0x8;
    static constexpr uint32_t TextAlignLeft = 0x20;
    static constexpr uint32_t TextCenterH = 0x40;
    static constexpr uint32_t TextAlignRight = 0x80;
    static constexpr uint32_t TextAlignTop = 0x100;
    static constexpr uint32_t TextCenterV = 0x200;
    static constexpr uint32_t TextAlignBottom = 0x400;
    static constexpr uint32_t TextUnderline = 0x1000;

private:
    qv::misc::CLocalString m_Text;
    std::wstring m_ResolvedText;
    const qv::graphics::CFont* m_Font = nullptr;
    qv::graphics::Color m_BackColor{0, 0, 0, 0};
    uint32_t m_TextFlags = 0;
    float m_FontScale = 1.0f;
    bool m_WordBreak = false;
    bool m_DrawFrame = false;
    bool m_Underline = false;
};

} // namespace gui
} // namespace qv
