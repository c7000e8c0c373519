#pragma once
// The credits scroller. A script gives it a marked-up text and a font id; the
// widget lays the text out as a column of centred labels and pictures and
// moves the whole column up by its own height at the speed of Constants
// "credits"/"speed"/"value" (pixels per second; 0 or missing: the column
// rises in 10 s whatever its height). When everything has left the top edge
// the column is built again, without end.
//
// Mark-up (the special characters are "[]<>{}"; a tag's content ends at the
// first special character or at the end of the text, and its closing mark is
// consumed only when it is the character that ended the content):
//   "[" image id "]"   a picture
//   "<" a r g b ">"    colour of the following lines, alpha first, each number
//                      decimal, 0x hexadecimal or 0-led octal; with fewer than
//                      four numbers the colour stays as it was
//   "{" number "}"     font scale of the following lines
//   "{{" number "}"    a vertical gap of that many pixels (may be negative)
//   anything else      text; a line ends at a newline or a special character
// A tag cut off by the end of the text does nothing. A closing mark outside
// any tag is text. Scale and colour carry over from one pass to the next.
#include <string>

#include "qv/graphics/Color.h"
#include "qv/gui/Widget.h"

namespace kd {

class CTextSlideWidget : public qv::gui::CWidget
{
public:
    /// Empty id, layer 0; children are not clipped to the widget.
    CTextSlideWidget();
    ~CTextSlideWidget() override;

    /// Stores the text and the font id, lays the text out from y 0 below what
    /// is already there (existing children stay) and starts every child rising
    /// by the column's height.
    void Detect(const std::string& text, const std::string& fontId);
    /// Children whose bottom edge has passed the top edge are dropped; with no
    /// child left the column is built again.
    void DoUpdate() override;

    float GetScale() const { return m_Scale; }
    const qv::graphics::Color& GetTextColor() const { return m_Color; }
    /// Height of the column laid out by the last Detect, in pixels.
    float GetYCursor() const { return m_YCursor; }
    /// Duration of the last scroll, ms.
    float GetScrollTime() const { return m_ScrollTime; }

private:
    /// Characters from the parse position up to a special character (not
    /// consumed) or the end. False when the text ended first.
    bool CollectTag();
    /// Consumes `mark` when it is the character at the parse position.
    void ConsumeClosing(char mark);
    void ReadPicture();
    void ReadColor();
    void ReadScaleOrGap();
    void ReadTextRun();
    void AddLine(const std::string& line);

    size_t m_Pos = 0;
    std::string m_Text;
    std::string m_Token;
    float m_Scale = 1.0f;
    qv::graphics::Color m_Color;
    float m_YCursor = 0.0f;
    std::string m_FontId;
    float m_ScrollTime = 0.0f;
    /// Set while the update lays the stored text out again.
    bool m_Rebuilding = false;
};

} // namespace kd
