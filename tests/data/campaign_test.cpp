// The shipped stock campaign and the level data it stands on, checked
// through the real game with the built data set: every level builds and
// plays its first seconds with its scripts and hooks and nothing is logged
// or reported; every picture, template, device, background and bonus the
// levels and their data name exists; and the first level is won by one ball
// with the paddle under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CampaignFixture.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/ObjectDescriptions.h"

namespace {

using campaigntest::CollectValues;
using campaigntest::Ids;
using campaigntest::LevelRun;

/// Every brick, image and special object of a level, groups included.
void ForEachObjectList(const kd::le::LevelData& data, const std::function<void(const kd::le::ObjectLists&)>& visit)
{
    // A layer is itself passed as an ObjectLists, so objects placed straight in it are visited
    // first and then those of each of its groups. Only groups held directly by a layer are
    // reached.
    for (const kd::le::Layer& layer : data.Layers)
    {
        visit(layer);
        for (const kd::le::ObjectGroup& group : layer.ObjectGroups)
            visit(group);
    }
}

// Puts each line on its own row for a failure message; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

TEST(StockCampaign, EveryLevelBuildsAndPlaysItsFirstSecondsWithoutAProblem)
{
    // These live outside the lambda because the lambda fills them by reference while the game
    // runs, and the checks read them after RunRealGame has returned.
    std::vector<LevelRun> runs;
    std::string firstCampaign;
    std::vector<std::string> problems;
    // A fatal assertion inside the lambda returns from the lambda only. The macro around
    // RunRealGame notices it and ends the test, so the checks below do not run on half-filled
    // results.
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            // With no campaign at index 0 the string stays empty, and the comparison after the run
            // then fails instead of a null pointer being read here.
            if (kd::le::CCampaign* first = kd::le::CCampaigns::Instance().GetCampaign(0))
                firstCampaign = first->GetId();
            kd::le::CCampaign stock;
            ASSERT_TRUE(stock.Load(campaigntest::StockCampaignFile(), false));
            // Sized once before the loop, so that slot i belongs to level i and the reference
            // handed to PlayLevel is not moved by a growing vector. PlayLevel's 625 counts frames:
            // 625 * 16 ms = 10 000 ms.
            runs.resize(stock.EnumLevels());
            // Ten seconds each: the opening, the launch, the scripts' loops
            // and the first hits with their hooks.
            for (unsigned i = 0; i < stock.EnumLevels(); ++i)
                ASSERT_NO_FATAL_FAILURE(campaigntest::PlayLevel(stock, i, 625, problems, runs[i]));
        },
        qv::diag::LogWarning, problems));

    EXPECT_EQ(firstCampaign, "First steps") << "the scripts play campaign 0";
    // Fatal, because with an empty list the loop below would check nothing and still pass.
    ASSERT_GE(runs.size(), 6u);
    int scripted = 0;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const LevelRun& run = runs[i];
        // Adds the level to every failure reported in this pass. Indices start at 0 and are shown
        // from 1, so runs[0] reads as level 1.
        SCOPED_TRACE("level " + std::to_string(i + 1) + " \"" + run.Name + "\"");
        EXPECT_GT(run.BricksAtStart, 0u);
        EXPECT_TRUE(run.OpeningDone) << "the opening ends in play";
        // The equality works both ways: a defined script that yields no level_init fails, and so
        // does a level_init found on a level that defines no script.
        EXPECT_EQ(run.ScriptDefined, run.HasScript) << "a level script becomes level_init, and only then";
        EXPECT_TRUE(run.Problems.empty()) << Joined(run.Problems);
        EXPECT_EQ(run.ErrorStream, "") << "script refusals and errors";
        EXPECT_EQ(run.MovingAtStart, run.MovingDescribed) << "bricks that move as the description makes them";
        EXPECT_EQ(run.PastLimits, 0u) << "the level's physics limits";
        // Asked of scripted levels only; in a level without a script the bricks may all stay where
        // they are.
        if (run.HasScript)
        {
            EXPECT_GT(run.BricksMoved, 0u) << "its script, paths and pushes move bricks";
        }
        std::printf("level %zu \"%s\": %zu of %zu bricks left, %zu moved\n", i + 1, run.Name.c_str(), run.BricksLeft,
                    run.BricksAtStart, run.BricksMoved);
        scripted += run.HasScript ? 1 : 0;
    }
    // Guards the checks above. If every level lost its script, ScriptDefined and HasScript would
    // both be false and agree, and the moved-bricks check would never be reached.
    EXPECT_GE(scripted, 3) << "levels with scripts";
}

TEST(StockCampaign, LevelOneIsWonByOneBallWithThePaddleUnderIt)
{
    LevelRun run;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            kd::le::CCampaign stock;
            // Index 0 is level one. The frame limit passed below is 60 * 1000 / 16 = 3750 frames
            // of 16 ms.
            ASSERT_TRUE(stock.Load(campaigntest::StockCampaignFile(), false));
            // A minute of play at most.
            ASSERT_NO_FATAL_FAILURE(campaigntest::PlayLevel(stock, 0, 60 * 1000 / 16, problems, run));
        },
        qv::diag::LogWarning, problems));

    std::printf("level 1 won after %d frames of 16 ms\n", run.FramesToComplete);
    EXPECT_TRUE(run.Complete) << run.BricksLeft << " of " << run.BricksAtStart << " bricks left: " << run.Left;
    EXPECT_GT(run.FramesToComplete, 0);
    // An exact match, so a life gained during the run would fail here just as a lost one would.
    EXPECT_EQ(run.Lives, run.LivesAtStart) << "a paddle under the ball loses none";
    EXPECT_GT(run.Score, 0);
    EXPECT_LE(run.BricksAtStart, 8u) << "level one stays a handful of bricks";
    EXPECT_TRUE(run.Problems.empty()) << Joined(run.Problems);
}

TEST(StockCampaign, EveryPictureTemplateDeviceBackgroundAndBonusItNamesExists)
{
    const std::set<std::string> pictures = campaigntest::DeclaredPictures();
    ASSERT_FALSE(pictures.empty());
    // One tree for each file, kept at test scope because the groups that LoadStaged returns are
    // used by reference through the rest of the test, inside the game run too.
    qv::core::CSettings specialTree, backgroundTree, bonusTree, templateTree, settingsTree, constantsTree,
        particleTree, effectsTree;
    const qv::core::CSettingsGroup& specials =
        campaigntest::LoadStaged(specialTree, "properties/special_objects.xml", "SpecialObjects");
    const qv::core::CSettingsGroup& backgrounds =
        campaigntest::LoadStaged(backgroundTree, "properties/backgrounds.xml", "Backgrounds");
    const qv::core::CSettingsGroup& bonuses = campaigntest::LoadStaged(bonusTree, "properties/bonuses.xml", "Bonuses");
    const qv::core::CSettingsGroup& templates =
        campaigntest::LoadStaged(templateTree, "properties/templates.xml", "Templates");
    const qv::core::CSettingsGroup& settings =
        campaigntest::LoadStaged(settingsTree, "properties/settings.xml", "KDSettings");
    const qv::core::CSettingsGroup& constants =
        campaigntest::LoadStaged(constantsTree, "properties/constants.xml", "Constants");
    const qv::core::CSettingsGroup& particles =
        campaigntest::LoadStaged(particleTree, "properties/particle.xml", "Particles");
    const qv::core::CSettingsGroup& effects = campaigntest::LoadStaged(effectsTree, "properties/effects.xml", "Effects");

    // The level data's own pictures: templates, devices, backgrounds, the
    // link of joined bricks, the paddle and ball, the particles' textures.
    std::vector<std::string> named;
    CollectValues(settings, {"image_id"}, named);
    CollectValues(specials, {"image_id", "ready_state_image_id", "create_state_iamge_id"}, named);
    CollectValues(templates, {"image", "image_top", "flame_image", "left_side_image", "left_side_image_top",
                              "right_side_image", "right_side_image_top", "flare_image"},
                  named);
    CollectValues(particles, {"tex_id"}, named);
    // A single value read directly from its own group, so it is added by hand to the same list and
    // checked with the others.
    named.push_back(constants.GetChild(qv::StringA88("brick_connection")).GetValue(qv::StringA88("image")));
    // Image ids join the list of pictures to check later, while particle system ids are checked at
    // once against the particle definitions, since they are not pictures.
    for (const qv::core::CSettingsGroup* b = backgrounds.GetFirstChildRef(); b; b = b->GetNextSiblingRef())
    {
        const qv::core::CSettingsGroup& objects = b->GetChild(qv::StringA88("objects"));
        for (const std::string& id : Ids(objects, "image", "res_id"))
            named.push_back(id);
        for (const std::string& id : Ids(objects, "particle_system", "res_id"))
            EXPECT_EQ(Ids(particles, "particle").count(id), 1u) << "background particles " << id;
    }
    // Only effects of this type have their texture checked as a picture; the other effects are
    // passed over.
    for (const qv::core::CSettingsGroup* e = effects.GetFirstChildRef(); e; e = e->GetNextSiblingRef())
        if (e->GetValue(qv::StringA88("type")) == "gem_brick_effect")
            named.push_back(e->GetValue(qv::StringA88("texture")));
    // A set holds an id at most once, so a count of 1 means it exists and 0 that it is missing.
    // The check is not fatal, so one run lists every missing picture.
    for (const std::string& id : named)
        EXPECT_EQ(pictures.count(id), 1u) << "picture \"" << id << "\" is not in resources.xml";

    // Final effects name backgrounds; templates name feedback kinds.
    const std::set<std::string> backgroundNames = Ids(backgrounds, "background", "name");
    std::vector<std::string> finals;
    // This gathers the ids of the final effects together with the background names. The loop below
    // takes out each direct child's own id, which leaves the names to look up: from a, b and c,
    // with children whose ids are a and b, only c remains.
    CollectValues(constants.GetChild(qv::StringA88("final_effects")), {"final_effect_id", "id"}, finals);
    for (const qv::core::CSettingsGroup* s = constants.GetChild(qv::StringA88("final_effects")).GetFirstChildRef(); s;
         s = s->GetNextSiblingRef())
        finals.erase(std::remove(finals.begin(), finals.end(), s->GetValue(qv::StringA88("id"))), finals.end());
    // If nothing were left after the removal, the next loop would pass without having checked a
    // name.
    ASSERT_FALSE(finals.empty());
    for (const std::string& id : finals)
        EXPECT_EQ(backgroundNames.count(id), 1u) << "final effect background " << id;
    const std::set<std::string> feedBacks =
        Ids(templates.GetChild(qv::StringA88("feed_back_templates")), "feed_back_template");
    std::vector<std::string> namedFeedBacks;
    // The names come from the settings tree and are looked up among the ids defined in the
    // templates tree.
    CollectValues(settings, {"feed_back"}, namedFeedBacks);
    for (const std::string& id : namedFeedBacks)
        EXPECT_EQ(feedBacks.count(id), 1u) << "feedback " << id;

    // The levels, read from the installed container inside the running game,
    // which knows the brick templates.
    const std::set<std::string> devices = Ids(specials, "special_object");
    // Even the random bonus and the bonus brick are bonuses with a definition.
    const std::set<std::string> bonusIds = Ids(bonuses, "bonus");
    const std::set<std::string> stockTemplates =
        Ids(settings.GetChild(qv::StringA88("setting")).GetChild(qv::StringA88("BrickTemplates")), "brick_template");
    std::vector<std::string> problems;
    size_t startProblems = 0;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            // Marks how many problems were already recorded when the lambda starts, so that those
            // from starting the game can be dropped afterwards.
            startProblems = problems.size();
            kd::le::CCampaign stock;
            ASSERT_TRUE(stock.Load(campaigntest::StockCampaignFile(), false));
            ASSERT_GE(stock.EnumLevels(), 6u);
            // Only the keys of the table are checked; the numbers beside them are ignored. The
            // second argument tells in the message which table named the bonus.
            auto expectBonuses = [&](const std::map<std::string, float>& table, const std::string& where) {
                for (const auto& entry : table)
                    EXPECT_EQ(bonusIds.count(entry.first), 1u) << where << ": bonus \"" << entry.first << "\"";
            };
            // Declared outside the loop so that it gathers over all levels; the check for unused
            // templates after the loop needs the full set.
            std::set<std::string> templatesUsed;
            for (unsigned i = 0; i < stock.EnumLevels(); ++i)
            {
                kd::le::CLevelEntry* entry = stock.GetLevel(i);
                ASSERT_NE(entry, nullptr);
                SCOPED_TRACE("level " + std::to_string(i + 1) + " \"" + entry->GetName() + "\"");
                EXPECT_EQ(backgroundNames.count(entry->GetBackground()), 1u) << "background " << entry->GetBackground();
                const kd::le::LevelData& data = entry->GetData();
                expectBonuses(data.BrickBonuses, "brick bonus table");
                expectBonuses(data.RandomBonuses, "random bonus table");
                ForEachObjectList(data, [&](const kd::le::ObjectLists& lists) {
                    for (const kd::le::Brick& brick : lists.Bricks)
                    {
                        // Must come before the template is dereferenced on the next line. A
                        // failure leaves only this visitor, skipping the rest of this list, while
                        // the other lists and levels are still visited. The test ends once the
                        // game run returns.
                        ASSERT_TRUE(brick.Template) << "brick " << brick.Id << " names no known template";
                        templatesUsed.insert(brick.Template->GetId());
                        expectBonuses(brick.Bonuses, "brick " + brick.Id);
                    }
                    for (const kd::le::Image& image : lists.Images)
                        EXPECT_EQ(pictures.count(image.Info.GetImageId().c_str()), 1u) << "image " << image.Id;
                    for (const kd::le::SpecialObject& device : lists.SpecialObjects)
                        EXPECT_EQ(devices.count(device.Template), 1u) << "device " << device.Id;
                });
            }
            // Every template made for the stock campaign is played somewhere:
            // every shipped one but the game's own two, which any campaign
            // may name and the stock campaign need not.
            const std::set<std::string> gamesOwn{"plain", "hard"};
            // Runs after the last level, when templatesUsed is complete.
            for (const std::string& id : stockTemplates)
            {
                // Looked up before the exemption below, so "plain" and "hard" must also be known
                // to the game; they are excused only from appearing in a level.
                const kd::BrickTemplatePtr known = kd::FindBrickTemplate(id);
                ASSERT_TRUE(known) << "template " << id;
                if (!gamesOwn.count(id))
                {
                    EXPECT_EQ(templatesUsed.count(id), 1u) << "template " << id << " is in no level";
                }
            }
        },
        qv::diag::LogWarning, problems));
    // Drops the entries recorded before the mark. With 3 problems in the list and startProblems at
    // 2, the first two go and the third is reported.
    problems.erase(problems.begin(), problems.begin() + static_cast<std::ptrdiff_t>(startProblems));
    EXPECT_TRUE(problems.empty()) << "reading the levels: " << Joined(problems);
}

} // namespace
