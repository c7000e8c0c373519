// The cursor: kinds reset by pointer moves, the system cursor's shape through
// the platform, image cursors hiding the system cursor, and the outside flag.
#include <gtest/gtest.h>

#include <algorithm>

#include "WindowTestSupport.h"
#include "qv/gui/Cursor.h"

using namespace qv::gui;
using namespace qv::gui::test;

// Tests the one shared cursor object against a recording platform supplied by the application
// fixture. Tests set a kind of cursor, move the pointer or call Update, and compare the shape and
// visibility the platform received. Setting a kind only stores it; Update is the step that passes
// it on or selects an image. Because the cursor is shared by the whole process, it is reset on
// both sides of a test.
class CursorTest : public AppFixture
{
protected:
    CursorTest() { CCursor::Instance().Reset(); }
    // Runs before the base fixture is torn down, so the reset happens while the application still
    // exists.
    ~CursorTest() override { CCursor::Instance().Reset(); }
    // Counts log entries equal to the whole string, arguments included.
    int Count(const std::string& call) const { return static_cast<int>(std::count(Log->begin(), Log->end(), call)); }
};

TEST_F(CursorTest, PositionsResetTheKindUnlessHidden)
{
    CCursor& c = CCursor::Instance();
    EXPECT_EQ(c.GetCursor(), CursorPointer);
    c.SetCursor(CursorText);
    // A move puts the kind back to the pointer, so a widget that wants another shape must set it
    // again after the move.
    c.SetPosition(qv::misc::Vector<int>(3, 4));
    EXPECT_EQ(c.GetCursor(), CursorPointer);
    EXPECT_EQ(c.GetPosition(), qv::misc::Vector<int>(3, 4));
    // Hiding stops that reset but not the tracking: the position below still changes.
    c.HideCursor(true);
    c.SetCursor(CursorHand);
    c.SetPosition(qv::misc::Vector<int>(5, 6));
    EXPECT_EQ(c.GetCursor(), CursorHand) << "hidden: the kind a widget set last stays";
    EXPECT_EQ(c.GetPosition(), qv::misc::Vector<int>(5, 6));
}

TEST_F(CursorTest, SystemCursorShapeFollowsTheKind)
{
    CCursor& c = CCursor::Instance();
    // Pairs of a kind and the platform shape expected for it. Custom and none have no system shape
    // of their own here and fall back to 0, like the pointer.
    const std::pair<int, int> table[] = {{CursorPointer, 0}, {CursorHand, 1}, {CursorText, 2},
                                         {CursorHourglass, 3}, {CursorCustom, 0}, {CursorNone, 0}};
    for (const auto& row : table)
    {
        // No row expects -1, so the check passes only if this Update really wrote a shape.
        Platform.CursorKind = -1;
        c.SetCursor(row.first);
        c.Update();
        EXPECT_EQ(Platform.CursorKind, row.second) << "kind " << row.first;
        EXPECT_TRUE(Platform.CursorVisible);
    }
    c.SetOutsideView(true);
    Platform.CursorKind = -1;
    c.Update();
    EXPECT_EQ(Platform.CursorKind, -1) << "outside the view nothing changes";
}

TEST_F(CursorTest, ImageCursorsHideTheSystemCursorAndDrawNothingWithoutImages)
{
    CCursor& c = CCursor::Instance();
    c.EnableCustomCursors(true);
    EXPECT_TRUE(c.IsCustomCursorsEnabled());
    // No cursor textures exist here: only the custom kind has its (empty) image.
    EXPECT_EQ(c.GetImage(CursorPointer), nullptr);
    ASSERT_NE(c.GetImage(CursorCustom), nullptr);
    EXPECT_EQ(c.GetExtraTexture(CursorHand), nullptr);
    // Emptied so that the count below covers just the next Update.
    Log->clear();
    c.SetCursor(CursorNone);
    c.Update();
    EXPECT_EQ(Count("platform.ShowCursor(0)"), 1);
    EXPECT_EQ(c.GetSelectedImage(), nullptr);
    // Even a null custom cursor switches the kind to custom, but the selected image changes in the
    // Update that follows.
    c.SetCustomCursor(nullptr);
    EXPECT_EQ(c.GetCursor(), CursorCustom);
    c.Update();
    EXPECT_EQ(c.GetSelectedImage(), c.GetImage(CursorCustom));
    c.Draw(&App->GetRenderer()); // an image without texture draws an empty rectangle
    c.EnableCustomCursors(true); // again: nothing is looked up twice
    EXPECT_EQ(c.GetImage(CursorPointer), nullptr);
}

TEST_F(CursorTest, PlatformLeaveAndEnterReachTheCursorThroughTheHooks)
{
    // The base hooks object is used by itself, which shows that its default implementation already
    // forwards to the shared cursor.
    qv::core::CApplicationHooks plain;
    plain.CursorSetOutsideView(true);
    EXPECT_TRUE(CCursor::Instance().IsOutsideView());
    plain.CursorSetOutsideView(false);
    EXPECT_FALSE(CCursor::Instance().IsOutsideView());
}
