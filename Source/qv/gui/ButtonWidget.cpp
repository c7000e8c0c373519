/*
 * Draws and runs a push button made of a strip of four state pictures and an optional label in
 * front. Two indices name the pair of pictures on show, and one timer fades between them: as its
 * time falls to zero the front picture vanishes and uncovers the back one, and as it rises the
 * front returns. ShowStateImages picks the pair, the mouse handlers move m_State and set the
 * timer's direction, and DoUpdate turns the timer's value into alpha and label colour. Hovering
 * and presses are reported to the parent through OnChildAction.
 */
#include "qv/gui/ButtonWidget.h"

#include <algorithm>
#include <cmath>

#include "qv/core/TimeManager.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/gui/Cursor.h"
#include "qv/gui/ButtonSound.h"
#include "qv/gui/Numbers.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/Rect.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

using qv::graphics::Color;
using qv::misc::Vector;

namespace {

constexpr int kAllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

} // namespace

CButtonWidget::CButtonWidget() : CButtonWidget(qv::graphics::CImage(), LabelWidgetPtr(), qv::StringA88(), 0, 0) {}

// The two broadcast bits are added to the caller's mask because the button must hear of moves and
// releases outside its area; that is how it learns that the pointer left or that a press ended
// elsewhere.
CButtonWidget::CButtonWidget(const qv::graphics::CImage& image, const LabelWidgetPtr& label, const qv::StringA88& id,
                             uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp), m_Label(label)
{
    // Attached before anything else, since ShowStateImages uses the timer without a null check.
    m_FadeTimer = qv::core::CTimeManager::Instance().AttachTimer();
    const bool made = CreateStateImages(image);
    if (m_Label)
    {
        m_Label->SetAnchors(kAllAnchors);
        AddWidget(m_Label);
    }
    const Vector<float> ls = m_Label ? m_Label->GetSize() : Vector<float>();
    if (made)
    {
        unsigned tw = 0, th = 0;
        image.GetTextureSize(tw, th);
        // A 256 by 32 strip with a 50 by 20 label gives 64 by 32: a quarter of the strip's width
        // and its full height, but no less than the label.
        SetSize(std::max(ls.X, static_cast<float>(tw) * 0.25f), std::max(ls.Y, static_cast<float>(th)));
    }
    else
        SetSize(ls.X, ls.Y);
    ShowStateImages(StateNormal, StateOver);
}

CButtonWidget::~CButtonWidget()
{
    if (m_FadeTimer)
        m_FadeTimer->Destroy();
}

// Null for an index outside 0 to 3 and for a state that has no picture, so callers have to check.
CImageWidget* CButtonWidget::GetStateImage(int state) const
{
    return state >= 0 && state < 4 ? m_StateImages[state].get() : nullptr;
}

// Cuts the strip into four equal source rectangles side by side. Without a texture it returns
// false and leaves the present pictures as they are.
bool CButtonWidget::CreateStateImages(const qv::graphics::CImage& image)
{
    const qv::graphics::CTexture* texture = image.GetTexture();
    if (!texture)
        return false;
    const qv::graphics::UVRect uv = texture->GetFrameSurfaceRect(0);
    const qv::graphics::CSurface* surface = texture->GetSurface();
    const float W = surface ? static_cast<float>(surface->GetWidth()) : 0.0f;
    const float H = surface ? static_cast<float>(surface->GetHeight()) : 0.0f;
    const int x = Trunc(uv.u1 * W);
    const int y = Trunc(uv.v1 * H);
    // The frame may be part of a larger surface. With u from 0.5 to 1 on a width of 512, x is 256
    // and a quarter is 64, so state 3 starts at 256 + 3 * 64 = 448.
    const int quarter = Trunc((uv.u2 - uv.u1) * W * 0.25f);
    const int height = Trunc((uv.v2 - uv.v1) * H);
    for (int state = 0; state < 4; ++state)
    {
        ImageWidgetPtr picture(new CImageWidget(image, qv::StringA88(), 0, 0));
        m_StateImages[state] = picture;
        picture->SetSize(m_Size.X, m_Size.Y);
        picture->SetAnchors(kAllAnchors);
        picture->GetImage().SetSourceRect(qv::misc::Rect<int>(x + state * quarter, y, quarter, height));
        picture->GetImage().SetFlags(picture->GetImage().GetFlags() | qv::graphics::CImage::FlagBoxImage |
                                     qv::graphics::CImage::FlagIntDest);
        // Hidden until ShowStateImages or DisableButton chooses what is seen.
        picture->AddFlags(FlagHidden);
    }
    // Disabled at the back, normal in front of the others.
    for (int state = 3; state >= 0; --state)
        AddWidget(m_StateImages[state]);
    return true;
}

// Equal indices show a single picture and keep DoUpdate from fading.
void CButtonWidget::ShowStateImages(int front, int back)
{
    m_FrontState = front;
    m_BackState = back;
    // Only the direction changes, not the time, so a fade goes on from where it stood. After a
    // long hover the time is already 0, and the next update shows the back picture of a new pair
    // at once.
    m_FadeTimer->SetK(-1.0f);
    for (int i = 0; i < 4; ++i)
    {
        CImageWidget* picture = m_StateImages[i].get();
        if (!picture)
            continue;
        // A fade may have left a picture partly or fully transparent, so each starts opaque again;
        // DoUpdate then sets the alphas of a fading pair.
        Color c = picture->GetColor();
        c.Alpha = 255;
        picture->SetColor(c);
        if (i == front || i == back)
            picture->RemFlags(FlagHidden);
        else
            picture->AddFlags(FlagHidden);
    }
    if (m_Label)
        m_Label->SetColor(m_LabelColors[front & 3]);
}

void CButtonWidget::DisableButton(bool disable)
{
    const States wanted = disable ? StateDisabled : StateNormal;
    if (wanted == m_State)
        return;
    if (disable)
    {
        m_State = StateDisabled;
        m_FrontState = m_BackState; // stops the fade in DoUpdate
        for (int i = 0; i < 4; ++i)
            if (CImageWidget* picture = m_StateImages[i].get())
            {
                if (i == StateDisabled)
                    picture->RemFlags(FlagHidden);
                else
                    picture->AddFlags(FlagHidden);
            }
        // This colour stays, because DoUpdate returns before recolouring the label while both
        // indices are equal.
        if (m_Label)
            m_Label->SetColor(m_LabelColors[StateDisabled]);
        return;
    }
    m_State = StateNormal;
    // Only the normal picture; the next release sets up the normal/over pair again.
    ShowStateImages(StateNormal, StateNormal);
}

void CButtonWidget::SetLabelColor(States state, const Color& color)
{
    // The mask keeps the index within the four entries. The colour is only stored here; the label
    // takes it at a later state change or fading update.
    m_LabelColors[static_cast<int>(state) & 3] = color;
}

void CButtonWidget::SetText(const std::wstring& text)
{
    if (m_Label)
        m_Label->SetText(text);
}

std::wstring CButtonWidget::GetText() const
{
    return m_Label ? m_Label->GetText() : std::wstring();
}

void CButtonWidget::OnButtonPressed()
{
    PlayGuiSound(m_SoundOnPress);
    if (m_Parent)
        m_Parent->OnChildAction("pressed", this);
}

Vector<float> CButtonWidget::GetPreferredSize()
{
    const Vector<float> l = m_Label ? m_Label->GetPreferredSize() : Vector<float>();
    CImageWidget* normal = m_StateImages[StateNormal].get();
    // Without pictures the label alone decides. Pictures without a texture only raise its size to
    // at least zero; otherwise the constructor's size rule applies.
    if (!normal)
        return l;
    if (!normal->GetImage().GetTexture())
        return Vector<float>(std::max(l.X, 0.0f), std::max(l.Y, 0.0f));
    unsigned tw = 0, th = 0;
    normal->GetImage().GetTextureSize(tw, th);
    return Vector<float>(std::max(l.X, static_cast<float>(tw) * 0.25f), std::max(l.Y, static_cast<float>(th)));
}

void CButtonWidget::SetSize(float w, float h)
{
    CBaseWidget::SetSize(w, h);
    CImageWidget* normal = m_StateImages[StateNormal].get();
    if ((m_TileStepX == 0 && m_TileStepY == 0) || !normal)
        return;
    unsigned tw = 0, th = 0;
    normal->GetImage().GetTextureSize(tw, th);
    const int bx = static_cast<int>(tw / 3) * 2;
    const int by = static_cast<int>(th / 3) * 2;
    bool changed = false;
    // Rounds the part beyond the borders up to whole steps.
    auto quantise = [&changed](int c, int step) {
        // With step 8, a part of 37 becomes (4 + 1) * 8 = 40, while 40 stays. Step 0 would divide
        // by zero and step -1 divides any number, so both leave the value alone.
        if (step != 0 && step != -1 && c % step != 0)
        {
            changed = true;
            return (c / step + 1) * step;
        }
        return c;
    };
    const int cx = quantise(Trunc(m_Size.X - static_cast<float>(bx)), m_TileStepX);
    const int cy = quantise(Trunc(m_Size.Y - static_cast<float>(by)), m_TileStepY);
    // Goes through SetSize again with the rounded values. These are whole steps already, so the
    // second pass changes nothing and the recursion ends.
    if (changed)
        SetSize(static_cast<float>(cx + bx), static_cast<float>(cy + by));
}

void CButtonWidget::DoUpdate()
{
    CWidget::DoUpdate();
    if (m_FrontState == m_BackState)
        return;
    CImageWidget* front = GetStateImage(m_FrontState);
    CImageWidget* back = GetStateImage(m_BackState);
    if (!front || !back)
        return;
    const Color& cf = m_LabelColors[m_FrontState & 3];
    const Color& cb = m_LabelColors[m_BackState & 3];
    const bool backwards = m_FadeTimer->GetSpeed() < 0;
    int alpha = 0;
    Color label;
    // With no fade time the direction alone picks the picture, which also avoids dividing by zero
    // below.
    if (m_ImageFadeTime == 0.0f)
    {
        alpha = backwards ? 0 : 255;
        label = backwards ? cb : cf;
    }
    else
    {
        float t = m_FadeTimer->GetTime();
        // The timer itself is held within the fade, not just the local value. Had it run on to
        // 5000 in a fade of 200, the button would seem stuck for 4800 after the direction turned.
        if (t < 0.0f)
        {
            m_FadeTimer->SetTime(0.0f);
            t = 0.0f;
        }
        if (t > m_ImageFadeTime)
        {
            t = static_cast<float>(Trunc(m_ImageFadeTime));
            m_FadeTimer->SetTime(t);
        }
        // At time 50 of 200, f is 0.25 and alpha is 63. A label channel of 100 in front and 200
        // behind becomes 100 + 100 * 0.75 = 175.
        const float f = t / m_ImageFadeTime;
        alpha = std::min(255, std::max(0, Trunc(255.0f * f)));
        auto mix = [f](int16_t a, int16_t b) {
            return Clamp255(Trunc(static_cast<float>(a) + static_cast<float>(b - a) * (1.0f - f)));
        };
        label = Color(mix(cf.Alpha, cb.Alpha), mix(cf.Red, cb.Red), mix(cf.Green, cb.Green), mix(cf.Blue, cb.Blue));
    }
    const Color own = front->GetColor();
    front->SetColor(Color(static_cast<int16_t>(alpha), Clamp255(own.Red), Clamp255(own.Green), Clamp255(own.Blue)));
    Color under = back->GetColor();
    // The back stays opaque under a fading front, and goes fully transparent once the front is
    // opaque so that it cannot show through clear parts of the front picture.
    under.Alpha = alpha == 255 ? 0 : 255;
    back->SetColor(under);
    if (m_Label)
        m_Label->SetColor(label);
}

bool CButtonWidget::OnMouseMove(const Vector<int>& point, int keyboardState, bool broadcast)
{
    CWidget::OnMouseMove(point, keyboardState, broadcast);
    if (m_State == StateDisabled)
        return false;
    // The right and bottom edges are outside: at a width of 64, x = 63 is in and 64 is out.
    const bool inside = point.X >= 0 && point.X < Trunc(m_Size.X) && point.Y >= 0 && point.Y < Trunc(m_Size.Y);
    if (broadcast && !inside)
    {
        // Only a hovered button falls back to normal here. A pressed one keeps its state while the
        // pointer is away, so the release can still end the press.
        if (m_State == StateOver)
        {
            if (m_Parent)
                m_Parent->OnChildAction("lost_over", this);
            m_State = StateNormal;
        }
        m_FadeTimer->SetK(1.0f);
        return false;
    }
    CCursor::Instance().SetCursor(CursorHand);
    // Time now runs down, fading out the front picture; leaving the button sets the opposite
    // direction above.
    m_FadeTimer->SetK(-1.0f);
    // Sound and report belong to the change from normal to over, so further moves across the
    // button do not repeat them.
    if (m_State == StateNormal)
    {
        PlayGuiSound(m_SoundOnOver);
        m_State = StateOver;
        if (m_Parent)
            m_Parent->OnChildAction("overed", this);
    }
    return true;
}

bool CButtonWidget::OnMouseDown(const Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    CWidget::OnMouseDown(point, button, keyboardState, broadcast);
    // A broadcast press was not aimed at this button, so it never starts a click.
    if (m_State == StateDisabled || broadcast)
        return false;
    m_State = StatePressed;
    ShowStateImages(StateOver, StatePressed);
    return true;
}

bool CButtonWidget::OnMouseUp(const Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    CWidget::OnMouseUp(point, button, keyboardState, broadcast);
    const float x = static_cast<float>(point.X), y = static_cast<float>(point.Y);
    const bool inside = x >= 0.0f && x < m_Size.X && y >= 0.0f && y < m_Size.Y;
    switch (m_State)
    {
    case StateDisabled:
        if (inside)
            PlayGuiSound(m_SoundOnDisabledPress);
        return false;
    case StatePressed:
        ShowStateImages(StateNormal, StateOver);
        // The state is settled before OnButtonPressed, so a parent that disables the button in its
        // handler finds it still disabled afterwards. A release outside ends the press without a
        // click.
        m_State = inside ? StateOver : StateNormal;
        if (inside)
            OnButtonPressed();
        return !broadcast;
    default:
        // A release without a press here only brings the hover state up to date; no click is
        // reported.
        m_State = inside ? StateOver : StateNormal;
        return !broadcast;
    }
}

bool CButtonWidget::OnDoubleClick(const Vector<int>& point, int keyboardState, bool broadcast)
{
    // Counts as another left press, so the release that follows can report a second click.
    return OnMouseDown(point, LeftButton, keyboardState, broadcast);
}

// The look comes from the template, while the text and the disabled flag come from the element
// itself.
void CButtonWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl = FindTemplate(element, templates, "button_template");

    ReadInt(tmpl, "tile_step_x", m_TileStepX);
    ReadInt(tmpl, "tile_step_y", m_TileStepY);
    ReadFloat(tmpl, "image_fade_time", m_ImageFadeTime);
    m_SoundOnPress = qv::StringA88(tmpl.GetValue("sound_on_press"));
    m_SoundOnOver = qv::StringA88(tmpl.GetValue("sound_on_over"));
    m_SoundOnDisabledPress = qv::StringA88(tmpl.GetValue("sound_on_disabled_press"));

    {
        // Pictures made earlier stay children behind the new ones.
        const qv::graphics::CImage strip{qv::StringA88(tmpl.GetValue("image"))};
        CreateStateImages(strip);
    }

    if (!tmpl.GetValue("label_template").empty())
    {
        LabelWidgetPtr label(new CLabelWidget());
        label->Load(tmpl, templates);
        label->SetAnchors(kAllAnchors);
        label->SetText(qv::misc::AsciiToWide(element.GetValue("text")));
        const Vector<float> pref = label->GetPreferredSize();
        label->SetSize(pref.X, pref.Y);
        m_Label = label;
    }

    // Measured after the pictures and the label exist, since both count towards the size.
    const Vector<float> pref = GetPreferredSize();
    SetSize(pref.X, pref.Y);
    if (m_Label)
    {
        m_Label->SetSize(m_Size.X, m_Size.Y);
        // Added after the pictures, so that the label lies in front of them.
        AddWidget(m_Label);
    }

    static const char* const kColorKeys[4] = {"color_normal", "color_over", "color_pressed", "color_disabled"};
    // A missing key leaves that state's colour as it was. The colours must be read before
    // ShowStateImages, which puts one on the label.
    for (int i = 0; i < 4; ++i)
        if (tmpl.IsValue(kColorKeys[i]))
            m_LabelColors[i] = GetColorValue(tmpl, kColorKeys[i]);

    ShowStateImages(StateNormal, StateOver);
    // ShowStateImages has just set the timer running down, which would fade an untouched button to
    // its over picture; running up keeps the normal one.
    m_FadeTimer->SetK(1.0f);
    // Has to follow ShowStateImages, which would otherwise bring the normal and over pictures back
    // on a disabled button.
    DisableButton(element.GetValue("disabled") == "true");
    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
