/*
 * Shows a frame picture over the box and draws one content widget inside it. Load reads the
 * insets, frame texture and stretch word; SetContent takes the content. A size change goes through
 * SetSize, which stores the size and then lays the frame over it. The content is kept outside the
 * child list, so DoDraw and DoUpdate handle it themselves after the base work.
 */
#include "qv/gui/ImageBoxWidget.h"

#include "qv/graphics/Renderer.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/Poly.h"
#include "qv/misc/Rect.h"

namespace qv {
namespace gui {

using qv::misc::Vector;

CImageBoxWidget::CImageBoxWidget() : CImageBoxWidget(qv::graphics::CImage(), qv::StringA88(), 0, 0) {}

CImageBoxWidget::CImageBoxWidget(const qv::StringA88& textureId, const qv::StringA88& id, uint32_t layer,
                                 int broadcastMask)
    : CImageBoxWidget(qv::graphics::CImage(textureId), id, layer, broadcastMask)
{
}

CImageBoxWidget::CImageBoxWidget(const qv::graphics::CImage& image, const qv::StringA88& id, uint32_t layer,
                                 int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_FrameImage(image)
{
    // Called from a constructor, so this class's own SetSize runs, even for an object of a derived
    // class.
    SetSize(m_FrameImage.GetRect().Width, m_FrameImage.GetRect().Height);
}

CImageBoxWidget::~CImageBoxWidget() = default;

void CImageBoxWidget::SetSize(float w, float h)
{
    // The size must be stored first, because FitFrameImage reads m_Size.
    CBaseWidget::SetSize(w, h);
    FitFrameImage();
}

void CImageBoxWidget::FitFrameImage()
{
    m_FrameImage.SetRect(qv::misc::Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y));
}

void CImageBoxWidget::SetContent(CWidget* content)
{
    m_Content.reset(content);
    if (m_Content)
    {
        const Vector<float> s = m_Content->GetSize();
        // Centres by halves: a 50 by 40 content in a 200 by 100 box gets the offset (75, 30). The
        // offset is worked out only here, from both sizes as they are at this moment.
        m_Content->SetOffset(0.5f * m_Size.X - 0.5f * s.X, 0.5f * m_Size.Y - 0.5f * s.Y);
    }
    FitFrameImage();
}

void CImageBoxWidget::SetStretch(int stretch)
{
    if (stretch > 4)
        return;
    m_Stretch = stretch;
    FitFrameImage();
}

bool CImageBoxWidget::OnMouseMove(const Vector<int>&, int, bool)
{
    // True ends the normal pass of RouteMouseEvent, so widgets behind the box do not get the move.
    return true;
}

bool CImageBoxWidget::OnMouseDown(const Vector<int>&, MouseButtons, int, bool)
{
    // The parent learns of the press through its action callback; without a parent the press still
    // counts as handled.
    if (m_Parent)
        m_Parent->OnChildAction("on_mouse_down", this);
    return true;
}

bool CImageBoxWidget::OnMouseWheel(const Vector<int>&, int, int, bool)
{
    return true;
}

void CImageBoxWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl = FindTemplate(element, templates, "imagebox_template");

    // Starts with zero margins, which stay in force when the template has no "insets" child.
    FloatInsets in;
    if (const qv::core::CSettingsGroup* insets = tmpl.GetChildRef("insets"))
    {
        ReadFloat(*insets, "left", in.Left);
        ReadFloat(*insets, "top", in.Top);
        ReadFloat(*insets, "right", in.Right);
        ReadFloat(*insets, "bottom", in.Bottom);
    }
    SetInsets(in);

    m_FrameImage.SetTexture(qv::StringA88(element.GetValue("frame_image")), true);

    static const char* const kStretchWords[] = {"no", "fit", "width", "height", "fill"};
    const std::string& stretch = element.GetValue("stretch");
    // The position in the table is the stored value, so "width" gives 2. An unknown or missing
    // word leaves m_Stretch unchanged.
    for (int i = 0; i < 5; ++i)
        if (stretch == kStretchWords[i])
        {
            m_Stretch = i;
            FitFrameImage();
            break;
        }

    float w = m_Size.X, h = m_Size.Y;
    if (w == 0.0f)
        w = m_FrameImage.GetRect().Width;
    if (h == 0.0f)
        h = m_FrameImage.GetRect().Height;
    SetSize(w, h);

    CWidget::Load(element, templates);
}

void CImageBoxWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    m_FrameImage.Draw(renderer);
    // Edges of the inner rectangle: a width of 200 with insets 10 left and 20 right gives l = 10
    // and r = 180. The clip is set after the frame is drawn, so it does not cut the frame.
    const float l = m_Insets.Left, r = m_Size.X - m_Insets.Right;
    const float t = m_Insets.Top, b = m_Size.Y - m_Insets.Bottom;
    // Stays in force until the state pushed by Draw is popped.
    renderer->SetClipPoly(qv::misc::Poly<4>(Vector<float>(l, t), Vector<float>(r, t), Vector<float>(r, b),
                                            Vector<float>(l, b)));
    if (m_Content)
        m_Content->Draw(renderer);
}

void CImageBoxWidget::DoUpdate()
{
    CWidget::DoUpdate();
    if (m_Content)
        m_Content->Update();
}

} // namespace gui
} // namespace qv
