// The campaign panel: made by the widget factory from a window element,
// sized by its background picture unless the element says otherwise, and
// dragged with the mouse through the widget manager from SDL events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "../GuiTestApp.h"
#include "game/campaign/PanelWidget.h"
#include "linux/StandaloneApplication.h"
#include "qv/gui/ImageWidget.h"
#include "support/SdlMouse.h"

using kd::le::CPanelWidget;
using qv::core::CStandaloneApplicationLinux;
typedef qv::misc::Vector<float> V;

namespace {

/// The left button, held while the mouse moves.
qv::core::EventRecord Mouse(Uint32 type, int x, int y)
{
    return qvtest::SdlMouse(type, x, y, SDL_BUTTON_LEFT, SDL_BUTTON_LMASK);
}

// The tests pick their press points from these numbers: with the panel at (100, 100), the button
// covers x 110 to 150 and y 110 to 130 of the window. The panel element names no back_image, which
// the first test relies on.
const char* const kWindow =
    "<window id=\"w\" width=\"1024\" height=\"768\">"
    "<le_panel_widget id=\"panel\" abs_pos=\"true\" x=\"100\" y=\"100\" width=\"200\" height=\"150\">"
    "<button_widget id=\"button\" abs_pos=\"true\" x=\"10\" y=\"10\" width=\"40\" height=\"20\"/>"
    "</le_panel_widget></window>";

} // namespace

class PanelWidget : public ::testing::Test
{
protected:
    PanelWidget()
    {
        Win.reset(new qv::gui::CWindow());
        m_Doc = gametest::LoadWindow(*Win, kWindow);
        Win->UpdateLayout();
        Win->SetSize(1024, 768);
        // With the window's own dragging off, a press and a move can shift only the panel.
        Win->SetCanDrag(false);
        Gui.Manager().SetMainWindow(Win);
        Gui.Manager().Update();
        // The window keeps ownership; Panel is a plain pointer into it. It is null when the id is
        // not found or the widget is of another class, so each test asserts it before use.
        Panel = dynamic_cast<CPanelWidget*>(Win->GetWidget(qv::StringA88("panel")).get());
    }

    void Send(Uint32 type, int x, int y)
    {
        const qv::core::EventRecord r = Mouse(type, x, y);
        Gui.Manager().OnEvent(&r);
    }

    gametest::GuiTestApp Gui;
    // Kept for the whole test because the reload test reads the panel's element from it again.
    std::unique_ptr<qv::core::CSettings> m_Doc;
    qv::gui::WindowPtr Win;
    CPanelWidget* Panel = nullptr;
};

TEST_F(PanelWidget, FactoryPanelHasItsBackgroundChildAndTheElementsSize)
{
    ASSERT_NE(Panel, nullptr) << "\"le_panel_widget\" is a registered widget kind";
    EXPECT_EQ(Panel->GetBroadcastMask(), 72);
    qv::gui::CImageWidget* back = Panel->GetBackground();
    ASSERT_NE(back, nullptr) << "an element without back_image still gets its background child";
    EXPECT_EQ(back->GetParentWidget(), Panel);
    EXPECT_EQ(back->GetAnchors(), 15);
    EXPECT_EQ(back->GetImage().GetFlags(), static_cast<uint32_t>(qv::graphics::CImage::FlagBoxImage));
    EXPECT_EQ(Panel->GetSize(), V(200, 150)) << "the element's size wins over the picture's";
    EXPECT_EQ(Panel->GetOffset(), V(100, 100));
}

TEST_F(PanelWidget, DragKeepsTheGrabbedSpotUnderThePointerAndEndsOnRelease)
{
    ASSERT_NE(Panel, nullptr);
    Send(SDL_MOUSEBUTTONDOWN, 150, 160); // (50, 60) inside the panel, off the button
    EXPECT_TRUE(Panel->IsDragging());
    EXPECT_EQ(Panel->GetOffset(), V(100, 100));

    Send(SDL_MOUSEMOTION, 400, 300);
    // The grabbed spot (50, 60) is taken off the pointer: 400 - 50 = 350 and 300 - 60 = 240.
    EXPECT_EQ(Panel->GetOffset(), V(350, 240));
    Send(SDL_MOUSEMOTION, 1000, 20); // far outside where the panel was
    // 1000 - 50 = 950 and 20 - 60 = -40: the offset is not clamped, so the panel may leave the
    // window.
    EXPECT_EQ(Panel->GetOffset(), V(950, -40));

    Send(SDL_MOUSEBUTTONUP, 30, 700);
    EXPECT_FALSE(Panel->IsDragging());
    // The release carries its own position, with no motion event before it: 30 - 50 = -20 and 700
    // - 60 = 640.
    EXPECT_EQ(Panel->GetOffset(), V(-20, 640)) << "the release moves it a last time";

    Send(SDL_MOUSEMOTION, 500, 500);
    EXPECT_EQ(Panel->GetOffset(), V(-20, 640)) << "no drag after the release";
}

TEST_F(PanelWidget, PressOnAChildDoesNotStartADrag)
{
    ASSERT_NE(Panel, nullptr);
    Send(SDL_MOUSEBUTTONDOWN, 120, 115); // on the button at (10, 10) in the panel
    EXPECT_FALSE(Panel->IsDragging());
    Send(SDL_MOUSEMOTION, 400, 300);
    Send(SDL_MOUSEBUTTONUP, 400, 300);
    EXPECT_EQ(Panel->GetOffset(), V(100, 100));
}

TEST_F(PanelWidget, ReloadingReplacesTheBackground)
{
    ASSERT_NE(Panel, nullptr);
    qv::gui::CImageWidget* first = Panel->GetBackground();
    const qv::core::CSettingsGroup& top = m_Doc->GetFirstChild();
    // Loads the same element into the live panel: the window is the first child of top, and the
    // panel the first child of the window.
    Panel->Load(top.GetFirstChild().GetFirstChild(), top.GetChild("templates"));
    // Only the address of the first background is compared; it is not dereferenced after the
    // reload.
    EXPECT_NE(Panel->GetBackground(), first);
    Panel->Update();
    int backgrounds = 0;
    // Each image widget among the children adds 1, so a background left over from the first load
    // would make 2.
    for (const qv::gui::WidgetPtr& child : Panel->GetWidgets())
        backgrounds += dynamic_cast<qv::gui::CImageWidget*>(child.get()) != nullptr;
    EXPECT_EQ(backgrounds, 1) << "the old background leaves at the next update";
}
