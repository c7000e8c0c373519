// The brick-template renderer widget kind: placed by window templates, sized
// by "size_x" and "size_y", drawing nothing.
#include <gtest/gtest.h>

#include "GameplayFixture.h"
#include "GuiTestApp.h"
#include "game/screens/BrickTemplateRendererWidget.h"

using kd::CBrickTemplateRendererWidget;
typedef qv::misc::Vector<float> V;

namespace {

/// The first widget of the window element's children, made through the factory.
boost::intrusive_ptr<CBrickTemplateRendererWidget> LoadFromWindow(const std::string& element)
{
    qv::gui::WindowPtr window(new qv::gui::CWindow());
    gametest::LoadWindow(*window, "<window id=\"w\">" + element + "</window>");
    return boost::intrusive_ptr<CBrickTemplateRendererWidget>(
        dynamic_cast<CBrickTemplateRendererWidget*>(window->GetWidget(qv::StringA88("preview")).get()));
}

} // namespace

TEST(BrickTemplateRendererWidget, SizeComesFromTheElement)
{
    struct Case
    {
        const char* element;
        V size;
    };
    const Case cases[] = {
        {"<brick_template_renderer_widget id=\"preview\" size_x=\"120\" size_y=\"80\"/>", V(120, 80)},
        {"<brick_template_renderer_widget id=\"preview\"/>", V(0, 0)},
        {"<brick_template_renderer_widget id=\"preview\" size_x=\"\" size_y=\"12.5\"/>", V(0, 12.5f)},
        {"<brick_template_renderer_widget id=\"preview\" width=\"50\" height=\"40\" size_x=\"30\"/>", V(30, 0)},
    };
    for (const Case& c : cases)
    {
        boost::intrusive_ptr<CBrickTemplateRendererWidget> w = LoadFromWindow(c.element);
        ASSERT_NE(w, nullptr) << c.element;
        EXPECT_EQ(w->GetSize(), c.size) << c.element;
    }
}

TEST(BrickTemplateRendererWidget, DrawsNothingAndStaysDone)
{
    boost::intrusive_ptr<CBrickTemplateRendererWidget> w =
        LoadFromWindow("<brick_template_renderer_widget id=\"preview\" size_x=\"120\" size_y=\"80\"/>");
    ASSERT_NE(w, nullptr);
    gametest::RecordingRenderer r;
    w->Update();
    w->Draw(r.get());
    r->Flush();
    EXPECT_TRUE(r.Device->Draws().empty());
    EXPECT_TRUE(w->IsDone());
    EXPECT_EQ(qv::gui::CWidgetFactory::Instance().Create("brick_template_renderer_widget")->GetSize(), V(0, 0));
}

// However a widget of the kind is made, by the factory, by a window template
// or by its constructor, its preview slot is empty and it has no lights.
TEST(BrickTemplateRendererWidget, EveryWidgetIsMadeWithoutPreviewOrLights)
{
    std::vector<boost::intrusive_ptr<CBrickTemplateRendererWidget>> widgets;
    widgets.push_back(
        LoadFromWindow("<brick_template_renderer_widget id=\"preview\" size_x=\"120\" size_y=\"80\"/>"));
    widgets.push_back(boost::intrusive_ptr<CBrickTemplateRendererWidget>(dynamic_cast<CBrickTemplateRendererWidget*>(
        qv::gui::CWidgetFactory::Instance().Create("brick_template_renderer_widget").get())));
    widgets.push_back(new CBrickTemplateRendererWidget());
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(widgets[i], nullptr);
        widgets[i]->Update();
        EXPECT_EQ(widgets[i]->GetPreviewRenderer(), nullptr);
        EXPECT_TRUE(widgets[i]->GetLights().empty());
        EXPECT_TRUE(widgets[i]->IsDone());
    }
}
