// The stock campaign's levels in the real game (the built data set, the
// offscreen driver), checked for what their descriptions mean: every brick
// template's picture is drawn exactly over its brick's body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CampaignFixture.h"
#include "game/app/KDApp.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"

namespace {

typedef qv::misc::Vector<float> Vec;

/// What one drawing left on a screen cleared to black, in the level's
/// (virtual screen) pixels.
struct Drawn
{
    std::vector<uint32_t> Pixels; ///< 0xAARRGGBB, top row first
    int Width = 0, Height = 0;
    Vec Scale{1.0f, 1.0f}, Offset{0.0f, 0.0f};

    /// The bounds, in virtual pixels, of the pixels that are not black;
    /// empty (width 0) when there are none.
    qv::misc::Rect<float> Bounds() const
    {
        int x0 = Width, y0 = Height, x1 = -1, y1 = -1;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (Pixels[size_t(y) * size_t(Width) + size_t(x)] & 0x00ffffffu)
                {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        if (x1 < 0)
            return qv::misc::Rect<float>(0.0f, 0.0f, 0.0f, 0.0f);
        return qv::misc::Rect<float>((float(x0) - Offset.X) / Scale.X, (float(y0) - Offset.Y) / Scale.Y,
                                     float(x1 - x0 + 1) / Scale.X, float(y1 - y0 + 1) / Scale.Y);
    }
};

/// Draws with `draw` alone on a screen cleared to black and reads it back.
Drawn DrawAlone(const std::function<void(qv::graphics::CRenderer&)>& draw)
{
    Drawn out;
    qv::graphics::CRenderer& renderer = kd::CKDApp::GetKDApp()->GetRenderer();
    EXPECT_TRUE(renderer.BeginScene());
    renderer.Clear(qv::graphics::Color(0, 0, 0, 0));
    draw(renderer);
    out.Scale = renderer.GetScale();
    out.Offset = renderer.GetAspectOffset();
    EXPECT_TRUE(renderer.CaptureScreen(out.Pixels, out.Width, out.Height,
                                       qv::misc::Rect<int>(0, 0, renderer.GetWidth(), renderer.GetHeight())));
    renderer.EndScene();
    return out;
}

std::string Text(const qv::misc::Rect<float>& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.1f, %.1f) %.1f x %.1f", r.X, r.Y, r.Width, r.Height);
    return text;
}

// ------------------------------------------------------------ brick pictures

/// A stock template and a brick of it in a stock level (index from 0).
struct TemplateCase
{
    const char* Template;
    unsigned Level;
    const char* Brick;
};

// clang-format off
const TemplateCase kTemplateCases[] = {
    {"red",       5, "mine1"},   {"blue",     5, "shield1"}, {"green",   1, "green1"},
    {"purple",    1, "spare1"},  {"wide_red", 0, "r1"},      {"wide_blue", 0, "r2"},
    {"gold",      1, "gold1"},   {"steel",    1, "steel1"},  {"triangle", 6, "t1"},
    {"circle",    2, "ring1"},   {"hardside", 1, "side1"},   {"crate",    2, "crate1"},
    {"boulder",   2, "boulder"}, {"gem",      1, "gem1"},    {"glass",    4, "glass1"},
};
// clang-format on

// Every stock template that has pictures, each on a brick of a stock level
// as the level builds it: the brick's picture (drawn alone, as the level
// draws it) covers exactly the box of its body, whatever the body's size and
// shape: a box from its centre half its size each way, a circle its width
// both ways, an upright triangle from two thirds of its height above its
// centre to one third below.
TEST(StockBrickPictures, EveryTemplatesPictureLiesExactlyOnItsBrickInAStockLevel)
{
    std::map<std::string, std::string> seen; // template: what was wrong, or ""
    std::set<std::string> withPictures;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            qv::core::CSettings settings;
            const qv::core::CSettingsGroup& root =
                campaigntest::LoadStaged(settings, "properties/settings.xml", "KDSettings");
            for (const std::string& id :
                 campaigntest::Ids(root.GetChild(qv::StringA88("setting")).GetChild(qv::StringA88("BrickTemplates")),
                                   "brick_template"))
                if (kd::BrickTemplatePtr known = kd::FindBrickTemplate(id))
                    if (!known->GetPictures().empty())
                        withPictures.insert(id);
            for (unsigned level = 0; level < 7; ++level)
            {
                gametest::StockLevel play;
                ASSERT_NO_FATAL_FAILURE(play.Open(level));
                for (const TemplateCase& c : kTemplateCases)
                {
                    if (c.Level != level)
                        continue;
                    std::string& wrong = seen[c.Template];
                    kd::CBrick* brick = gametest::BrickOf(*play.Level, c.Brick);
                    if (!brick)
                    {
                        wrong = std::string("no brick \"") + c.Brick + "\" in level " + std::to_string(level + 1);
                        continue;
                    }
                    if (brick->GetTemplate().GetId() != c.Template)
                        wrong = std::string("brick \"") + c.Brick + "\" is a " + brick->GetTemplate().GetId();
                    const kd::physics::CPhysicsBody& body = brick->GetBody();
                    const Vec at = brick->GetPosition();
                    const float w = body.GetWidth(), h = body.GetHeight();
                    qv::misc::Rect<float> box(at.X - w / 2.0f, at.Y - h / 2.0f, w, h);
                    if (body.GetShapeKind() == kd::physics::ShapeTriangle)
                        box.Y = at.Y - h * 2.0f / 3.0f;
                    const qv::misc::Rect<float> drawn =
                        DrawAlone([&](qv::graphics::CRenderer& renderer) { brick->Draw(&renderer); }).Bounds();
                    const float slack = 1.5f;
                    if (std::fabs(drawn.X - box.X) > slack || std::fabs(drawn.Y - box.Y) > slack ||
                        std::fabs(drawn.Width - box.Width) > slack || std::fabs(drawn.Height - box.Height) > slack)
                        wrong += "drawn at " + Text(drawn) + ", its body's box is " + Text(box);
                }
            }
        },
        qv::diag::LogError, problems));

    ASSERT_FALSE(withPictures.empty());
    for (const std::string& id : withPictures)
    {
        SCOPED_TRACE("template \"" + id + "\"");
        const auto it = seen.find(id);
        ASSERT_NE(it, seen.end()) << "no case of the table draws it";
        EXPECT_EQ(it->second, "");
    }
    EXPECT_TRUE(problems.empty()) << leveltest::Joined(problems);
}

} // namespace
