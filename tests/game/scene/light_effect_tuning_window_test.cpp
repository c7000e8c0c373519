// The light effect tuning dialog, made and driven directly: it fills its
// controls from the record, OK ends the modal loop with 1, Cancel restores the
// record as it was when the dialog was made and ends it with 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "GuiTestApp.h"
#include "game/scene/LightEffectTuningWindow.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/SliderWidget.h"

using kd::CLightEffectChangeWindow;
using kd::CLightEffectData;

namespace {

// The ids are the names under which the tests look the controls up. "blue_edit" is a label instead
// of an edit, which gives the fill a control of the wrong kind.
const char* const kDialog =
    "<window id=\"light_effect_change_window\" width=\"300\" height=\"200\">"
    "<edit_widget id=\"big_radius\" width=\"60\" height=\"20\"/>"
    "<edit_widget id=\"small_radius\" width=\"60\" height=\"20\"/>"
    "<edit_widget id=\"alpha_edit\" width=\"60\" height=\"20\"/>"
    "<edit_widget id=\"red_edit\" width=\"60\" height=\"20\"/>"
    "<edit_widget id=\"green_edit\" width=\"60\" height=\"20\"/>"
    "<label_widget id=\"blue_edit\" width=\"60\" height=\"20\"/>"
    "<slider_widget id=\"alpha_slider\" width=\"100\" height=\"10\"/>"
    "<slider_widget id=\"red_slider\" width=\"100\" height=\"10\"/>"
    "<slider_widget id=\"green_slider\" width=\"100\" height=\"10\"/>"
    "<slider_widget id=\"blue_slider\" width=\"100\" height=\"10\"/>"
    "<button_widget id=\"ok\" width=\"40\" height=\"20\"/>"
    "<button_widget id=\"cancel\" width=\"40\" height=\"20\"/>"
    "</window>";

} // namespace

// Gives each test a new dialog over a record with known values. The record is shared: a test
// changes it directly and then sees what the dialog does with it.
class LightEffectTuningWindow : public ::testing::Test
{
protected:
    LightEffectTuningWindow()
    {
        Record.reset(new CLightEffectData("glow", "light_effect"));
        Record->SetColor(qv::graphics::Color(200, 10, 20, 30));
        Record->SetBigRadius(120.5f);
        Record->SetSmallRadius(33.333f);
        // The record must have its values by now, since what it holds here is what Cancel goes
        // back to.
        Dialog.reset(new CLightEffectChangeWindow(Record));
        // Loading also fills the controls: the first test reads them without having called
        // FillControls.
        m_Doc = gametest::LoadWindow(*Dialog, kDialog);
    }
    // Lets go of the dialog while the application, the document and the record still exist.
    ~LightEffectTuningWindow() override { Dialog.reset(); }

    template <class T>
    T* Child(const char* id)
    {
        // Gives null when the widget is of another kind, so Text("blue_edit") would dereference
        // null. The raw pointer holds no reference and is good only as long as the dialog keeps
        // the widget.
        return dynamic_cast<T*>(Dialog->GetWidget(qv::StringA88(id)).get());
    }
    std::wstring Text(const char* id) { return Child<qv::gui::CEditWidget>(id)->GetText(); }
    float Slider(const char* id) { return Child<qv::gui::CSliderWidget>(id)->GetValue(); }
    int EndModalCalls() const
    {
        // Counts over the whole log since the fixture was made, so 1 means that the loop was ended
        // exactly once in the test.
        return static_cast<int>(std::count(Gui.Log->begin(), Gui.Log->end(), "platform.EndModalLoop"));
    }

    // Declared first, so it is built before the dialog and destroyed after it.
    gametest::GuiTestApp Gui;
    std::unique_ptr<qv::core::CSettings> m_Doc;
    boost::intrusive_ptr<CLightEffectData> Record;
    boost::intrusive_ptr<CLightEffectChangeWindow> Dialog;
};

TEST_F(LightEffectTuningWindow, LoadFillsTheEditsAndSliders)
{
    // Radii are shown with two decimals, so 33.333 becomes "33.33", and colour channels as whole
    // numbers. A slider holds the channel divided by 255: alpha 200 gives about 0.784.
    EXPECT_EQ(Text("big_radius"), L"120.50");
    EXPECT_EQ(Text("small_radius"), L"33.33");
    EXPECT_EQ(Text("alpha_edit"), L"200");
    EXPECT_EQ(Text("red_edit"), L"10");
    EXPECT_EQ(Text("green_edit"), L"20");
    EXPECT_FLOAT_EQ(Slider("alpha_slider"), 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(Slider("red_slider"), 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(Slider("green_slider"), 20.0f / 255.0f);
    EXPECT_FLOAT_EQ(Slider("blue_slider"), 30.0f / 255.0f) << "a control of another kind is left out, the rest still fill";

    // A second fill takes the record's current value over the text from loading.
    Record->SetBigRadius(7.0f);
    Dialog->FillControls();
    EXPECT_EQ(Text("big_radius"), L"7.00");
}

TEST_F(LightEffectTuningWindow, CancelRestoresTheRecordAndEndsWithZero)
{
    // Every value checked below is changed first, so none can pass merely by having stayed as it
    // was.
    Record->SetId("changed");
    Record->SetTypeName("other");
    Record->SetColor(qv::graphics::Color(1, 2, 3, 4));
    Record->SetBigRadius(1.0f);
    Record->SetSmallRadius(0.5f);
    Dialog->OnWidgetAction("pressed", Child<qv::gui::CButtonWidget>("cancel"));
    EXPECT_EQ(Dialog->GetModalResult(), 0);
    EXPECT_EQ(EndModalCalls(), 1);
    EXPECT_EQ(Record->GetId(), "glow");
    EXPECT_EQ(Record->GetTypeName(), "light_effect");
    EXPECT_EQ(Record->GetColor().Alpha, 200);
    EXPECT_EQ(Record->GetColor().Red, 10);
    EXPECT_EQ(Record->GetColor().Green, 20);
    EXPECT_EQ(Record->GetColor().Blue, 30);
    EXPECT_FLOAT_EQ(Record->GetBigRadius(), 120.5f);
    EXPECT_FLOAT_EQ(Record->GetSmallRadius(), 33.333f);
}

TEST_F(LightEffectTuningWindow, OkTakesTheFocusAndEndsWithOneKeepingTheRecord)
{
    qv::gui::CEditWidget* edit = Child<qv::gui::CEditWidget>("red_edit");
    Dialog->SetChildFocused(edit);
    // Without this the focus check after OK would also hold if the edit had never been focused.
    ASSERT_TRUE(edit->IsFocused());
    // The edit still shows "120.50". That the record keeps 9 shows that OK does not write this
    // stale text back.
    Record->SetBigRadius(9.0f);
    Dialog->OnWidgetAction("pressed", Child<qv::gui::CButtonWidget>("ok"));
    EXPECT_EQ(Dialog->GetModalResult(), 1);
    EXPECT_EQ(EndModalCalls(), 1);
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_FLOAT_EQ(Record->GetBigRadius(), 9.0f);
}

TEST_F(LightEffectTuningWindow, OtherActionsAndSendersDoNothing)
{
    Record->SetBigRadius(2.0f);
    struct Case
    {
        const char* action;
        const char* sender;
    };
    // Each row misses in one way or another: an action other than "pressed", even from the OK
    // button, or "pressed" from a widget that is neither button.
    for (const Case& c : {Case{"value_changed", "red_slider"}, Case{"lost_focus", "big_radius"},
                          Case{"pressed", "big_radius"}, Case{"released", "ok"}, Case{"pressed", "blue_edit"}})
    {
        Dialog->OnWidgetAction(c.action, Dialog->GetWidget(qv::StringA88(c.sender)).get());
        EXPECT_EQ(EndModalCalls(), 0) << c.action << " from " << c.sender;
    }
    Dialog->OnWidgetAction("pressed", nullptr);
    EXPECT_EQ(EndModalCalls(), 0);
    // Cancel would have put 120.5 back, so 2 shows that nothing was restored either.
    EXPECT_FLOAT_EQ(Record->GetBigRadius(), 2.0f);
}
