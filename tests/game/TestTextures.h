#pragma once
// Textures of the game tests, put in force by DeclareTestTextures() (a test
// that ran the real game before leaves the game's textures in force). No file
// is read: the surfaces are never loaded.
//   "fx_anim"   a 4-frame loop of 10 x 10 frames
//   "fx_still"  a still 40 x 10 picture
//   "bg_rock"   a still 20 x 10 picture
//   "bg_spark"  a still 4 x 4 picture for particles
//   "game_bonuses_lighting"  the lightning bolt: a 4-frame loop of 100 x 20
//               frames of 50 ms each, declared by their rectangles so that
//               it has its size without a file (the others measure 0 x 0)
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "support/TempFolder.h"

namespace gametest {

/// Puts these textures in force; false when they could not be declared.
inline bool DeclareTestTextures()
{
    qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
    if (textures.GetItem("fx_anim") && textures.GetItem("bg_spark"))
        return true;
    // Read once and kept for the process: the textures built from them point
    // into them.
    static qv::graphics::CTextureDeclarations* const declarations = []() -> qv::graphics::CTextureDeclarations* {
        qvtest::TempFolder tmp;
        qvtest::ScopedWorkingDirectory cwd(tmp.Path());
        tmp.Write("properties/resources.xml",
                  "<?xml version=\"1.0\"?><r><surfaces><surface path=\"tex/fx.png\" width=\"40\" height=\"10\"/>"
                  "<surface path=\"tex/rock.png\" width=\"20\" height=\"10\"/>"
                  "<surface path=\"tex/spark.png\" width=\"4\" height=\"4\"/>"
                  "<surface path=\"tex/bolt.png\" width=\"400\" height=\"20\"/>"
                  "</surfaces><group id=\"fx\" flags=\"load_on_demand\">"
                  "<image id=\"fx_anim\" path=\"tex/fx.png\" cols=\"4\" rows=\"1\" anim_type=\"loop\" "
                  "frame_delay=\"100\"/><image id=\"fx_still\" path=\"tex/fx.png\" cols=\"1\" rows=\"1\"/>"
                  "<image id=\"bg_rock\" path=\"tex/rock.png\" cols=\"1\" rows=\"1\"/>"
                  "<image id=\"bg_spark\" path=\"tex/spark.png\" cols=\"1\" rows=\"1\"/>"
                  "<image id=\"game_bonuses_lighting\" path=\"tex/bolt.png\" cols=\"4\" rows=\"1\" "
                  "anim_type=\"loop\" frame_delay=\"50\"><part rect_x=\"0\" rect_y=\"0\" rect_w=\"100\" "
                  "rect_h=\"20\"/><part rect_x=\"100\" rect_y=\"0\" rect_w=\"100\" rect_h=\"20\"/>"
                  "<part rect_x=\"200\" rect_y=\"0\" rect_w=\"100\" rect_h=\"20\"/>"
                  "<part rect_x=\"300\" rect_y=\"0\" rect_w=\"100\" rect_h=\"20\"/></image>"
                  "</group></r>");
        auto* decl = new qv::graphics::CTextureDeclarations();
        if (!decl->LoadXml("properties/resources.xml"))
            return nullptr;
        return decl;
    }();
    if (!declarations)
        return false;
    textures.CreateTextures(*declarations);
    return textures.GetItem("fx_anim") && textures.GetItem("bg_spark");
}

/// One frame of w x h for the declared picture `id` while the object lives
/// (the test textures are never loaded, so they have no frames).
class ScopedFrame
{
public:
    ScopedFrame(const char* id, uint16_t w, uint16_t h) : m_Texture(qv::core::CTextureManager::Instance().GetItem(id))
    {
        if (!m_Texture)
            return;
        m_Old = m_Texture->GetFrameTable();
        m_Texture->SetFrames(w, h, {qv::graphics::UVRect{0.0f, 0.0f, 1.0f, 1.0f}});
    }
    ~ScopedFrame()
    {
        if (m_Texture)
            m_Texture->SetFrameTable(m_Old, false);
    }
    ScopedFrame(const ScopedFrame&) = delete;
    ScopedFrame& operator=(const ScopedFrame&) = delete;

private:
    qv::graphics::CTexture* m_Texture;
    const qv::graphics::TexImageRecord* m_Old = nullptr;
};

} // namespace gametest
