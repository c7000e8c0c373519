// The shipped data read by the game's own readers, in the real game with the
// built data set: every value the effect definitions, the special-object
// templates, the brick templates and the object templates carry is one their
// reader takes, and every picture a gem or a brick template names is found;
// every stock level's description reads back as it is written, so it holds
// no value its reader does not take or takes as something else. A value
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

/// What one run of the game found.
struct Report
{
    bool Ran = false;
    std::vector<std::string> Unread, Missing, Problems;
    std::vector<std::string> LevelDifferences;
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

} // namespace
} // namespace readertest
