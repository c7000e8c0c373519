// The bonus icon column: icons read from the bonus data, slide in over the
// show delay clipped to their box, fade over the hide delay under the HUD
// transparency, and close the slot of a faded icon below live ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "LevelFixture.h"
#include "TestTextures.h"
#include "TinyFont.h"
#include "game/play/world/BonusIconPanel.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "qv/core/Settings.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"

namespace {

typedef qv::misc::Vector<float> V;

/// The declared picture "fx_still" with one 40 x 10 frame while the object lives.
struct StillFrame : gametest::ScopedFrame
{
    StillFrame() : gametest::ScopedFrame("fx_still", 40, 10) {}
};

const std::string kIconConstants = "<icons><delays hide_delay=\"400\" show_delay=\"500\"/>"
                                   "<speeds move_down_speed=\"100\"/><fonts icon_value_font=\"tiny\"/></icons>";

class BonusIconPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!gametest::DeclareTestTextures())
            GTEST_SKIP() << "the process's textures were built without the test's declarations";
        // The panel reads the debug switch, which is read once per run: read
        // it first from settings that switch it on.
        gametest::InstallGroup("game", "<game><settings debug_render=\"true\"/></game>");
        kd::IsDebugRenderEnabled();
        Frame40x10 = std::make_unique<StillFrame>();
        gametest::InstallConstants(std::string(gametest::kDefaultOptions) + kIconConstants);
        m_Hud = kd::CGameOptions::Instance().GetTransparencyHUD();
        kd::CGameOptions::Instance().SetTransparencyHUD(200.0f);
        Panel = std::make_unique<kd::CBonusIconPanel>();
    }
    void TearDown() override
    {
        if (!Panel)
            return;
        Panel.reset();
        Frame40x10.reset();
        kd::CGameOptions::Instance().SetTransparencyHUD(m_Hud);
    }

    /// An icon loaded from an effect group with these attributes.
    static kd::IconObjectPtr Icon(const std::string& attributes)
    {
        qv::core::CSettings doc;
        EXPECT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?><effect " + attributes + "/>"));
        kd::IconObjectPtr icon(new kd::CIconObject);
        EXPECT_TRUE(icon->Load(doc.GetFirstChild()));
        return icon;
    }
    /// One level frame of `ms`: the clock, then the panel's update.
    void Frame(float ms)
    {
        Timers.Tick(ms);
        Panel->Update();
    }
    /// The box of everything drawn, and the alpha of its first vertex.
    struct Drawn
    {
        float X0 = 1e9f, Y0 = 1e9f, X1 = -1e9f, Y1 = -1e9f;
        int Alpha = -1;
        size_t Vertices = 0;
    };
    Drawn DrawPanel(float x, float y)
    {
        gametest::RecordingRenderer r;
        Panel->Draw(r.get(), x, y);
        r->Flush();
        Drawn d;
        for (const auto& draw : r.Device->Draws())
            for (const auto& v : draw)
            {
                d.X0 = std::min(d.X0, v.x), d.Y0 = std::min(d.Y0, v.y);
                d.X1 = std::max(d.X1, v.x), d.Y1 = std::max(d.Y1, v.y);
                if (d.Alpha < 0)
                    d.Alpha = static_cast<int>(v.Diffuse >> 24);
                ++d.Vertices;
            }
        return d;
    }
    std::vector<float> Steps() const
    {
        std::vector<float> steps;
        for (const kd::IconObjectPtr& icon : Panel->GetIcons())
            steps.push_back(icon->GetStep());
        return steps;
    }

    gametest::GameTimerTree Timers;
    gametest::ScopedGroup Bonuses{"Bonuses", "bonuses.xml"};
    gametest::ScopedGroup Templates{"GUITemplates", "icon_templates.xml"};
    std::unique_ptr<StillFrame> Frame40x10;
    std::unique_ptr<kd::CBonusIconPanel> Panel;

private:
    float m_Hud = 0.0f;
};

TEST_F(BonusIconPanelTest, AnIconReadsItsPicturesOffsetsAndNumberKindFromTheBonusData)
{
    struct Case
    {
        const char* attributes;
        int kind;
        float width, height;
        V textOffset;
        int green;
    } cases[] = {
        // The template's back picture (40 x 10), offsets and colour.
        {"bonus_id=\"grow\" icon_pararm_type=\"count\"", 2, 40, 10, V(3, 4), 2},
        // No template: the 70 x 30 defaults.
        {"bonus_id=\"bare\" icon_pararm_type=\"time\"", 1, 70, 30, V(0, 0), 255},
        {"bonus_id=\"random_bonus\" icon_pararm_type=\"other\"", 0, 70, 30, V(0, 0), 255},
        {"bonus_id=\"no_such_bonus\"", 0, 70, 30, V(0, 0), 255},
    };
    for (const Case& c : cases)
    {
        kd::IconObjectPtr icon = Icon(c.attributes);
        EXPECT_EQ(icon->GetValueKind(), c.kind) << c.attributes;
        EXPECT_EQ(icon->GetWidth(), c.width) << c.attributes;
        EXPECT_EQ(icon->GetHeight(), c.height) << c.attributes;
        EXPECT_EQ(icon->GetStep(), c.height) << c.attributes;
        EXPECT_EQ(icon->GetTextOffset().X, c.textOffset.X) << c.attributes;
        EXPECT_EQ(icon->GetTextOffset().Y, c.textOffset.Y) << c.attributes;
        EXPECT_EQ(icon->GetTextColor().Green, c.green) << c.attributes;
        EXPECT_EQ(icon->GetFont(), nullptr) << "no font \"tiny\" in the manager";
    }
    EXPECT_EQ(Icon("bonus_id=\"grow\"")->GetBonusImageOffset().Y, 6.0f);
}

TEST_F(BonusIconPanelTest, TheNumberTakesTheTemplatesFontOrTheConstantsFont)
{
    gametest::TinyFont font;
    const qv::graphics::CFont* tiny = qv::core::CFontManager::Instance().GetItem("tiny");
    ASSERT_NE(tiny, nullptr);
    struct Case { const char* id; const qv::graphics::CFont* font; } cases[] = {
        {"grow", tiny},          // the template's "text_font"
        {"bare", tiny},          // no template: "icon_value_font"
        {"no_such_bonus", tiny}, // no definition: "icon_value_font"
        {"random_bonus", nullptr} // a template without a font name shows no number
    };
    for (const Case& c : cases)
        EXPECT_EQ(Icon(std::string("bonus_id=\"") + c.id + "\"")->GetFont(), c.font) << c.id;
}

TEST_F(BonusIconPanelTest, TheNumberReadsXForCountsAndAColonForTimes)
{
    struct Case { const char* type; int value; const wchar_t* text; } cases[] = {
        {"count", 7, L"x 7"}, {"time", 12, L": 12"}, {"count", -3, L"x -3"}, {"", 5, L""}};
    for (const Case& c : cases)
    {
        kd::IconObjectPtr icon = Icon(std::string("bonus_id=\"grow\" icon_pararm_type=\"") + c.type + "\"");
        icon->SetValue(c.value);
        EXPECT_EQ(icon->GetValueText(), c.text) << c.type;
    }
}

TEST_F(BonusIconPanelTest, ANewIconSlidesIntoItsBoxOverTheShowDelay)
{
    Panel->AddIcon(Icon("bonus_id=\"grow\""));
    // Box: x 10..50, y 90..100 (the panel's lower left corner at (10, 100)).
    struct Step { float advance; float left, right; } steps[] = {
        {0, 10, 10},    // all of it left of the box: nothing inside
        {250, 10, 30},  // 20 px (half of 40) left of its place, cut at the box
        {250, 10, 50},  // in place
        {500, 10, 50}};
    for (const Step& s : steps)
    {
        Frame(s.advance);
        const Drawn d = DrawPanel(10.0f, 100.0f);
        if (s.right == s.left)
        {
            EXPECT_TRUE(d.Vertices == 0 || d.X1 - d.X0 < 1e-3f) << Panel->GetTimer()->GetTime();
            continue;
        }
        EXPECT_NEAR(d.X0, s.left, 1e-3f) << Panel->GetTimer()->GetTime();
        EXPECT_NEAR(d.X1, s.right, 1e-3f) << Panel->GetTimer()->GetTime();
        EXPECT_NEAR(d.Y0, 90.0f, 1e-3f);
        EXPECT_NEAR(d.Y1, 100.0f, 1e-3f);
        EXPECT_EQ(d.Alpha, 200) << "a live icon under the HUD transparency";
    }
}

TEST_F(BonusIconPanelTest, AnExpiredIconFadesUnderTheHudTransparency)
{
    kd::IconObjectPtr icon = Icon("bonus_id=\"grow\"");
    Panel->AddIcon(icon);
    Frame(600);
    Panel->ExpireIcon(icon);
    EXPECT_TRUE(icon->IsExpired());
    struct Step { float advance; int alpha; } steps[] = {{0, 200}, {100, 150}, {200, 50}};
    for (const Step& s : steps)
    {
        Frame(s.advance);
        const Drawn d = DrawPanel(10.0f, 100.0f);
        EXPECT_NEAR(d.Alpha, s.alpha, 1) << "fading for " << s.advance;
        EXPECT_NEAR(d.X0, 10.0f, 1e-3f) << "an expired icon does not slide";
    }
    // The fade is over: the newest icon is removed at once.
    Frame(101);
    EXPECT_TRUE(Panel->GetIcons().empty());
}

TEST_F(BonusIconPanelTest, FadedIconsBelowLiveOnesCloseTheirSlotsOneAtATime)
{
    kd::IconObjectPtr lower = Icon("bonus_id=\"bare\""), middle = Icon("bonus_id=\"bare\""),
                      top = Icon("bonus_id=\"bare\"");
    for (const auto& icon : {lower, middle, top})
        Panel->AddIcon(icon);
    Panel->ExpireIcon(lower);
    Panel->ExpireIcon(middle);
    for (int i = 0; i < 20; ++i)
        Frame(20); // 400 ms: the fades are not over yet
    EXPECT_EQ(Steps(), (std::vector<float>{30, 30, 30}));

    // 100 px/s at 20 ms frames: 2 px a frame, the lower icon only.
    Frame(20);
    EXPECT_EQ(Steps(), (std::vector<float>{28, 30, 30}));
    for (int i = 0; i < 14; ++i)
        Frame(20);
    EXPECT_EQ(Steps(), (std::vector<float>{0, 30, 30})) << "a step of exactly 0 stays";
    Frame(20);
    EXPECT_EQ(Steps(), (std::vector<float>{30, 30})) << "below 0: removed";
    Frame(20);
    EXPECT_EQ(Steps(), (std::vector<float>{28, 30})) << "then the next one closes";

    // The newest icon's fade ends while older ones live: gone at once.
    Panel->Clear();
    kd::IconObjectPtr live = Icon("bonus_id=\"bare\""), newest = Icon("bonus_id=\"bare\"");
    Panel->AddIcon(live);
    Panel->AddIcon(newest);
    Panel->ExpireIcon(newest);
    Frame(401);
    EXPECT_EQ(Steps(), (std::vector<float>{30}));
    EXPECT_EQ(Panel->GetIcons().front(), live);
}

TEST_F(BonusIconPanelTest, ZeroDelaysShowAtOnceAndHideAtOnce)
{
    gametest::InstallConstants(std::string(gametest::kDefaultOptions) +
                               "<icons><delays hide_delay=\"0\" show_delay=\"0\"/></icons>");
    Panel = std::make_unique<kd::CBonusIconPanel>();
    kd::IconObjectPtr icon = Icon("bonus_id=\"grow\"");
    Panel->AddIcon(icon);
    const Drawn d = DrawPanel(10.0f, 100.0f);
    EXPECT_NEAR(d.X0, 10.0f, 1e-3f);
    EXPECT_NEAR(d.X1, 50.0f, 1e-3f);
    Panel->ExpireIcon(icon);
    const Drawn hidden = DrawPanel(10.0f, 100.0f);
    EXPECT_TRUE(hidden.Vertices == 0 || hidden.Alpha == 0);
    Frame(1);
    EXPECT_TRUE(Panel->GetIcons().empty());
}

/// The level holds one panel, updates it every frame and empties it on Clear.
class LevelIconPanel : public leveltest::LevelFixture
{
};

TEST_F(LevelIconPanel, TheLevelUpdatesItsPanelAndEmptiesItOnClear)
{
    kd::CBonusIconPanel& panel = Level->GetBonusIconPanel();
    kd::IconObjectPtr live(new kd::CIconObject), expired(new kd::CIconObject);
    panel.AddIcon(live);
    panel.AddIcon(expired);
    panel.ExpireIcon(expired);
    Frame(); // no hide delay in these constants: faded once any time has passed
    EXPECT_EQ(panel.GetIcons().size(), 2u);
    Frame();
    ASSERT_EQ(panel.GetIcons().size(), 1u);
    EXPECT_EQ(panel.GetIcons().front(), live);
    Level->Clear();
    EXPECT_TRUE(panel.GetIcons().empty());
}

} // namespace
