#pragma once
// Shared pieces of the edit, list and combo tests: a root that moves the focus
// as a window does, a monospaced test font and key helpers.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/TestFontBlock.h"
#include "qv/graphics/Font.h"
#include "qv/gui/BaseWidget.h"
#include "qv/gui/Widget.h"

namespace qv::gui::test {

/// A window stand-in that moves the keyboard focus and records the actions.
class CFocusRoot final : public CBaseWidget
{
public:
    CFocusRoot() : CBaseWidget("root") { SetSize(1024, 768); }
    qv::misc::Vector<float> GetAbsPos(bool) const override { return m_Offset; }
    void SetChildFocused(CWidget* w) override
    {
        if (w == Focused)
            return;
        CWidget* old = Focused;
        Focused = w;
        if (old)
            old->SetFocused(false);
        if (w)
            w->SetFocused(true);
    }
    void OnChildAction(const char* action, CWidget* sender) override { Actions.emplace_back(action, sender); }
    /// The action names only, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& a : Actions)
            out.push_back(a.first);
        return out;
    }
    size_t Count(const std::string& name) const
    {
        return static_cast<size_t>(std::count_if(Actions.begin(), Actions.end(),
                                                 [&](const auto& a) { return a.first == name; }));
    }

    CWidget* Focused = nullptr;
    std::vector<std::pair<std::string, CWidget*>> Actions;
};

/// A monospaced font: printable ASCII advances `advance`, the line feed 0.
class CTestFont
{
public:
    explicit CTestFont(int pixHeight = 20, int lineSpacing = 4, uint16_t advance = 8, bool lineFeedGlyph = true)
    {
        qvtest::TestFontMetrics m;
        m.PixHeight = pixHeight;
        m.LineSpacing = lineSpacing;
        m.SpaceWidth = advance;
        std::vector<qvtest::TestGlyph> glyphs = qvtest::MonospaceGlyphs(advance);
        if (!lineFeedGlyph)
            glyphs.erase(glyphs.begin());
        m_Block = qvtest::BuildFontBlock(glyphs, m);
        Font.SetData(reinterpret_cast<const qv::graphics::FontDataBlock*>(m_Block.data()));
    }
    qv::graphics::CFont Font;

private:
    std::vector<uint32_t> m_Block;
};

} // namespace qv::gui::test
