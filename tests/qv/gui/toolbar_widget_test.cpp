// Toolbar: dragging by its free area, presses taken by children, the
// "draggable" key, and a repeated Load replacing the back picture.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "GuiTestSupport.h"
#include "qv/gui/ToolbarWidget.h"

using namespace qv::gui;
using namespace qv::gui::test;

namespace {

using V = qv::misc::Vector<int>;

/// A 100 x 30 toolbar at (100, 50) with a 20 x 20 child at (60, 0) of it.
boost::intrusive_ptr<CTestRoot> Build(const char* draggable)
{
    auto root = BuildRoot(std::string(R"(<w><toolbar_widget id="tb" x="100" y="50" )") + draggable + R"(>
        <probe_widget id="child"/>
      </toolbar_widget></w>)",
                          false);
    CWidget* tb = Find<CWidget>(*root, "tb");
    CWidget* child = Find<CWidget>(*root, "child");
    if (tb && child)
    {
            child->SetOffset(60.0f, 0.0f);
        child->SetSize(20.0f, 20.0f);
    }
    return root;
}

} // namespace

TEST(ToolbarWidget, DraggingMovesByThePointerAndEndsOnAnyRelease)
{
    // Built by hand (no layout box), so the window's routing sees it where it is put.
    boost::intrusive_ptr<CTestRoot> root(new CTestRoot());
    boost::intrusive_ptr<CToolbarWidget> tb(new CToolbarWidget());
    tb->SetOffset(100.0f, 50.0f);
    tb->SetSize(100.0f, 30.0f);
    root->AddWidget(tb);
    EXPECT_EQ(CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp, tb->GetBroadcastMask());
    Down(*root, 110, 55); // (10, 5) in the toolbar
    EXPECT_TRUE(tb->IsDragging());
    // Both passes of one move leave it at the same spot.
    root->OnMouseMove(V(140, 55), 0, false);
    root->OnMouseMove(V(140, 55), 0, true);
    EXPECT_EQ(qv::misc::Vector<float>(130.0f, 50.0f), tb->GetOffset());
    // A release far outside (even outside the window) still ends the drag there.
    root->OnMouseUp(V(-400, 900), CBaseWidget::LeftButton, 0, false);
    root->OnMouseUp(V(-400, 900), CBaseWidget::LeftButton, 0, true);
    EXPECT_FALSE(tb->IsDragging());
    EXPECT_EQ(qv::misc::Vector<float>(-410.0f, 895.0f), tb->GetOffset());
    root->OnMouseMove(V(0, 0), 0, true);
    EXPECT_EQ(qv::misc::Vector<float>(-410.0f, 895.0f), tb->GetOffset());
}

TEST(ToolbarWidget, APressTakenByAChildStartsNoDrag)
{
    auto root = Build("");
    CToolbarWidget* tb = Find<CToolbarWidget>(*root, "tb");
    ASSERT_TRUE(tb);
    Journal().clear();
    EXPECT_TRUE(tb->OnMouseDown(V(65, 5), CBaseWidget::LeftButton, 0, false));
    EXPECT_FALSE(tb->IsDragging());
    ASSERT_FALSE(Journal().empty());
    EXPECT_EQ("child:down 5 5", Journal().front().substr(0, 14));
}

TEST(ToolbarWidget, OnlyTrueMakesItDraggable)
{
    for (const char* key : {R"(draggable="false")", R"(draggable="yes")", R"(draggable="")"})
    {
        auto root = Build(key);
        CToolbarWidget* tb = Find<CToolbarWidget>(*root, "tb");
        ASSERT_TRUE(tb);
        EXPECT_FALSE(tb->IsDraggable()) << key;
        EXPECT_FALSE(tb->OnMouseDown(V(10, 5), CBaseWidget::LeftButton, 0, false));
        tb->OnMouseMove(V(40, 5), 0, false);
        EXPECT_EQ(qv::misc::Vector<float>(100.0f, 50.0f), tb->GetOffset());
    }
    auto root = Build(R"(draggable="true")");
    EXPECT_TRUE(Find<CToolbarWidget>(*root, "tb")->IsDraggable());
}

TEST(ToolbarWidget, ASecondLoadReplacesTheBackPicture)
{
    auto root = Build("");
    CToolbarWidget* tb = Find<CToolbarWidget>(*root, "tb");
    ASSERT_TRUE(tb);
    CImageWidget* first = tb->GetBackImage();
    ASSERT_TRUE(first);
    EXPECT_EQ(qv::graphics::CImage::FlagBoxImage, first->GetImage().GetFlags());
    EXPECT_EQ(CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom,
              first->GetAnchors());
    tb->Load(qv::core::CSettingsGroup::Empty(), qv::core::CSettingsGroup::Empty());
    EXPECT_NE(first, tb->GetBackImage());
    tb->Update();
    int backs = 0;
    for (const WidgetPtr& w : tb->GetWidgets())
        backs += dynamic_cast<CImageWidget*>(w.get()) != nullptr;
    EXPECT_EQ(1, backs);
    // A picture without texture is 0 x 0, and so is the toolbar it sizes.
    EXPECT_EQ(qv::misc::Vector<float>(), tb->GetSize());
}
