// Keyboard editing of the edit field: typing under the character limit, the
// refused characters and the font's glyph set, caret movement, deletion of
// characters, words and selections, Return, select-all, undo and redo.
//
// Characters arrive through OnChar, keys through OnKeyDown as the widget
// manager's engine codes (letters with Control held as their upper-case codes:
// Ctrl+A 65, Ctrl+Y 89, Ctrl+Z 90). Neither handler passes the event on to the
// children.
#include <algorithm>
#include <cwctype>

#include "qv/graphics/Font.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/WidgetManager.h"

namespace qv {
namespace gui {

namespace {

// Line breaks and tabs are not stops, so deleting a word can run across them.
bool IsWordStop(wchar_t c)
{
    return c == L' ' || std::iswpunct(static_cast<wint_t>(c)) != 0;
}

} // namespace

// Returns false for a refused character and true once it is inserted. A selection is replaced by
// the character: in "abcdef" with 2 to 5 selected, typing x gives "abxf" with the caret at 3.
bool CEditWidget::OnChar(int character, int, int, bool)
{
    // The list is searched with its terminator, so the character 0 is refused.
    const std::wstring& forbidden = GetForbiddenChars();
    if (character == 0 || forbidden.find(static_cast<wchar_t>(character)) != std::wstring::npos)
        return false;
    // Without a font there is no glyph check. The lookup uses the low 16 bits of the code.
    if (m_Font && !m_Font->FindGlyph(static_cast<uint32_t>(character) & 0xFFFFu))
        return false;

    // The limit is checked before a selection is removed, so a refused
    // character leaves text, selection and history as they were.
    const size_t selected = static_cast<size_t>(m_SelEnd - m_SelStart);
    // Selected characters do not count, since they are about to go: with a limit of 10 and 10
    // characters, 3 of them selected, 7 >= 10 is false and the character is accepted. A limit of 0
    // means none.
    if (m_MaxChars != 0 && m_Text.size() - selected >= m_MaxChars)
        return false;

    if (m_SelStart < m_SelEnd)
    {
        // The caret has to leave the end before the erase; otherwise it would keep an index that
        // now belongs to later text.
        if (m_Caret == m_SelEnd)
            SetCaretPos(m_SelStart, true);
        EraseSelection();
    }
    const size_t at = static_cast<size_t>(m_Caret);
    m_Text.insert(at, 1, static_cast<wchar_t>(character));
    // Empties the selection and advances the caret in one call: the caret matches neither new end,
    // so SelectText moves it there.
    SelectText(m_Caret + 1, m_Caret + 1);
    const std::wstring text = m_Text;
    // The insert changed m_Text directly; SetText adds the history entry, the scroll ranges and
    // the "text_changed" report.
    SetText(text);
    SetCaretPos(m_Caret, true);
    return true;
}

// Erases the selected characters but leaves m_SelStart and m_SelEnd as they are, so callers must
// reset the selection afterwards. The caret is only limited to the new length.
void CEditWidget::EraseSelection()
{
    ClampSelection();
    m_Text.erase(static_cast<size_t>(m_SelStart), static_cast<size_t>(m_SelEnd - m_SelStart));
    m_Caret = std::min(m_Caret, static_cast<int>(m_Text.size()));
}

bool CEditWidget::OnKeyDown(int key, int keys, int extra, bool)
{
    const bool shift = (keys & ShiftPressed) != 0;
    const bool control = (keys & ControlPressed) != 0;
    // Taken before any movement, because ExtendFrom compares them to find which end of the
    // selection the caret was on.
    const int c0 = m_Caret, s0 = m_SelStart;
    const int len = static_cast<int>(m_Text.size());

    auto finishMove = [&]() {
        if (shift)
            ExtendFrom(c0, s0);
        else
            Collapse();
        return true;
    };
    auto commit = [&]() {
        const std::wstring text = m_Text;
        SetText(text);
    };
    auto deleteSelection = [&]() {
        if (m_Caret == m_SelEnd)
            SetCaretPos(m_SelStart, true);
        EraseSelection();
        Collapse();
        commit();
    };

    switch (key)
    {
    case QV_LEFT:
    case QV_RIGHT:
        // An empty selection is brought to the caret to serve as the anchor for Shift: from caret
        // 3, Shift+Right moves to 4 and selects 3 to 4.
        if (m_SelStart == m_SelEnd)
            m_SelStart = m_SelEnd = m_Caret;
        SetCaretPos(key == QV_LEFT ? m_Caret - 1 : m_Caret + 1, true);
        return finishMove();

    case QV_UP:
    case QV_DOWN:
    {
        if (m_SelStart == m_SelEnd)
            m_SelStart = m_SelEnd = m_Caret;
        // With nothing to measure, Up goes to the start and Down to the end.
        if (!m_Font || m_Text.empty())
        {
            SetCaretPos(key == QV_UP ? 0 : len, true);
            return finishMove();
        }
        bool atStart = false;
        const qv::misc::Rect<int> r = CaretCharRect(atStart);
        const int p = m_Font->PixHeight, l = m_Font->LineSpacing;
        if (key == QV_DOWN)
        {
            qv::misc::Rect<int> last;
            CharRect(m_Text, len - 1, last);
            // The caret is already on the last line when its character has the same Y as the final
            // one.
            if (last.Y == r.Y)
                SetCaretPos(len, true);
            else
                SetCaretPos(HitTestPos(qv::misc::Vector<int>(r.X + r.Width / 2, r.Y + p + l + p / 2)), true);
        }
        else
            SetCaretPos(HitTestPos(qv::misc::Vector<int>(r.X + r.Width / 2, r.Y - l - p / 2)), true);
        return finishMove();
    }

    case QV_PGUP:
    case QV_PGDOWN:
        SetCaretPos(key == QV_PGUP ? 0 : len, true);
        return finishMove();

    case QV_HOME:
    {
        if (m_Text.empty())
            return false;
        // Starts before the caret, so a caret just behind a line break stays on its line. In
        // "ab\ncd" with the caret at 5 the break is found at 2 and the caret goes to 3.
        int p = m_Caret - 1;
        while (p > 0)
        {
            if (m_Text[static_cast<size_t>(p)] == L'\n')
            {
                ++p;
                break;
            }
            --p;
        }
        SetCaretPos(p, true);
        return finishMove();
    }

    case QV_END:
    {
        if (m_Text.empty())
            return false;
        int p = m_Caret;
        // Stops in front of the break, so the caret stays on its line: in "ab\ncd" from 0 it goes
        // to 2.
        while (p < len && m_Text[static_cast<size_t>(p)] != L'\n')
            ++p;
        SetCaretPos(p, true);
        return finishMove();
    }

    case QV_BACK:
        if (m_SelStart < m_SelEnd)
        {
            deleteSelection();
            return true;
        }
        if (m_Caret == 0)
            return true;
        if (!control)
        {
            m_Text.erase(static_cast<size_t>(m_Caret - 1), 1);
            SetCaretPos(m_Caret - 1, true);
        }
        else
        {
            // The word start includes the blank or punctuation mark found.
            int p = m_Caret - 1, l = 0;
            // In "one two" with the caret at 7 the search stops at the blank, index 3, and " two"
            // is erased. With no stop found, everything before the caret goes.
            for (;;)
            {
                if (p <= 0)
                {
                    l = 0;
                    break;
                }
                if (IsWordStop(m_Text[static_cast<size_t>(p)]))
                {
                    l = p;
                    break;
                }
                --p;
            }
            m_Text.erase(static_cast<size_t>(l), static_cast<size_t>(m_Caret - l));
            SetCaretPos(l, true);
        }
        commit();
        return true;

    case QV_DELETE:
        if (m_SelStart < m_SelEnd)
        {
            deleteSelection();
            return true;
        }
        if (m_Caret >= len)
            return true;
        if (!control)
            m_Text.erase(static_cast<size_t>(m_Caret), 1);
        else
        {
            // The search starts one past the caret, so at least one character goes and the stop
            // found is kept: "one two" from 0 leaves " two", and a second press removes the rest.
            int i = m_Caret + 1;
            while (i < len && !IsWordStop(m_Text[static_cast<size_t>(i)]))
                ++i;
            m_Text.erase(static_cast<size_t>(m_Caret), static_cast<size_t>(i - m_Caret));
        }
        commit();
        return true;

    case QV_RETURN:
        // The line break passes the same checks as a typed character; the key counts as handled
        // even if the break is refused.
        if (m_Multiline)
            OnChar(10, keys, extra, false);
        else if (m_Parent)
            m_Parent->SetChildFocused(nullptr);
        return true;

    case 'A':
        if (!control)
            return false;
        if (!m_Text.empty())
        {
            m_SelStart = 0;
            m_SelEnd = len;
            SetCaretPos(len, true);
        }
        return true;

    case 'Z':
    {
        if (!control)
            return false;
        std::wstring text;
        // Going through SetText applies the character limit, caret placement and change report to
        // the restored text as well.
        if (m_History.Undo(text))
            SetText(text);
        return true;
    }

    case 'Y':
    {
        if (!control)
            return false;
        std::wstring text;
        if (m_History.Redo(text))
            SetText(text);
        return true;
    }

    default: return false;
    }
}

} // namespace gui
} // namespace qv
