#pragma once
// A vertical list of one-line texts over a background picture, with an
// optional vertical scroll widget on its right side. The line under the
// pointer is highlighted; a click selects a line (with a sound) and reports
// "line_selected". Each line is a label the list creates, lays out, colours,
// draws and hit-tests itself (the lines are not children). Factory type name
// "list_widget"; the combo box uses a list as its drop-down part.
//
// Line height = the font's PixHeight + label insets Top + Bottom (defined only
// with a font). The scroll widget's value counts lines.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qv/graphics/Color.h"
#include "qv/graphics/Image.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/ScrollWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace graphics {
class CFont;
}
namespace gui {

typedef boost::intrusive_ptr<CScrollWidget> ScrollWidgetPtr;

class CListWidget : public CWidget
{
public:
    enum ListColors
    {
        ListColorTextNormal = 0,
        ListColorTextSelected = 1,
        ListColorTextOver = 2,
        ListColorSelection = 3
    };
    typedef boost::intrusive_ptr<CLabelWidget> LinePtr;

    /// Empty image, no scroll widget, no font, empty id, layer 0, mask 0.
    CListWidget();
    /// The mask is or-ed with BroadcastOnMouseMove and BroadcastOnMouseUp.
    CListWidget(const qv::graphics::CImage& background, const ScrollWidgetPtr& scroll,
                const qv::graphics::CFont* font, const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CListWidget() override;

    /// Nothing without a font.
    void AddLine(const std::wstring& text);
    void RemoveLine(unsigned long index);
    /// Releases all lines. The selected index stays (a later line at that index
    /// shows selected); drawing ignores it while it is beyond the lines.
    void ClearLines();
    void SetLine(unsigned long index, const std::wstring& text);
    std::wstring GetLine(unsigned long index) const;
    /// Index of the first line equal to text, or 4294967295.
    unsigned long FindLine(const std::wstring& text) const;
    unsigned long EnumLines() const { return static_cast<unsigned long>(m_Lines.size()); }
    /// Ignores indices beyond the lines and below -1; -1 clears. With notify
    /// OnLineSelected, also when the index did not change.
    void SelectLine(int index, bool notify);
    int GetSelectedLine() const { return m_Selected; }
    int GetOverLine() const { return m_Over; }
    /// Below 1 gives 5.
    void SetListHeight(int lines) { m_ListHeight = lines < 1 ? 5 : lines; }
    int GetListHeight() const { return m_ListHeight; }
    /// Insets Top + Bottom + count x line height; 0 without a font.
    float CalcHeightToFitLines(unsigned long count) const;
    float GetScrollWidth() const;
    void SetLineJustifications(JustificationH h, JustificationV v);
    void SetListColors(ListColors which, const qv::graphics::Color& c) { m_Colors[which] = c; }
    /// The colour; a missing entry is inserted as white.
    qv::graphics::Color GetListColor(ListColors which) { return Colour(which); }
    void SetScrollPosition(int value);
    int GetScrollPosition() const;
    /// Slot 28: the parent's OnChildAction("line_selected", this).
    virtual void OnLineSelected();

    float GetLineHeight() const;
    float GetScrollOffset() const { return m_ScrollOffset; }
    const std::vector<LinePtr>& GetLines() const { return m_Lines; }
    CScrollWidget* GetScrollWidget() const { return m_Scroll.get(); }
    CImageWidget* GetBackground() const { return m_Background.get(); }
    const qv::graphics::CFont* GetFont() const { return m_Font; }
    const qv::StringA88& GetSelectSound() const { return m_SelectSound; }
    const FloatInsets& GetLabelInsets() const { return m_LabelInsets; }
    JustificationH GetJustificationH() const { return m_JustH; }
    JustificationV GetJustificationV() const { return m_JustV; }

    void SetSize(float w, float h) override;
    qv::misc::Vector<float> GetPreferredSize() override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keys, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast) override;
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keys, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;

    void UpdateScroll();
    void LayoutLines();
    void UpdateLineColors();

private:
    qv::graphics::Color& Colour(ListColors which);
    int HitLine(const qv::misc::Vector<int>& point) const;

    ScrollWidgetPtr m_Scroll;
    ImageWidgetPtr m_Background;
    const qv::graphics::CFont* m_Font = nullptr;
    std::vector<LinePtr> m_Lines;
    std::map<ListColors, qv::graphics::Color> m_Colors;
    int m_ListHeight = 5;
    JustificationH m_JustH = JustifyCenterH;
    JustificationV m_JustV = JustifyCenterV;
    int m_Selected = -1;
    int m_Over = -1;
    float m_ScrollOffset = 0.0f;
    qv::StringA88 m_SelectSound;
    FloatInsets m_LabelInsets;
};

} // namespace gui
} // namespace qv
