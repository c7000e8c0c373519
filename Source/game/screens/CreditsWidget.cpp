/*
 * Turns a marked-up text into a column of labels and pictures and scrolls it in a loop. Detect
 * walks the text once: each reader starts at m_Pos and leaves it behind what it consumed, while
 * m_YCursor adds up the column's height. That height then gives both the distance and the duration
 * of the movement. DoUpdate marks the children that have left the top and calls Detect again on
 * the stored text when none remain.
 */
#include "game/screens/CreditsWidget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/screens/WindowEffects.h"
#include "qv/diag/Log.h"
#include "qv/graphics/FontManager.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

const char* const SpecialCharacters = "[]<>{}";

// strchr also matches the terminating zero, so without the first test a zero character in the text
// would count as special. ReadTextRun would then stop in front of it without advancing, and Detect
// would never end.
bool IsSpecial(char c) { return c != '\0' && std::strchr(SpecialCharacters, c) != nullptr; }
bool IsClosing(char c) { return c == ']' || c == '>' || c == '}'; }

/// The leading decimal number of the text; 0 when there is none.
float LeadingNumber(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

/// Scroll duration for a column of `height` pixels, ms.
float ScrollTime(float height)
{
    const qv::core::CSettingsGroup& speedGroup =
        GetConstants().GetChild(qv::StringA88("credits")).GetChild(qv::StringA88("speed"));
    const float speed = GetDataFloat(speedGroup, "value", 0.0f);
    // Avoids a division by zero. Otherwise a column of 600 pixels at speed 50 takes 600 / 50 *
    // 1000 = 12000 ms.
    if (speed == 0.0f)
        return 10000.0f;
    return height / speed * 1000.0f;
}

} // namespace

CTextSlideWidget::CTextSlideWidget() : qv::gui::CWidget(qv::StringA88(), 0, 0)
{
    RemFlags(FlagClipDraw);
}

CTextSlideWidget::~CTextSlideWidget() {}

void CTextSlideWidget::Detect(const std::string& text, const std::string& fontId)
{
    m_YCursor = 0.0f;
    // On a rebuild the arguments are these very members; assigning a string to itself leaves it
    // unchanged.
    m_Text = text;
    m_FontId = fontId;
    m_Pos = 0;
    if (!m_Rebuilding && !m_FontId.empty() && !qv::core::CFontManager::Instance().GetItem(m_FontId.c_str()))
        qv::diag::CLog::Instance().Write("game", qv::diag::LogWarning,
                                         "credits: no font \"%s\", the text lines take no space", m_FontId.c_str());

    while (m_Pos < m_Text.size())
    {
        m_Token.clear();
        switch (m_Text[m_Pos])
        {
        case '[':
            ReadPicture();
            break;
        case '<':
            ReadColor();
            break;
        case '{':
            ReadScaleOrGap();
            break;
        default:
            ReadTextRun();
            break;
        }
    }

    m_ScrollTime = ScrollTime(m_YCursor);
    for (const qv::gui::WidgetPtr& child : GetWidgets())
    {
        const qv::misc::Vector<float> at = child->GetOffset();
        // Equal distance and time for every child keep the column's spacing. In a 600 pixel column
        // a picture 100 high at y 500 ends at y -100, its bottom edge exactly at 0, which is
        // enough for DoUpdate to drop it.
        child->AddEffect(qv::gui::EffectPtr(
            new CPositionChangeEffect(qv::misc::Vector<float>(at.X, at.Y - m_YCursor), m_ScrollTime, 0.0f)));
    }
}

bool CTextSlideWidget::CollectTag()
{
    // Appends to m_Token, which Detect empties before each reader. When this returns false, m_Pos
    // is at the end of the text, so the parse ends too.
    while (m_Pos < m_Text.size() && !IsSpecial(m_Text[m_Pos]))
        m_Token += m_Text[m_Pos++];
    return m_Pos < m_Text.size();
}

void CTextSlideWidget::ConsumeClosing(char mark)
{
    // In "[logo<255 0 0 0>" the content ends at "<", which is not the expected mark and stays in
    // place, so Detect reads it next as a colour tag.
    if (m_Pos < m_Text.size() && m_Text[m_Pos] == mark)
        ++m_Pos;
}

void CTextSlideWidget::ReadPicture()
{
    ++m_Pos; // "["
    if (!CollectTag())
        return;
    boost::intrusive_ptr<qv::gui::CImageWidget> picture(
        new qv::gui::CImageWidget(qv::StringA88(m_Token.c_str()), qv::StringA88(), 0, 0));
    unsigned w = 0, h = 0;
    picture->GetImage().GetTextureSize(w, h);
    const float width = static_cast<float>(w), height = static_cast<float>(h);
    picture->SetSize(width, height);
    // Centred on the widget's width: 200 pixels in 800 start at x 300. A wider picture gets a
    // negative x and overhangs both sides equally.
    picture->SetOffset((GetSize().X - width) * 0.5f, m_YCursor);
    m_YCursor += height;
    AddWidget(picture);
    ConsumeClosing(']');
}

void CTextSlideWidget::ReadColor()
{
    ++m_Pos; // "<"
    if (!CollectTag())
        return;
    int a = 0, r = 0, g = 0, b = 0;
    // The numbers go into locals first, so a tag such as "<255 128 0>", which converts only three,
    // cannot leave m_Color half changed.
    if (std::sscanf(m_Token.c_str(), "%i %i %i %i", &a, &r, &g, &b) == 4)
        m_Color = qv::graphics::Color(static_cast<int16_t>(a), static_cast<int16_t>(r), static_cast<int16_t>(g),
                                      static_cast<int16_t>(b));
    else if (!m_Rebuilding)
        qv::diag::CLog::Instance().Write("game", qv::diag::LogWarning,
                                         "credits: colour \"<%s>\" needs four numbers (a r g b); colour kept",
                                         m_Token.c_str());
    ConsumeClosing('>');
}

void CTextSlideWidget::ReadScaleOrGap()
{
    ++m_Pos; // "{"
    // Two opening braces pair with a single closing one: "{{20}" adds 20 pixels, and a second "}"
    // would be laid out as text.
    const bool gap = m_Pos < m_Text.size() && m_Text[m_Pos] == '{';
    if (gap)
        ++m_Pos;
    if (!CollectTag())
        return;
    if (gap)
        m_YCursor += LeadingNumber(m_Token);
    else
        m_Scale = LeadingNumber(m_Token);
    ConsumeClosing('}');
}

void CTextSlideWidget::ReadTextRun()
{
    // A closing mark outside any tag is text: taking it keeps the parse moving
    // (stopping in front of it would never get past it).
    if (IsClosing(m_Text[m_Pos]))
        m_Token += m_Text[m_Pos++];
    while (m_Pos < m_Text.size())
    {
        const char c = m_Text[m_Pos];
        if (c == '\n')
        {
            // The newline that ends a line is consumed with it, so "A\n\nB" gives A, an empty line
            // and B. A newline directly after a tag also finds the token empty and adds an empty
            // line.
            if (m_Token.empty())
                m_Token = "\n"; // an empty line that still takes a line's height
            ++m_Pos;
            break;
        }
        if (IsSpecial(c))
            break;
        m_Token += c;
        ++m_Pos;
    }
    AddLine(m_Token);
}

void CTextSlideWidget::AddLine(const std::string& line)
{
    const qv::graphics::CFont* font =
        m_FontId.empty() ? nullptr : qv::core::CFontManager::Instance().GetItem(m_FontId.c_str());
    boost::intrusive_ptr<qv::gui::CLabelWidget> label(
        new qv::gui::CLabelWidget(font, qv::misc::AsciiToWide(line), qv::StringA88(), 0, 0));
    label->SetInsets(qv::gui::FloatInsets());
    label->SetColor(m_Color);
    label->SetFontScale(m_Scale);
    const qv::misc::Vector<float> size = label->GetPreferredSize();
    // The preferred size is taken as unscaled, so the scale is applied here and to the cursor: a
    // label of 100 by 20 at scale 2 in an 800 pixel widget starts at x 300 and moves the cursor
    // down by 40.
    label->SetOffset((GetSize().X - size.X * m_Scale) * 0.5f, m_YCursor);
    label->SetSize(size.X, size.Y);
    m_YCursor += size.Y * m_Scale;
    AddWidget(label);
}

void CTextSlideWidget::DoUpdate()
{
    qv::gui::CWidget::DoUpdate();
    // Children are only marked here, not taken out of the list being walked, so the rebuild below
    // waits for a later update.
    for (const qv::gui::WidgetPtr& child : GetWidgets())
        if (child->GetOffset().Y + child->GetSize().Y <= 0.0f)
            child->AddFlags(FlagDead);
    if (GetWidgets().empty())
    {
        // The same text again: what was wrong with it was reported when it
        // came (a column that takes no space comes back every other frame).
        m_Rebuilding = true;
        Detect(m_Text, m_FontId);
        m_Rebuilding = false;
    }
}

} // namespace kd
