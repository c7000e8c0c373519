#pragma once
// The text-entry field: a background picture, a text drawn through the text
// renderer with a caret picture and a highlighted selection, optional
// horizontal and vertical scroll widgets, one-line or multi-line layout, a
// character limit and a process-wide list of refused characters. Factory type
// name "edit_widget".
//
// Reports to the parent: "text_changed" (every SetText, also from typing and
// undo), "got_focus", "lost_focus". Keyboard editing and the undo history live
// in EditKeyboard.cpp.
//
// Indices (caret, selection start and end) count characters, 0 ... text length;
// the selection is start ... end - 1 and empty when start == end. A line break
// is the character 10.
#include <cstdint>
#include <string>

#include "qv/graphics/Color.h"
#include "qv/graphics/Image.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/ScrollWidget.h"
#include "qv/gui/UndoHistory.h"
#include "qv/gui/Widget.h"
#include "qv/misc/Rect.h"

namespace qv {
namespace graphics {
class CFont;
}
namespace gui {

typedef boost::intrusive_ptr<CScrollWidget> ScrollWidgetPtr;

class CEditWidget : public CWidget
{
public:
    typedef CUndoHistory History;

    enum EditColors
    {
        EditColorText = 0,
        EditColorSelectedText = 1,
        EditColorSelection = 2
    };

    /// Empty pictures, empty text, no font, zero insets, empty id, layer 0, mask 0.
    CEditWidget();
    /// The mask is or-ed with BroadcastOnMouseMove and BroadcastOnMouseUp. The
    /// text is taken as it is (no history entry, no limit).
    CEditWidget(const qv::graphics::CImage& background, const qv::graphics::CImage& caret, const std::wstring& text,
                const qv::graphics::CFont* font, const FloatInsets& insets, const qv::StringA88& id, uint32_t layer,
                int broadcastMask);
    ~CEditWidget() override;

    /// Cut to the character limit (when set), recorded in the history, caret
    /// re-placed, scroll ranges updated ("text_changed" reported).
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_Text; }
    /// Both ends clamped to 0 ... length and ordered; the caret moves to the end
    /// unless it already stands at one of the ends.
    void SelectText(int a, int b);
    /// 0 text, 1 selected text, 2 selection background; other values: nothing.
    void SetEditColors(int which, const qv::graphics::Color& c);
    const qv::graphics::Color& GetEditColor(EditColors which) const { return m_Colors[which]; }
    /// JustifyLeft, JustifyCenterH, JustifyRight; other values: nothing.
    void SetTextJustification(int h);
    /// 0 = no limit. The present text is not cut.
    void SetMaxChars(unsigned long n) { m_MaxChars = static_cast<uint32_t>(n); }
    uint32_t GetMaxChars() const { return m_MaxChars; }
    void SetMultiline(bool on);
    bool IsMultiline() const { return m_Multiline; }
    void SetFont(const qv::graphics::CFont* font) { m_Font = font; }
    const qv::graphics::CFont* GetFont() const { return m_Font; }
    void SetTextInsets(const FloatInsets& in) { m_TextInsets = in; }
    const FloatInsets& GetTextInsets() const { return m_TextInsets; }

    /// Characters that typing refuses, for every edit field. The list is copied.
    static void SetForbiddenChars(const wchar_t* list);
    static const std::wstring& GetForbiddenChars();

    /// Slot 28: the parent's OnChildAction("text_changed", this).
    virtual void OnTextChanged();

    /// Places the caret at `position` (clamped) and, with makeVisible, scrolls it into view.
    void SetCaretPos(int position, bool makeVisible);
    int GetCaretPos() const { return m_Caret; }
    int GetSelectionStart() const { return m_SelStart; }
    int GetSelectionEnd() const { return m_SelEnd; }
    /// The caret index nearest to a point in the widget's coordinates.
    int HitTestPos(const qv::misc::Vector<int>& point) const;
    /// The text box in widget coordinates, moved by the scroll values.
    qv::misc::Rect<int> GetTextRect() const;
    /// Records a text state (see CUndoHistory).
    void PushHistory(const std::wstring& text) { m_History.Push(text); }
    const History& GetHistory() const { return m_History; }
    bool IsMouseSelecting() const { return m_MouseSelecting; }
    CImageWidget* GetCaretPicture() const { return m_CaretPicture.get(); }
    CImageWidget* GetBackground() const { return m_Background.get(); }
    CScrollWidget* GetHorizontalScroll() const { return m_HorzScroll.get(); }
    CScrollWidget* GetVerticalScroll() const { return m_VertScroll.get(); }
    /// Horizontal alignment or-ed with the vertical layout flag.
    uint32_t GetTextFlags() const { return m_HorzAlign | m_VertLayout; }

    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnChar(int character, int keys, int extra, bool broadcast) override;
    bool OnKeyDown(int key, int keys, int extra, bool broadcast) override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keys, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// Nothing at all without a font.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Shows or hides the caret, ends a mouse selection when losing the focus,
    /// reports "got_focus" / "lost_focus".
    void SetFocused(bool focused) override;

private:
    void UpdateScrollRanges();
    /// Rectangle of the character measured for the caret (after a line break:
    /// the character after it; at 0: the first; otherwise the one before).
    qv::misc::Rect<int> CaretCharRect(bool& atStartOfChar) const;
    bool CharRect(const std::wstring& text, int index, qv::misc::Rect<int>& r) const;
    void Collapse() { SelectText(m_Caret, m_Caret); }
    void ExtendFrom(int oldCaret, int oldStart);
    void EraseSelection();
    /// Keeps the selection inside the text after the text changed.
    void ClampSelection();

    History m_History;
    const qv::graphics::CFont* m_Font = nullptr;
    std::wstring m_Text;
    uint32_t m_HorzAlign = CLabelWidget::TextAlignLeft;
    uint32_t m_VertLayout = CLabelWidget::TextCenterV;
    FloatInsets m_TextInsets;
    uint32_t m_MaxChars = 0;
    qv::graphics::Color m_Colors[3];
    ImageWidgetPtr m_Background;
    ImageWidgetPtr m_CaretPicture;
    ScrollWidgetPtr m_HorzScroll;
    ScrollWidgetPtr m_VertScroll;
    bool m_Multiline = false;
    int m_Caret = 0;
    int m_SelStart = 0;
    int m_SelEnd = 0;
    bool m_MouseSelecting = false;
};

} // namespace gui
} // namespace qv
