// The stock campaign's levels in the real game (the built data set, the
// offscreen driver), checked for what their descriptions mean: every picture
// of every shipped brick template is drawn exactly over its brick's body, at
// each hit point, in the levels too, and each of a template's pictures is a
// stage of its own; the turned bricks stand at their angles; the bricks that
// carry gems show them and drop them when a ball breaks them; a ball the
// portals hand round does not stay in their loop; and the clock's glass
// bricks fade in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CampaignFixture.h"
#include "game/app/KDApp.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/bricks/Gem.h"
#include "game/scene/EffectRenderers.h"
#include "qv/graphics/Renderer.h"
#include "game/services/GameRandom.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"

#include <random>

namespace {

typedef qv::misc::Vector<float> Vec;

/// What one drawing left on a screen cleared to black, in the level's
/// (virtual screen) pixels.
struct Drawn
{
    std::vector<uint32_t> Pixels; ///< 0xAARRGGBB, top row first
    int Width = 0, Height = 0;
    Vec Scale{1.0f, 1.0f}, Offset{0.0f, 0.0f};

    /// The screen pixel under the virtual point (x, y), 0 outside.
    uint32_t At(float x, float y) const
    {
        const int px = int(std::floor(Offset.X + x * Scale.X)), py = int(std::floor(Offset.Y + y * Scale.Y));
        return px < 0 || py < 0 || px >= Width || py >= Height ? 0u : Pixels[size_t(py) * size_t(Width) + size_t(px)];
    }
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

int Red(uint32_t c) { return int(c >> 16 & 0xff); }
int Green(uint32_t c) { return int(c >> 8 & 0xff); }
int Blue(uint32_t c) { return int(c & 0xff); }

std::string Text(const qv::misc::Rect<float>& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.1f, %.1f) %.1f x %.1f", r.X, r.Y, r.Width, r.Height);
    return text;
}

/// The stock campaign's level `index` in play in the running game: built,
/// its opening played until the ball waits on the paddle.
struct PlayedStockLevel : gametest::StockLevel
{
    bool Open(unsigned index)
    {
        gametest::StockLevel::Open(index);
        return !::testing::Test::HasFatalFailure() && gametest::PlayOpening(*Level);
    }
    void Frame() { gametest::StepLevelFrame(*Level); }

    /// A ball of the level's own template at `at`, going at `velocity`.
    boost::intrusive_ptr<kd::CBall> Ball(const Vec& at, const Vec& velocity)
    {
        return gametest::AddLevelBall(*Level, at, velocity);
    }
};

// ------------------------------------------------------------ brick pictures

/// Where `brick` draws alone against the box of its body, "" when they agree:
/// the box round its shape turned with the body (a box from its centre half
/// its size each way, an upright triangle from two thirds of its height above
/// its centre to one third below), a circle its width both ways.
std::string OffItsBody(kd::CBrick& brick)
{
    const kd::physics::CPhysicsBody& body = brick.GetBody();
    const Vec at = brick.GetPosition();
    const float w = body.GetWidth(), h = body.GetHeight();
    std::vector<Vec> corners{{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    if (body.GetShapeKind() == kd::physics::ShapeTriangle)
        corners = {{-w / 2, h / 3}, {w / 2, h / 3}, {0.0f, -2 * h / 3}};
    const qv::misc::FloatMatrix place =
        (body.GetShapeKind() == kd::physics::ShapeCircle ? qv::misc::FloatMatrix() : body.GetRotation()) *
        qv::misc::MatrixTranslation(at.X, at.Y);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Vec& corner : corners)
    {
        const Vec p = place.Transform(corner);
        x0 = std::min(x0, p.X);
        y0 = std::min(y0, p.Y);
        x1 = std::max(x1, p.X);
        y1 = std::max(y1, p.Y);
    }
    const qv::misc::Rect<float> box(x0, y0, x1 - x0, y1 - y0);
    const qv::misc::Rect<float> drawn =
        DrawAlone([&](qv::graphics::CRenderer& renderer) { brick.Draw(&renderer); }).Bounds();
    const float slack = 1.5f;
    if (std::fabs(drawn.X - box.X) > slack || std::fabs(drawn.Y - box.Y) > slack ||
        std::fabs(drawn.Width - box.Width) > slack || std::fabs(drawn.Height - box.Height) > slack)
        return "drawn at " + Text(drawn) + ", its body's box is " + Text(box);
    return "";
}

/// The ids of the brick templates the shipped settings file holds.
std::set<std::string> ShippedTemplates()
{
    qv::core::CSettings settings;
    const qv::core::CSettingsGroup& root = campaigntest::LoadStaged(settings, "properties/settings.xml", "KDSettings");
    return campaigntest::Ids(root.GetChild(qv::StringA88("setting")).GetChild(qv::StringA88("BrickTemplates")),
                             "brick_template");
}

/// A brick of `made` with `hp` hit points, made in `level` as a script makes
/// one, at a place of its own; null when it is not built.
boost::intrusive_ptr<kd::CBrick> ProbeBrick(kd::CLevel& level, const kd::CBrickTemplate& made, int hp)
{
    kd::le::Brick description;
    description.SetTemplate(made);
    description.Id = "probe";
    description.Pos = Vec(425.0f, 520.0f);
    description.Hp = hp;
    boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
    brick->SetLevel(&level);
    if (!brick->Init(description))
        return nullptr;
    return brick;
}

// Every shipped brick template, which any campaign may name, has a picture,
// and a brick of it made in a level as a script makes one shows a picture at
// each of its hit points, drawn exactly over the box of its body (see
// OffItsBody): every picture of the template is so checked against the
// frame its shape needs.
TEST(StockBrickPictures, EveryPictureOfEveryShippedTemplateLiesExactlyOnItsBrickAtEachHitPoint)
{
    std::set<std::string> ids;
    std::vector<std::string> wrong, problems;
    size_t drawn = 0;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            ids = ShippedTemplates();
            gametest::StockLevel play;
            ASSERT_NO_FATAL_FAILURE(play.Open(0));
            for (const std::string& id : ids)
            {
                const kd::BrickTemplatePtr made = kd::FindBrickTemplate(id);
                if (!made)
                {
                    wrong.push_back("template \"" + id + "\" is not loaded");
                    continue;
                }
                if (made->GetPictures().empty())
                    wrong.push_back("template \"" + id + "\" has no picture: its bricks are invisible");
                for (int hp = 1; hp <= made->GetMaxHp(); ++hp)
                {
                    const std::string at = "template \"" + id + "\" at " + std::to_string(hp) + " hit points";
                    const kd::ImageInfo* picture = made->FindImage(hp);
                    if (!picture)
                    {
                        if (!made->GetPictures().empty())
                            wrong.push_back(at + ": no picture");
                        continue;
                    }
                    const boost::intrusive_ptr<kd::CBrick> brick = ProbeBrick(*play.Level, *made, hp);
                    if (!brick)
                    {
                        wrong.push_back(at + ": the brick is not built");
                        continue;
                    }
                    const std::string off = OffItsBody(*brick);
                    if (!off.empty())
                        wrong.push_back(at + " (picture " + picture->GetImageId().c_str() + "): " + off);
                    ++drawn;
                    brick->LeaveLevel();
                }
            }
        },
        qv::diag::LogError, problems));

    EXPECT_GE(ids.size(), 17u) << "the shipped templates";
    EXPECT_GE(drawn, ids.size());
    EXPECT_TRUE(wrong.empty()) << leveltest::Joined(wrong);
    EXPECT_TRUE(problems.empty()) << leveltest::Joined(problems);
}

// A shipped template with several pictures shows each at its own hit
// points: a brick of it drawn alone at the hit points of each of its pictures
// gives a picture of its own each time (the cracks deepen as it is hit; a
// colour of its own counts), never the same as at other hit points.
TEST(StockBrickPictures, EachPictureOfAShippedTemplateShowsAStageOfItsOwn)
{
    std::vector<std::string> wrong, problems;
    size_t staged = 0;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            gametest::StockLevel play;
            ASSERT_NO_FATAL_FAILURE(play.Open(0));
            for (const std::string& id : ShippedTemplates())
            {
                const kd::BrickTemplatePtr made = kd::FindBrickTemplate(id);
                if (!made || made->GetPictures().size() < 2)
                    continue;
                ++staged;
                std::map<int, std::vector<uint32_t>> drawn; // by hit points
                for (const auto& picture : made->GetPictures())
                {
                    const boost::intrusive_ptr<kd::CBrick> brick = ProbeBrick(*play.Level, *made, picture.first);
                    if (!brick)
                    {
                        wrong.push_back("template \"" + id + "\": no brick at " + std::to_string(picture.first) +
                                        " hit points");
                        continue;
                    }
                    drawn[picture.first] =
                        DrawAlone([&](qv::graphics::CRenderer& renderer) { brick->Draw(&renderer); }).Pixels;
                    brick->LeaveLevel();
                }
                for (auto a = drawn.begin(); a != drawn.end(); ++a)
                    for (auto b = std::next(a); b != drawn.end(); ++b)
                        if (a->second == b->second)
                            wrong.push_back("template \"" + id + "\" shows the same at " + std::to_string(a->first) +
                                            " and " + std::to_string(b->first) + " hit points");
            }
        },
        qv::diag::LogError, problems));

    EXPECT_GE(staged, 5u) << "the shipped templates with several pictures";
    EXPECT_TRUE(wrong.empty()) << leveltest::Joined(wrong);
    EXPECT_TRUE(problems.empty()) << leveltest::Joined(problems);
}

/// Builds the stock campaign's seven levels in turn in the running game and
/// calls `each` with the index of each (from 0) and the level as built.
void EachStockLevel(const std::function<void(unsigned, kd::CLevel&)>& each)
{
    for (unsigned level = 0; level < 7; ++level)
    {
        gametest::StockLevel play;
        ASSERT_NO_FATAL_FAILURE(play.Open(level));
        each(level, *play.Level);
    }
}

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
    {"red",       3, "g1"},      {"purple",   4, "cog2"},    {"triangle", 6, "t2"},
};
// clang-format on

// Every template a stock level uses, on a brick of a stock level as the
// level builds it (its size and its angle: bricks turned a quarter and a
// triangle turned upside down are among the cases): the brick's picture
// (drawn alone, as the level draws it) covers exactly the box of its body
// (see OffItsBody).
TEST(StockBrickPictures, EveryTemplatesPictureLiesExactlyOnItsBrickInAStockLevel)
{
    std::map<std::string, std::string> seen; // template: what was wrong, or ""
    std::set<std::string> used;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            EachStockLevel([&](unsigned level, kd::CLevel& built) {
                for (const boost::intrusive_ptr<kd::CBrick>& brick : built.GetBricks())
                    used.insert(brick->GetTemplate().GetId());
                for (const TemplateCase& c : kTemplateCases)
                {
                    if (c.Level != level)
                        continue;
                    std::string& wrong = seen[c.Template];
                    const std::string where = std::string("brick \"") + c.Brick + "\" of level " +
                                              std::to_string(level + 1);
                    kd::CBrick* brick = gametest::BrickOf(built, c.Brick);
                    if (!brick)
                    {
                        wrong += "no " + where + "; ";
                        continue;
                    }
                    if (brick->GetTemplate().GetId() != c.Template)
                        wrong += where + " is a " + brick->GetTemplate().GetId() + "; ";
                    const std::string off = OffItsBody(*brick);
                    if (!off.empty())
                        wrong += where + ": " + off + "; ";
                }
            });
        },
        qv::diag::LogError, problems));

    ASSERT_FALSE(used.empty());
    for (const std::string& id : used)
    {
        SCOPED_TRACE("template \"" + id + "\"");
        const auto it = seen.find(id);
        ASSERT_NE(it, seen.end()) << "no case of the table draws it";
        EXPECT_EQ(it->second, "");
    }
    EXPECT_TRUE(problems.empty()) << leveltest::Joined(problems);
}

/// A brick of a stock level (index from 0) that stands turned, and its angle.
struct TurnedBrick
{
    unsigned Level;
    const char* Brick;
    float Angle;
};

// clang-format off
const TurnedBrick kTurnedBricks[] = {
    {2, "tri2", 3.1415927f},                         // a triangle pointing down
    {3, "g1", 1.5707964f}, {3, "g2", 1.5707964f},     // the group's two bricks, on end
    {4, "cog2", 1.5707964f}, {4, "cog4", 1.5707964f}, // the cogs across the clock
    {6, "t2", 3.1415927f},                           // a triangle pointing down
};
// clang-format on

// The stock levels as built from the shipped campaign, before any of their
// scripts runs: the bricks listed above stand at their angle (bricks on end
// are as tall as a brick lying flat is wide, and their pictures are drawn
// over them so: see OffItsBody), and every other brick lies flat. The
// level's picture, compared loosely, would not tell one brick turned from
// one lying flat.
TEST(StockLevelBricks, TheTurnedBricksStandAtTheirAnglesAndTheOthersLieFlat)
{
    std::vector<std::string> wrong, problems;
    std::set<std::string> found;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            EachStockLevel([&](unsigned level, kd::CLevel& built) {
                for (const boost::intrusive_ptr<kd::CBrick>& brick : built.GetBricks())
                {
                    const std::string where =
                        "brick \"" + brick->GetId() + "\" of level " + std::to_string(level + 1);
                    float angle = 0.0f;
                    for (const TurnedBrick& t : kTurnedBricks)
                        if (t.Level == level && brick->GetId() == t.Brick)
                        {
                            angle = t.Angle;
                            found.insert(where);
                            const std::string off = OffItsBody(*brick);
                            if (!off.empty())
                                wrong.push_back(where + ": " + off);
                        }
                    const float apart = std::remainder(brick->GetAngle() - angle, 6.2831853f);
                    if (std::fabs(apart) > 1e-3f)
                        wrong.push_back(where + " stands at " + std::to_string(brick->GetAngle()) + ", not at " +
                                        std::to_string(angle));
                }
            });
        },
        qv::diag::LogError, problems));

    EXPECT_EQ(found.size(), std::size(kTurnedBricks)) << "turned bricks found";
    EXPECT_TRUE(wrong.empty()) << leveltest::Joined(wrong);
    EXPECT_TRUE(problems.empty()) << leveltest::Joined(problems);
}

// ------------------------------------------------------------------ gems

/// A brick of a stock level that carries a gem, and the gem's picture.
struct GemCase
{
    unsigned Level;
    const char* Brick;
    const char* Picture;
};

const GemCase kGemCases[] = {
    {1, "gem1", "gem_blue"}, {1, "gem2", "gem_blue"}, {3, "gem", "gem_green"}, {6, "w3", "gem_blue"}, {6, "w5", "gem_blue"},
};

/// Whether a pixel shows more of the gem's own colour than of any other:
/// green for a green gem, blue for a blue one.
bool GemColoured(uint32_t c, const std::string& picture)
{
    const int own = picture == "gem_green" ? Green(c) : Blue(c);
    const int other = picture == "gem_green" ? std::max(Red(c), Blue(c)) : std::max(Red(c), Green(c));
    return own > other + 40;
}

// Every brick of the stock levels that carries a gem shows it in its middle
// while it stands, and a ball that breaks it lets the gem fall: a gem of the
// brick's picture, drawn where it is.
TEST(StockGems, EveryGemBrickShowsItsGemAndABallBreakingItDropsTheGemWithItsPicture)
{
    struct Seen
    {
        std::string Shown;   ///< the brick's middle while it stands
        bool Broken = false;
        size_t Gems = 0;
        bool Picture = false; ///< the gem's texture is the brick's gem picture
        std::string Drawn;   ///< the gem's middle as it is drawn
    };
    std::map<std::string, Seen> seen;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            for (const GemCase& c : kGemCases)
            {
                Seen& s = seen[std::to_string(c.Level + 1) + " " + c.Brick];
                PlayedStockLevel play;
                ASSERT_TRUE(play.Open(c.Level));
                const boost::intrusive_ptr<kd::CBrick> brick(gametest::BrickOf(*play.Level, c.Brick));
                ASSERT_TRUE(brick) << c.Brick;
                const Vec at = brick->GetPosition();
                const uint32_t middle =
                    DrawAlone([&](qv::graphics::CRenderer& renderer) { brick->Render(&renderer); }).At(at.X, at.Y);
                s.Shown = GemColoured(middle, c.Picture) ? "gem" : "no gem";
                // A ball from below breaks it.
                play.Ball(at + Vec(0.0f, 40.0f), Vec(0.0f, -400.0f));
                for (int i = 0; i < 120 && !s.Broken; ++i)
                {
                    play.Frame();
                    s.Broken = brick->HasLeftLevel();
                }
                s.Gems = play.Level->GetGems().size();
                if (s.Gems == 0)
                    continue;
                const kd::CGem& gem = *play.Level->GetGems().front();
                s.Picture = gem.GetImage().GetTexture() &&
                            gem.GetImage().GetTexture() == qv::core::CTextureManager::Instance().GetItem(c.Picture);
                const Vec g = gem.GetPosition();
                const uint32_t drawn = DrawAlone([&](qv::graphics::CRenderer& renderer) {
                                           const_cast<kd::CGem&>(gem).Draw(&renderer);
                                       }).At(g.X, g.Y);
                s.Drawn = GemColoured(drawn, c.Picture) ? "gem" : "no gem";
            }
        },
        qv::diag::LogError, problems));

    for (const GemCase& c : kGemCases)
    {
        const std::string name = std::to_string(c.Level + 1) + " " + c.Brick;
        SCOPED_TRACE("level " + name);
        const Seen& s = seen[name];
        EXPECT_EQ(s.Shown, "gem") << "the standing brick shows its gem";
        EXPECT_TRUE(s.Broken) << "the ball breaks it";
        EXPECT_EQ(s.Gems, 1u) << "gems falling";
        EXPECT_TRUE(s.Picture) << "the gem's picture is " << c.Picture;
        EXPECT_EQ(s.Drawn, "gem") << "the falling gem is drawn";
    }
    EXPECT_TRUE(problems.empty()) << leveltest::Joined(problems);
}

// --------------------------------------------------------------- portals

// Level 3's portals stand at the same height, the entrance at the left wall
// and the exit at the right one: a ball flying level to the left into the
// entrance leaves the exit flying left again, towards the entrance. The exit
// turns every ball it releases a little at random, so such a ball leaves
// that loop within a few passes, whatever the draws.
TEST(StockPortals, ALevelBallFlyingIntoLevelThreesEntranceLeavesThePortalsLoopWithinAFewPasses)
{
    std::vector<int> passes;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            for (unsigned seed = 1; seed <= 6; ++seed)
            {
                std::mt19937 draws(seed);
                kd::SetGameRandSource([&draws] { return int(draws() & 0x7fffffffu); });
                PlayedStockLevel play;
                ASSERT_EQ(play.Campaign.GetLevel(2)->GetName(), "Shapes and paths");
                ASSERT_TRUE(play.Open(2));
                boost::intrusive_ptr<kd::CBall> ball = play.Ball(Vec(200.0f, 330.0f), Vec(-400.0f, 0.0f));
                // A pass: the ball goes in at the entrance (left) and comes
                // out at the exit (right). Up to 25 s, or 6 s after the last pass.
                int count = 0, last = 0;
                float x = ball->GetPosition().X;
                for (int frame = 0; frame < 1600 && count <= 6 && frame - last < 400; ++frame)
                {
                    play.Frame();
                    const float now = ball->GetPosition().X;
                    if (x < 150.0f && now > 700.0f)
                    {
                        ++count;
                        last = frame;
                    }
                    x = now;
                }
                std::printf("draws seeded with %u: %d passes through the portals\n", seed, count);
                passes.push_back(count);
                kd::SetGameRandSource({});
            }
        },
        qv::diag::LogError, problems));

    ASSERT_EQ(passes.size(), 6u);
    for (size_t i = 0; i < passes.size(); ++i)
    {
        SCOPED_TRACE("draws seeded with " + std::to_string(i + 1));
        EXPECT_GE(passes[i], 1) << "the ball goes through the portals";
        EXPECT_LE(passes[i], 4) << "passes through the portals";
    }
    EXPECT_TRUE(problems.empty()) << leveltest::Joined(problems);
}

// ------------------------------------------------------------- phasing

/// Where a glass brick is in its phasing cycle: milliseconds into its shown
/// and hidden halves taken together (0 to twice the period), or -1 while it
/// has no phasing.
float PhaseOf(kd::CBrick& brick, float period)
{
    auto* effect = dynamic_cast<kd::CBrickDataEffect*>(brick.FindEffect("brick_phasing_effect_from_script"));
    auto* phasing = effect ? dynamic_cast<kd::CPhasingEffectRenderer*>(effect->GetRenderer()) : nullptr;
    if (!phasing || !phasing->GetTimer())
        return -1.0f;
    return (phasing->IsHidden() ? period : 0.0f) + phasing->GetTimer()->GetTime();
}

// Level 5's three glass bricks fade out and in, in turn: once play has
// begun, the level's script starts the phasing of each some time after the
// one before, so at a moment after all three have started, no two are at
// the same point of their cycle.
TEST(StockPhasing, LevelFivesGlassBricksFadeInTurnNotTogether)
{
    const float period = 2400.0f; // as the script gives it
    const char* const glass[] = {"glass1", "glass2", "glass3"};
    std::vector<int> startedAt(3, -1);
    std::vector<float> phase(3, -1.0f);
    std::vector<int> alpha(3, -1);
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            PlayedStockLevel play;
            ASSERT_EQ(play.Campaign.GetLevel(4)->GetName(), "Clockwork");
            ASSERT_TRUE(play.Open(4));
            int frame = 0;
            auto look = [&] {
                for (size_t i = 0; i < 3; ++i)
                {
                    kd::CBrick* brick = gametest::BrickOf(*play.Level, glass[i]);
                    phase[i] = brick ? PhaseOf(*brick, period) : -1.0f;
                    alpha[i] = brick ? int(brick->GetColor().Alpha) : -1;
                    if (phase[i] >= 0.0f && startedAt[i] < 0)
                        startedAt[i] = frame;
                }
            };
            // Up to 10 s of play for all three to start, then 1 s more.
            look();
            for (; frame < 625 && std::count(startedAt.begin(), startedAt.end(), -1) > 0; ++frame)
            {
                play.Frame();
                look();
            }
            for (int more = 0; more < 60; ++more, ++frame)
                play.Frame();
            look();
        },
        qv::diag::LogError, problems));

    std::printf("glass bricks: phasing started at frames %d, %d, %d of play; at the moment looked at %.0f, %.0f, "
                "%.0f ms into their cycles, alpha %d, %d, %d\n",
                startedAt[0], startedAt[1], startedAt[2], phase[0], phase[1], phase[2], alpha[0], alpha[1], alpha[2]);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(glass[i]);
        ASSERT_GE(phase[i], 0.0f) << "the script starts its phasing";
        for (size_t j = i + 1; j < 3; ++j)
        {
            // How far apart two cycles are, either way round.
            const float apart = std::fabs(phase[i] - phase[j]);
            EXPECT_GE(std::min(apart, 2.0f * period - apart), 400.0f)
                << glass[i] << " and " << glass[j] << " fade together";
        }
    }
    EXPECT_TRUE(problems.empty()) << leveltest::Joined(problems);
}

} // namespace
