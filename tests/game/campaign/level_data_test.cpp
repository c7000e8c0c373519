/*
 * Checks that level XML is turned into a LevelData and written back in one canonical form, and
 * that damaged, oversized or unparsable text is met in a fixed way. A typical test passes text to
 * LoadFromText, looks at the fields, then calls SaveToText and compares the output or loads it
 * again. Read and BrickAnimation wrap a fragment in the declaration and the enclosing elements, so
 * a test states just the part it is about. The log is a second result: a CLogCapture has to exist
 * before the load whose lines it counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../GameTestEnv.h"
#include "LevelTestEnv.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "game/campaign/DataLimits.h"
#include "game/scene/Path.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

using kd::le::Animation;
using kd::le::CControlState;
using kd::le::LevelData;

namespace {

// Serves both as the input prefix and as the start of the expected SaveToText output, so it has to
// match the writer's declaration byte for byte, final line break included.
const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Uses EXPECT because an ASSERT macro returns without a value and does not compile in a function
// that returns LevelData. After a failed load the test goes on with a description at its defaults,
// and the failure message shows the XML.
LevelData Read(const std::string& levelXml)
{
    LevelData d;
    const std::string text = kDecl + levelXml;
    EXPECT_TRUE(d.LoadFromText(text.data(), text.size())) << levelXml;
    return d;
}

// The animation of the first brick of a layer holding one brick element with
// the given children.
Animation BrickAnimation(const std::string& children)
{
    const LevelData d = Read("<level><layer><brick>" + children + "</brick></layer></level>");
    EXPECT_EQ(d.Layers.size(), 1u);
    EXPECT_EQ(d.Layers[0].Bricks.size(), 1u);
    return d.Layers[0].Bricks[0].Anim;
}

std::string Fixture(const std::string& name)
{
    // A missing fixture is not reported here; the caller asserts that the text is not empty.
    return gametest::ReadFile(std::string(qvtest::SourceDir()) + "/tests/game/campaign/fixtures/" + name);
}

} // namespace

TEST(LevelDataXml, DefaultsAndTheEmptyDocument)
{
    const LevelData fresh;
    EXPECT_EQ(fresh.Mwb, 3);
    for (uint32_t u : fresh.Uid)
        EXPECT_EQ(u, 1u);
    EXPECT_EQ(fresh.DirLight.GetDirection().X, 1.0f);
    EXPECT_EQ(fresh.DirLight.GetShadowDistance(), 5.0f);
    EXPECT_EQ(fresh.DirLight.GetShadowAlpha(), 255);

    // An element named otherwise is read all the same; the header values stay
    // out of the description.
    const LevelData d = Read("<stage id=\"9\" name=\"n\" background=\"b\" mwb=\"7\" uid3=\"4294967295\"/>");
    EXPECT_EQ(d.Mwb, 7);
    // 4294967295 is 2^32 - 1, the largest uint32_t, so reading it through a signed 32-bit integer
    // would show up here. The absent uid2 keeps its default of 1.
    EXPECT_EQ(d.Uid[3], 4294967295u);
    EXPECT_EQ(d.Uid[2], 1u);
    // The root comes out as level although it was read as stage, and id, name and background are
    // gone. Values still at their defaults are written too, dir_light included, though the input
    // had no such element.
    EXPECT_EQ(d.SaveToText(), std::string(kDecl) +
                                  "<level only_board_shadow=\"false\" change_effect=\"\" change_effect_random=\"false\" "
                                  "mwb=\"7\" uid0=\"1\" uid1=\"1\" uid2=\"1\" uid3=\"4294967295\" uid4=\"1\" uid5=\"1\" "
                                  "uid6=\"1\" script=\"\" >\n"
                                  "<dir_light id=\"\" color=\"0\" dir_x=\"1\" dir_y=\"0\" shadow_dist=\"5\" "
                                  "shadow_alpha=\"255\" />\n"
                                  "</level>\n");
}

TEST(LevelDataXml, GoldenLevelReadsAndWritesBackInCanonicalForm)
{
    // Has to exist before the load, since a brick's template id is looked up while the text is
    // read.
    leveltest::BrickTemplates templates;
    qvtest::CLogCapture log;
    const std::string input = Fixture("level_full.xml");
    const std::string canonical = Fixture("level_full_canonical.xml");
    // Stops at an unreadable fixture; otherwise the failure would look like a parsing or
    // formatting error.
    ASSERT_FALSE(input.empty());
    ASSERT_FALSE(canonical.empty());

    LevelData d;
    ASSERT_TRUE(d.LoadFromText(input.data(), input.size()));
    // Compares the whole text, so a change in attribute order, number format or line breaks fails
    // here and calls for a new canonical fixture.
    EXPECT_EQ(d.SaveToText(), canonical);

    // The canonical form is a fixed point, and so is a copy of the description.
    LevelData again;
    // Loading the canonical text and saving it must give the same text again, so a level does not
    // drift when it is opened and saved repeatedly.
    ASSERT_TRUE(again.LoadFromText(canonical.data(), canonical.size()));
    EXPECT_EQ(again.SaveToText(), canonical);
    const LevelData copy(again);
    EXPECT_EQ(copy.SaveToText(), canonical);

    // What the golden file checks by its text, spelled out for the reader.
    ASSERT_EQ(d.Layers.size(), 2u);
    // The lookup uses at(), which throws when the id is missing, where operator[] would insert a 0
    // (and is not available on a const map).
    EXPECT_EQ(d.BrickBonuses.at("speed"), 0.25f) << "a repeated id keeps its first chance";
    EXPECT_EQ(d.Paths.size(), 1u) << "the path without points is dropped";
    const kd::le::Layer& front = d.Layers[0];
    EXPECT_EQ(front.KeyPoints.size(), 2u);
    EXPECT_EQ(front.ObjectGroups.size(), 1u);
    EXPECT_EQ(front.ObjectGroups[0].Bricks.size(), 1u);
    EXPECT_EQ(front.ObjectGroups[0].PointLights.size(), 1u);
    EXPECT_EQ(log.Count("not a number"), 0);
}

TEST(LevelDataXml, EveryTextSurvivesARoundTripEscaped)
{
    // Holds the five characters XML has predefined entities for: both quotes, the ampersand and
    // the two angle brackets. The test puts it into attribute values at several depths and uses it
    // as a map key as well.
    const std::string nasty = "a\"b<c&d>'e";
    LevelData d;
    d.Script = nasty;
    d.ChangeEffect = nasty;
    d.BrickBonuses[nasty] = 0.5f;
    d.Layers.emplace_back();
    d.Layers[0].Id = nasty;
    d.Layers[0].PointLights.emplace_back();
    d.Layers[0].PointLights[0].Id = nasty;
    d.Layers[0].PointLights[0].Anim.Path = nasty;
    d.Layers[0].Bricks.emplace_back();
    d.Layers[0].Bricks[0].BGroup = nasty;
    d.Layers[0].Bricks[0].Scripts[1] = nasty;
    d.Layers[0].Bricks[0].Bonuses[nasty] = 1.0f;

    const std::string text = d.SaveToText();
    // One search covers the fields set above: a single place written without escaping would leave
    // the raw string in the text.
    EXPECT_EQ(text.find(nasty), std::string::npos);
    LevelData back;
    ASSERT_TRUE(back.LoadFromText(text.data(), text.size()));
    EXPECT_EQ(back.Script, nasty);
    EXPECT_EQ(back.ChangeEffect, nasty);
    EXPECT_EQ(back.BrickBonuses.count(nasty), 1u);
    // at(0) throws if the layer was lost, which makes the plain [0] accesses to the layer below
    // valid.
    EXPECT_EQ(back.Layers.at(0).Id, nasty);
    EXPECT_EQ(back.Layers[0].PointLights.at(0).Id, nasty);
    EXPECT_EQ(back.Layers[0].PointLights[0].Anim.Path, nasty);
    EXPECT_EQ(back.Layers[0].Bricks.at(0).BGroup, nasty);
    EXPECT_EQ(back.Layers[0].Bricks[0].Scripts[1], nasty);
    EXPECT_EQ(back.Layers[0].Bricks[0].Bonuses.count(nasty), 1u);
    // A second save must equal the first. Text escaped twice, or unescaped only in part, would
    // grow or change with each round.
    EXPECT_EQ(back.SaveToText(), text);
}

TEST(LevelDataXml, DamagedNumbersKeepTheirDefaultsWithALogLine)
{
    qvtest::CLogCapture log;
    // Five values are damaged and logged: lots, 1,5, x2, soon and 12abc. The empty uid0 and the
    // only_board_shadow value yes are read without a log line, or the count of 5 below would be
    // higher.
    const LevelData d = Read("<level mwb=\"lots\" uid0=\"\" only_board_shadow=\"yes\">"
                             "<brick_bonus id=\"life\" chance=\"1,5\"/>"
                             "<layer layer=\"x2\"><keypoint frame=\"3\" time=\"soon\"/>"
                             "<point_light inner_circle=\"12abc\" angle=\"0.5\"/></layer></level>");
    EXPECT_EQ(d.Mwb, 3);
    // Empty differs from absent: an absent uid0 would keep the default 1.
    EXPECT_EQ(d.Uid[0], 0u) << "an empty number reads 0";
    EXPECT_FALSE(d.OnlyBoardShadow) << "only \"true\" is true";
    // The bonus is still entered under its id, with chance 0. The comma makes the whole number
    // invalid; it is not read as 1.
    EXPECT_EQ(d.BrickBonuses.at("life"), 0.0f);
    ASSERT_EQ(d.Layers.size(), 1u);
    EXPECT_EQ(d.Layers[0].LayerKey, 0u);
    ASSERT_EQ(d.Layers[0].KeyPoints.size(), 1u);
    EXPECT_EQ(d.Layers[0].KeyPoints[0].Frame, 3);
    EXPECT_EQ(d.Layers[0].KeyPoints[0].Time, 0);
    ASSERT_EQ(d.Layers[0].PointLights.size(), 1u);
    // A number with trailing letters is refused as a whole, so 12abc gives the default 30 and not
    // 12.
    EXPECT_EQ(d.Layers[0].PointLights[0].InnerCircle, 30.0f);
    EXPECT_EQ(d.Layers[0].PointLights[0].Angle, 0.5f);
    EXPECT_EQ(log.Count("not a number"), 5);
    EXPECT_EQ(log.Count("\"lots\""), 1);
}

TEST(LevelDataXml, TextThatDoesNotParseLeavesTheDescriptionAsItWas)
{
    // Sets a number and a layer that differ from the defaults, so both a reset and a partial
    // overwrite would show in the saved text.
    LevelData d = Read("<level mwb=\"9\"><layer id=\"kept\"/></level>");
    const std::string before = d.SaveToText();
    // The last text is well formed up to its end and breaks off before the closing tags. A loader
    // that filled the description while parsing would already have stored mwb 4 and the layer
    // called cut.
    const std::vector<std::string> broken = {
        "",
        "not xml at all",
        std::string(kDecl) + "<level mwb=\"4\"><layer id=\"cut\">",
    };
    for (const std::string& text : broken)
    {
        // Created anew for each text, so the count of 1 belongs to this load alone.
        qvtest::CLogCapture log;
        EXPECT_FALSE(d.LoadFromText(text.data(), text.size())) << text;
        EXPECT_EQ(log.Count("level description"), 1) << text;
        EXPECT_EQ(d.SaveToText(), before) << text;
    }
    EXPECT_FALSE(d.LoadFromText(nullptr, 0));
    EXPECT_EQ(d.SaveToText(), before);
}

TEST(LevelDataXml, SizesNoRealLevelHasAreRefusedWithALogLineAtTheLimitAndPast)
{
    // Input sizes are derived from the limits, while the expected messages below spell the numbers
    // out. Changing a limit therefore means changing those messages too.
    const kd::le::XmlLimits& limits = kd::le::LevelDescriptionLimits;
    // Numbers the names a0, a1 and so on, because XML does not allow the same attribute twice in
    // one element.
    auto attributes = [](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=\"1\"";
        return text;
    };
    // Carries mwb="7" as proof that the text was read. That attribute counts towards the limit,
    // which is why the case at the limit adds MaxAttributes - 1 more: 255 + 1 = 256.
    auto level = [](const std::string& attributes, const std::string& children) {
        return kDecl + std::string("<level mwb=\"7\"") + attributes + ">" + children + "</level>";
    };
    std::string elements;
    // Starts at 1 to leave room for the root element: 249999 children and the root make 250000.
    // The case past the limit appends one more child.
    for (size_t i = 1; i < limits.MaxElements; ++i)
        elements += "<x/>";
    // The smallest level, filled up with spaces after the root element, where XML allows white
    // space. Size can thus reach the byte limit exactly without touching the limits on elements or
    // attributes.
    const std::string padded = level("", "");
    struct Case
    {
        const char* Name;
        std::string Text;
        const char* Refusal; // null: read
    } cases[] = {
        {"script at the limit", level(" script=\"" + std::string(limits.MaxAttributeBytes, 'x') + "\"", ""), nullptr},
        {"script past it", level(" script=\"" + std::string(limits.MaxAttributeBytes + 1, 'x') + "\"", ""),
         "holds an attribute value longer than 262144 bytes"},
        {"attributes at the limit", level(attributes(limits.MaxAttributes - 1), ""), nullptr},
        {"attributes past it", level(attributes(limits.MaxAttributes), ""),
         "holds an element with more than 256 attributes"},
        {"elements at the limit", level("", elements), nullptr},
        {"elements past it", level("", elements + "<x/>"), "holds more than 250000 elements"},
        {"bytes at the limit", padded + std::string(limits.MaxBytes - padded.size(), ' '), nullptr},
        {"bytes past it", padded + std::string(limits.MaxBytes - padded.size() + 1, ' '),
         "is 33554433 bytes long, more than the 33554432 bytes the game reads"},
    };
    for (const Case& c : cases)
    {
        LevelData d;
        // 1 is neither the default 3 nor the 7 in the text, so a description that was kept, reset
        // or read can be told apart.
        d.Mwb = 1;
        qvtest::CLogCapture log;
        // The two sides agree when a case without a refusal loads and a case with one does not.
        EXPECT_EQ(c.Refusal == nullptr, d.LoadFromText(c.Text.data(), c.Text.size())) << c.Name;
        if (c.Refusal)
        {
            EXPECT_EQ(log.Count(std::string("a level description ") + c.Refusal + "; it is refused"), 1) << c.Name;
            EXPECT_EQ(d.Mwb, 1) << c.Name; // the description keeps what it had
        }
        else
        {
            EXPECT_EQ(log.Count("refused"), 0) << c.Name;
            EXPECT_EQ(d.Mwb, 7) << c.Name;
        }
    }
}

TEST(LevelDataXml, LayerReadsObjectsFirstAndWritesInItsOwnOrder)
{
    const LevelData d = Read("<level><layer id=\"l\" layer=\"4\" anim=\"2\">"
                             "<keypoint frame=\"5\" time=\"100\" mt=\"true\"/>"
                             "<point_light id=\"p\"/>"
                             "<object_group id=\"g\"><image id=\"gi\"/></object_group>"
                             "<image id=\"i\"/>"
                             "<keypoint frame=\"6\"/>"
                             "<brick id=\"b\"/>"
                             "<unknown id=\"u\"/>"
                             "</layer></level>");
    // The fragment deliberately mixes the order of its elements and has an image inside a group as
    // well as one directly in the layer.
    ASSERT_EQ(d.Layers.size(), 1u);
    const kd::le::Layer& l = d.Layers[0];
    ASSERT_EQ(l.KeyPoints.size(), 2u);
    // Each keypoint starts from the defaults: nothing carries over.
    EXPECT_EQ(l.KeyPoints[1].Frame, 6);
    // Would be 100 if the reader reused the object filled for the first keypoint.
    EXPECT_EQ(l.KeyPoints[1].Time, 0);
    EXPECT_FALSE(l.KeyPoints[1].Mt);
    ASSERT_EQ(l.ObjectGroups.size(), 1u);
    EXPECT_EQ(l.ObjectGroups[0].Images.size(), 1u);
    EXPECT_EQ(l.Images.size(), 1u) << "a group's objects are the group's only";

    const std::string text = d.SaveToText();
    // The order of the output, whatever the order of the input: keypoints, object groups, bricks,
    // images, point lights. The image gi has to appear before its group closes, the image i after
    // the brick.
    const char* order[] = {"<layer id=\"l\" layer=\"4\" anim=\"2\" >", "<keypoint frame=\"5\" time=\"100\" mt=\"true\"",
                           "<keypoint frame=\"6\" time=\"0\" mt=\"false\"", "<object_group id=\"g\"",
                           "<image id=\"gi\"", "</object_group>", "<brick id=\"b\"", "<image id=\"i\"",
                           "<point_light id=\"p\"", "</layer>"};
    // Each search starts where the previous part was found, so a part that exists but comes too
    // early is reported as missing.
    size_t at = 0;
    for (const char* part : order)
    {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << text;
        at = found;
    }
    // Elements the reader does not know are dropped, not carried through to the output.
    EXPECT_EQ(text.find("unknown"), std::string::npos);
}

TEST(LevelDataXml, AnimationSpellingsClampsAndBehaviours)
{
    struct Case
    {
        const char* children;
        int behavior;
        float coefficient;
        bool snap;
        const char* path;
        int point;
    };
    // The first rows cover the long and the short attribute names. A position coefficient is
    // clamped to 0..1, so 1.7 becomes 1 and -0.2 becomes 0. A behaviour out of range is not
    // clamped but falls back to 0: 3 is kept, 7 and -1 both give 0. The snap value 2 counts as
    // true.
    const Case cases[] = {
        {"", 0, 0.0f, false, "", 0},
        {"<animation is_snap=\"2\" path=\"p1\" pos_point=\"3\" pos_coef=\"1.7\" behavior=\"2\"/>", 2, 1.0f, true, "p1", 3},
        {"<anim is=\"1\" p=\"p2\" pp=\"4\" pc=\"-0.2\" beh=\"3\"/>", 3, 0.0f, true, "p2", 4},
        {"<anim pc=\"0.25\" beh=\"7\"/>", 0, 0.25f, false, "", 0},
        {"<anim beh=\"-1\"/>", 0, 0.0f, false, "", 0},
        {"<anim is=\"0\" pc=\"0.5\"/>", 0, 0.5f, false, "", 0},
        // Both spellings: only the long one is read.
        {"<anim beh=\"1\" p=\"short\"/><animation behavior=\"2\" path=\"long\"/>", 2, 0.0f, false, "long", 0},
    };
    for (const Case& c : cases)
    {
        // Adds the fragment to the failures below, which would otherwise not tell which row they
        // belong to.
        SCOPED_TRACE(c.children);
        const Animation a = BrickAnimation(c.children);
        EXPECT_EQ(a.Behavior, c.behavior);
        EXPECT_EQ(a.PathPos.coefficient, c.coefficient);
        EXPECT_EQ(a.IsSnap, c.snap);
        EXPECT_EQ(a.Path, c.path);
        EXPECT_EQ(a.PathPos.point, c.point);
    }
    // Only the states of the element whose names are used are taken.
    EXPECT_EQ(BrickAnimation("<anim><state/><state/></anim><animation><state/></animation>").KeyStates.size(), 1u);
}

TEST(LevelDataXml, KeyStatesReadBothFormsAndWriteTheShortOne)
{
    // The first state mixes both forms on purpose, with different values, to show which one wins.
    // The second uses short names only, the third has no attributes.
    const Animation a = BrickAnimation(
        "<anim>"
        "<state time=\"2.5\" begin_anim=\"1\" path_point=\"3\" path_coefficient=\"0.5\" x=\"1\" ps=\"9 9\" a=\"7\" "
        "width=\"10\" height=\"20\" red=\"1\" green=\"2\" blue=\"3\" sz=\"8 8\" cl=\"-1\"/>"
        "<state t=\"1\" ps=\"4 5\" a=\"0.5\" sz=\"30\" cl=\"#128 10 20 30\"/>"
        "<state/>"
        "</anim>");
    ASSERT_EQ(a.KeyStates.size(), 3u);
    const CControlState& longForm = a.KeyStates[0];
    EXPECT_EQ(longForm.X, 1.0f);
    EXPECT_EQ(longForm.Y, 0.0f) << "\"x\" wins over \"ps\"; an absent \"y\" is 0";
    // The short "a" is skipped along with "ps" once "x" is present, so its 7 must not turn up
    // here.
    EXPECT_EQ(longForm.Angle, 0.0f);
    EXPECT_EQ(longForm.Width, 10.0f);
    EXPECT_EQ(longForm.Height, 20.0f);
    EXPECT_EQ(longForm.Color, qv::graphics::Color(0, 1, 2, 3)) << "\"width\" without \"alpha\": alpha 0";

    const CControlState& shortForm = a.KeyStates[1];
    EXPECT_EQ(shortForm.X, 4.0f);
    EXPECT_EQ(shortForm.Y, 5.0f);
    EXPECT_EQ(shortForm.Angle, 0.5f);
    EXPECT_EQ(shortForm.Width, 30.0f);
    // A size text with a single number sets the width and leaves the height at 0.
    EXPECT_EQ(shortForm.Height, 0.0f);
    // The four numbers after the # are alpha, red, green and blue, in that order.
    EXPECT_EQ(shortForm.Color, qv::graphics::Color(128, 10, 20, 30));

    const CControlState& bare = a.KeyStates[2];
    EXPECT_EQ(bare.Width, 0.0f);
    EXPECT_EQ(bare.Height, 0.0f);
    EXPECT_EQ(bare.Color, qv::graphics::Color(0, 0, 0, 0)) << "not the constructor's white";
    EXPECT_EQ(CControlState().Color, qv::graphics::Color(255, 255, 255, 255));

    CControlState copy;
    copy.CopyFrom(shortForm);
    EXPECT_EQ(copy.X, 4.0f);
    EXPECT_EQ(copy.Width, 30.0f);
    EXPECT_EQ(copy.Color, shortForm.Color);
}

TEST(LevelDataXml, DirectionalLightElement)
{
    struct Case
    {
        const char* element;
        float dirX, dirY, dist;
        int alpha;
        qv::graphics::Color color;
        const char* id;
    };
    const qv::graphics::Color none(0, 0, 0, 0);
    // A direction keeps its length: dir_y 2 without dir_x gives (0, 2), so an absent dir_x reads
    // as 0 there. A vector that is nearly zero, as with 0.0001, is replaced by (1, 0), and so is
    // one with both parts absent. Color -1 has all 32 bits set, which is opaque white.
    const Case cases[] = {
        {"", 1, 0, 5, 255, none, ""},
        {"<dir_light/>", 1, 0, 5, 255, none, ""},
        {"<dir_light dir_x=\"0.0001\" dir_y=\"0\"/>", 1, 0, 5, 255, none, ""},
        {"<dir_light dir_x=\"-1\" shadow_dist=\"7.5\" shadow_alpha=\"128\"/>", -1, 0, 7.5f, 128, none, ""},
        {"<dir_light id=\"sun\" color=\"-1\" dir_y=\"2\"/>", 0, 2, 5, 255, qv::graphics::Color(255, 255, 255, 255),
         "sun"},
        {"<dir_light color=\"#200 1 2 3\"/>", 1, 0, 5, 255, qv::graphics::Color(200, 1, 2, 3), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        const LevelData d = Read(std::string("<level>") + c.element + "</level>");
        const kd::CDirectionalLight& l = d.DirLight;
        EXPECT_EQ(l.GetDirection().X, c.dirX);
        EXPECT_EQ(l.GetDirection().Y, c.dirY);
        EXPECT_EQ(l.GetShadowDistance(), c.dist);
        EXPECT_EQ(l.GetShadowAlpha(), c.alpha);
        EXPECT_EQ(l.GetColor(), c.color);
        EXPECT_EQ(l.GetId(), c.id);

        // Written and read again, the light is the same.
        const std::string text = d.SaveToText();
        LevelData back;
        ASSERT_TRUE(back.LoadFromText(text.data(), text.size()));
        EXPECT_EQ(back.DirLight.GetColor(), c.color);
        EXPECT_EQ(back.DirLight.GetDirection().X, c.dirX);
        EXPECT_EQ(back.DirLight.GetShadowAlpha(), c.alpha);
    }
    // The colour is written as one signed 32-bit number, alpha in the top byte: 255, 200, 100, 50
    // is 0xFFC86432, and subtracting 2^32 gives -3644366.
    const LevelData opaque = Read("<level><dir_light color=\"#255 200 100 50\"/></level>");
    EXPECT_NE(opaque.SaveToText().find("<dir_light id=\"\" color=\"-3644366\" dir_x=\"1\" dir_y=\"0\" shadow_dist=\"5\" "
                                       "shadow_alpha=\"255\" />"),
              std::string::npos)
        << opaque.SaveToText();
}
