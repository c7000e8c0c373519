#pragma once
// A one-line field showing the chosen text in a label, with a button on its
// right; the button or a click on the label drops a list widget down below it,
// and choosing a line closes the list, shows the line's text and reports
// "line_selected" (the parent sees the list's own report first). A click
// anywhere outside closes the list. Factory type name "combobox_widget".
//
// The list is open exactly when it carries neither FlagHidden nor FlagDisabled.
#include <cstdint>
#include <string>

#include "qv/gui/LabelWidget.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/ScrollWidget.h"
#include "qv/gui/ListWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CComboBoxWidget : public CWidget
{
public:
    /// Empty id, layer 0, mask 0.
    CComboBoxWidget();
    /// The mask is or-ed with BroadcastOnMouseDown.
    CComboBoxWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CComboBoxWidget() override;

    void AddLine(const std::wstring& text) { m_List->AddLine(text); }
    std::wstring GetLine(unsigned long index) const { return m_List->GetLine(index); }
    unsigned long FindLine(const std::wstring& text) const { return m_List->FindLine(text); }
    void SetLine(unsigned long index, const std::wstring& text) { m_List->SetLine(index, text); }
    void RemoveLine(unsigned long index) { m_List->RemoveLine(index); }
    unsigned long EnumLines() const { return m_List->EnumLines(); }
    int GetSelectedLine() const { return m_List->GetSelectedLine(); }
    /// The list's ClearLines, an empty label, then OnLineSelected.
    void ClearLines();
    /// With notify the list's report does the rest; without it the list closes
    /// and the label shows the selected line.
    void SelectLine(int index, bool notify);
    void ShowList(bool show);
    bool IsListOpen() const;
    /// The label's text, then OnLineSelected.
    void SetText(const std::wstring& text);
    /// Slot 28: the parent's OnChildAction("line_selected", this).
    virtual void OnLineSelected();

    CLabelWidget* GetLabel() const { return m_Label.get(); }
    CButtonWidget* GetButton() const { return m_Button.get(); }
    CListWidget* GetList() const { return m_List.get(); }
    CImageWidget* GetBack() const { return m_Back.get(); }
    const qv::StringA88& GetOpenSound() const { return m_OpenSound; }
    const qv::StringA88& GetSelectSound() const { return m_SelectSound; }

    /// Height: the button's, plus the list's while it is open.
    void SetSize(float w, float h) override;
    qv::misc::Vector<float> GetPreferredSize() override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

private:
    float ButtonHeight() const;
    void CloseList();
    void ShowSelectedText();

    boost::intrusive_ptr<CLabelWidget> m_Label;
    ButtonWidgetPtr m_Button;
    ImageWidgetPtr m_Back;
    boost::intrusive_ptr<CListWidget> m_List;
    qv::StringA88 m_OpenSound;
    qv::StringA88 m_SelectSound;
};

} // namespace gui
} // namespace qv
