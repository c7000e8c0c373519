// The effect editor dialogs: made by their records from the "GUI" group, they
// show the record's numbers, OK reads the typed values into the record (bad
// input keeps the dialog open and changes nothing), Cancel restores the record
// as it was at opening. The modal loop runs for real on the offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>

#include "GameTestEnv.h"
#include "GuiTestApp.h"
#include "game/scene/EffectEditorDialogs.h"
#include "linux/StandaloneApplication.h"
#include "support/FrameApp.h"
#include "support/GlContext.h"
#include "support/LogCapture.h"

using kd::CFloatChangeWindow;
using kd::CFloatEffectData;
using kd::CPhasingChangeWindow;
using kd::CPhasingEffectData;

namespace {

// Both dialogs are looked up by window id in this group, and the tests find the children by the
// same ids, so a renamed id breaks both sides. "phasing_alpha_edit" is a label on purpose: it
// stands for a child of the wrong kind, which the phasing dialog has to do without.
const char* const kGui =
    "<GUI><windows>"
    "<window id=\"float_change_window\" width=\"300\" height=\"200\">"
    "<button_widget id=\"float_ok_button\" x=\"10\" y=\"150\" width=\"60\" height=\"30\"/>"
    "<button_widget id=\"float_cancel_button\" x=\"100\" y=\"150\" width=\"60\" height=\"30\"/>"
    "<edit_widget id=\"float_period_edit\" x=\"10\" y=\"10\" width=\"100\" height=\"20\"/>"
    "<edit_widget id=\"float_amplitude_edit\" x=\"10\" y=\"40\" width=\"100\" height=\"20\"/>"
    "<checkbox_widget id=\"float_clockwise_checkbox\" x=\"10\" y=\"70\" width=\"20\" height=\"20\"/>"
    "</window>"
    "<window id=\"phasing_change_window\" width=\"300\" height=\"200\">"
    "<button_widget id=\"phasing_ok_button\" x=\"10\" y=\"150\" width=\"60\" height=\"30\"/>"
    "<button_widget id=\"phasing_cancel_button\" x=\"100\" y=\"150\" width=\"60\" height=\"30\"/>"
    "<edit_widget id=\"phasing_time_offset_edit\" x=\"10\" y=\"10\" width=\"100\" height=\"20\"/>"
    "<edit_widget id=\"phasing_period_edit\" x=\"10\" y=\"40\" width=\"100\" height=\"20\"/>"
    "<label_widget id=\"phasing_alpha_edit\" x=\"10\" y=\"70\" width=\"100\" height=\"20\"/>"
    "<edit_widget id=\"phasing_alpha_change_time_edit\" x=\"10\" y=\"100\" width=\"100\" height=\"20\"/>"
    "</window></windows></GUI>";

template <class T>
T* Child(qv::gui::CWindow& w, const char* id)
{
    // The result is null both for an unknown id and for a widget of another class. It is a plain
    // pointer, and the window owns the widget, so it may be used only while the window lives.
    return dynamic_cast<T*>(w.GetWidget(qv::StringA88(id)).get());
}

std::wstring Text(qv::gui::CWindow& w, const char* id)
{
    qv::gui::CEditWidget* e = Child<qv::gui::CEditWidget>(w, id);
    return e ? e->GetText() : L"<none>";
}

// The window gets the action straight away, with no mouse event or layout involved, so the handler
// has finished when this returns.
void Press(qv::gui::CWindow& w, const char* id)
{
    w.OnChildAction("pressed", Child<qv::gui::CWidget>(w, id));
}

} // namespace

// The tests open dialogs on two prepared records with no modal loop running. That a dialog wants
// to close is read from its result and from the "platform.EndModalLoop" entries in the log.
class EffectEditor : public ::testing::Test
{
protected:
    EffectEditor()
    {
        gametest::InstallGroup("GUI", kGui);
        gametest::InstallGroup("GUITemplates", "<GUITemplates/>");
        Float.reset(new CFloatEffectData("wave", "float_effect"));
        Float->SetPeriod(1500);
        // 12.6 here and 2000.4 below are not whole, while the dialogs show them rounded as 13 and
        // 2000. If the dialog copied an untouched text back into the record, the stored value
        // would visibly change.
        Float->SetAmplitude(12.6f);
        Float->SetClockwise(true);
        Phasing.reset(new CPhasingEffectData("blink", "phasing_effect"));
        Phasing->SetPeriod(2000.4f);
        Phasing->SetAlphaChangeTime(300.0f);
        Phasing->SetTimeOffset(50.0f);
        Phasing->SetAlpha(90);
    }
    int EndModalCalls() const
    {
        // The count covers the whole log since the fixture was made, so a second dialog closed in
        // the same test brings it to 2.
        return static_cast<int>(std::count(Gui.Log->begin(), Gui.Log->end(), "platform.EndModalLoop"));
    }
    template <class D>
    boost::intrusive_ptr<D> Open(const kd::EffectDataPtr& record)
    {
        // The temporary returned by CreateEditWindow lives until the end of this expression, long
        // enough for the new pointer to take its own reference. If the class is wrong, the result
        // is null and the window goes away with the temporary.
        return boost::intrusive_ptr<D>(dynamic_cast<D*>(record->CreateEditWindow().get()));
    }

    gametest::GuiTestApp Gui;
    boost::intrusive_ptr<CFloatEffectData> Float;
    boost::intrusive_ptr<CPhasingEffectData> Phasing;
};

TEST_F(EffectEditor, TheDialogsShowTheRecordsNumbers)
{
    boost::intrusive_ptr<CFloatChangeWindow> f = Open<CFloatChangeWindow>(Float);
    ASSERT_TRUE(f);
    EXPECT_EQ(L"1500", Text(*f, "float_period_edit"));
    EXPECT_EQ(L"13", Text(*f, "float_amplitude_edit"));
    EXPECT_TRUE(Child<qv::gui::CCheckboxWidget>(*f, "float_clockwise_checkbox")->IsChecked());

    boost::intrusive_ptr<CPhasingChangeWindow> p = Open<CPhasingChangeWindow>(Phasing);
    ASSERT_TRUE(p);
    EXPECT_EQ(L"50", Text(*p, "phasing_time_offset_edit"));
    EXPECT_EQ(L"2000", Text(*p, "phasing_period_edit"));
    EXPECT_EQ(L"300", Text(*p, "phasing_alpha_change_time_edit"));
    EXPECT_EQ(L"<none>", Text(*p, "phasing_alpha_edit")) << "a child of another kind is left out";

    // Without its window the record makes no dialog (one without buttons could never close).
    gametest::InstallGroup("GUI", "<GUI/>");
    qvtest::CLogCapture log;
    // The group was replaced after the first dialogs were made, and the record is unchanged, so
    // the window is looked up afresh on every call.
    EXPECT_FALSE(Float->CreateEditWindow());
    EXPECT_EQ(1, log.Count("float_change_window: no such window"));
}

TEST_F(EffectEditor, CancelRestoresTheRecordAsItWasAtOpening)
{
    boost::intrusive_ptr<CFloatChangeWindow> f = Open<CFloatChangeWindow>(Float);
    ASSERT_TRUE(f);
    qv::gui::CCheckboxWidget* box = Child<qv::gui::CCheckboxWidget>(*f, "float_clockwise_checkbox");
    box->Check(false, true); // the user unticks the box: the record follows at once
    EXPECT_FALSE(Float->IsClockwise());
    // The id has no widget in the dialog. Its return to "wave" shows that Cancel restores the
    // whole record and not only the fields on display.
    Float->SetId("renamed");
    Child<qv::gui::CEditWidget>(*f, "float_period_edit")->SetText(L"99");
    Press(*f, "float_cancel_button");
    EXPECT_EQ(0, f->GetModalResult());
    EXPECT_EQ(1, EndModalCalls());
    EXPECT_TRUE(Float->IsClockwise());
    EXPECT_EQ("wave", Float->GetId());
    EXPECT_EQ(1500, Float->GetPeriod());
    EXPECT_FLOAT_EQ(12.6f, Float->GetAmplitude());

    boost::intrusive_ptr<CPhasingChangeWindow> p = Open<CPhasingChangeWindow>(Phasing);
    // The alpha cannot be typed in this dialog, since its child is a label, yet the value changed
    // behind the dialog's back is put back to 90.
    Phasing->SetAlpha(3);
    Phasing->SetTypeName("other");
    Press(*p, "phasing_cancel_button");
    EXPECT_EQ(2, EndModalCalls());
    EXPECT_EQ(90, Phasing->GetAlpha());
    EXPECT_EQ("phasing_effect", Phasing->GetTypeName());
    EXPECT_FLOAT_EQ(2000.4f, Phasing->GetPeriod());
}

TEST_F(EffectEditor, OkAppliesOnlyTypedValuesAndTakesTheFocus)
{
    boost::intrusive_ptr<CFloatChangeWindow> f = Open<CFloatChangeWindow>(Float);
    ASSERT_TRUE(f);
    qv::gui::CEditWidget* period = Child<qv::gui::CEditWidget>(*f, "float_period_edit");
    // The edit gets the focus first, so that the later check can show OK taking it away.
    f->SetChildFocused(period);
    ASSERT_TRUE(period->IsFocused());
    // The spaces around the number are accepted when OK reads it. They also make the text easy to
    // tell from one the dialog would write itself.
    period->SetText(L" 2500 ");
    // Ticking the box changes the record at once. If that also refreshed the edits, the typed text
    // would be replaced by the old period 1500.
    Child<qv::gui::CCheckboxWidget>(*f, "float_clockwise_checkbox")->Check(false, true);
    EXPECT_EQ(L" 2500 ", period->GetText()) << "the box does not throw away what was typed";
    Press(*f, "float_ok_button");
    EXPECT_EQ(1, f->GetModalResult());
    EXPECT_EQ(1, EndModalCalls());
    EXPECT_FALSE(period->IsFocused());
    EXPECT_EQ(2500, Float->GetPeriod());
    EXPECT_FLOAT_EQ(12.6f, Float->GetAmplitude()) << "the rounded text \"13\" was not typed: 12.6 stays";
    EXPECT_FALSE(Float->IsClockwise());
}

TEST_F(EffectEditor, BadInputKeepsTheDialogOpenAndChangesNothing)
{
    boost::intrusive_ptr<CPhasingChangeWindow> p = Open<CPhasingChangeWindow>(Phasing);
    ASSERT_TRUE(p);
    qv::gui::CEditWidget* offset = Child<qv::gui::CEditWidget>(*p, "phasing_time_offset_edit");
    qv::gui::CEditWidget* period = Child<qv::gui::CEditWidget>(*p, "phasing_period_edit");
    qv::gui::CEditWidget* change = Child<qv::gui::CEditWidget>(*p, "phasing_alpha_change_time_edit");
    // The focus tells which value is blamed. With 1200 against 1000 it goes to the change time,
    // whose text differs from the 300 shown at opening. With 100 against an unchanged 300 it goes
    // to the period.
    const struct
    {
        const char* what;
        const wchar_t* offset;
        const wchar_t* period;
        const wchar_t* change;
        qv::gui::CEditWidget* focused;
    } cases[] = {
        {"not a number", L"12", L"fast", L"300", period},
        {"negative", L"-5", L"2000", L"300", offset},
        {"change time beyond the period", L"0", L"1000", L"1200", change},
        {"period shorter than the change time", L"0", L"100", L"300", period},
        {"not finite", L"0", L"inf", L"300", period},
    };
    qvtest::CLogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offset->SetText(c.offset);
        period->SetText(c.period);
        change->SetText(c.change);
        Press(*p, "phasing_ok_button");
        EXPECT_EQ(0, EndModalCalls()) << "the dialog stays open";
        EXPECT_EQ(c.focused, p->GetFocusedWidget()) << "the bad edit takes the focus";
        // OK takes all values or none. In the first case the offset "12" is valid, but the bad
        // period keeps it out, and the record stays at 50.
        EXPECT_FLOAT_EQ(50.0f, Phasing->GetTimeOffset());
        EXPECT_FLOAT_EQ(2000.4f, Phasing->GetPeriod());
        EXPECT_FLOAT_EQ(300.0f, Phasing->GetAlphaChangeTime());
    }
    // One line is logged for each refused press, and the five cases share one capture.
    EXPECT_EQ(5, log.Count("effect editor:"));

    // The same dialog accepts good values after five refusals, so a failed OK leaves nothing
    // behind that blocks the next one. The change time 250.5 also shows that fractions can be
    // typed.
    offset->SetText(L"10");
    period->SetText(L"1000");
    change->SetText(L"250.5");
    Press(*p, "phasing_ok_button");
    EXPECT_EQ(1, EndModalCalls());
    EXPECT_EQ(1, p->GetModalResult());
    EXPECT_FLOAT_EQ(10.0f, Phasing->GetTimeOffset());
    EXPECT_FLOAT_EQ(1000.0f, Phasing->GetPeriod());
    EXPECT_FLOAT_EQ(250.5f, Phasing->GetAlphaChangeTime());
    EXPECT_EQ(90, Phasing->GetAlpha());
}

// The real platform's nested loop: the dialog is shown with DoModal, a bad
// value and OK leave it running, a good one and OK end it with 1.
class EffectEditorModal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qvtest::PinGlLibraries();
        App = std::make_unique<qvtest::FrameApp>();
        Platform = std::make_unique<qv::core::CStandaloneApplicationLinux>();
        // The application receives a plain pointer and does not own the platform, so the platform
        // has to outlive it. TearDown keeps to that order.
        App->SetSystemIntegration(Platform.get());
        ASSERT_TRUE(App->Init()) << SDL_GetError();
        Main = new qv::gui::CWindow();
        Main->SetSize(1024, 768);
        App->SetMainWindow(Main);
        gametest::InstallGroup("GUI", kGui);
        gametest::InstallGroup("GUITemplates", "<GUITemplates/>");
        kd::RegisterGameWidgets();
    }
    void TearDown() override
    {
        // The test's window reference goes first and the application shuts down while its platform
        // still exists. The platform is released last.
        Main.reset();
        App->DoShutdown();
        App.reset();
        Platform.reset();
    }

    qvtest::RestoreWorkingDirectory m_Cwd;
    // The two environment settings below take their value from this directory, so it has to be
    // declared before them. Destruction runs backwards, so the environment is put back before the
    // directory object goes.
    qvtest::CTempDir m_Dir;
    qvtest::CScopedEnv m_DataEnv{"QV_DATA_DIR", m_Dir.Path()};
    qvtest::CScopedEnv m_XdgEnv{"XDG_DATA_HOME", m_Dir.Path()};
    std::unique_ptr<qvtest::FrameApp> App;
    std::unique_ptr<qv::core::CStandaloneApplicationLinux> Platform;
    qv::gui::WindowPtr Main;
};

TEST_F(EffectEditorModal, BadInputKeepsTheLoopRunningUntilAGoodOk)
{
    boost::intrusive_ptr<CFloatEffectData> record(new CFloatEffectData("wave", "float_effect"));
    record->SetPeriod(1500);
    boost::intrusive_ptr<qv::gui::CWindow> dialog = record->CreateEditWindow();
    ASSERT_TRUE(dialog);
    // The result starts at -1, which is neither the 0 of Cancel nor the 1 of OK, so a DoModal that
    // never returned cannot pass for either.
    int result = -1, framesInside = 0, badPresses = 0;
    // The same callback serves the outer loop and the nested one, and the loop depth tells which
    // is running. It captures locals by reference, which holds because Run returns before they go
    // out of scope.
    App->OnFrame = [&](int frame) {
        const int depth = Platform->GetLoopDepth();
        if (frame == 2 && depth == 1) {
            // This call blocks inside frame 2 until the dialog ends, and the callback is entered
            // again from the nested loop meanwhile. The Stop after it then ends the outer loop.
            result = Main->DoModal(dialog);
            App->Stop();
        } else if (depth == 2) {
            ++framesInside;
            qv::gui::CEditWidget* period = Child<qv::gui::CEditWidget>(*dialog, "float_period_edit");
            // The first three nested frames press OK on "12x", which must leave the loop running.
            // The fourth types 750 and ends it, which gives the count of 4 below.
            if (framesInside <= 3) {
                period->SetText(L"12x");
                Press(*dialog, "float_ok_button");
                ++badPresses;
            } else {
                period->SetText(L"750");
                Press(*dialog, "float_ok_button");
            }
        } else if (frame > 60) {
            App->Stop(); // a dialog that never ended
        }
    };
    App->Run();
    EXPECT_EQ(3, badPresses);
    EXPECT_EQ(4, framesInside) << "the loop ran on after each bad OK and ended after the good one";
    EXPECT_EQ(1, result);
    EXPECT_EQ(750, record->GetPeriod());
    EXPECT_FALSE(Main->GetChildWindow()) << "the dialog was closed";
}
