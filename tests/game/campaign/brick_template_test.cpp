// Brick templates: reader defaults and clamps, shape sizes, pictures, the
// written element, deep copies and the lookup over the template sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "BrickDataFixture.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/KDSettings.h"

using namespace kd;
using gametest::ParseElement;

namespace {

// Turns short brick_template elements into templates and checks what the getters, the picture
// lookup and the written element give back. Read goes from XML text to a template and Written from
// a template to text, so a test can compare single values, whole texts or a round trip of both.
// The effect definitions are a fixture member and so are in place before a test body runs. A
// derived fixture adds a temp working directory for templates that come from settings files; it
// works on the settings singleton, which outlives a test, and clears it afterwards.
struct BrickTemplates : ::testing::Test
{
    gametest::BrickEffectDefinitions definitions;

    // The parsed document is a local and dies on return, so the template must have taken over all
    // it needs from the element by then.
    static BrickTemplatePtr Read(const std::string& xml)
    {
        qv::core::CSettings doc;
        return BrickTemplatePtr(new CBrickTemplate(ParseElement(doc, xml)));
    }
    // SaveXml adds the element below a parent that WrittenUnder supplies. The text returned starts
    // at the brick_template tag, without that parent, so it can be passed straight back to Read.
    static std::string Written(const CBrickTemplate& t)
    {
        return gametest::WrittenUnder([&](qv::misc::CXmlElement& parent) { t.SaveXml(parent); });
    }
};

// There are two separate sets of defaults, one for a template made in code and one for attributes
// absent from an element. Changing one does not change the other, and both are pinned here.
TEST_F(BrickTemplates, ConstructorAndReaderDefaultsDiffer)
{
    CBrickTemplate made;
    EXPECT_EQ(made.GetId(), "");
    EXPECT_EQ(made.GetSetting(), "") << "no set is loaded";
    EXPECT_EQ(made.GetShape(), CBrickTemplate::ShapeRectangle);
    EXPECT_EQ(made.GetShapeSize(), qv::misc::Vector<float>(50, 26));
    EXPECT_EQ(made.GetMaxHp(), 3);
    EXPECT_EQ(made.GetHpFromHardSide(), 20);
    EXPECT_EQ(made.GetMass(), 1.0f);
    EXPECT_EQ(made.GetLightCoefficient(), 1.0f);
    EXPECT_EQ(made.GetFlags(), 0u);
    EXPECT_EQ(made.GetPhysicalState(), CBrickTemplate::PhysicalDynamic);
    EXPECT_FALSE(made.GetDestroyEffect());
    EXPECT_TRUE(made.GetEffects().empty());
    EXPECT_EQ(made.FindImage(1), nullptr);
    EXPECT_EQ(made.GetLastPicture(), nullptr);

    // An absent attribute does not keep the constructor's value: the size drops from 50 x 26 to 0
    // x 0, max hit points from 3 to 1, those of the hard side from 20 to 1, and mass and light
    // from 1 to 0.
    BrickTemplatePtr read = Read("<brick_template/>");
    EXPECT_EQ(read->GetShapeSize(), qv::misc::Vector<float>(0, 0));
    EXPECT_EQ(read->GetMaxHp(), 1);
    EXPECT_EQ(read->GetHpFromHardSide(), 1);
    EXPECT_EQ(read->GetMass(), 0.0f);
    EXPECT_EQ(read->GetLightCoefficient(), 0.0f);
    EXPECT_EQ(read->GetSetting(), "");
}

TEST_F(BrickTemplates, ShapeSizesAndClamps)
{
    // The shape decides how much of the size counts. A circle (2) uses its width for both sides,
    // so 40 10 becomes 40 x 40. A triangle (1) is equilateral: its height is width * sqrt(3) / 2,
    // so 60 gives 51.96 whatever height was written. A rectangle (0), also the shape when none is
    // given, keeps both numbers; a negative or missing one becomes 0.
    struct Case
    {
        const char* attributes;
        float width, height;
    } sizes[] = {
        {"shape=\"1\" size=\"60 10\"", 60, 51.961524f},
        {"shape=\"2\" size=\"40 10\"", 40, 40},
        {"shape=\"0\" size=\"40 10\"", 40, 10},
        {"size=\"-5 7\"", 0, 7},
        {"shape=\"7\" size=\"10 99\"", 10, 8.660254f}, // unknown shapes are triangles
        {"size=\"12\"", 12, 0},
        {"size=\"\"", 0, 0},
    };
    for (const Case& c : sizes)
    {
        BrickTemplatePtr t = Read(std::string("<brick_template ") + c.attributes + "/>");
        // The triangle heights are rounded square roots, so the sizes are compared with a
        // tolerance, unlike the exact comparisons of the clamp cases below.
        EXPECT_NEAR(t->GetShapeSize().X, c.width, 1e-4) << c.attributes;
        EXPECT_NEAR(t->GetShapeSize().Y, c.height, 1e-4) << c.attributes;
    }

    // Both hit point values have a floor of 1, mass has a floor of 0 and light is held between 0
    // and 1. The nan row needs care when the clamp is changed: every ordered comparison with NaN
    // is false, so a bare "mass < 0" test would let it through.
    struct Clamp
    {
        const char* attributes;
        int maxHp, hard;
        float mass, light;
    } clamps[] = {
        {"max_hp=\"0\" hp_from_hard_side=\"0\"", 1, 1, 0, 0},
        {"max_hp=\"-3\" hp_from_hard_side=\"-1\" mass=\"-2\" light_k=\"1.5\"", 1, 1, 0, 1},
        {"max_hp=\"5\" hp_from_hard_side=\"4\" mass=\"2.5\" light_k=\"0.25\"", 5, 4, 2.5f, 0.25f},
        {"light_k=\"-1\" mass=\"nan\"", 1, 1, 0, 0},
    };
    for (const Clamp& c : clamps)
    {
        BrickTemplatePtr t = Read(std::string("<brick_template ") + c.attributes + "/>");
        EXPECT_EQ(t->GetMaxHp(), c.maxHp) << c.attributes;
        EXPECT_EQ(t->GetHpFromHardSide(), c.hard) << c.attributes;
        EXPECT_EQ(t->GetMass(), c.mass) << c.attributes;
        EXPECT_EQ(t->GetLightCoefficient(), c.light) << c.attributes;
    }
}

TEST_F(BrickTemplates, TextThatIsNotANumberLoadsWithTheDefaultAndALogLine)
{
    // The capture has to exist before Read, because the lines it counts are logged while the
    // element is parsed.
    qvtest::CLogCapture log;
    BrickTemplatePtr t = Read("<brick_template id=\"t\" max_hp=\"abc\" score=\"abc\" flag=\"x1\" size=\"40 10\"/>");
    EXPECT_EQ(t->GetId(), "t");
    EXPECT_EQ(t->GetMaxHp(), 1);
    EXPECT_EQ(t->GetScore(), 0);
    EXPECT_EQ(t->GetFlags(), 0u);
    EXPECT_EQ(t->GetShapeSize(), qv::misc::Vector<float>(40, 10)) << "the rest loads";
    // The log must name the attribute as well as quote the bad text. Only a minimum is asked for,
    // since max_hp and score both hold "abc" and the number of lines is left open.
    EXPECT_GE(log.Count("max_hp"), 1);
    EXPECT_GE(log.Count("score"), 1);
    EXPECT_GE(log.Count("\"abc\""), 1);
}

TEST_F(BrickTemplates, PicturesByHitPoints)
{
    // The key of a picture is its hp, limited to 0 to max_hp: 9 is cut to 4 and -2 is raised to 0.
    // Where hp is absent, empty or 0 the pictures are numbered in document order, so a, b and c
    // get 1, 2 and 3. The sound child adds no picture.
    BrickTemplatePtr t = Read("<brick_template max_hp=\"4\">"
                              "<image image_id=\"a\"/><image image_id=\"b\" hp=\"\"/><image image_id=\"c\" hp=\"0\"/>"
                              "<image image_id=\"d\" hp=\"9\" rect=\"1 2 3 4\" color=\"#200 10 20 30\"/>"
                              "<image image_id=\"e\" hp=\"-2\"/><sound id=\"ignored\"/></brick_template>");
    ASSERT_EQ(t->GetPictures().size(), 5u);
    // Listed by ascending key, the order in which the pictures are walked, not in document order:
    // e comes last in the element but has key 0.
    const char* ids[] = {"e", "a", "b", "c", "d"}; // keys 0 to 4
    int key = 0;
    for (const auto& p : t->GetPictures())
    {
        EXPECT_EQ(p.first, key);
        EXPECT_STREQ(p.second.GetImageId().c_str(), ids[key]);
        ++key;
    }
    const qv::graphics::CImage& d = t->GetPictures().at(4).GetImage();
    EXPECT_EQ(d.GetRect().X, 1.0f);
    EXPECT_EQ(d.GetRect().Height, 4.0f);
    // The # form lists alpha, red, green and blue in decimal: 200, 10, 20, 30 are C8, 0A, 14, 1E
    // in hex.
    EXPECT_EQ(d.GetColor().ToARGB(), 0xC80A141Eu);
    EXPECT_EQ(t->GetPictures().at(1).GetImage().GetColor().ToARGB(), 0u) << "a missing colour is 0 in all channels";
    // The last picture is the one with the highest key, here d at 4.
    EXPECT_STREQ(t->GetLastPicture()->GetImageId().c_str(), "d");

    // An entry already there is replaced.
    t->AddPicture(2, ImageInfo(qv::String<char, 88>("new")));
    EXPECT_STREQ(t->FindImage(2)->GetImageId().c_str(), "new");
    EXPECT_EQ(t->GetPictures().size(), 5u);

    BrickTemplatePtr two = Read("<brick_template max_hp=\"9\"><image image_id=\"one\" hp=\"1\"/>"
                                "<image image_id=\"three\" hp=\"3\"/></brick_template>");
    // FindImage returns the picture with the largest key that is not above the hit points. With
    // keys 1 and 3, a brick at 2 still shows "one" and a brick at 7 shows "three"; below the
    // lowest key there is no picture and the result is null.
    struct Case
    {
        int hp;
        const char* id;
    } cases[] = {{0, nullptr}, {-4, nullptr}, {1, "one"}, {2, "one"}, {3, "three"}, {7, "three"}};
    for (const Case& c : cases)
    {
        const ImageInfo* found = two->FindImage(c.hp);
        if (!c.id)
            EXPECT_EQ(found, nullptr) << c.hp;
        else
        {
            ASSERT_NE(found, nullptr) << c.hp;
            EXPECT_STREQ(found->GetImageId().c_str(), c.id) << c.hp;
        }
    }
}

TEST_F(BrickTemplates, DestructionAndGemRecords)
{
    // The gem_effect attribute ends up as an ordinary record at the front of the effect list,
    // ahead of the child elements, and leaves the destroy effect unset. Code that indexes the list
    // has to allow for that shift.
    BrickTemplatePtr gem = Read("<brick_template gem_effect=\"gem_red\">"
                                "<effect id=\"f\" type=\"float_effect\" period=\"100\"/></brick_template>");
    EXPECT_FALSE(gem->GetDestroyEffect());
    ASSERT_EQ(gem->GetEffects().size(), 2u);
    EXPECT_EQ(gem->GetEffects()[0]->GetTypeName(), "gem_brick_effect") << "the gem record comes first";
    EXPECT_EQ(gem->GetEffects()[1]->GetTypeName(), "float_effect");

    // The destruction record is held apart from the effect list, which stays empty.
    BrickTemplatePtr boom = Read("<brick_template destruction_effect=\"boom\"/>");
    ASSERT_TRUE(boom->GetDestroyEffect());
    EXPECT_EQ(boom->GetDestroyEffect()->GetId(), "boom");
    // The cast gives null for a record of another class, so this checks the class made for the
    // attribute and not just its id.
    EXPECT_TRUE(dynamic_cast<CDestructionEffectData*>(boom->GetDestroyEffect().get()));
    EXPECT_TRUE(boom->GetEffects().empty());

    // With both attributes present each record goes to its own place and neither displaces the
    // other.
    BrickTemplatePtr both = Read("<brick_template destruction_effect=\"boom\" gem_effect=\"gem_red\"/>");
    ASSERT_TRUE(both->GetDestroyEffect());
    EXPECT_EQ(both->GetDestroyEffect()->GetTypeName(), "destruction_effect");
    ASSERT_EQ(both->GetEffects().size(), 1u);
    EXPECT_EQ(both->GetEffects()[0]->GetId(), "gem_red");

    // Written back: the gem as a predefined_effect child, no gem_effect
    // attribute, an empty destruction_effect; read again it is the same.
    const std::string text = Written(*gem);
    EXPECT_EQ(text.find("gem_effect"), std::string::npos);
    EXPECT_NE(text.find("destruction_effect=\"\""), std::string::npos);
    BrickTemplatePtr back = Read(text);
    EXPECT_FALSE(back->GetDestroyEffect());
    ASSERT_EQ(back->GetEffects().size(), 2u);
    // The two templates hold separate record objects, so they are compared by content with IsEqual
    // rather than by pointer.
    EXPECT_TRUE(back->GetEffects()[0]->IsEqual(gem->GetEffects()[0]));
    EXPECT_TRUE(back->GetEffects()[1]->IsEqual(gem->GetEffects()[1]));
}

TEST_F(BrickTemplates, WrittenElementReadsBackWhole)
{
    const std::string xml =
        "<brick_template id=\"red &amp; gold\" shape=\"0\" size=\"48.5 20\" max_hp=\"3\" mass=\"2.25\" angle=\"0.5\" "
        "score=\"150\" flag=\"4294967295\" light_k=\"0.75\" physical_state=\"4\" move_restraint=\"1 0\" "
        "hp_from_hard_side=\"5\" feed_back=\"shake\" destruction_effect=\"boom\" sound=\"hit\" "
        "invulnerable_sound=\"clang\" gem_effect=\"gem_red\">"
        "<image hp=\"3\" image_id=\"full\" rect=\"0 0 48 20\" color=\"4294967295\"/>"
        "<image hp=\"1\" image_id=\"broken\" rect=\"0 0 48.5 20\" color=\"#128 1 2 3\"/>"
        "<image hp=\"2\" image_id=\"half\" rect=\"0 0 48 20\" color=\"-16711936\"/>"
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha_change_time=\"100\"/>"
        "<predefined_effect id=\"glow\"/><predefined_effect id=\"nothing_known\"/>"
        "</brick_template>";
    BrickTemplatePtr t = Read(xml);
    const std::string written = Written(*t);
    // The text is normalised, not copied. Pictures come out by ascending hp, fractions get three
    // decimals while whole numbers stay bare, flags and colours are printed as signed 32-bit
    // numbers (4294967295 becomes -1), and phasing values missing from the input appear with their
    // defaults, alpha 127 and offset 0. The gem leads the effects as a predefined_effect.
    EXPECT_EQ(written,
              "<brick_template id=\"red &amp; gold\" shape=\"0\" size=\"48.500 20\" max_hp=\"3\" mass=\"2.250\" "
              "angle=\"0.500\" score=\"150\" flag=\"-1\" light_k=\"0.750\" physical_state=\"4\" move_restraint=\"1 0\" "
              "hp_from_hard_side=\"5\" feed_back=\"shake\" destruction_effect=\"boom\" sound=\"hit\" "
              "invulnerable_sound=\"clang\" >\n"
              "<image hp=\"1\" image_id=\"broken\" rect=\"0 0 48.500 20\" color=\"-2147417597\" />\n"
              "<image hp=\"2\" image_id=\"half\" rect=\"0 0 48 20\" color=\"-16711936\" />\n"
              "<image hp=\"3\" image_id=\"full\" rect=\"0 0 48 20\" color=\"-1\" />\n"
              "<predefined_effect id=\"gem_red\" pre_draw=\"true\" texture=\"gem_red_tex\" />\n"
              "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha=\"127\" "
              "phasing_alpha_change_time=\"100\" phasing_time_offset=\"0\" />\n"
              "<predefined_effect id=\"glow\" />\n"
              "</brick_template>\n");

    // A second trip must give the same text, so one pass through the writer is enough to reach the
    // stable form.
    BrickTemplatePtr back = Read(written);
    EXPECT_EQ(Written(*back), written);
    EXPECT_EQ(back->GetId(), "red & gold");
    // The flags were written as -1; read back as unsigned they have all 32 bits set again.
    EXPECT_EQ(back->GetFlags(), 0xFFFFFFFFu);
    // Colours read from either decimal form and are written signed.
    EXPECT_EQ(back->GetPictures().at(1).GetImage().GetColor().ToARGB(), 0x80010203u);
    EXPECT_EQ(back->GetPictures().at(2).GetImage().GetColor().ToARGB(), 0xFF00FF00u);
    EXPECT_EQ(back->GetPictures().at(3).GetImage().GetColor().ToARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(back->GetMass(), 2.25f);
    EXPECT_EQ(back->GetRestrainDirection(), qv::misc::Vector<float>(1, 0));
    EXPECT_EQ(back->GetFeedBack(), "shake");
    EXPECT_EQ(back->GetSound(), "hit");
    EXPECT_EQ(back->GetInvulnerableSound(), "clang");
    ASSERT_TRUE(back->GetDestroyEffect());
    EXPECT_TRUE(back->GetDestroyEffect()->IsEqual(t->GetDestroyEffect()));
    // The unknown record vanishes: it wrote nothing.
    EXPECT_EQ(t->GetEffects().size(), 4u);
    // The records that return are gem_red, ph and glow; nothing_known took up a place in the first
    // template's list.
    EXPECT_EQ(back->GetEffects().size(), 3u);
}

TEST_F(BrickTemplates, CopiesAreDeep)
{
    BrickTemplatePtr t = Read("<brick_template id=\"t\" destruction_effect=\"boom\" gem_effect=\"gem_red\">"
                              "<image hp=\"1\" image_id=\"a\"/>"
                              "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"900\"/></brick_template>");
    // Equal text and IsEqual show that the content was copied, and differing pointers show that no
    // record is shared. The sizes are asserted before the loop indexes both lists. A failed ASSERT
    // leaves only this lambda, so the remaining ways of copying are still checked; "how" tells
    // which one failed.
    auto expectDeep = [&](const CBrickTemplate& copy, const char* how) {
        EXPECT_EQ(Written(copy), Written(*t)) << how;
        ASSERT_TRUE(copy.GetDestroyEffect()) << how;
        EXPECT_NE(copy.GetDestroyEffect().get(), t->GetDestroyEffect().get()) << how;
        EXPECT_TRUE(copy.GetDestroyEffect()->IsEqual(t->GetDestroyEffect())) << how;
        ASSERT_EQ(copy.GetEffects().size(), t->GetEffects().size()) << how;
        for (size_t i = 0; i < copy.GetEffects().size(); ++i)
        {
            EXPECT_NE(copy.GetEffects()[i].get(), t->GetEffects()[i].get()) << how << i;
            EXPECT_TRUE(copy.GetEffects()[i]->IsEqual(t->GetEffects()[i])) << how << i;
        }
        EXPECT_STREQ(copy.FindImage(1)->GetImageId().c_str(), "a") << how;
    };
    CBrickTemplate constructed(*t);
    expectDeep(constructed, "copy constructor");
    CBrickTemplate assigned;
    assigned = *t;
    expectDeep(assigned, "assignment");
    BrickTemplatePtr cloned = t->Clone();
    // The returned pointer must be the only owner. A higher count would mean a reference that
    // nobody releases.
    EXPECT_EQ(cloned->GetRefCount(), 1u);
    expectDeep(*cloned, "Clone");

    // A change to the copy's record does not reach the template.
    boost::static_pointer_cast<CPhasingEffectData>(assigned.GetEffects()[1])->SetPeriod(5);
    // Index 1 is the phasing record because the gem record sits at 0. The static cast does not
    // check the class, so this index must follow any change to the order.
    EXPECT_EQ(boost::static_pointer_cast<CPhasingEffectData>(t->GetEffects()[1])->GetPeriod(), 900.0f);
}

// The template sets come from files in the working directory.
struct TemplateSets : BrickTemplates
{
    // Members are built in the order they are declared, so tmp must stay above cwd, which needs
    // its path. Destruction runs the other way round: cwd goes while the folder still exists.
    TemplateSets() : cwd(tmp.Path()) {}
    // Without the Clear, the sets would stay loaded for later tests, and a template made there
    // would report "stock" where ConstructorAndReaderDefaultsDiffer expects no set.
    ~TemplateSets() override { CKDSettings::Instance().Clear(); }
    qvtest::TempFolder tmp;
    qvtest::ScopedWorkingDirectory cwd;
};

TEST_F(TemplateSets, TheSettingsFileIsPreferredOverTheUserSettings)
{
    tmp.Write("properties/settings.xml",
              "<?xml version=\"1.0\"?><KDSettings><setting id=\"stock\"><BrickTemplates>"
              "<brick_template id=\"red\" score=\"10\" gem_effect=\"gem_red\"/>"
              "</BrickTemplates></setting></KDSettings>");
    tmp.Write("properties/usersettings.xml",
              "<?xml version=\"1.0\"?><UserKDSettings><setting id=\"mine\"><BrickTemplates>"
              "<brick_template id=\"red\" score=\"99\"/><brick_template id=\"blue\" score=\"5\"/>"
              "</BrickTemplates></setting></UserKDSettings>");
    // Both files must be written before Load, which reads them from the current working directory.
    CKDSettings::Instance().Load();

    BrickTemplatePtr red = FindBrickTemplate("red");
    ASSERT_TRUE(red);
    // The id "red" is in both files, with score 10 in the stock set and 99 in the user's. The
    // stock set is found first; "blue" exists only in the user set and is still reached.
    EXPECT_EQ(red->GetScore(), 10);
    EXPECT_EQ(red->GetSetting(), "stock");
    EXPECT_EQ(red->GetEffects().size(), 1u) << "templates of the sets read their effect records";
    // Both lookups hand out the same object and not a copy, so a change made through one pointer
    // shows through the other. Clone gives an independent template.
    EXPECT_EQ(red, CKDSettings::Instance().FindBrickTemplate("red"));
    EXPECT_EQ(FindBrickTemplate("blue")->GetSetting(), "mine");
    EXPECT_FALSE(FindBrickTemplate("green"));
    EXPECT_FALSE(FindBrickTemplate(""));

    // A made template belongs to the first loaded set.
    EXPECT_EQ(CBrickTemplate().GetSetting(), "stock");
}

} // namespace
