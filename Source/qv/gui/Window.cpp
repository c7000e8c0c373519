/*
 * Builds a window from its settings and template and runs its size, dragging, open and close
 * effects and tool tip. Load reads the tile steps and tool-tip parts first and attaches the
 * background afterwards, because attaching resizes the window and SetSize rounds by those steps. A
 * mouse press goes to HandleMouseDown and, if that leaves it unhandled, may set m_Dragging and
 * m_DragAnchor, which OnMouseMove uses until OnMouseUp clears the flag. ShowToolTip places the
 * label, DoUpdate then fits the tool-tip picture behind it, and DoDraw paints both after the
 * window.
 */
#include "qv/gui/Window.h"

#include <cmath>

#include "qv/gui/GuiHost.h"
#include "qv/graphics/Texture.h"
#include "qv/gui/ButtonSound.h"
#include "qv/gui/EffectFactory.h"
#include "qv/gui/Numbers.h"
#include "qv/gui/TemplateValues.h"
#include "qv/lua/Lua.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

typedef qv::misc::Vector<int> IntPoint;

void GetOptionalStringValue(const qv::core::CSettingsGroup& group, const char* key, std::string& out)
{
    if (group.IsValue(key))
        out = group.GetValue(key);
}

namespace {

/// Plays a window effect once: the name is cleared whether the factory knows it or not.
void PlayEffectOnce(CBaseWidget& window, std::wstring& name)
{
    // An empty name stands for both "no effect set" and "already played", so no separate flag is
    // kept.
    if (name.empty())
        return;
    const CEffectFactory& factory = CEffectFactory::Instance();
    if (factory.Find(name) != factory.End())
        window.AddEffect(factory.CreateObject(name));
    name.clear();
}

// The values are read as floats and cut toward zero, so 3.9 gives 3 and -3.9 gives -3. NaN,
// infinity and magnitudes from 1e9 up become 0, since converting a float outside the int range is
// undefined. IntInsets takes left, right, top, bottom, which is not the order of the reads.
IntInsets ReadIntInsets(const qv::core::CSettingsGroup& group)
{
    float l = 0, t = 0, r = 0, b = 0;
    ReadFloat(group, "left", l);
    ReadFloat(group, "top", t);
    ReadFloat(group, "right", r);
    ReadFloat(group, "bottom", b);
    auto toInt = [](float v) { return std::isfinite(v) && std::fabs(v) < 1e9f ? static_cast<int>(v) : 0; };
    return IntInsets(toInt(l), toInt(r), toInt(t), toInt(b));
}

void TextureSize(const CImageWidget* image, int& w, int& h)
{
    // Zeroed first, so a missing widget and a missing texture both give 0 x 0. SetSize then has no
    // fixed part and rounds the whole size: with a step of 16, 100 becomes 112.
    w = h = 0;
    if (!image)
        return;
    if (const qv::graphics::CTexture* t = image->GetImage().GetTexture())
    {
        w = t->GetWidth();
        h = t->GetHeight();
    }
}

} // namespace

CWindow::CWindow() : CBaseWindow(qv::StringA88()) {}

CWindow::CWindow(const qv::graphics::CImage& background, const qv::StringA88& id) : CBaseWindow(id)
{
    // The tile steps are still 0 here, so SetSize does not round and the window takes the size of
    // the picture widget.
    AttachBackground(ImageWidgetPtr(new CImageWidget(background, qv::StringA88(), 0, 0)));
}

CWindow::~CWindow()
{
    m_HideEffect.clear();
    m_ShowEffect.clear();
    m_ToolTipLabel.reset();
    m_ToolTipBackground.reset();
    m_Background.reset();
}

void CWindow::AttachBackground(const ImageWidgetPtr& background)
{
    // The old picture must leave the child list, or it would stay in the window beside the new
    // one. Attaching the same picture again skips the removal.
    if (m_Background && m_Background != background)
        RemoveWidget(m_Background.get());
    // Set before SetSize, which reads the texture size through m_Background.
    m_Background = background;
    if (!background)
        return;
    const qv::misc::Vector<float> size = background->GetSize();
    SetSize(size.X, size.Y);
    // The window may have become larger than the picture: 96 wide with a step of 20 leaves 32
    // beyond the fixed 64, which rounds to 40 and makes the window 104. The picture takes that
    // final size before it is anchored to all four sides.
    background->SetSize(m_Size.X, m_Size.Y);
    background->SetAnchors(CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom);
    background->GetImage().SetFlags(background->GetImage().GetFlags() | qv::graphics::CImage::FlagBoxImage |
                                    qv::graphics::CImage::FlagIntDest);
    AddWidget(background);
}

// --- template ---

void CWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl = FindTemplate(element, templates, "window_template");

    m_OpenSound = qv::StringA88(tmpl.GetValue("open_sound"));
    m_CloseSound = qv::StringA88(tmpl.GetValue("close_sound"));
    // Without the key the current name stays, unlike the sounds above, which are assigned on each
    // load.
    if (tmpl.IsValue("show_effect"))
        m_ShowEffect = qv::misc::AsciiToWide(tmpl.GetValue("show_effect"));
    if (tmpl.IsValue("hide_effect"))
        m_HideEffect = qv::misc::AsciiToWide(tmpl.GetValue("hide_effect"));
    // Must be read before AttachBackground below, whose SetSize call rounds by these steps.
    ReadInt(tmpl, "tile_step_x", m_TileStepX);
    ReadInt(tmpl, "tile_step_y", m_TileStepY);

    m_LuaId = element.GetValue("lua");
    // With a name in m_LuaId, GetLua looks the state up again at each use, so this pointer is only
    // the starting point. SetTable below drops the cached lookups, which is why no ClearCache is
    // needed here.
    m_Handlers.SetLua(m_LuaId.empty() ? nullptr : qv::lua::CLua::GetLua(m_LuaId));
    GetOptionalStringValue(element, "on_action_script", m_ActionScript);
    m_Handlers.SetTable(element.GetValue("lua_overload_table"));

    {
        float l = 0, t = 0, r = 0, b = 0;
        const qv::core::CSettingsGroup& insets = tmpl.GetChild("insets");
        ReadFloat(insets, "left", l);
        ReadFloat(insets, "top", t);
        ReadFloat(insets, "right", r);
        ReadFloat(insets, "bottom", b);
        SetInsets(FloatInsets(l, r, t, b));
    }

    // Only the exact text "true" allows dragging; "True" or "1" turns it off. Without the key the
    // current setting stays, which is true for a new window.
    if (element.IsValue("moveable"))
        m_CanDrag = element.GetValue("moveable") == "true";

    // The picture widget is made also without a "background" key (no picture then).
    ImageWidgetPtr background(new CImageWidget(qv::StringA88(tmpl.GetValue("background")), qv::StringA88(), 0, 0));

    if (!tmpl.GetValue("label_template").empty())
    {
        // The label is loaded with the window template as its own element. It is never added as a
        // child, so DoDraw has to paint it, and it starts hidden until ShowToolTip clears its
        // flags.
        boost::intrusive_ptr<CLabelWidget> label(new CLabelWidget());
        label->Load(tmpl, templates);
        label->SetJustifications(JustifyCenterH, JustifyTop);
        label->SetFlags(FlagHidden);
        label->SetInsets(FloatInsets());
        label->SetDrawFrame(false);
        m_ToolTipLabel = label;
        // Cleared so that a second load without a tool-tip picture does not keep the earlier
        // picture and insets.
        m_ToolTipBackground.reset();
        m_ToolTipInsets = IntInsets();

        const std::string& tipBack = tmpl.GetValue("tool_tip_background");
        if (!tipBack.empty())
        {
            m_ToolTipBackground.reset(new CImageWidget(qv::StringA88(tipBack), qv::StringA88(), 0, 0));
            m_ToolTipBackground->GetImage().SetFlags(m_ToolTipBackground->GetImage().GetFlags() |
                                                     qv::graphics::CImage::FlagBoxImage);
            m_ToolTipInsets = ReadIntInsets(tmpl.GetChild("tool_tip_background_insets"));
            const std::string& just = tmpl.GetValue("label_justification");
            // The words are searched for inside the text, so "top_left" gives JustifyLeft and
            // JustifyTop. "left" wins over "right" and "top" over "bottom"; a direction without a
            // match is centred.
            JustificationH h = just.find("left") != std::string::npos    ? JustifyLeft
                               : just.find("right") != std::string::npos ? JustifyRight
                                                                         : JustifyCenterH;
            JustificationV v = just.find("top") != std::string::npos      ? JustifyTop
                               : just.find("bottom") != std::string::npos ? JustifyBottom
                                                                          : JustifyCenterV;
            label->SetJustifications(h, v);
            if (tmpl.GetValue("multi_string_flag") == "true")
            {
                // Wrapped text needs a fixed width. The height starts at 0, and ShowToolTip
                // measures the label after fitting it to the text.
                label->SetWordBreak(true);
                float width = 0;
                ReadFloat(tmpl, "label_width", width);
                label->SetSize(width, 0.0f);
            }
        }
        if (!tmpl.GetValue("tool_tip_color").empty())
            label->SetColor(GetColorValue(tmpl, "tool_tip_color"));
        if (!tmpl.GetValue("tool_tip_bkcolor").empty())
            label->SetBackColor(GetColorValue(tmpl, "tool_tip_bkcolor"));
    }

    // The background goes in before the base load, so it is already a child when the base class
    // reads the element.
    AttachBackground(background);
    CBaseWindow::Load(element, templates);
}

// --- size ---

void CWindow::SetSize(float w, float h)
{
    CBaseWindow::SetSize(w, h);
    if ((m_TileStepX == 0 && m_TileStepY == 0) || !m_Background)
        return;
    int tw = 0, th = 0;
    TextureSize(m_Background.get(), tw, th);
    // Two thirds of the picture count as fixed borders and only the rest is tiled. The division
    // comes first, so 96 gives 64 and 32 gives 20.
    const int fx = tw / 3 * 2, fy = th / 3 * 2;

    // For a picture 96 wide, a step of 16 and a width of 150, d is 150 - 64 = 86. That is no whole
    // number of steps, so it becomes 16 * (5 + 1) = 96 and the window ends up 160 wide.
    const int d = TruncSaturated(m_Size.X - static_cast<float>(fx));
    bool rounded = false;
    // Held as long long because the next whole step above a d near the int limit does not fit in
    // an int.
    long long widthPart = d;
    if (m_TileStepX != 0 && d % m_TileStepX != 0)
    {
        widthPart = static_cast<long long>(m_TileStepX) * (d / m_TileStepX + 1);
        rounded = true;
    }
    const int e = TruncSaturated(m_Size.Y - static_cast<float>(fy));
    long long heightPart = e;
    if (m_TileStepY != 0 && e % m_TileStepY != 0)
        heightPart = static_cast<long long>(m_TileStepY) * (e / m_TileStepY + 1);
    else if (!rounded)
        return;
    // Calls itself once more so that the base class gets the rounded size. That pass finds whole
    // steps in both directions and leaves through the return above. An axis without a step keeps
    // its size here apart from its fraction.
    SetSize(static_cast<float>(fx + widthPart), static_cast<float>(fy + heightPart));
}

qv::misc::Vector<float> CWindow::GetPreferredSize()
{
    int tw = 0, th = 0;
    TextureSize(m_Background.get(), tw, th);
    return qv::misc::Vector<float>(static_cast<float>(tw), static_cast<float>(th));
}

// --- opening and closing ---

void CWindow::OnOpen()
{
    PlayGuiSound(m_OpenSound);
    // Empties m_ShowEffect, so later openings play just the sound until Load sets a name again.
    PlayEffectOnce(*this, m_ShowEffect);
}

bool CWindow::OnClose()
{
    PlayGuiSound(m_CloseSound);
    PlayEffectOnce(*this, m_HideEffect);
    return true;
}

// --- dragging ---

bool CWindow::OnMouseMove(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (!m_Dragging)
        return HandleMouseMove(point, keyboardState, broadcast);
    // The broadcast pass repeats the point of the normal pass, which is stale
    // once the window has moved: moving again would drag at double speed.
    if (broadcast)
        return true;

    // The point is relative to the window, so the new position is the one that keeps the grabbed
    // spot under the mouse. For a window at 100, grabbed at 20, a mouse at 35 gives 115. During a
    // drag neither the Lua function nor the base handler sees the moves.
    const qv::misc::Vector<float> abs = GetAbsPos(true);
    float wx = abs.X + static_cast<float>(point.X) - m_DragAnchor.X;
    float wy = abs.Y + static_cast<float>(point.Y) - m_DragAnchor.Y;
    unsigned sw = 0, sh = 0;
    if (CGuiHost* app = CGuiHost::GetCurrent())
    {
        app->GetSourceResolution(&sw, &sh);
        auto clamp = [](float v, float a, float b) {
            const float lo = a < b ? a : b, hi = a < b ? b : a;
            return v < lo ? lo : (v > hi ? hi : v);
        };
        // The limits may come in either order. On a screen 800 wide, a window of 300 moves between
        // 0 and 500, while one of 1000 moves between -200 and 0 and can still be dragged to show
        // either edge.
        wx = clamp(wx, 0.0f, static_cast<float>(sw) - std::trunc(m_Size.X));
        wy = clamp(wy, 0.0f, static_cast<float>(sh) - std::trunc(m_Size.Y));
    }
    // The offset is changed by the distance moved, because wx and wy are absolute positions and
    // the offset need not be.
    SetOffset(m_Offset.X + (wx - abs.X), m_Offset.Y + (wy - abs.Y));
    return true;
}

bool CWindow::OnMouseDown(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    // The handler goes first, so a press it takes never starts a drag. The broadcast pass does not
    // start one either.
    const bool handled = HandleMouseDown(point, button, keyboardState, broadcast);
    if (handled || broadcast)
        return handled;
    const bool inside = point.X >= 0 && point.Y >= 0 && static_cast<float>(point.X) < m_Size.X &&
                        static_cast<float>(point.Y) < m_Size.Y;
    // The button is not looked at, so any of them can start a drag. A press outside the window
    // ends one.
    m_Dragging = inside && m_CanDrag;
    m_DragAnchor = qv::misc::Vector<float>(static_cast<float>(point.X), static_cast<float>(point.Y));
    return m_Dragging;
}

bool CWindow::OnMouseUp(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    // Cleared before the handler runs and whatever it returns, so a release that is handled
    // elsewhere cannot leave the window stuck to the mouse.
    m_Dragging = false;
    return HandleMouseUp(point, button, keyboardState, broadcast);
}

// --- tool tips ---

void CWindow::ShowToolTip(const IntPoint& point, const std::wstring& text)
{
    if (!m_ToolTipLabel)
        return;
    CLabelWidget& label = *m_ToolTipLabel;
    label.SetText(text);
    label.SetFlags(0);
    // The text has to be set before this and the size read after it, because centring uses the
    // fitted width.
    label.ResizeToFitText(true);
    const qv::misc::Vector<float> size = label.GetSize();
    label.SetOffset(static_cast<float>(point.X) - 0.5f * size.X, static_cast<float>(point.Y));

    const IntInsets& in = m_ToolTipInsets;
    const bool withBack = m_ToolTipBackground != nullptr;
    float rx = label.GetOffset().X, ry = label.GetOffset().Y, rw = size.X, rh = size.Y;
    if (withBack)
    {
        // From here the rectangle is that of the picture, so the whole frame stays inside the
        // window. With left and right insets of -8, a label at -20 and 100 wide gives a frame at
        // -28 and 116 wide. It is moved to 0, and taking the inset off again puts the label at 8.
        rx += static_cast<float>(in.Left);
        ry += static_cast<float>(in.Top);
        rw -= static_cast<float>(in.Left + in.Right);
        rh -= static_cast<float>(in.Top + in.Bottom);
    }
    if (rx < 0.0f)
        rx = 0.0f;
    else if (rx + rw > m_Size.X)
        rx = m_Size.X - rw;
    if (ry < 0.0f)
        ry = 0.0f;
    else if (ry + rh > m_Size.Y)
        ry = m_Size.Y - rh;
    if (withBack)
    {
        rx -= static_cast<float>(in.Left);
        ry -= static_cast<float>(in.Top);
    }
    label.SetOffset(rx, ry);
}

void CWindow::HideToolTip()
{
    if (m_ToolTipLabel)
        m_ToolTipLabel->SetFlags(FlagHidden);
}

} // namespace gui
} // namespace qv
