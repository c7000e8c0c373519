/*
 * Checks how single objects of a layer are read from XML, changed by a template and written back.
 * ReadLayer and ReadBrick load a fragment through a complete LevelData, so the real loading path
 * is used; Written sends one object through the XML writer and cuts away the layer around it. Its
 * result can be compared as text or given to ReadBrick again. Templates are shared state looked up
 * during reading, so BrickTemplates or InstallGroup has to come before the read that needs them.
 */
#include <gtest/gtest.h>

#include <string>

#include "../GameTestEnv.h"
#include "LevelTestEnv.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/misc/StringUtils.h"
#include "support/LogCapture.h"

using kd::le::Brick;
using kd::le::LevelData;
using kd::le::SpecialObject;

namespace {

// The first layer of a level made of `objects`.
kd::le::Layer ReadLayer(const std::string& objects)
{
    const std::string text = "<?xml version=\"1.0\"?><level><layer>" + objects + "</layer></level>";
    LevelData d;
    EXPECT_TRUE(d.LoadFromText(text.data(), text.size()));
    EXPECT_EQ(d.Layers.size(), 1u);
    // Returns an empty layer when none was read, as indexing an empty vector would be undefined.
    // The EXPECT above has already recorded the failure.
    return d.Layers.empty() ? kd::le::Layer() : d.Layers[0];
}

Brick ReadBrick(const std::string& element)
{
    const kd::le::Layer l = ReadLayer(element);
    EXPECT_EQ(l.Bricks.size(), 1u);
    // Falls back to a default brick for the same reason, so the caller can go on and report its
    // own checks.
    return l.Bricks.empty() ? Brick() : l.Bricks[0];
}

// The text one description writes as the only object of a layer.
template <typename T>
std::string Written(const T& description)
{
    qv::misc::CXmlWriter writer(false);
    {
        // The inner block ends the layer element before the buffer is copied; the cut below relies
        // on its closing tag being in the text.
        qv::misc::CXmlElement layer(writer, "layer");
        description.Write(layer);
    }
    void* data = nullptr;
    size_t size = 0;
    EXPECT_TRUE(writer.CopyToBuffer(&data, &size));
    // Copied before the free: the buffer belongs to the caller once CopyToBuffer has filled in the
    // pointer.
    std::string text(static_cast<const char*>(data), size);
    free(data);
    // The first line break after a closing bracket ends the layer's opening tag, and + 2 steps
    // over those two characters. The cut ends at the last closing layer tag, so what remains is
    // the object's own text with its final line break.
    const size_t start = text.find(">\n") + 2;
    return text.substr(start, text.rfind("</layer>") - start);
}

} // namespace

TEST(BrickDescription, FlagsAreNormalisedAfterReading)
{
    struct Case
    {
        const char* flags;
        uint32_t expected;
    };
    // Bit 8 is cleared on reading and turned into 16 and 32: 8 gives 48, 9 = 1 + 8 gives 49, and
    // 56 = 8 + 16 + 32 gives 48. Without bit 8 nothing changes, so 16 stays 16. With all bits set,
    // only bit 8 goes. A null stands for an absent attribute.
    const Case cases[] = {{nullptr, 0}, {"8", 48}, {"9", 49}, {"56", 48}, {"16", 16}, {"4294967295", 0xFFFFFFF7u}};
    for (const Case& c : cases)
    {
        const std::string attr = c.flags ? std::string(" flags=\"") + c.flags + "\"" : std::string();
        EXPECT_EQ(ReadBrick("<brick" + attr + "/>").Flags, c.expected) << (c.flags ? c.flags : "absent");
    }
}

TEST(BrickDescription, DefaultsReadAndWrite)
{
    const Brick fresh = ReadBrick("<brick/>");
    EXPECT_EQ(fresh.Template, nullptr);
    EXPECT_EQ(fresh.Mass, 1.0f);
    EXPECT_EQ(fresh.Hp, 1);
    EXPECT_EQ(fresh.LightK, 1.0f);
    EXPECT_EQ(fresh.Color, qv::graphics::Color(255, 255, 255, 255));
    EXPECT_EQ(Written(fresh),
              "<brick id=\"\" pos=\"0 0\" size=\"0 0\" color=\"-1\" angle=\"0\" layer=\"0\" template=\"\" ps=\"0\" "
              "restrain_dir=\"0 0\" mass=\"1\" hp=\"1\" flags=\"0\" score=\"0\" lightk=\"1\" b_group=\"\" "
              "script0=\"\" script1=\"\" script2=\"\" >\n"
              "<anim beh=\"0\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" />\n</brick>\n");

    // From here on template ids such as red can be found; the brick above was read without them.
    leveltest::BrickTemplates templates;
    // The element's own numbers stand beside the template's: red has mass 1.5, hp 2 and score 10,
    // yet 0.5, 4 and -3 are expected below. Naming a template in XML sets the pointer and does not
    // apply its values.
    const Brick b = ReadBrick("<brick template=\"red\" ps=\"2\" mass=\"0.5\" hp=\"4\" score=\"-3\" lightk=\"0.25\" "
                              "restrain_dir=\"1 1\" b_group=\"u\" script1=\"s\">"
                              "<bonus id=\"b\" chance=\"0.5\"/><bonus id=\"a\" chance=\"1\"/>"
                              "<bonus id=\"b\" chance=\"0.9\"/></brick>");
    ASSERT_NE(b.Template, nullptr);
    EXPECT_EQ(b.Template->GetId(), "red");
    EXPECT_EQ(b.PhysicalState, 2);
    EXPECT_EQ(b.Mass, 0.5f);
    EXPECT_EQ(b.Hp, 4);
    EXPECT_EQ(b.Score, -3);
    EXPECT_EQ(b.LightK, 0.25f);
    EXPECT_EQ(b.RestrainDir.X, 1.0f);
    EXPECT_EQ(b.BGroup, "u");
    EXPECT_EQ(b.Scripts[1], "s");
    EXPECT_TRUE(b.Effects.empty()) << "the template's effects come only through SetTemplate";
    ASSERT_EQ(b.Bonuses.size(), 2u);
    EXPECT_EQ(b.Bonuses.at("b"), 0.5f) << "a repeated id keeps its first chance";
    const std::string text = Written(b);
    EXPECT_NE(text.find("template=\"red\" ps=\"2\""), std::string::npos) << text;
    // Bonuses are written sorted by id, a before b, although b came first in the input. A fraction
    // is written with three decimals, a whole number with none.
    EXPECT_NE(text.find("<bonus id=\"a\" chance=\"1\" />\n<bonus id=\"b\" chance=\"0.500\" />"), std::string::npos)
        << text;

    // An unknown template id leaves no template and is written back as it
    // was (a shared level keeps its bricks for a player who has the template);
    // a template chosen later replaces it.
    for (const char* id : {"no_such", "", "a&b \"c\""})
    {
        // The id is escaped before it goes into the attribute, as the last one contains an
        // ampersand, a space and quotes.
        Brick lost = ReadBrick(std::string("<brick template=\"") + qv::misc::EscapeXml(id) + "\"/>");
        EXPECT_EQ(lost.Template, nullptr) << id;
        EXPECT_NE(Written(lost).find(std::string("template=\"") + qv::misc::EscapeXml(id) + "\""),
                  std::string::npos)
            << id << ": " << Written(lost);
        // Writing and reading once more gives the id back unescaped, so it survives repeated
        // saves.
        EXPECT_EQ(ReadBrick(Written(lost)).UnknownTemplateId, id);
        // Once a template is set it takes precedence over the remembered id when the brick is
        // written.
        lost.SetTemplate(templates.Get("red"));
        EXPECT_NE(Written(lost).find("template=\"red\""), std::string::npos) << id;
    }
}

TEST(BrickDescription, EffectsOfUnknownKindReadAsOneEntryAndVanishWhenWritten)
{
    const Brick b = ReadBrick("<brick><effect id=\"x\" type=\"no_such_effect\"/>"
                              "<predefined_effect id=\"missing\"/>"
                              "<effect id=\"w\" type=\"float_effect\" period=\"200\" amplitude=\"2\"/></brick>");
    // The two unresolved effects still take up a place each, which is why the known one is found
    // at index 2.
    ASSERT_EQ(b.Effects.size(), 3u);
    EXPECT_EQ(b.Effects[2]->GetId(), "w");
    const std::string text = Written(b);
    const Brick again = ReadBrick(text);
    // Only the known effect reached the text, so after the round trip it has moved from index 2 to
    // 0.
    ASSERT_EQ(again.Effects.size(), 1u) << text;
    EXPECT_TRUE(again.Effects[0]->IsEqual(b.Effects[2]));
}

TEST(BrickDescription, SetTemplateFitsTheSizeOfABrickThatHadATemplate)
{
    leveltest::BrickTemplates templates;
    struct Case
    {
        const char* id;
        float width, height;
        int score, hp;
    };
    // The brick is 40 by 10 before the change and keeps its width; the height follows the new
    // template. For tri it is 40 * sqrt(3) / 2, about 34.641, the height of an equilateral
    // triangle with side 40. With red it stays 10. The first row shows that setting the same
    // template again also fits the size.
    const Case cases[] = {{"blue", 40, 40, 20, 5}, {"tri", 40, 34.641014f, 30, 1}, {"red", 40, 10, 10, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        Brick b;
        // This first call matters: on a brick without a template the second one would take the
        // template's physical values too, and the mass and flags set below would be lost.
        b.SetTemplate(templates.Get("blue"));
        b.Size = qv::misc::Vector<float>(40, 10);
        b.Mass = 7;
        b.Flags = 3;
        // Emptied so that the effects counted at the end can only come from the second call.
        b.Effects.clear();
        b.SetTemplate(templates.Get(c.id));
        // Compares addresses: the brick refers to the template object itself, not to a copy of it.
        EXPECT_EQ(b.Template.get(), &templates.Get(c.id));
        // FLOAT_EQ leaves room for rounding, since the height for tri is an irrational number.
        EXPECT_FLOAT_EQ(b.Size.X, c.width);
        EXPECT_FLOAT_EQ(b.Size.Y, c.height);
        EXPECT_EQ(b.Score, c.score);
        EXPECT_EQ(b.Hp, c.hp);
        EXPECT_EQ(b.Mass, 7.0f);
        EXPECT_EQ(b.Flags, 3u);
        EXPECT_EQ(b.Effects.size(), templates.Get(c.id).GetEffects().size());
    }
    // Negative sizes are not kept.
    Brick b;
    b.SetTemplate(templates.Get("red"));
    // The brick already has a template, so its size is fitted and not taken over; each negative
    // side ends up as 0.
    b.Size = qv::misc::Vector<float>(-5, -3);
    b.SetTemplate(templates.Get("red"));
    EXPECT_EQ(b.Size.X, 0.0f);
    EXPECT_EQ(b.Size.Y, 0.0f);
}

TEST(BrickDescription, SetTemplateOnAFreshBrickTakesThePhysicalValues)
{
    leveltest::BrickTemplates templates;
    const kd::CBrickTemplate& red = templates.Get("red");
    Brick b;
    // An effect put in beforehand tells replacing from appending: two entries would remain if the
    // template's effects were added to the list.
    b.Effects.push_back(new kd::CBaseEffectData("old", "old"));
    b.SetTemplate(red);
    EXPECT_EQ(b.Mass, 1.5f);
    EXPECT_EQ(b.LightK, 0.5f);
    EXPECT_EQ(b.Size.X, 50.0f);
    EXPECT_EQ(b.Size.Y, 26.0f);
    EXPECT_EQ(b.Angle, 0.25f);
    EXPECT_EQ(b.Flags, 4u);
    EXPECT_EQ(b.PhysicalState, 3);
    EXPECT_EQ(b.RestrainDir.X, 1.0f);
    EXPECT_EQ(b.Score, 10);
    EXPECT_EQ(b.Hp, 2);
    ASSERT_EQ(b.Effects.size(), 1u) << "the template's effects replace the brick's";
    ASSERT_EQ(red.GetEffects().size(), 1u);
    // Different pointers with equal content: changing a brick's effect must not reach the template
    // or other bricks made from it.
    EXPECT_NE(b.Effects[0].get(), red.GetEffects()[0].get()) << "cloned, never shared";
    EXPECT_TRUE(b.Effects[0]->IsEqual(red.GetEffects()[0]));
}

TEST(SpecialObjectDescription, ParameterClassFollowsTheTemplateId)
{
    gametest::InstallGroup("SpecialObjects",
                           "<SpecialObjects><special_object id=\"black_hole_special_object\" image_id=\"hole_img\" "
                           "particle_id=\"hole_fx\"/></SpecialObjects>");
    // The attribute name is part of the format and has to be spelled the same way when reading and
    // writing. The first three objects also carry an attribute that belongs to another parameter
    // class, to show that it is ignored.
    const kd::le::Layer l = ReadLayer(
        "<special_object id=\"h\" tepmlate=\"black_hole_special_object\" radius=\"50\" clockwise=\"true\" "
        "size=\"64 32\" exit_portal=\"ignored\"/>"
        "<special_object id=\"p\" tepmlate=\"entrance_portal_special_object\" exit_portal=\"out &quot;&lt;2&amp;\" "
        "radius=\"5\"/>"
        "<special_object id=\"w\" tepmlate=\"wind_special_object\" radius=\"9\" exit_portal=\"x\"/>"
        "<special_object id=\"n\"/>");
    ASSERT_EQ(l.SpecialObjects.size(), 4u);

    const SpecialObject& hole = l.SpecialObjects[0];
    // The parameters are held through a base pointer, so the dynamic cast tells which class the
    // reader created.
    const auto* holeParams = dynamic_cast<const kd::le::CBlackHoleParam*>(hole.Params.get());
    ASSERT_NE(holeParams, nullptr);
    EXPECT_EQ(holeParams->Radius, 50.0f);
    EXPECT_EQ(holeParams->Mass, 0.0f);
    EXPECT_TRUE(holeParams->Clockwise);
    // The image and particle ids are not in the element; they come from the installed group.
    EXPECT_EQ(hole.ImageId, "hole_img");
    EXPECT_EQ(hole.ParticleId, "hole_fx");
    EXPECT_EQ(hole.Size.X, 64.0f) << "the element's size wins over the template image's";
    EXPECT_EQ(Written(hole), "<special_object id=\"h\" pos=\"0 0\" size=\"64 32\" color=\"-1\" angle=\"0\" layer=\"0\" "
                             "tepmlate=\"black_hole_special_object\" radius=\"50\" mass=\"0\" clockwise=\"true\" >\n"
                             "<anim beh=\"0\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" />\n</special_object>\n");

    const SpecialObject& portal = l.SpecialObjects[1];
    const auto* portalParams = dynamic_cast<const kd::le::CPortalParam*>(portal.Params.get());
    ASSERT_NE(portalParams, nullptr);
    // Entities are decoded on reading and, as the text check below shows, put back on writing.
    EXPECT_EQ(portalParams->ExitPortal, "out \"<2&");
    // The group has no portal entry, yet the portal parameters were created: the class depends on
    // the id text, not on finding a template.
    EXPECT_TRUE(portal.ImageId.empty()) << "no template matched";
    const std::string portalText = Written(portal);
    EXPECT_NE(portalText.find("tepmlate=\"entrance_portal_special_object\" exit_portal=\"out &quot;&lt;2&amp;\" >"),
              std::string::npos)
        << portalText;
    EXPECT_EQ(portalText.find("radius"), std::string::npos);

    // The wind object and the one without a template id get parameters too, never null, but of
    // neither special class. Their stray radius and exit_portal are therefore not written.
    for (size_t i : {2u, 3u})
    {
        const SpecialObject& plain = l.SpecialObjects[i];
        ASSERT_NE(plain.Params, nullptr);
        EXPECT_EQ(dynamic_cast<const kd::le::CBlackHoleParam*>(plain.Params.get()), nullptr);
        EXPECT_EQ(dynamic_cast<const kd::le::CPortalParam*>(plain.Params.get()), nullptr);
        const std::string text = Written(plain);
        EXPECT_EQ(text.find("radius"), std::string::npos) << text;
        EXPECT_EQ(text.find("exit_portal"), std::string::npos) << text;
    }

    // Copies never share parameters.
    SpecialObject copy = portal;
    ASSERT_NE(copy.Params, nullptr);
    EXPECT_NE(copy.Params.get(), portal.Params.get());
    // The static cast is valid because a copy has the same parameter class as its source, which
    // was checked above for portal.
    static_cast<kd::le::CPortalParam&>(*copy.Params).ExitPortal = "changed";
    EXPECT_EQ(portalParams->ExitPortal, "out \"<2&");
    // Assigning over an object with other parameters has to replace them by a clone of the
    // source's class, so the portal parameters give way to black hole ones.
    copy = hole;
    EXPECT_NE(copy.Params.get(), hole.Params.get());
    EXPECT_NE(dynamic_cast<const kd::le::CBlackHoleParam*>(copy.Params.get()), nullptr);

    // The group outlives this test, so an empty one is put back to keep the entry from tests that
    // run later in the same process.
    gametest::InstallGroup("SpecialObjects", "<SpecialObjects/>");
}

TEST(PointLightAndImageDescriptions, DefaultsReadAndWrite)
{
    const kd::le::Layer l = ReadLayer("<point_light id=\"a\"/><point_light inner_circle=\"5\" outer_circle=\"6.5\"/>"
                                      "<image id=\"i\" image_id=\"pic\" pos=\"1 2\"/>");
    ASSERT_EQ(l.PointLights.size(), 2u);
    EXPECT_EQ(l.PointLights[0].InnerCircle, 30.0f);
    EXPECT_EQ(l.PointLights[0].OuterCircle, 100.0f);
    // The fields common to layer objects come first, then the light's own two: 5 is written as it
    // is, 6.5 as 6.500.
    EXPECT_EQ(Written(l.PointLights[1]),
              "<point_light id=\"\" pos=\"0 0\" size=\"0 0\" color=\"-1\" angle=\"0\" layer=\"0\" inner_circle=\"5\" "
              "outer_circle=\"6.500\" >\n<anim beh=\"0\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" />\n</point_light>\n");
    ASSERT_EQ(l.Images.size(), 1u);
    EXPECT_STREQ(l.Images[0].Info.GetImageId().c_str(), "pic");
    EXPECT_EQ(Written(l.Images[0]), "<image id=\"i\" pos=\"1 2\" size=\"0 0\" color=\"-1\" angle=\"0\" layer=\"0\" "
                                    "image_id=\"pic\" >\n<anim beh=\"0\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" />\n</image>\n");

    // An image id longer than its fixed capacity is cut, with a log line.
    qvtest::CLogCapture log;
    const kd::le::Layer longId = ReadLayer("<image image_id=\"" + std::string(120, 'x') + "\"/>");
    ASSERT_EQ(longId.Images.size(), 1u);
    // Of 120 characters the first 87 are kept; the image itself is still read.
    EXPECT_EQ(std::string(longId.Images[0].Info.GetImageId().c_str()), std::string(87, 'x'));
    EXPECT_GE(log.lines.size(), 1u);
}
