// The edit field: typing, caret placement, selection, word deletion, lines up
// and down, Return, undo and redo over the bounded history, refused
// characters, mouse selection, loading, and typed text drawn for real.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "GuiTestSupport.h"
#include "qv/graphics/GLContext.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/gui/Cursor.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/UndoHistory.h"
#include "qv/gui/WidgetFactory.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

// Tests a text field by feeding it characters, key codes and mouse events directly, then reading
// its text, caret, selection, undo history and reports. Caret positions count the gaps between
// characters, from 0 to the text length, and a selection is the range between two of them. Most
// tests share a fixture with a monospace font 8 wide and insets of 2, which makes expected pixels
// easy to work out. Separate tests cover the history class, loading from XML, a field without a
// font, and glyphs drawn on a GL surface. These constants are the key codes that the tests pass to
// OnKeyDown.
constexpr int kLeft = 10000, kRight = 10001, kUp = 10002, kDown = 10003, kHome = 10004, kEnd = 10005,
              kPgUp = 10006, kPgDown = 10007, kDelete = 10009, kBack = 10011, kReturn = 10012;
constexpr int kShift = CBaseWidget::ShiftPressed, kCtrl = CBaseWidget::ControlPressed;

class EditTest : public ::testing::Test
{
protected:
    // The forbidden characters are static, shared by all edit fields, so they are cleared before
    // and after a test.
    void SetUp() override
    {
        CEditWidget::SetForbiddenChars(L"");
        root.reset(new CFocusRoot());
        edit = Make(L"");
    }
    void TearDown() override { CEditWidget::SetForbiddenChars(L""); }

    // Adds another field to the same root and returns it without storing it; a test that wants the
    // helpers to use it must assign it to edit. The multiline flag also picks the height, 100 or
    // 24.
    boost::intrusive_ptr<CEditWidget> Make(const std::wstring& text, bool multiline = false)
    {
        boost::intrusive_ptr<CEditWidget> e(new CEditWidget(qv::graphics::CImage(), qv::graphics::CImage(), text,
                                                            &font.Font, FloatInsets(2, 2, 2, 2), "edit", 0, 0));
        e->SetMultiline(multiline);
        e->SetSize(200, multiline ? 100 : 24);
        // No caret picture is loaded, so its size is set by hand. The expected caret offsets below
        // rely on this 2 x 20.
        e->GetCaretPicture()->SetSize(2, 20);
        root->AddWidget(e);
        return e;
    }
    // Sends one OnChar per character, so an accepted character gets its own history entry.
    // Refusals go unnoticed here; tests that care call OnChar themselves.
    void Type(const std::wstring& s)
    {
        for (wchar_t c : s)
            edit->OnChar(static_cast<int>(c), 0, 0, false);
    }
    // Returns whether the field handled the key, which can be true even when nothing changed.
    bool Key(int code, int keys = 0) { return edit->OnKeyDown(code, keys, 0, false); }
    std::vector<std::wstring> History() const
    {
        const auto& e = edit->GetHistory().GetEntries();
        return std::vector<std::wstring>(e.begin(), e.end());
    }

    CTestFont font;
    boost::intrusive_ptr<CFocusRoot> root;
    boost::intrusive_ptr<CEditWidget> edit;
};

TEST_F(EditTest, TypingRecordsEachTextAndUndoRedoFollowTheHistory)
{
    Type(L"xyz");
    EXPECT_EQ(edit->GetText(), L"xyz");
    EXPECT_EQ(edit->GetCaretPos(), 3);
    EXPECT_EQ(History(), (std::vector<std::wstring>{L"x", L"xy", L"xyz"}));
    EXPECT_EQ(edit->GetHistory().GetPosition(), 3u);

    EXPECT_TRUE(Key('Z', kCtrl));
    EXPECT_TRUE(Key('Z', kCtrl));
    EXPECT_EQ(edit->GetText(), L"x");
    EXPECT_EQ(edit->GetCaretPos(), 1); // kept, clamped to the text
    EXPECT_TRUE(Key('Y', kCtrl));
    EXPECT_EQ(edit->GetText(), L"xy");
    EXPECT_EQ(edit->GetCaretPos(), 1);

    // Typing goes in at caret 1 of "xy". The state "xyz", still open to redo until now, is dropped
    // and replaced by "xwy".
    Type(L"w");
    EXPECT_EQ(edit->GetText(), L"xwy");
    EXPECT_EQ(History(), (std::vector<std::wstring>{L"x", L"xy", L"xwy"}));
    EXPECT_EQ(edit->GetHistory().GetPosition(), 3u);
    EXPECT_TRUE(Key('Y', kCtrl)); // nothing to redo, still handled
    EXPECT_EQ(edit->GetText(), L"xwy");
    // Undo stops at the first recorded state; the constructor's text is not in it.
    for (int i = 0; i < 5; ++i)
        Key('Z', kCtrl);
    EXPECT_EQ(edit->GetText(), L"x");
    // Letters without Control are no keys of the field.
    EXPECT_FALSE(Key('Z'));
    EXPECT_FALSE(Key('A'));
    EXPECT_FALSE(Key('Y', kShift));
}

TEST_F(EditTest, HistoryKeepsTheLatestFortyOneTexts)
{
    // Typing makes texts of 1 to 45 characters. The latest 41 are kept, so the oldest one left has
    // 45 - 41 + 1 = 5.
    Type(std::wstring(45, L'a'));
    ASSERT_EQ(edit->GetHistory().GetEntries().size(), 41u);
    EXPECT_EQ(edit->GetHistory().GetEntries().front(), std::wstring(5, L'a'));
    // From the newest of 41 states, 40 steps back reach the oldest; one more step below changes
    // nothing.
    for (int i = 0; i < 40; ++i)
        Key('Z', kCtrl);
    EXPECT_EQ(edit->GetText(), std::wstring(5, L'a'));
    Key('Z', kCtrl);
    EXPECT_EQ(edit->GetText(), std::wstring(5, L'a'));
}

TEST(UndoHistory, DroppingTheOldestAfterAnUndoKeepsTheCurrentStateBeforeTheNewOne)
{
    // The pushes fill the history with "0" to "40". Three undos step from "40" back to "37", and
    // the next push must drop "38" to "40" without losing "37".
    CUndoHistory h;
    for (int i = 0; i < 41; ++i)
        h.Push(std::to_wstring(i));
    std::wstring t;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(h.Undo(t));
    EXPECT_EQ(t, L"37");
    h.Push(L"new");
    EXPECT_EQ(h.GetEntries().back(), L"new");
    ASSERT_TRUE(h.Undo(t));
    EXPECT_EQ(t, L"37"); // not the discarded redo state "38"
    // Passes if there is nothing to redo or if redo gives back "new"; any other text would be a
    // state that should be gone.
    EXPECT_FALSE(h.Redo(t) && t != L"new");
    // Equal texts add nothing.
    const size_t n = h.GetEntries().size();
    h.Push(L"new");
    EXPECT_EQ(h.GetEntries().size(), n);
}

TEST_F(EditTest, CaretStandsAtTheRightEdgeOfTheCharacterBeforeIt)
{
    edit->SetText(L"abc");
    EXPECT_EQ(edit->GetCaretPos(), 0); // SetText keeps the caret (clamped)
    edit->SetCaretPos(3, true);
    // Size of the caret picture. It is centred on the gap it marks, so half its width is taken off
    // the x of that gap: 2 + 24 - 1 = 25 at caret 3.
    const float cw = 2, ch = 20;
    // Text box x = left inset 2; monospace 8: the caret at 3 stands at 2 + 24.
    EXPECT_FLOAT_EQ(edit->GetCaretPicture()->GetOffset().X, 2 + 24 - cw / 2);
    edit->SetCaretPos(0, true);
    EXPECT_FLOAT_EQ(edit->GetCaretPicture()->GetOffset().X, 2 - cw / 2);
    // A position past the end is clamped to the text length, 3.
    edit->SetCaretPos(99, true);
    EXPECT_EQ(edit->GetCaretPos(), 3);
    // One line, centred vertically in the 24-high field: the caret's middle is the line's middle.
    const float y = edit->GetCaretPicture()->GetOffset().Y;
    EXPECT_NEAR(y + ch / 2, 12, 1.0f);
}

TEST_F(EditTest, CaretAfterAFinalLineBreakStandsAtTheStartOfTheNextLine)
{
    edit = Make(L"", true);
    edit->GetCaretPicture()->SetSize(2, 20);
    Type(L"ab\n");
    ASSERT_EQ(edit->GetText(), L"ab\n");
    // Nothing stands before the caret on the new line, so x is the inset 2 less half the caret. In
    // y, from the inset 2, one line step of 24 leads to the second line, then half a line down and
    // half the caret back cancel out, giving 26.
    EXPECT_FLOAT_EQ(edit->GetCaretPicture()->GetOffset().X, 2 - 1);
    // Top-aligned: line 2 starts PixHeight + LineSpacing below line 1.
    EXPECT_FLOAT_EQ(edit->GetCaretPicture()->GetOffset().Y, 2 + 24 + 10 - 10);
}

TEST_F(EditTest, ShiftExtendsTheSelectionFromItsAnchor)
{
    edit->SetText(L"hello world");
    edit->SetCaretPos(2, true);
    // The anchor stays at 2 while the caret moves on to 5, and the step left below pulls the
    // moving end back to 4.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Key(kRight, kShift));
    EXPECT_EQ(edit->GetSelectionStart(), 2);
    EXPECT_EQ(edit->GetSelectionEnd(), 5);
    Key(kLeft, kShift);
    EXPECT_EQ(edit->GetSelectionStart(), 2);
    EXPECT_EQ(edit->GetSelectionEnd(), 4);
    EXPECT_EQ(edit->GetCaretPos(), 4);
    // Shift+Home from there selects back to the line start, anchored at 2.
    Key(kHome, kShift);
    EXPECT_EQ(edit->GetSelectionStart(), 0);
    EXPECT_EQ(edit->GetSelectionEnd(), 2);
    // A move without Shift collapses.
    Key(kRight);
    // The caret stood at 0, the moving end of the selection, so one step right gives 1 and not the
    // selection's far end.
    EXPECT_EQ(edit->GetSelectionStart(), edit->GetSelectionEnd());
    EXPECT_EQ(edit->GetCaretPos(), 1);
    Key(kEnd);
    EXPECT_EQ(edit->GetCaretPos(), 11);
    // In this one-line text, page up and page down go to the very start and end. With Shift held,
    // the second one selects all 11 characters.
    Key(kPgUp);
    EXPECT_EQ(edit->GetCaretPos(), 0);
    Key(kPgDown, kShift);
    EXPECT_EQ(edit->GetSelectionEnd(), 11);
    // Typing replaces the selection.
    Type(L"X");
    EXPECT_EQ(edit->GetText(), L"X");
}

TEST_F(EditTest, SelectTextOrdersClampsAndMovesTheCaret)
{
    edit->SetText(L"abcde");
    edit->SetCaretPos(0, true);
    // The ends come in reverse order and 7 lies past the text, so the range becomes 2 to 5. The
    // caret at 0 is outside it and moves to its end.
    edit->SelectText(7, 2);
    EXPECT_EQ(edit->GetSelectionStart(), 2);
    EXPECT_EQ(edit->GetSelectionEnd(), 5);
    EXPECT_EQ(edit->GetCaretPos(), 5);
    edit->SetCaretPos(2, true);
    // Here the caret already stands at the start of the range and stays there.
    edit->SelectText(2, 4);
    EXPECT_EQ(edit->GetCaretPos(), 2);
    EXPECT_TRUE(Key('A', kCtrl));
    EXPECT_EQ(edit->GetSelectionStart(), 0);
    EXPECT_EQ(edit->GetSelectionEnd(), 5);
    EXPECT_EQ(edit->GetCaretPos(), 5);
}

// One word deletion: the text and caret before the key, then the text and caret expected after it.
struct WordCase
{
    const wchar_t* text;
    int caret;
    int key;
    const wchar_t* expected;
    int caretAfter;
};

TEST_F(EditTest, ControlDeletesWords)
{
    // Backspace removes the word and the separator before it: "hello world" becomes "hello" and
    // "a,b" becomes "a". Delete stops ahead of the separator, so "ab,cd" from caret 1 loses just
    // the b. The caret stays put for Delete and moves back with the cut for Backspace.
    const WordCase cases[] = {
        {L"hello world", 11, kBack, L"hello", 5},
        {L"a,b", 3, kBack, L"a", 1},
        {L"hello", 5, kBack, L"", 0},
        {L"hello world", 0, kDelete, L" world", 0},
        {L"ab,cd", 1, kDelete, L"a,cd", 1},
    };
    for (const WordCase& c : cases)
    {
        edit->SetText(c.text);
        edit->SetCaretPos(c.caret, true);
        // An empty range at the caret clears a selection left over from the case before; otherwise
        // the key would delete that selection and not a word.
        edit->SelectText(c.caret, c.caret);
        EXPECT_TRUE(Key(c.key, kCtrl));
        // The message narrows the wide text character by character, which suits these cases
        // because they are plain ASCII.
        EXPECT_EQ(edit->GetText(), c.expected) << "from " << qv::StringA88(std::string(c.text, c.text + wcslen(c.text)).c_str()).c_str();
        EXPECT_EQ(edit->GetCaretPos(), c.caretAfter);
    }
}

TEST_F(EditTest, BackspaceAndDeleteRemoveOneCharacterOrTheSelection)
{
    edit->SetText(L"abcd");
    edit->SetCaretPos(2, true);
    edit->SelectText(2, 2);
    // Removes the b before the caret, which moves back to 1; the Delete that follows removes the c
    // after it and leaves the caret alone.
    EXPECT_TRUE(Key(kBack));
    EXPECT_EQ(edit->GetText(), L"acd");
    EXPECT_EQ(edit->GetCaretPos(), 1);
    EXPECT_TRUE(Key(kDelete));
    EXPECT_EQ(edit->GetText(), L"ad");
    edit->SetCaretPos(0, true);
    EXPECT_TRUE(Key(kBack)); // nothing before the caret: handled, nothing changes
    EXPECT_EQ(edit->GetText(), L"ad");
    edit->SetCaretPos(2, true);
    // Delete at the end of the text mirrors Backspace at the start: the key is handled and nothing
    // is removed.
    EXPECT_TRUE(Key(kDelete));
    EXPECT_EQ(edit->GetText(), L"ad");
    edit->SelectText(0, 2);
    EXPECT_TRUE(Key(kDelete));
    EXPECT_EQ(edit->GetText(), L"");
    EXPECT_EQ(edit->GetCaretPos(), 0);
}

TEST_F(EditTest, UpAndDownMoveBetweenLines)
{
    edit = Make(L"", true);
    // The lines start at 0, 4 and 8 and the text is 11 long. Caret 2 is column 2, so going down
    // gives 4 + 2 = 6 and then 8 + 2 = 10.
    edit->SetText(L"abc\ndef\nghi");
    edit->SetCaretPos(2, true);
    EXPECT_TRUE(Key(kDown));
    EXPECT_EQ(edit->GetCaretPos(), 6); // same column on the second line
    Key(kDown);
    EXPECT_EQ(edit->GetCaretPos(), 10);
    Key(kDown); // last line: the text end
    EXPECT_EQ(edit->GetCaretPos(), 11);
    // From column 3 of the last line the caret goes to 4 + 3 = 7, just before the second break.
    // With Shift, the next step up gives 3 and selects 3 to 7.
    Key(kUp);
    EXPECT_EQ(edit->GetCaretPos(), 7);
    Key(kUp, kShift);
    EXPECT_EQ(edit->GetCaretPos(), 3);
    EXPECT_EQ(edit->GetSelectionStart(), 3);
    EXPECT_EQ(edit->GetSelectionEnd(), 7);
    Key(kUp); // first line: the start
    EXPECT_EQ(edit->GetCaretPos(), 0);
    // Home and End stop at line breaks.
    edit->SetCaretPos(6, true);
    Key(kHome);
    EXPECT_EQ(edit->GetCaretPos(), 4);
    Key(kEnd);
    // End stops in front of the break at 7, so the caret remains on the same line.
    EXPECT_EQ(edit->GetCaretPos(), 7);
}

TEST_F(EditTest, ReturnEndsTheInputOfAOneLineField)
{
    root->SetChildFocused(edit.get());
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_FALSE(edit->GetCaretPicture()->GetFlags() & CBaseWidget::FlagHidden);
    // Drops what gaining the focus reported, so the list below holds just the loss.
    root->Actions.clear();
    EXPECT_TRUE(Key(kReturn));
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(root->Names(), std::vector<std::string>{"lost_focus"});
    EXPECT_TRUE(edit->GetCaretPicture()->GetFlags() & CBaseWidget::FlagHidden);
}

TEST_F(EditTest, ReturnInAMultilineFieldTypesALineBreakOnlyWithItsGlyph)
{
    edit = Make(L"ab", true);
    edit->SetCaretPos(2, true);
    EXPECT_TRUE(Key(kReturn));
    EXPECT_EQ(edit->GetText(), L"ab\n");

    // The last argument builds the font without a glyph for the line break. Return is still
    // handled in such a field, but the text stays as it was.
    CTestFont noBreak(20, 4, 8, false);
    boost::intrusive_ptr<CEditWidget> e(new CEditWidget(qv::graphics::CImage(), qv::graphics::CImage(), L"ab",
                                                        &noBreak.Font, FloatInsets(), "e2", 0, 0));
    e->SetMultiline(true);
    e->SetCaretPos(2, true);
    EXPECT_TRUE(e->OnKeyDown(kReturn, 0, 0, false));
    EXPECT_EQ(e->GetText(), L"ab");
}

TEST_F(EditTest, RefusedCharactersChangeNothing)
{
    edit->SetText(L"hello");
    edit->SetCaretPos(5, true);
    {
        std::wstring list = L"#$";
        CEditWidget::SetForbiddenChars(list.c_str());
    } // the list is copied: the caller's text may go
    root->Actions.clear();
    // Taken before the refused characters, to show that none of them leaves a history entry.
    const auto before = History();
    EXPECT_FALSE(edit->OnChar('#', 0, 0, false));
    EXPECT_FALSE(edit->OnChar(0, 0, 0, false));     // the terminator counts as listed
    EXPECT_FALSE(edit->OnChar(0x263A, 0, 0, false)); // no glyph in the font
    edit->SetMaxChars(3); // the present text is not cut
    // One selected character would be replaced. The refusal must come before that removal, so both
    // the text and the selection survive.
    edit->SelectText(1, 2);
    EXPECT_FALSE(edit->OnChar('x', 0, 0, false)); // 4 left after removing the selection: over the limit
    EXPECT_EQ(edit->GetText(), L"hello");
    EXPECT_EQ(edit->GetSelectionStart(), 1);
    EXPECT_EQ(edit->GetSelectionEnd(), 2);
    EXPECT_EQ(History(), before);
    EXPECT_TRUE(root->Actions.empty());

    edit->SetMaxChars(5);
    // Replacing two characters of "hello" leaves three, and one more makes four, under the limit
    // of 5. The caret ends behind the typed x at 2.
    edit->SelectText(1, 3);
    EXPECT_TRUE(edit->OnChar('x', 0, 0, false));
    EXPECT_EQ(edit->GetText(), L"hxlo");
    EXPECT_EQ(edit->GetCaretPos(), 2);
    EXPECT_EQ(root->Names(), std::vector<std::string>{"text_changed"});
}

// The limit is a number of characters the field holds: typing fills it to
// exactly that many and refuses one more, at any caret position; a
// selection at the limit is still replaced by what is typed.
TEST_F(EditTest, TypingFillsTheFieldToItsLimitAndNoFurther)
{
    for (const unsigned limit : {1u, 5u, 16u})
    {
        SCOPED_TRACE(limit);
        edit = Make(L"");
        edit->SetMaxChars(limit);
        std::wstring typed;
        for (unsigned i = 0; i < limit; ++i)
        {
            // The letters differ within the longest run of 16, so a character lost or put in the
            // wrong place would show in the comparison.
            const wchar_t c = static_cast<wchar_t>(L'a' + i % 26);
            EXPECT_TRUE(edit->OnChar(c, 0, 0, false)) << i;
            typed += c;
        }
        EXPECT_EQ(edit->GetText(), typed);
        EXPECT_FALSE(edit->OnChar('z', 0, 0, false)) << "one character past the limit";
        edit->SetCaretPos(0, true);
        EXPECT_FALSE(edit->OnChar('z', 0, 0, false)) << "the caret's place does not matter";
        EXPECT_EQ(edit->GetText(), typed);
        // Refused characters add no entry. The largest limit, 16, is well below the history's own
        // bound of 41, so nothing has been dropped either.
        EXPECT_EQ(edit->GetHistory().GetEntries().size(), limit);

        // Replacing one selected character frees one place before the new one is counted, so a
        // full field accepts it and keeps its length.
        edit->SelectText(0, 1);
        EXPECT_TRUE(edit->OnChar('Z', 0, 0, false));
        EXPECT_EQ(edit->GetText(), L"Z" + typed.substr(1));
    }
}

TEST_F(EditTest, SetTextCutsToTheLimitAndKeepsTheSelectionInside)
{
    edit->SetMaxChars(8);
    edit->SetText(L"abcdefghijkl");
    EXPECT_EQ(edit->GetText(), L"abcdefgh");
    // Selects 0 to 8. The shorter text set next must pull both ends back to at most 2, or the
    // deletion would reach past its end.
    EXPECT_TRUE(Key('A', kCtrl));
    edit->SetText(L"ab");
    EXPECT_LE(edit->GetSelectionEnd(), 2);
    EXPECT_TRUE(Key(kBack)); // the selection left inside the text is removed safely
    EXPECT_EQ(edit->GetText(), L"");
}

TEST_F(EditTest, MouseClickPlacesTheCaretAndShiftClickOrDragSelects)
{
    edit->SetText(L"abcdef");
    // Character 2 spans x 18..26 in the widget; its left half puts the caret before it.
    EXPECT_TRUE(edit->OnMouseDown(Vector<int>(19, 10), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(root->Focused, edit.get());
    EXPECT_EQ(edit->GetCaretPos(), 2);
    EXPECT_TRUE(edit->IsMouseSelecting());
    // Sets a known kind first, so that a change made by the following moves can be seen.
    CCursor::Instance().SetCursor(CursorPointer);
    edit->OnMouseMove(Vector<int>(47, 10), 0, true); // the broadcast pass leaves the pointer alone
    EXPECT_EQ(CCursor::Instance().GetCursor(), CursorPointer);
    // The middle of character 5 is x 46, so 47 counts as behind it and the caret goes to 6, with
    // the anchor left at 2.
    edit->OnMouseMove(Vector<int>(47, 10), 0, false); // right half of character 5 (x 42..50)
    EXPECT_EQ(CCursor::Instance().GetCursor(), CursorText);
    // The cursor is shared by the process, so the text shape must not leak into other tests.
    CCursor::Instance().Reset();
    EXPECT_EQ(edit->GetSelectionStart(), 2);
    EXPECT_EQ(edit->GetSelectionEnd(), 6);
    // The release comes far outside the field, in the broadcast pass. It ends the drag but is not
    // claimed, so the result is false.
    EXPECT_FALSE(edit->OnMouseUp(Vector<int>(500, 500), CBaseWidget::LeftButton, 0, true));
    EXPECT_FALSE(edit->IsMouseSelecting());
    edit->OnMouseDown(Vector<int>(10, 10), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(edit->GetCaretPos(), 1);
    EXPECT_EQ(edit->GetSelectionStart(), edit->GetSelectionEnd());
    edit->OnMouseUp(Vector<int>(10, 10), CBaseWidget::LeftButton, 0, false);
    // Character 4 spans x 34 to 42, and 35 lies in its left half, so the caret goes to 4. Shift
    // keeps the anchor at 1 from the click before.
    edit->OnMouseDown(Vector<int>(35, 10), CBaseWidget::LeftButton, kShift, false);
    EXPECT_EQ(edit->GetSelectionStart(), 1);
    EXPECT_EQ(edit->GetSelectionEnd(), 4);
    // Losing the focus mid-drag ends the selection at the caret.
    root->SetChildFocused(nullptr);
    EXPECT_FALSE(edit->IsMouseSelecting());
    EXPECT_EQ(edit->GetSelectionStart(), edit->GetSelectionEnd());
}

TEST_F(EditTest, ClickRightOfALineEndStopsBeforeTheBreakInMultiline)
{
    edit = Make(L"ab\ncd", true);
    // The click is on the first line, far right of its text. The caret stops at 2, since position
    // 3 would already be the start of the next line.
    edit->OnMouseDown(Vector<int>(150, 10), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(edit->GetCaretPos(), 2);
    edit = Make(L"ab", false);
    edit->OnMouseDown(Vector<int>(150, 10), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(edit->GetCaretPos(), 2);
}

const qv::graphics::CFont* g_LoadFont = nullptr;
// Same approach as a captured font would give, but through a file-level pointer, because the
// lookup must be a plain function.
const qv::graphics::CFont* FindLoadFont(const char* id)
{
    return std::strcmp(id, "edit_font") == 0 ? g_LoadFont : nullptr;
}

TEST(EditLoad, ReadsItsTemplateAndElementKeys)
{
    CTestFont font;
    g_LoadFont = &font.Font;
    // Must come before BuildRoot, which resolves the template's font name while loading.
    SetLabelTextCalls(LabelTextCalls{&FindLoadFont, nullptr, nullptr, nullptr});
    auto root = BuildRoot(R"(<w>
        <edit_widget id="e" edit_template="t" text="hi" max_chars="4" multiline="true" width="120" height="40"/>
    </w>
    <templates><edit_template id="t" font="edit_font" justification="right" color_text="#255 255 0 0"
        color_selected_text="-1" color_selection="255"><insets left="3" top="1"/></edit_template></templates>)");
    CEditWidget* e = Find<CEditWidget>(*root, "e");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetFont(), &font.Font);
    EXPECT_EQ(e->GetText(), L"hi");
    EXPECT_TRUE(e->GetHistory().IsEmpty()); // the loaded text is not recorded
    EXPECT_EQ(e->GetMaxChars(), 4u);
    EXPECT_TRUE(e->IsMultiline());
    EXPECT_EQ(e->GetTextFlags(), 0x80u | 0x100u);
    // Three ways to write a colour are read. A leading # gives four decimal parts, alpha first; a
    // plain number is the packed value, so -1 has every bit set and is opaque white, while 255
    // sets just the lowest byte, blue, with alpha 0.
    EXPECT_EQ(e->GetEditColor(CEditWidget::EditColorText), qv::graphics::Color(255, 255, 0, 0));
    EXPECT_EQ(e->GetEditColor(CEditWidget::EditColorSelectedText), qv::graphics::Color(255, 255, 255, 255));
    EXPECT_EQ(e->GetEditColor(CEditWidget::EditColorSelection), qv::graphics::Color(0, 0, 0, 255));
    EXPECT_FLOAT_EQ(e->GetTextInsets().Left, 3);
    EXPECT_FLOAT_EQ(e->GetTextInsets().Top, 1);
    EXPECT_TRUE(e->GetCaretPicture()->GetFlags() & CBaseWidget::FlagHidden);
    // The lookup is global and the font is local to this test, so both the calls and the pointer
    // are cleared before it ends.
    ResetLabelTextCalls();
    g_LoadFont = nullptr;
}

TEST(EditLoad, FactoryMakesAnEmptyFieldThatAcceptsAnyCharacterWithoutAFont)
{
    RegisterStandardWidgets();
    WidgetPtr w = CWidgetFactory::Instance().Create("edit_widget");
    auto* e = dynamic_cast<CEditWidget*>(w.get());
    ASSERT_TRUE(e);
    // The same code is refused in a field whose font lacks the glyph; without a font there is
    // nothing to check against. Nor are there widths to measure, so the caret stays at x 0.
    EXPECT_TRUE(e->OnChar(0x263A, 0, 0, false));
    EXPECT_EQ(e->GetText(), std::wstring(1, wchar_t(0x263A)));
    EXPECT_FLOAT_EQ(e->GetCaretPicture()->GetOffset().X, 0);
}

// Typing into an edit field of a test window drawn on a real offscreen GL
// context: the glyphs (solid 6 x 10 blocks) appear where the text stands.
TEST(EditDrawing, TypedTextShowsOnScreen)
{
    QV_REQUIRE_GL();
    using qv::graphics::Color;
    constexpr int W = qv::graphics::test::CSdlTestHost::kWidth, H = qv::graphics::test::CSdlTestHost::kHeight;
    qv::graphics::CRenderer renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(W, H);
    ASSERT_TRUE(renderer.InitWindow(false, true, W, H));

    qv::graphics::CSurfacePool pool;
    qv::graphics::CSurface* s = pool.AddSurface(8, 12, 0);
    pool.CreateTexture(s);
    // One 8 x 12 cell holding a solid white block at x 1 to 6 and y 1 to 10. The clear border of
    // one pixel leaves a gap of two between neighbouring glyphs.
    std::vector<uint32_t> atlas(8 * 12, 0u);
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 6; ++x)
            atlas[size_t(y) * 8 + x] = 0xFFFFFFFFu;
    s->UploadBits(atlas.data());
    qv::graphics::CTexture tex(s);

    qvtest::TestFontMetrics m;
    m.PixHeight = 12;
    m.SpaceWidth = 8;
    m.ImageWidth = 8;
    m.ImageHeight = 12;
    std::vector<qvtest::TestGlyph> glyphs = qvtest::MonospaceGlyphs(8);
    // Printable characters share this one cell, so the test can tell where a glyph stands but not
    // which one it is.
    for (qvtest::TestGlyph& g : glyphs)
        if (g.Code > 32)
            g.X = 0, g.Y = 0, g.Width = 8, g.Height = 12;
    const std::vector<uint32_t> block = qvtest::BuildFontBlock(glyphs, m);
    qv::graphics::CFont font;
    font.SetData(reinterpret_cast<const qv::graphics::FontDataBlock*>(block.data()));
    font.Texture = &tex;

    boost::intrusive_ptr<CFocusRoot> root(new CFocusRoot());
    root->SetSize(W, H);
    boost::intrusive_ptr<CEditWidget> edit(new CEditWidget(qv::graphics::CImage(), qv::graphics::CImage(), L"",
                                                           &font, FloatInsets(4, 4, 0, 0), "e", 0, 0));
    edit->SetOffset(8, 10);
    edit->SetSize(48, 20);
    edit->SetEditColors(CEditWidget::EditColorText, Color(255, 255, 255, 255));
    root->AddWidget(edit);

    // Draws one complete frame and returns its pixels. Update runs before Draw so the frame shows
    // the field's current state, and the capture is taken before the scene ends.
    auto frame = [&]() {
        EXPECT_TRUE(renderer.BeginScene());
        renderer.Clear(Color(255, 0, 0, 64));
        root->Update();
        root->Draw(&renderer);
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer.CaptureScreen(px, w, h, qv::misc::Rect<int>(0, 0, W, H)));
        renderer.EndScene();
        return px;
    };
    // Ignores the top byte, alpha, and compares the three colour parts.
    auto white = [](uint32_t p) { return (p & 0x00FFFFFFu) == 0x00FFFFFFu; };
    auto countWhite = [&](const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t p : px)
            n += white(p) ? 1 : 0;
        return n;
    };

    // An empty field shows no white at all, so white pixels counted later can come from the typed
    // text alone.
    EXPECT_EQ(countWhite(frame()), 0);
    for (char c : std::string("ab"))
        EXPECT_TRUE(edit->OnChar(c, 0, 0, false));
    const std::vector<uint32_t> px = frame();
    ASSERT_EQ(px.size(), size_t(W) * H);
    // Two 6 x 10 blocks, left-aligned at x 8 + 4, centred in the 20-high field (y 10 + 4 + 1).
    EXPECT_EQ(countWhite(px), 2 * 6 * 10);
    // The text starts at x 12, so the first block covers x 13 to 18 and the second, 8 further on,
    // x 21 to 26. The pixels tested are corners or edges of these blocks.
    EXPECT_TRUE(white(px[size_t(15) * W + 13]));
    EXPECT_TRUE(white(px[size_t(20) * W + 18]));
    EXPECT_TRUE(white(px[size_t(15) * W + 21]));
    EXPECT_FALSE(white(px[size_t(15) * W + 19])); // the gap between the glyphs
    // The widgets are released first, and the pool that owns the font's surface afterwards.
    root.reset();
    edit.reset();
    pool.ReleaseAll();
}

} // namespace
