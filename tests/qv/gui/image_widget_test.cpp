// Image widget stretch placements and the image box.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "qv/gui/ImageBoxWidget.h"
#include "qv/gui/ImageWidget.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

// Makes a new widget for each case because a placement depends on the one before it. The mode is
// set before the size, so the final placement is computed with both.
Rect<float> Placed(const char* texture, CImageWidget::StretchType type, float w, float h)
{
    CImageWidget img(qv::StringA88(texture), "i", 0, 0);
    img.SetStretchType(type);
    img.SetSize(w, h);
    return img.GetImage().GetRect();
}

// Compares field by field, so a failure names the coordinate that is off.
void ExpectRect(const Rect<float>& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.X, x);
    EXPECT_FLOAT_EQ(r.Y, y);
    EXPECT_FLOAT_EQ(r.Width, w);
    EXPECT_FLOAT_EQ(r.Height, h);
}

} // namespace

TEST(ImageWidget, StretchPlacements)
{
    ControlTextures();
    ExpectRect(Placed("img100x50", CImageWidget::StretchMaximum, 200, 200), 0, 0, 200, 200);
    // The factors are 200/100 = 2 and 200/50 = 4. The smaller one keeps the picture inside, giving
    // 200 x 100, centred at Y = (200 - 100) / 2 = 50.
    ExpectRect(Placed("img100x50", CImageWidget::StretchProportional, 200, 200), 0, 50, 200, 100);
    // The picture is already smaller than the widget, so it keeps 100 x 50 and is centred at ((200
    // - 100) / 2, (200 - 50) / 2) = (50, 75), the same as with no stretching.
    ExpectRect(Placed("img100x50", CImageWidget::StretchOnlyDecrease, 200, 200), 50, 75, 100, 50);
    ExpectRect(Placed("img100x50", CImageWidget::StretchNo, 200, 200), 50, 75, 100, 50);
    // Here the picture is too wide: the factor 150/300 = 0.5 gives 150 x 50, centred at Y = 50.
    ExpectRect(Placed("img300x100", CImageWidget::StretchOnlyDecrease, 150, 150), 0, 50, 150, 50);
}

TEST(ImageWidget, PlacementStartsFromThePreviousOne)
{
    ControlTextures();
    CImageWidget img(qv::StringA88("img100x50"), "i", 0, 0);
    img.SetSize(200, 200);
    img.UpdateImageRect();
    ExpectRect(img.GetImage().GetRect(), 0, 0, 200, 200);
    // The new mode works on the current 200 x 200 rectangle, not on the texture's frame, so
    // changing the mode alone doesn't bring back the original size.
    img.SetStretchType(CImageWidget::StretchNo); // keeps the stretched size
    ExpectRect(img.GetImage().GetRect(), 0, 0, 200, 200);
    EXPECT_EQ(img.GetPreferredSize(), Vector<float>(200, 200));
    // Setting the same texture again restores 100 x 50, and StretchNo then centres it at (50, 75).
    img.SetImage(qv::StringA88("img100x50")); // reset to the frame size
    ExpectRect(img.GetImage().GetRect(), 50, 75, 100, 50);
}

TEST(ImageWidget, LoadedWithoutSizeTakesTheFrameSizeAndTakesNoInput)
{
    ControlTextures();
    auto root = BuildRoot(R"(<w><image_widget id="i" abs_pos="true" image="img100x50"/></w>)");
    CImageWidget* img = Find<CImageWidget>(*root, "i");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetSize(), Vector<float>(100, 50));
    EXPECT_TRUE(img->GetFlags() & CBaseWidget::FlagDisabled);
    // The point lies inside the 100 x 50 picture, so the press goes unhandled because the widget
    // is disabled, not because it missed.
    EXPECT_FALSE(root->OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false));
}

TEST(ImageWidget, UnknownTextureLeavesAnEmptyPicture)
{
    auto root = BuildRoot(R"(<w><image_widget id="i" abs_pos="true" image="no_such_texture"/></w>)");
    CImageWidget* img = Find<CImageWidget>(*root, "i");
    ASSERT_TRUE(img);
    // A missing texture doesn't stop the widget from loading. It has no frame to take a size from,
    // so it stays at 0 x 0.
    EXPECT_EQ(img->GetImage().GetTexture(), nullptr);
    EXPECT_EQ(img->GetSize(), Vector<float>(0, 0));
}

TEST(ImageBoxWidget, LoadsInsetsStretchAndReportsPresses)
{
    ControlTextures();
    auto root = BuildRoot(R"(<w><image_box_widget id="b" abs_pos="true" imagebox_template="t" frame_image="box"
        stretch="fit" width="200" height="100"/></w>
        <templates><imagebox_template id="t"><insets left="10" right="10" top="20" bottom="20"/></imagebox_template></templates>)");
    CImageBoxWidget* box = Find<CImageBoxWidget>(*root, "b");
    ASSERT_TRUE(box);
    // The arguments run left, right, top, bottom.
    EXPECT_EQ(box->GetInsets(), FloatInsets(10, 10, 20, 20));
    EXPECT_EQ(box->GetStretch(), 1);
    EXPECT_EQ(box->GetSize(), Vector<float>(200, 100));
    // The frame picture covers the whole box; the insets don't shrink it.
    ExpectRect(box->GetFrameImage().GetRect(), 0, 0, 200, 100);

    EXPECT_TRUE(root->OnMouseDown(Vector<int>(50, 50), CBaseWidget::LeftButton, 0, false));
    ASSERT_EQ(root->Actions.size(), 1u);
    EXPECT_EQ(root->Actions[0].first, "on_mouse_down");
    EXPECT_EQ(root->Actions[0].second, box);

    // A mode outside the accepted range is ignored and the one loaded from "fit" stays.
    box->SetStretch(7);
    EXPECT_EQ(box->GetStretch(), 1);
    WidgetPtr content(new CImageWidget(qv::StringA88("box"), "content", 0, 0));
    box->SetContent(content.get());
    // The content takes its 8 x 8 frame size and is centred: (200 - 8) / 2 = 96 and (100 - 8) / 2
    // = 46. Opposite insets are equal here, so they don't shift the centre.
    EXPECT_EQ(content->GetOffset(), Vector<float>(96, 46));
    content.reset(); // the box keeps its content alive
    root->Update();
    EXPECT_TRUE(box->GetContent());
}

TEST(ImageBoxWidget, UnknownStretchWordKeepsTheMode)
{
    ControlTextures();
    auto root = BuildRoot(R"(<w><image_box_widget id="b" abs_pos="true" frame_image="box" stretch="wide"/></w>)");
    CImageBoxWidget* box = Find<CImageBoxWidget>(*root, "b");
    ASSERT_TRUE(box);
    // The mode is the default here, since the unknown word sets nothing. Without width and height
    // the box takes the 8 x 8 frame size.
    EXPECT_EQ(box->GetStretch(), 1);
    EXPECT_EQ(box->GetSize(), Vector<float>(8, 8));
}
