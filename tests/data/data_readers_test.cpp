// The shipped data read by the game's own readers, in the real game with the
// built data set: every value the effect definitions, the special-object
// templates, the brick templates and the object templates carry is one their
// reader takes, and every picture a gem or a brick template names is found;
// every stock level's description reads back as it is written, so it holds
// no value its reader does not take or takes as something else; and no
// stock level asks for what the game reads, keeps and never acts on. A value
// written where no reader takes it (an attribute on the wrong element, a key
// the reader spells otherwise, an element nothing looks up) does nothing: these
// find it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CampaignFixture.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/LevelData.h"
#include "game/play/bricks/SpecialObject.h"
#include "game/play/weapons/ChainLightningGun.h"
#include "game/play/weapons/LevelStartEffects.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/ExplosionEffect.h"
#include "game/play/world/FloatTextEffect.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/EffectData.h"
#include "game/services/GameSettingsTree.h"

namespace readertest {
namespace {

typedef qv::StringA88 Key;

/// The staged `file`'s group `root` put in place of the game's, read by
/// nothing yet.
const qv::core::CSettingsGroup& FreshGroup(const char* root, const char* file)
{
    gametest::InstallGroup(root, campaigntest::StagedGroup(file));
    return kd::GetSettingsTree().GetChild(Key(root));
}

/// Reads every effect definition as the game reads it: a definition of a
/// type the effects factory makes through the factory (a gun's also as the
/// discharges it fires), a gem's through the effect data a brick takes, the
/// float text's as the game's float texts, a definition without a type as
/// what other definitions and the level scripts name such a one for (an
/// explosion when it carries explosion values, otherwise particles), a
/// composite particle definition as particles. A definition of any other
/// type is read by nothing.
void ReadEffects(const qv::core::CSettingsGroup& effects, std::vector<std::string>& missing)
{
    kd::CEffectsFactory& factory = kd::CEffectsFactory::Instance();
    for (const qv::core::CSettingsGroup* e = effects.GetFirstChildRef(); e; e = e->GetNextSiblingRef())
    {
        const std::string id = e->GetValue(Key("id"));
        if (e->GetId() == Key("composite_particle"))
        {
            kd::CCompositeParticleSystem particles;
            particles.Load(*e);
            continue;
        }
        if (!(e->GetId() == Key("effect")))
            continue;
        const std::string type = e->GetValue(Key("type"));
        if (type == "gem_brick_effect")
        {
            qv::core::CSettings element;
            EXPECT_TRUE(element.LoadXmlFromString("<?xml version=\"1.0\"?><predefined_effect id=\"" + id + "\"/>"));
            const kd::EffectDataPtr gem = kd::CreateEffectData(element.GetChild(Key("predefined_effect")));
            const auto* image = dynamic_cast<const kd::CImageEffectData*>(gem.get());
            if (!image || !image->GetImage().GetImage().GetTexture())
                missing.push_back("the picture of the gem \"" + id + "\"");
        }
        else if (type == "float_text_effect")
        {
            // The game makes its float texts itself, from this definition.
            boost::intrusive_ptr<kd::CFloatTextEffect> text(new kd::CFloatTextEffect(""));
            text->Load(*e);
        }
        else if (factory.GetRegistry().Find(type) != factory.GetRegistry().End())
        {
            kd::EffectPtr made = factory.CreateAndLoadEffect(id);
            // The chain lightning gun fires discharges read from its own definition.
            if (dynamic_cast<kd::CChainLightingGunEffect*>(made.get()))
            {
                boost::intrusive_ptr<kd::CChainLightingGunEffect::CChainLightingEffect> discharge(
                    new kd::CChainLightingGunEffect::CChainLightingEffect(""));
                discharge->Load(*e);
            }
        }
        else if (type.empty() && e->EnumAttributes() > 1)
        {
            boost::intrusive_ptr<kd::CExplosionEffect> explosion(new kd::CExplosionEffect(""));
            explosion->Load(*e);
        }
        else if (type.empty())
        {
            kd::CCompositeParticleSystem particles;
            particles.Load(*e);
        }
    }
}

/// Whether a value as shipped and as the level writer wrote it back say the
/// same: the same text, the same numbers to the written precision (32-bit
/// values alike in their signed and unsigned text), or the same colour.
bool SameValue(const std::string& shipped, const std::string& written)
{
    if (shipped == written)
        return true;
    auto numbers = [](const std::string& text, std::vector<double>& out) {
        std::istringstream in(text);
        std::string word;
        while (in >> word)
        {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            if (end == word.c_str() || *end)
                return false;
            out.push_back(v);
        }
        return !out.empty();
    };
    std::vector<double> a, b;
    if (shipped.size() > 1 && shipped[0] == '#')
    {
        // "#alpha red green blue" against the written 0xAARRGGBB.
        if (!numbers(shipped.substr(1), a) || a.size() != 4 || !numbers(written, b) || b.size() != 1)
            return false;
        const uint32_t argb = uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | uint32_t(a[3]);
        return uint32_t(int64_t(b[0])) == argb;
    }
    if (!numbers(shipped, a) || !numbers(written, b) || a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= 0.0005 + 1e-6 * std::fabs(a[i])) &&
            !(a[i] == std::floor(a[i]) && uint32_t(int64_t(a[i])) == uint32_t(int64_t(b[i]))))
            return false;
    return true;
}

/// What of the shipped element `shipped` (named by `path`) the written one
/// does not say again: attributes and child elements left out, values
/// written back as something else. Children are paired by name and "id"
/// (a table is written in the order of its ids), those without an id by
/// name in order.
void Differences(const qv::core::CSettingsGroup& shipped, const qv::core::CSettingsGroup& written,
                 const std::string& path, std::vector<std::string>& out)
{
    for (unsigned long i = 0; i < shipped.EnumAttributes(); ++i)
    {
        const Key& key = shipped.GetAttribute(i);
        const std::string at = path + " \"" + key.c_str() + "\"";
        if (!written.IsValue(key))
            out.push_back(at + " is not read");
        else if (!SameValue(shipped.GetValue(key), written.GetValue(key)))
            out.push_back(at + " \"" + shipped.GetValue(key) + "\" reads as \"" + written.GetValue(key) + "\"");
    }
    std::map<std::string, const qv::core::CSettingsGroup*> next;
    for (const qv::core::CSettingsGroup* c = shipped.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
    {
        const std::string tag = c->GetId().c_str();
        const bool named = !c->GetValue(Key("id")).empty();
        const qv::core::CSettingsGroup* w = nullptr;
        if (named)
            w = written.GetChildByAttributeRef(c->GetId(), Key("id"), c->GetValue(Key("id")));
        else
        {
            const qv::core::CSettingsGroup*& last = next[tag];
            w = last ? last->GetNextSiblingRef() : written.GetFirstChildRef();
            while (w && !(w->GetId() == c->GetId() && w->GetValue(Key("id")).empty()))
                w = w->GetNextSiblingRef();
            last = w;
        }
        const std::string id = named ? "[" + c->GetValue(Key("id")) + "]" : std::string();
        if (!w)
        {
            out.push_back(path + "/" + tag + id + " is not read");
            continue;
        }
        Differences(*c, *w, path + "/" + tag + id, out);
    }
}

// ------------------------------------------------- stored, never acted on

/// Every brick description of a level, in its layers and their groups.
void ForEachBrick(const kd::le::LevelData& level, const std::function<void(const kd::le::Brick&)>& visit)
{
    for (const kd::le::Layer& layer : level.Layers)
    {
        for (const kd::le::Brick& brick : layer.Bricks)
            visit(brick);
        for (const kd::le::ObjectGroup& group : layer.ObjectGroups)
            for (const kd::le::Brick& brick : group.Bricks)
                visit(brick);
    }
}

/// The phasing records of `effects` whose time offset is not 0, each as
/// "`where`: ...".
void PhasingOffsets(const kd::EffectDataList& effects, const std::string& where, std::vector<std::string>& out)
{
    for (const kd::EffectDataPtr& effect : effects)
        if (const auto* phasing = dynamic_cast<const kd::CPhasingEffectData*>(effect.get()))
            if (phasing->GetTimeOffset() != 0.0f)
                out.push_back(where + ": phasing_time_offset " + std::to_string(phasing->GetTimeOffset()) +
                              " is stored and never acted on (a phasing cycle starts when its brick is built)");
}

/// The text of the argument `index` (from 0) of each call of `function` in
/// a script, trimmed; "" for a call with fewer arguments.
std::vector<std::string> CallArguments(const std::string& script, const std::string& function, size_t index)
{
    std::vector<std::string> found;
    for (size_t at = script.find(function); at != std::string::npos; at = script.find(function, at + 1))
    {
        size_t open = script.find_first_not_of(" \t\n", at + function.size());
        if (open == std::string::npos || script[open] != '(')
            continue;
        std::vector<std::string> arguments(1);
        int depth = 0;
        for (size_t i = open + 1; i < script.size(); ++i)
        {
            const char c = script[i];
            if (depth == 0 && c == ')')
                break;
            if (depth == 0 && c == ',')
            {
                arguments.emplace_back();
                continue;
            }
            depth += (c == '(' || c == '{' || c == '[') - (c == ')' || c == '}' || c == ']');
            arguments.back() += c;
        }
        std::string argument = index < arguments.size() ? arguments[index] : "";
        argument.erase(0, argument.find_first_not_of(" \t\n"));
        argument.erase(argument.find_last_not_of(" \t\n") + 1);
        found.push_back(argument);
    }
    return found;
}

/// What a level asks for that the game reads and keeps but never acts on,
/// found by reading: one row a kind of input.
struct NeverActedOn
{
    const char* What;
    void (*Find)(const kd::le::LevelData& level, const std::string& name, std::vector<std::string>& out);
};

const NeverActedOn kNeverActedOn[] = {
    {"a phasing effect's time offset",
     [](const kd::le::LevelData& level, const std::string& name, std::vector<std::string>& out) {
         ForEachBrick(level, [&](const kd::le::Brick& brick) {
             PhasingOffsets(brick.Effects, name + ": brick \"" + brick.Id + "\"", out);
         });
     }},
    {"AddPhasing's time offset",
     [](const kd::le::LevelData& level, const std::string& name, std::vector<std::string>& out) {
         std::vector<std::string> scripts{level.Script};
         ForEachBrick(level, [&](const kd::le::Brick& brick) {
             scripts.insert(scripts.end(), brick.Scripts.begin(), brick.Scripts.end());
         });
         for (const std::string& script : scripts)
             for (const std::string& offset : CallArguments(script, "AddPhasing", 3))
             {
                 char* end = nullptr;
                 const double value = std::strtod(offset.c_str(), &end);
                 if (offset.empty() || *end || value != 0.0)
                     out.push_back(name + ": AddPhasing's time offset \"" + offset +
                                   "\" is stored and never acted on (a phasing cycle starts when it is added)");
             }
     }},
    {"an object group's angle",
     [](const kd::le::LevelData& level, const std::string& name, std::vector<std::string>& out) {
         for (const kd::le::Layer& layer : level.Layers)
             for (const kd::le::ObjectGroup& group : layer.ObjectGroups)
                 if (group.Angle != 0.0f)
                     out.push_back(name + ": object group \"" + group.Id + "\" has the angle " +
                                   std::to_string(group.Angle) + ", which is stored and turns none of its objects");
     }},
};

/// What every row of kNeverActedOn finds in `level`.
std::vector<std::string> FindNeverActedOn(const kd::le::LevelData& level, const std::string& name)
{
    std::vector<std::string> found;
    for (const NeverActedOn& row : kNeverActedOn)
        row.Find(level, name, found);
    return found;
}

/// What one run of the game found.
struct Report
{
    bool Ran = false;
    std::vector<std::string> Unread, Missing, Problems;
    std::vector<std::string> LevelDifferences;
    /// Inputs of the stock levels and the brick templates that the game
    /// stores and never acts on.
    std::vector<std::string> NeverActedOn;
    unsigned Levels = 0;
};

/// Reads the property files (see the first test) and the stock levels' descriptions.
void ReadShippedData(Report& report)
{
    // Effects, by their ids as the game looks them up.
    ReadEffects(FreshGroup("Effects", "properties/effects.xml"), report.Missing);
    campaigntest::Unread(kd::GetEffectsSettings(), "effects.xml", report.Unread);

    // Special-object templates: the factory makes each kind it knows from
    // its template, which it finds by its id.
    const qv::core::CSettingsGroup& devices = FreshGroup("SpecialObjects", "properties/special_objects.xml");
    for (const qv::core::CSettingsGroup* d = devices.GetFirstChildRef(); d; d = d->GetNextSiblingRef())
    {
        if (kd::CSpecialObjectsFactory::Instance().Create(d->GetValue(Key("type")), ""))
        {
            EXPECT_TRUE(kd::CSpecialObjectsFactory::Instance().CreateFromTemplateId(d->GetValue(Key("id"))));
        }
    }
    campaigntest::Unread(devices, "special_objects.xml", report.Unread);

    // Brick templates, as the template sets are read, each with every
    // picture found.
    qv::core::CSettings settings;
    const qv::core::CSettingsGroup& sets = campaigntest::LoadStaged(settings, "properties/settings.xml", "KDSettings");
    for (const qv::core::CSettingsGroup* set = sets.GetFirstChildRef(); set; set = set->GetNextSiblingRef())
    {
        set->GetValue(Key("id"));
        const qv::core::CSettingsGroup& bricks = set->GetChild(Key("BrickTemplates"));
        for (const qv::core::CSettingsGroup* b = bricks.GetFirstChildRef(); b; b = b->GetNextSiblingRef())
        {
            const kd::CBrickTemplate brick(*b);
            PhasingOffsets(brick.GetEffects(), "brick template \"" + brick.GetId() + "\"", report.NeverActedOn);
            for (const auto& picture : brick.GetPictures())
                if (!picture.second.GetImage().GetTexture())
                    report.Missing.push_back("brick template \"" + brick.GetId() + "\" picture " +
                                             picture.second.GetImageId().c_str());
        }
    }
    campaigntest::Unread(sets, "settings.xml", report.Unread);

    // Object templates: every stock level played into its opening (its
    // paddle, ball, build template and brick feedback) and every build
    // template shown once. The levels' descriptions, read and written back.
    const qv::core::CSettingsGroup& templates = FreshGroup("Templates", "properties/templates.xml");
    gametest::StockLevel play;
    report.Levels = play.Campaign.EnumLevels();
    for (unsigned i = 0; i < report.Levels; ++i)
    {
        play.Open(i);
        gametest::PlayOpening(*play.Level);
        for (const std::string& build : campaigntest::Ids(templates, "level_build_template"))
            play.Level->AddEffect(new kd::CBricksCreationEffect(false, build, "build " + build));
        gametest::StepLevelFrame(*play.Level);
        play.Level->Clear();

        kd::le::CLevelEntry& entry = *play.Campaign.GetLevel(i);
        std::vector<char> text;
        EXPECT_TRUE(play.Campaign.ReadEntry(entry.GetFile(), text));
        kd::le::LevelData data;
        EXPECT_TRUE(data.LoadFromText(text.data(), text.size()));
        for (const std::string& found : FindNeverActedOn(data, "level " + std::to_string(i + 1)))
            report.NeverActedOn.push_back(found);
        qv::core::CSettings shipped, written;
        EXPECT_TRUE(shipped.LoadXmlFromString(std::string(text.begin(), text.end())));
        EXPECT_TRUE(written.LoadXmlFromString(data.SaveToText()));
        Differences(shipped.GetChild(Key("level")), written.GetChild(Key("level")),
                    "level " + std::to_string(i + 1), report.LevelDifferences);
    }
    campaigntest::Unread(templates, "templates.xml", report.Unread);
}

const Report& RunGameOnce()
{
    static const Report report = [] {
        Report r;
        gametest::RunRealGame(
            [&]() {
                r.Ran = true;
                ReadShippedData(r);
            },
            qv::diag::LogError, r.Problems);
        return r;
    }();
    return report;
}

// Every effect definition, special-object template, brick template and
// object template of the shipped property files, read by the game's readers
// of its kind: each value it carries is read, and the pictures of the gems
// and of the brick templates are found.
TEST(ShippedDataReaders, EveryValueOfTheEffectsDevicesAndTemplatesIsOneItsReaderTakes)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    EXPECT_TRUE(r.Unread.empty()) << "values no reader takes:\n" << leveltest::Joined(r.Unread);
    EXPECT_TRUE(r.Missing.empty()) << "pictures not found:\n" << leveltest::Joined(r.Missing);
    EXPECT_TRUE(r.Problems.empty()) << leveltest::Joined(r.Problems);
}

// Every stock level's description, read as the game reads it and written
// back by the game's writer, says again every value it holds: a value its
// reader does not take is not written back, and one it takes as something
// else (a flag written "1" where the reader takes only "true") is written
// back as what it was taken for.
TEST(ShippedDataReaders, EveryStockLevelsDescriptionReadsBackAsItIsWritten)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    EXPECT_EQ(r.Levels, 7u);
    EXPECT_TRUE(r.LevelDifferences.empty()) << leveltest::Joined(r.LevelDifferences);
}

// No stock level and no brick template asks for what the game reads and
// keeps but never acts on: a phasing time offset (in a description's effect
// or an AddPhasing call of a level's or a brick's script) or an object
// group's angle. Such a level would not show what its author meant.
TEST(ShippedDataReaders, NoStockLevelAsksForWhatTheGameStoresAndNeverActsOn)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    EXPECT_TRUE(r.NeverActedOn.empty()) << leveltest::Joined(r.NeverActedOn);
}

// Each row of that table finds its input in a level written with it, says
// where, and finds nothing where the input is 0.
TEST(ShippedDataReaders, TheTableOfInputsNeverActedOnFindsEachInALevel)
{
    struct Case
    {
        const char* Level;
        const char* Found; ///< a part of the one line found; "" for none
    } cases[] = {
        {"<level script=\"local g = x ; g.AddPhasing(70, 2400, 400, (i - 1) * 800) ; Wait(10)\"/>",
         "level: AddPhasing's time offset \"(i - 1) * 800\""},
        {"<level script=\"g.AddPhasing(70, f(1, 2), 400, 0) ; g.AddPhasing (1, 2, 3, 0.0)\"/>", ""},
        {"<level><layer id=\"a\" layer=\"0\"><brick id=\"b\" pos=\"1 2\" script1=\"self.AddPhasing(1, 2, 3, 5)\"/>"
         "</layer></level>",
         "level: AddPhasing's time offset \"5\""},
        {"<level><layer id=\"a\" layer=\"0\"><brick id=\"b\" pos=\"1 2\"><effect type=\"phasing_effect\" "
         "phasing_period=\"2000\" phasing_time_offset=\"800\"/></brick></layer></level>",
         "level: brick \"b\": phasing_time_offset 800"},
        {"<level><layer id=\"a\" layer=\"0\"><brick id=\"b\" pos=\"1 2\"><effect type=\"phasing_effect\" "
         "phasing_period=\"2000\" phasing_time_offset=\"0\"/></brick></layer></level>",
         ""},
        {"<level><layer id=\"a\" layer=\"0\"><object_group id=\"g\" pos=\"1 2\" angle=\"1.5707964\"/>"
         "</layer></level>",
         "level: object group \"g\" has the angle 1.5707"},
        {"<level><layer id=\"a\" layer=\"0\"><object_group id=\"g\" pos=\"1 2\" angle=\"0\">"
         "<brick id=\"c\" pos=\"1 2\"><effect type=\"phasing_effect\" phasing_time_offset=\"-3\"/></brick>"
         "</object_group></layer></level>",
         "level: brick \"c\": phasing_time_offset -3"},
        {"<level><layer id=\"a\" layer=\"0\"><object_group id=\"g\" pos=\"1 2\" angle=\"0\"/></layer></level>",
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Level);
        const std::string text = std::string("<?xml version=\"1.0\"?>") + c.Level;
        kd::le::LevelData level;
        ASSERT_TRUE(level.LoadFromText(text.data(), text.size()));
        const std::vector<std::string> found = FindNeverActedOn(level, "level");
        if (!*c.Found)
        {
            EXPECT_TRUE(found.empty()) << leveltest::Joined(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << leveltest::Joined(found);
        EXPECT_NE(found.front().find(c.Found), std::string::npos) << found.front();
    }
}

} // namespace
} // namespace readertest
