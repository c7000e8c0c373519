// The shipped bonuses, read from the staged data folder: every bonus of
// properties/bonuses.xml has its picture, its script function and an effect
// record the real factory makes; caught in a real level while the real main
// state runs scripts/bonus.lua, each one shows its effect on the balls, the
// paddle or the level with no Lua error; the debug-key functions and the
// bonus help window work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../game/GameTestEnv.h"
#include "CampaignFixture.h"
#include "../game/GuiTestApp.h"
#include "../game/PlayfieldFixture.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallEffect.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/BoardEffect.h"
#include "game/play/weapons/Bullet.h"
#include "game/play/bricks/Bonus.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/SizeClass.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "game/play/weapons/WeaponEffect.h"
#include "game/play/weapons/WeaponTransformEffect.h"
#include "game/scripting/GameApi.h"
#include "qv/core/Settings.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/LuaHandlerCall.h"
#include "qv/gui/Window.h"
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"
#include "qv/lua/qvbind/Bind.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

extern "C" {
#include <lua.h>
}

namespace {

typedef qv::misc::Vector<float> Vec;

std::string StageDir() { return std::string(qvtest::BinaryDir()) + "/data_stage"; }

std::string ReadStaged(const std::string& path)
{
    std::ifstream in(StageDir() + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using campaigntest::StagedGroup;

qv::StringA88 KeyOf(const char* text) { return qv::StringA88(text); }

std::string Attr(const qv::core::CSettingsGroup& g, const char* key)
{
    return g.IsValue(KeyOf(key)) ? std::string(g.GetValue(KeyOf(key)).c_str()) : std::string();
}

/// The children of `group` called `name`.
std::vector<const qv::core::CSettingsGroup*> Children(const qv::core::CSettingsGroup& group, const char* name)
{
    std::vector<const qv::core::CSettingsGroup*> out;
    for (const qv::core::CSettingsGroup* g = group.GetFirstChildRef(); g; g = g->GetNextSiblingRef())
        if (g->GetId() == KeyOf(name))
            out.push_back(g);
    return out;
}

/// Width and height from a PNG file's header; 0 x 0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G')
        return {0, 0};
    auto be = [&](int at) { return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | h[at + 3]; };
    return {be(16), be(20)};
}

/// The staged resources.xml read through the real texture declarations
/// (kept apart from the process's textures, which are built only once).
qv::graphics::CTextureDeclarations& StagedDeclarations()
{
    static qv::graphics::CTextureDeclarations* declarations = [] {
        qvtest::RestoreWorkingDirectory back;
        auto* made = new qv::graphics::CTextureDeclarations();
        EXPECT_EQ(chdir(StageDir().c_str()), 0);
        EXPECT_TRUE(made->LoadXml("properties/resources.xml")) << "the staged resources.xml does not load";
        return made;
    }();
    return *declarations;
}

/// The bonus names the game window's debug keys give to the scripts.
const char* const kDebugKeyBonuses[] = {
    "droid", "plasma_ball", "warp_level", "nuke", "flame_thrower", "life_loss", "shrink_ball", "grow_ball",
    "shrink_board", "expand_board", "balloons", "rockets", "three_ball_split", "eight_ball_split",
    "super_three_ball_split", "laser_gun", "force_field", "mine", "laser_shock", "cannon", "fast_ball",
    "random_bonus", "detonate_ball", "barrier", "fire_ball", "aim_ball", "horizontal_lighting",
    "indestructible_explosion", "vertical_lighting", "balls_magnet", "ball_catcher", "gold_ball", "extra_points", "extra_life", "gravitation_ball", "crazy_ball", "slow_ball", "air_ball",
    "angry_ball", "vacuum_ball", "anti_gravitation_ball", "bonus_magnet", "chain_lighting_gun", "rail_ball",
    "bonus_brick_ball"};

/// The sounds the game's sound set declares.
const std::set<std::string> kSoundIds = {
    "sound_click", "sound_bounce", "sound_ding", "sound_button_over", "sound_button_press", "sound_paddle_hit",
    "sound_wall_hit", "sound_brick_hit", "sound_brick_break", "sound_bonus_drop", "sound_bonus_catch",
    "sound_life_lost", "sound_life_gained", "sound_gem", "sound_level_start", "sound_level_complete",
    "sound_game_over", "sound_explosion", "sound_laser", "sound_rocket", "sound_cannon", "sound_flame",
    "sound_lightning", "sound_plasma", "sound_portal", "sound_magnet", "sound_shield", "sound_teleport",
    "sound_panel_move"};

/// One bonus kind as scripts/bonus.lua describes it.
struct Kind
{
    std::string Target, Effect, Name, Text;
};

/// A main state with the engine and game APIs that ran the staged
/// scripts/bonus.lua as the main script loads it; Lua error reports are kept.
class MainState
{
public:
    MainState()
    {
        qvbind::CHost::SetErrorReportObserver([this](qvbind::CHost&, const std::string& text) { Reports.push_back(text); });
        Lua = std::make_unique<qv::lua::CLua>("main", false);
        qv::lua::BindQV(*Lua);
        kd::RegisterGameLuaApi(*Lua);
    }
    ~MainState()
    {
        Lua.reset();
        qvbind::CHost::SetErrorReportObserver(nullptr);
    }

    void LoadBonusScript()
    {
        qvtest::RestoreWorkingDirectory back;
        ASSERT_EQ(chdir(StageDir().c_str()), 0);
        qvbind::CurrentHostScope scope(Lua.get());
        Lua->LoadScript("scripts/bonus.lua");
    }

    bool Run(const std::string& code)
    {
        qvbind::CurrentHostScope scope(Lua.get());
        return Lua->Run(code);
    }

    /// A global text the code left in `_G.out`.
    std::string Text(const std::string& code)
    {
        if (!Run(code))
            return "<error>";
        lua_State* L = Lua->GetLuaState();
        lua_getglobal(L, "out");
        const char* s = lua_tostring(L, -1);
        std::string text = s ? s : "<none>";
        lua_pop(L, 1);
        return text;
    }

    /// bonus.kinds, read back from the state.
    std::map<std::string, Kind> Kinds()
    {
        std::map<std::string, Kind> kinds;
        std::istringstream lines(Text(R"lua(
local rows = {}
for id, k in pairs(bonus.kinds) do
  rows[#rows + 1] = table.concat({id, k.target or "", k.effect or "", k.name or "", k.text or ""}, "|")
end
out = table.concat(rows, "\n"))lua"));
        std::string line;
        while (std::getline(lines, line))
        {
            std::vector<std::string> f;
            std::stringstream cells(line);
            std::string cell;
            while (std::getline(cells, cell, '|'))
                f.push_back(cell);
            f.resize(5);
            kinds[f[0]] = Kind{f[1], f[2], f[3], f[4]};
        }
        return kinds;
    }

    std::unique_ptr<qv::lua::CLua> Lua;
    std::vector<std::string> Reports;
};

/// The staged bonuses, effects and resources in a tree of their own.
class ShippedBonuses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Data.LoadXmlFromString(ReadStaged("properties/bonuses.xml"))) << "bonuses.xml is staged and reads";
        ASSERT_TRUE(Resources.LoadXmlFromString(ReadStaged("properties/resources.xml")));
        gametest::InstallGroup("Effects", StagedGroup("properties/effects.xml"));
        for (const qv::core::CSettingsGroup* s : Children(Resources.GetChild(KeyOf("resources")), "surfaces"))
            for (const qv::core::CSettingsGroup* surface : Children(*s, "surface"))
                Surfaces[Attr(*surface, "path")] = {uint32_t(std::stoul(Attr(*surface, "width"))),
                                                   uint32_t(std::stoul(Attr(*surface, "height")))};
        for (const qv::core::CSettingsGroup* g : Children(Resources.GetChild(KeyOf("resources")), "group"))
            for (const qv::core::CSettingsGroup* image : Children(*g, "image"))
                Images[Attr(*image, "id")] = {Attr(*g, "id"), Attr(*image, "path")};
    }

    std::vector<const qv::core::CSettingsGroup*> Bonuses() const
    {
        return Children(Data.GetChild(KeyOf("Bonuses")), "bonus");
    }

    /// The declared picture `id` of group `group`: declared, staged, and as
    /// large as its surface says.
    void ExpectPicture(const std::string& id, const std::string& group, const std::string& user)
    {
        auto image = Images.find(id);
        ASSERT_NE(image, Images.end()) << user << " names the undeclared picture " << id;
        EXPECT_EQ(group, image->second.first) << id;
        auto surface = Surfaces.find(image->second.second);
        ASSERT_NE(surface, Surfaces.end()) << id << " has no surface";
        EXPECT_EQ(surface->second, PngSize(StageDir() + "/" + image->second.second))
            << id << ": the picture make_data wrote is missing or not the declared size";
    }

    qv::core::CSettings Data;
    qv::core::CSettings Resources;
    std::map<std::string, std::pair<uint32_t, uint32_t>> Surfaces;
    std::map<std::string, std::pair<std::string, std::string>> Images; ///< id -> group, path
};

TEST_F(ShippedBonuses, EveryBonusHasItsPictureItsScriptAndAnEffectTheFactoryMakes)
{
    MainState main;
    main.LoadBonusScript();
    ASSERT_TRUE(main.Reports.empty()) << main.Reports.front();
    const std::map<std::string, Kind> kinds = main.Kinds();
    kd::CEffectsFactory& factory = kd::CEffectsFactory::Instance();

    ASSERT_GE(Bonuses().size(), 45u);
    std::set<std::string> ids;
    for (const qv::core::CSettingsGroup* b : Bonuses())
    {
        const std::string id = Attr(*b, "id");
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "defined twice";
        ExpectPicture(Attr(*b, "image"), "bonuses", id);
        EXPECT_EQ("bonus_" + id, Attr(*b, "image")) << "the help window shows the picture by this name";
        EXPECT_EQ(1u, kSoundIds.count(Attr(*b, "sound"))) << Attr(*b, "sound");
        EXPECT_EQ("function", main.Text("out = type(" + Attr(*b, "script") + ")")) << Attr(*b, "script");

        auto kind = kinds.find(id);
        ASSERT_NE(kind, kinds.end()) << "bonus.kinds has no entry";
        EXPECT_EQ(Attr(*b, "bonus_name"), kind->second.Name) << "the caught text and the help name agree";
        EXPECT_FALSE(kind->second.Text.empty());
        const Kind& k = kind->second;
        if (k.Effect.empty())
        {
            EXPECT_TRUE(k.Target == "life" || k.Target == "life_loss" || k.Target == "warp" || k.Target == "random")
                << k.Target;
            continue;
        }
        kd::EffectPtr effect = factory.CreateAndLoadEffect(k.Effect);
        ASSERT_TRUE(effect) << "the factory makes no effect " << k.Effect;
        if (k.Target == "ball")
            EXPECT_NE(dynamic_cast<kd::CBallEffect*>(effect.get()), nullptr) << k.Effect;
        else if (k.Target == "board")
            EXPECT_NE(dynamic_cast<kd::CBoardEffect*>(effect.get()), nullptr) << k.Effect;
        else if (k.Target == "weapon")
            EXPECT_NE(dynamic_cast<kd::CWeaponEffect*>(effect.get()), nullptr) << k.Effect;
        else
            EXPECT_TRUE(k.Target == "level" || k.Target == "ball_plain" || k.Target == "board_plain") << k.Target;
    }
    EXPECT_EQ(ids.size(), kinds.size()) << "every kind of bonus.kinds is a shipped bonus";
    EXPECT_TRUE(factory.CreateAndLoadEffect("weapon_transform_effect"));
    // The trail and the catch burst the bonus looks name.
    for (const char* look : {"bonus_trail", "bonus_burst"})
        EXPECT_NE(&kd::FindEffectDefinition(look), &qv::core::CSettingsGroup::Empty()) << look;
    // The rising name of a caught bonus is written in a font the game has.
    const qv::core::CSettingsGroup& rising = kd::FindEffectDefinition("float_text_effect");
    EXPECT_EQ("float_text_effect", Attr(rising, "type"));
    EXPECT_NE(ReadStaged("properties/fonts.xml").find("<font id=\"" + Attr(rising, "font") + "\""), std::string::npos)
        << Attr(rising, "font");
    for (const char* name : kDebugKeyBonuses)
        EXPECT_EQ(1u, ids.count(name)) << "the debug key of " << name << " drops an unknown bonus";
}

// Each bonus's help says what that bonus does: two kinds share a text only
// when they start the same effect, and a ball split's text gives what its
// effect record makes: one ball (the first in play) or every ball, split
// into so many.
TEST_F(ShippedBonuses, EveryHelpTextSaysWhatItsOwnBonusDoes)
{
    MainState main;
    main.LoadBonusScript();
    ASSERT_TRUE(main.Reports.empty()) << main.Reports.front();
    const std::map<std::string, Kind> kinds = main.Kinds();
    ASSERT_FALSE(kinds.empty());
    std::map<std::string, std::string> byText; // text -> the first kind that says it
    int splits = 0;
    for (const auto& entry : kinds)
    {
        const std::string& id = entry.first;
        const Kind& kind = entry.second;
        SCOPED_TRACE(id);
        const auto said = byText.emplace(kind.Text, id);
        if (!said.second)
        {
            const Kind& other = kinds.at(said.first->second);
            EXPECT_TRUE(other.Target == kind.Target && other.Effect == kind.Effect)
                << said.first->second << " and " << id << " both say \"" << kind.Text << "\" but start "
                << other.Effect << " and " << kind.Effect;
        }
        if (kind.Effect.empty())
            continue;
        const qv::core::CSettingsGroup& effect = kd::FindEffectDefinition(kind.Effect);
        if (Attr(effect, "type") != "ball_split_effect")
            continue;
        ++splits;
        static const char* const words[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
        const int made = std::stoi(Attr(effect, "new_balls_num")) + 1;
        ASSERT_TRUE(made >= 1 && made <= 9) << made;
        const std::string expected = std::string(Attr(effect, "apply_to_all_bals") == "true" ? "Every" : "One") +
                                     " ball splits into " + words[made - 1] + ".";
        EXPECT_EQ(kind.Text, expected) << "the effect record " << kind.Effect;
    }
    EXPECT_GE(splits, 4) << "the multi ball and the three-, eight-ball and super splits";
}

TEST_F(ShippedBonuses, EveryPictureSoundAndBonusTheEffectsNameExists)
{
    std::set<std::string> bonuses;
    for (const qv::core::CSettingsGroup* b : Bonuses())
        bonuses.insert(Attr(*b, "id"));
    // The staged declarations load and hold every picture.
    for (const auto& image : Images)
        EXPECT_NE(StagedDeclarations().FindImage(KeyOf(image.first.c_str())), nullptr) << image.first;
    // Every picture of the two groups is staged at its declared size...
    for (const auto& image : Images)
    {
        if (image.second.first == "bonuses" || image.second.first == "weapons")
            ExpectPicture(image.first, image.second.first, "resources.xml");
    }
    // ...and every bonus or weapon picture and every sound an effect record
    // names is one of them. So is the bonus whose icon an effect shows.
    std::function<void(const qv::core::CSettingsGroup&)> visit = [&](const qv::core::CSettingsGroup& g) {
        for (const qv::core::CSettingsGroup* c = g.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        {
            for (unsigned long n = 0; n < c->EnumAttributes(); ++n)
            {
                const std::string key = c->GetAttribute(n).c_str();
                const std::string value = Attr(*c, key.c_str());
                const std::string user = Attr(*c, "id") + "." + key;
                const bool picture = key.find("image") != std::string::npos ||
                                     key.find("texture") != std::string::npos ||
                                     key.find("transformation") != std::string::npos;
                if (picture && (value.rfind("weapons_", 0) == 0 || value.rfind("bonus_", 0) == 0))
                {
                    EXPECT_EQ(1u, Images.count(value)) << user << " names the undeclared picture " << value;
                }
                if (key.find("sound") != std::string::npos)
                {
                    EXPECT_EQ(1u, kSoundIds.count(value)) << user << " names the unknown sound " << value;
                }
                if (key == "bonus_id")
                {
                    EXPECT_EQ(1u, bonuses.count(value)) << user << " names the unknown bonus " << value;
                }
            }
            visit(*c);
        }
    };
    visit(kd::GetEffectsSettings());
}

// ------------------------------------------------------------- in a level

/// A real level with a paddle and a ball, the staged bonuses, effects and
/// particles, and the main state running the staged scripts/bonus.lua with
/// the level published as game.g_Level, as the game window publishes it.
class BonusInLevel : public playfieldtest::PlayfieldFixture
{
protected:
    void SetUp() override
    {
        playfieldtest::PlayfieldFixture::SetUp();
        if (HasFatalFailure())
            return; // the level was not made
        gametest::InstallGroup("Effects", StagedGroup("properties/effects.xml"));
        gametest::InstallGroup("Bonuses", StagedGroup("properties/bonuses.xml"));
        {
            qvtest::RestoreWorkingDirectory back;
            ASSERT_EQ(chdir(StageDir().c_str()), 0);
            ASSERT_TRUE(qv::graphics::CParticleLibrary::Instance().Load()) << "the staged particle.xml";
        }
        Board.reset(new kd::CBoard());
        ASSERT_TRUE(Board->Load(BoardTemplate()));
        Level->SetBoard(Board);
        Board->SetPos(512.0f, 700.0f);
        Ball = MakeBall(512.0f, 600.0f);
        Launch(*Ball, 0.0f, -300.0f);
        Player.SetLives(3);
        // One hard brick above the plain ones.
        boost::intrusive_ptr<kd::CBrickTemplate> plain = BrickTemplate;
        BrickTemplate = bricktest::MakeTemplate("max_hp=\"3\"");
        HardBrick = AddBrick(512.0f, 120.0f, 3);
        BrickTemplate = plain;
        BaseEffects = EffectCount();
        BallSize = Ball->GetSize();

        Main = std::make_unique<MainState>();
        ASSERT_TRUE(qvbind::BeginDeclarations(Main->Lua.get()));
        qvbind::i::Namespace* game = qvbind::NewNamespace("game");
        qvbind::AddConstant(game, qvbind::Constant("g_Level", Level.get()));
        Main->Lua->Insert(game);
        qvbind::EndDeclarations();
        Main->LoadBonusScript();
        ASSERT_TRUE(Main->Reports.empty()) << Main->Reports.front();
    }
    void TearDown() override
    {
        Main.reset();
        Ball.reset();
        Board.reset();
        playfieldtest::PlayfieldFixture::TearDown();
    }

    /// A bonus falling onto the paddle, caught there; its effect comes with
    /// the next level frame.
    void CatchBonus(const std::string& id)
    {
        boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus(id, Vec(512.0f, 660.0f), 100.0f, false));
        ASSERT_FALSE(bonus->IsDead()) << "no definition for " << id;
        Level->AddBonus(bonus);
        bonus->Catch(Board.get());
        Frame();
    }

    /// Lua errors and errors the scripts, effects or their particles logged.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors = Main->Reports;
        for (const std::string& line : Log.lines)
            if ((line.rfind("[bonus][3]", 0) == 0 || line.rfind("[effects][3]", 0) == 0 ||
                 line.rfind("[script][3]", 0) == 0 || line.rfind("[particle][3]", 0) == 0) &&
                line.find("no bonus definition") == std::string::npos)
                errors.push_back(line);
        return errors;
    }

public:
    kd::CBall& TheBall() { return *Ball; }
    kd::CBoard& TheBoard() { return *Board; }
    kd::CLevel& TheLevel() { return *Level; }
    kd::CPlayer& ThePlayer() { return Player; }
    bool HardBrickBroken() const { return HardBrick->IsDead() || HardBrick->GetHp() <= 0; }
    int32_t StartBallSize() const { return BallSize; }

    std::string WeaponOnBoard() const
    {
        auto* transform = dynamic_cast<kd::CWeaponTransformEffect*>(Board->FindEffect("weapon_transform_effect"));
        return transform ? transform->GetWeaponEffectId() : std::string();
    }
    /// Whether any bonus at all took effect: an effect more on the ball, the
    /// paddle or the level, a life, points, a warp, another ball or size, a
    /// broken brick or a laser in flight.
    bool AnythingChanged() const
    {
        return EffectCount() != BaseEffects || Player.GetLives() != 3 || Player.GetScore() > 0 ||
               Level->IsCompleteRequested() || BallCount() != 1 || Board->GetTargetSizeState() != kd::SizeMedium ||
               Ball->GetSize() != BallSize || LiveBricks() != int(Bricks.size()) || HardBrickBroken() ||
               kd::CLaserBullet::GetLiveCount() > 0;
    }
    int EffectCount() const
    {
        int n = 0;
        for (const kd::CEffectOwner* owner : {static_cast<const kd::CEffectOwner*>(Ball.get()),
                                              static_cast<const kd::CEffectOwner*>(Board.get()),
                                              static_cast<const kd::CEffectOwner*>(Level.get())})
            for (kd::CEffectOwner::EffectIterator it = owner->GetEffects(); !it.AtEnd(); it.Next())
                ++n;
        return n;
    }
    size_t BallCount() const { return Level->GetBalls().size() + Level->GetInvisibleBalls().size(); }
    int LiveBricks() const
    {
        int n = 0;
        for (const auto& b : Bricks)
            n += !b->IsDead() && b->GetHp() > 0;
        return n;
    }

protected:
    boost::intrusive_ptr<kd::CBrick> HardBrick;
    int BaseEffects = 0;
    int32_t BallSize = 0;
    qvtest::CLogCapture Log;
    std::unique_ptr<MainState> Main;
    boost::intrusive_ptr<kd::CBoard> Board;
    boost::intrusive_ptr<kd::CBall> Ball;
};

/// What a caught bonus must show after `frames` more level frames.
struct Shows
{
    const char* Id;
    std::function<bool(BonusInLevel&)> Check;
    int Frames;
    const char* Before = nullptr; ///< Lua run in the main state before the catch
};

class CaughtBonus : public BonusInLevel, public ::testing::WithParamInterface<const char*>
{
public:
    static const std::vector<Shows>& Cases();
};

// clang-format off
const std::vector<Shows>& CaughtBonus::Cases()
{
    auto ball = [](const char* name) { return [name](BonusInLevel& t) { return t.TheBall().FindEffect(name) != nullptr; }; };
    auto board = [](const char* name) { return [name](BonusInLevel& t) { return t.TheBoard().FindEffect(name) != nullptr; }; };
    auto level = [](const char* name) { return [name](BonusInLevel& t) { return t.TheLevel().FindEffect(name) != nullptr; }; };
    auto state = [](const char* levelName, const char* ballName) {
        return [=](BonusInLevel& t) {
            return t.TheLevel().FindEffect(levelName) && t.TheBall().FindEffect(ballName);
        };
    };
    auto weapon = [](const char* id) { return [id](BonusInLevel& t) { return t.WeaponOnBoard() == id; }; };
    auto boardSize = [](int step) {
        return [step](BonusInLevel& t) { return t.TheBoard().GetTargetSizeState() == kd::SizeMedium + step; };
    };
    auto ballSize = [](int step) {
        return [step](BonusInLevel& t) { return t.TheBall().GetSize() == t.StartBallSize() + step; };
    };
    auto balls = [](size_t n) { return [n](BonusInLevel& t) { return t.BallCount() == n; }; };
    auto lives = [](int n) { return [n](BonusInLevel& t) { return t.ThePlayer().GetLives() == n; }; };
    static const std::vector<Shows> cases = {
        {"extra_life", lives(4), 0},
        {"life_loss", lives(2), 0},
        {"warp_level", [](BonusInLevel& t) { return t.TheLevel().IsCompleteRequested(); }, 0},
        {"wide_paddle", boardSize(1), 0},
        {"expand_board", boardSize(1), 0},
        {"shrink_board", boardSize(-1), 0},
        {"aim_ball", board("aim_ball_effect"), 0},
        {"ball_catcher", board("ball_catcher_effect"), 0},
        {"balls_magnet", board("balls_magnet_effect"), 0},
        {"bonus_magnet", board("bonus_magnet_effect"), 0},
        {"mine", board("mine_effect"), 0},
        {"droid", board("droid_effect"), 0},
        {"force_field", board("force_field_effect"), 0},
        {"cannon", weapon("cannon_effect"), 0},
        {"rockets", weapon("rockets_effect"), 0},
        {"laser_gun", weapon("laser_gun_effect"), 0},
        {"flame_thrower", weapon("flame_thrower_effect"), 0},
        {"chain_lighting_gun", weapon("chain_lighting_gun_effect"), 0},
        {"slow_ball", ball("ball_change_speed_effect"), 0},
        {"fast_ball", ball("ball_change_speed_effect"), 0},
        {"grow_ball", ballSize(1), 0},
        {"shrink_ball", ballSize(-1), 0},
        {"plasma_ball", ball("plasma_ball_effect"), 0},
        {"gold_ball", ball("gold_ball_effect"), 0},
        {"bonus_brick_ball", ball("bonus_brick_ball_effect"), 0},
        {"crazy_ball", ball("crazy_ball_effect"), 0},
        {"angry_ball", ball("angry_ball_effect"), 0},
        {"rail_ball", state("level_rail_ball_effect", "rail_ball_effect"), 0},
        {"fire_ball", state("level_fire_ball_effect", "fire_ball_effect"), 0},
        {"air_ball", state("level_air_ball_effect", "air_ball_effect"), 0},
        {"vacuum_ball", state("level_vacuum_ball_effect", "vacuum_ball_effect"), 0},
        {"detonate_ball", level("detonate_ball_effect"), 0},
        {"multi_ball", balls(2), 5},
        {"three_ball_split", balls(3), 5},
        {"eight_ball_split", balls(3), 5},
        {"super_three_ball_split", balls(3), 5},
        {"barrier", level("barrier_effect"), 0},
        {"balloons", level("balloons_effect"), 0},
        {"nuke", level("nuke_effect"), 0},
        {"laser_shock", [](BonusInLevel&) { return kd::CLaserBullet::GetLiveCount() >= 8; }, 0},
        {"horizontal_lighting", level("lighting_effect"), 0},
        {"vertical_lighting", level("lighting_effect"), 0},
        {"indestructible_explosion", [](BonusInLevel& t) { return t.HardBrickBroken() && t.LiveBricks() == 6; }, 2},
        {"gravitation_ball", level("gravitation_ball_effect"), 0},
        {"anti_gravitation_ball", level("anti_gravitation_ball_effect"), 0},
        {"extra_points", [](BonusInLevel& t) { return t.ThePlayer().GetScore() >= 500; }, 0},
        // The draw is scripted: the last kind in the script's order.
        {"random_bonus", [](BonusInLevel& t) { return t.AnythingChanged(); }, 5,
         "math.random = function(n) return n end"},
    };
    return cases;
}
// clang-format on

std::vector<const char*> CaseIds()
{
    std::vector<const char*> ids;
    for (const Shows& s : CaughtBonus::Cases())
        ids.push_back(s.Id);
    return ids;
}

TEST_P(CaughtBonus, ShowsItsEffectWithNoError)
{
    const std::string id = GetParam();
    const Shows* shows = nullptr;
    for (const Shows& s : Cases())
        if (id == s.Id)
            shows = &s;
    ASSERT_NE(shows, nullptr);
    if (shows->Before)
    {
        ASSERT_TRUE(Main->Run(shows->Before));
    }
    CatchBonus(id);
    Frames(shows->Frames);
    EXPECT_TRUE(shows->Check(*this)) << id << " shows no effect";
    const std::vector<std::string> errors = Errors();
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Falling and caught, the bonus has read every value of its definition
    // (besides the id it was found by).
    const qv::core::CSettingsGroup& definition =
        kd::GetSettings().GetChild(KeyOf("Bonuses")).GetChildByAttribute(KeyOf("bonus"), KeyOf("id"), id);
    ASSERT_GT(definition.EnumAttributes(), 1u);
    for (unsigned long i = 0; i < definition.EnumAttributes(); ++i)
        EXPECT_TRUE(definition.GetAttribute(i) == KeyOf("id") || definition.IsValueRead(definition.GetAttribute(i)))
            << id << ": nothing reads \"" << definition.GetAttribute(i).c_str() << "\"";
}

INSTANTIATE_TEST_SUITE_P(EveryShippedBonus, CaughtBonus, ::testing::ValuesIn(CaseIds()),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(ShippedBonuses, TheCaughtBonusTableCoversEveryShippedBonus)
{
    const std::vector<const char*> ids = CaseIds();
    const std::set<std::string> cased(ids.begin(), ids.end());
    for (const qv::core::CSettingsGroup* b : Bonuses())
        EXPECT_EQ(1u, cased.count(Attr(*b, "id"))) << Attr(*b, "id") << " is caught by no test case";
}

TEST_F(BonusInLevel, EveryBallGetsAnEffectOfItsOwn)
{
    boost::intrusive_ptr<kd::CBall> second = MakeBall(400.0f, 600.0f);
    Launch(*second, 0.0f, -300.0f);
    // A ball out of sight (inside a portal) keeps what it was given.
    boost::intrusive_ptr<kd::CBall> hidden = MakeBall(600.0f, 600.0f);
    Level->HideBall(hidden);
    ASSERT_EQ(1u, Level->GetInvisibleBalls().size());
    CatchBonus("slow_ball");
    kd::CEffect* first = Ball->FindEffect("ball_change_speed_effect");
    kd::CEffect* other = second->FindEffect("ball_change_speed_effect");
    kd::CEffect* third = hidden->FindEffect("ball_change_speed_effect");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(first, other);
    EXPECT_NE(first, third);
    EXPECT_NE(other, third);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

/// What a debug key calls, as the game window calls it: the function by
/// name, with the bonus name or with nothing.
void CallDebugKey(qv::lua::CLua& lua, const char* function, const char* name = nullptr)
{
    if (name)
        qv::gui::CallLuaHandler<void>(lua, function, std::string(name));
    else
        qv::gui::CallLuaHandler<void>(lua, function);
}

TEST_F(BonusInLevel, TheDebugKeyFunctionsGiveALifeMountWeaponsAndWarp)
{
    CallDebugKey(*Main->Lua, "bonus.extra_life");
    EXPECT_EQ(4, Player.GetLives());

    CallDebugKey(*Main->Lua, "bonus.apply_weapon_effect", "rockets");
    EXPECT_EQ("rockets_effect", WeaponOnBoard());
    // The catcher and the ball magnet share the weapon keys but are paddle helpers.
    CallDebugKey(*Main->Lua, "bonus.apply_weapon_effect", "ball_catcher");
    EXPECT_NE(Board->FindEffect("ball_catcher_effect"), nullptr);
    CallDebugKey(*Main->Lua, "bonus.apply_bonus_effect", "fast_ball");
    EXPECT_NE(Ball->FindEffect("ball_change_speed_effect"), nullptr);
    Frames(3);

    EXPECT_FALSE(Level->IsCompleteRequested());
    CallDebugKey(*Main->Lua, "bonus.warp_level");
    EXPECT_TRUE(Level->IsCompleteRequested());
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(BonusInLevel, AnUnknownBonusOrNoLevelIsLoggedNotRaised)
{
    ASSERT_TRUE(Main->Run("bonus.apply_bonus_effect('no_such_bonus')"));
    EXPECT_EQ(1, Log.Count("[bonus][3]: unknown bonus \"no_such_bonus\""));
    ASSERT_TRUE(Main->Run("game.g_Level = nil bonus.apply_bonus_effect('slow_ball') bonus.extra_life()"));
    EXPECT_EQ(2, Log.Count("[bonus][3]: no level in play"));
    EXPECT_EQ(3, Player.GetLives());
    EXPECT_TRUE(Main->Reports.empty()) << Main->Reports.front();
}

// A level played where the main window is no game window (as here) has no
// HUD to burst on: a caught life is still counted, once, and the log says
// the burst was left out.
TEST_F(BonusInLevel, ALifeWithNoGameWindowIsCountedAndTheMissingBurstLogged)
{
    CatchBonus("extra_life");
    Frames(3);
    EXPECT_EQ(4, Player.GetLives());
    EXPECT_EQ(1, Log.Count("[bonus][1]: no game window: the life is added without the HUD's burst"));
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// ------------------------------------------------------------- help window

TEST(BonusHelpWindow, TheBubbleShowsTheBonusNameTextAndPicture)
{
    gametest::GuiTestApp app;
    // The window template's children as the game's window set names them.
    gametest::InstallGroup("GUI", "<GUI><hud><window id=\"bonus_info_window\" width=\"300\" height=\"120\">"
                                  "<image_widget id=\"bonus_image\"/><label_widget id=\"bonus_name_label\"/>"
                                  "<label_widget id=\"bonus_description_label\"/></window></hud></GUI>");
    gametest::InstallGroup("GUITemplates", "<GUITemplates/>");
    qvtest::CLogCapture log;
    MainState main;
    main.LoadBonusScript();
    const std::string name = main.Text("out = bonus.kinds.rail_ball.name");
    const std::string text = main.Text("out = bonus.kinds.rail_ball.text");

    boost::intrusive_ptr<kd::CBubbleHelpWindow> bubble(new kd::CBubbleHelpWindow(Vec(100.0f, 100.0f), Vec(40.0f, 40.0f)));
    qv::gui::CallLuaHandler<void>(*main.Lua, "help_window.fill_bonus_info_window",
                                  static_cast<qv::gui::CWindow*>(bubble.get()), std::string("rail_ball"));
    ASSERT_TRUE(main.Reports.empty()) << main.Reports.front();
    EXPECT_EQ(0, log.Count("[bonus][3]")) << log.lines.back();
    auto* nameLabel = dynamic_cast<qv::gui::CLabelWidget*>(bubble->GetWidget(KeyOf("bonus_name_label"), true).get());
    auto* textLabel = dynamic_cast<qv::gui::CLabelWidget*>(bubble->GetWidget(KeyOf("bonus_description_label"), true).get());
    auto* image = dynamic_cast<qv::gui::CImageWidget*>(bubble->GetWidget(KeyOf("bonus_image"), true).get());
    ASSERT_NE(nameLabel, nullptr);
    ASSERT_NE(textLabel, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::wstring(name.begin(), name.end()), nameLabel->GetText());
    EXPECT_EQ(std::wstring(text.begin(), text.end()), textLabel->GetText());
    // The picture: the texture of that id, when this process's textures hold it.
    EXPECT_EQ(qv::core::CTextureManager::Instance().GetItem("bonus_rail_ball"), image->GetImage().GetTexture());
    EXPECT_NE(StagedDeclarations().FindImage(KeyOf("bonus_rail_ball")), nullptr);

    // An id without help is logged, the window stays as it is.
    qv::gui::CallLuaHandler<void>(*main.Lua, "help_window.fill_bonus_info_window",
                                  static_cast<qv::gui::CWindow*>(bubble.get()), std::string("no_such_bonus"));
    EXPECT_TRUE(main.Reports.empty()) << main.Reports.front();
    EXPECT_EQ(1, log.Count("[bonus][3]: no help for the bonus"));
}

} // namespace
