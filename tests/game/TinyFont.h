#pragma once
// A bitmap font "tiny" (or another id) in the font manager for tests that
// draw or measure text: "A" and "B" advance 7 pixels, the space 4, and so do
// the characters of `moreChars` (drawn as an A); every other character is
// unknown. The font's picture is made here and found
// through the texture lookup while the object lives, and so is the font.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "qv/core/ResourceDeclarations.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/FontTextureHook.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"

namespace gametest {

class TinyFont
{
public:
    explicit TinyFont(const std::string& fontId = "tiny", const std::string& moreChars = "")
        : m_FontId(fontId), m_Cwd(m_Tmp.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        m_OldLookup = qv::graphics::SetTextureLookup([this](const char* id) -> qv::graphics::CTexture* {
            return std::strcmp(id, "tiny_font_img") == 0 ? &m_Picture : nullptr;
        });
        m_Tmp.Write("fonts/tiny.xml", "<?xml version=\"1.0\"?>\n"
                                      "<Font PixHeight=\"8\" Baseline=\"1\" Space=\"4\" SymbolGap=\"0\" LineGap=\"0\">\n"
                                      "  <Char Code=\"A\" Width=\"7\" Rect=\"0 0 6 7\"/>\n"
                                      "  <Char Code=\"B\" Width=\"7\" Rect=\"8 0 14 7\"/>\n" +
                                      MoreChars(moreChars) + "</Font>\n");
        const std::string decls = "<?xml version=\"1.0\"?><fonts><font id=\"" + fontId + "\" image=\"tiny_font_img\""
                                  " file=\"fonts/tiny.xml\" color=\"-1\"/></fonts>";
        qv::core::CResourceDeclarations d;
        EXPECT_TRUE(d.Parse(decls.c_str(), decls.size(), nullptr));
        qv::core::CFontManager& fonts = qv::core::CFontManager::Instance();
        if (const qv::graphics::CFont* before = fonts.GetItem(fontId.c_str()))
            m_Before = std::make_unique<qv::graphics::CFont>(*before);
        fonts.LoadGroup(d, nullptr);
        EXPECT_NE(fonts.GetItem(fontId.c_str()), nullptr);
    }
    ~TinyFont()
    {
        // The font draws from this object's picture: it goes with it, and a
        // font of that id from before comes back.
        qv::core::CFontManager& fonts = qv::core::CFontManager::Instance();
        if (m_Before)
            *fonts.GetItem(m_FontId.c_str()) = *m_Before;
        else
            fonts.RemoveItem(m_FontId.c_str());
        qv::graphics::SetTextureLookup(m_OldLookup);
        qv::misc::CGamePack::Reopen(nullptr);
    }
    TinyFont(const TinyFont&) = delete;
    TinyFont& operator=(const TinyFont&) = delete;

private:
    static std::string MoreChars(const std::string& chars)
    {
        std::string lines;
        for (char c : chars)
            lines += std::string("  <Char Code=\"") + c + "\" Width=\"7\" Rect=\"0 0 6 7\"/>\n";
        return lines;
    }

    std::string m_FontId;
    std::unique_ptr<qv::graphics::CFont> m_Before;
    qvtest::TempFolder m_Tmp;
    qvtest::ScopedWorkingDirectory m_Cwd;
    qv::graphics::CSurface m_Surface{16, 8, 0};
    qv::graphics::CTexture m_Picture{&m_Surface};
    qv::graphics::TextureLookup m_OldLookup;
};

} // namespace gametest
