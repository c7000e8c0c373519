// Brick visual effect records: building from elements, clamps, defaults,
// written shapes, equality and clones.
#include <gtest/gtest.h>

#include <string>

#include "BrickDataFixture.h"
#include "game/scene/EffectData.h"

using namespace kd;
using gametest::ParseElement;
using gametest::WrittenUnder;

namespace {

// Each test hands XML text to Make, which parses it and lets CreateEffectData choose the record
// class. MakeAs then narrows the result to the expected class, and Written turns a record back
// into text. The tests name ids such as "gem_red", "glow" and "boom" without declaring them in
// their own XML, so the definitions member has to be alive while records are built.
struct EffectData : ::testing::Test
{
    gametest::BrickEffectDefinitions definitions;

    // The settings document is local and dies on return, so a record may not lean on the parsed
    // element afterwards. A null result is only recorded with EXPECT, because the ASSERT macros
    // cannot be used in a function that returns a value.
    EffectDataPtr Make(const std::string& xml)
    {
        qv::core::CSettings doc;
        EffectDataPtr data = CreateEffectData(ParseElement(doc, xml));
        EXPECT_TRUE(data) << xml;
        return data;
    }
    template <class T>
    boost::intrusive_ptr<T> MakeAs(const std::string& xml)
    {
        EffectDataPtr data = Make(xml);
        // The reference count lives in the object itself, so a second pointer made from the raw
        // one shares ownership and keeps the record alive after data goes out of scope. A record
        // of another class gives null here, and the next line reports its real type.
        boost::intrusive_ptr<T> typed(dynamic_cast<T*>(data.get()));
        EXPECT_TRUE(typed) << xml << " made a " << (data ? typeid(*data).name() : "null");
        return typed;
    }
    // The expected strings in this file show two shapes. A record that adds a child element yields
    // that child's line alone, while one that adds nothing, or only an attribute, yields the
    // parent element itself.
    static std::string Written(const EffectDataPtr& data)
    {
        return WrittenUnder([&](qv::misc::CXmlElement& parent) { data->Save(parent); });
    }
    /// An empty base record: no id, no type name, writes nothing.
    static void ExpectEmpty(const EffectDataPtr& data, const std::string& what)
    {
        // ASSERT leaves only this helper, which protects the dereferences below. A caller looping
        // over several inputs still goes on to the next one.
        ASSERT_TRUE(data) << what;
        // typeid compares the exact dynamic type, so a derived record with blank fields would fail
        // here, where a dynamic_cast to the base would let it pass.
        EXPECT_EQ(typeid(*data), typeid(CBaseEffectData)) << what;
        EXPECT_EQ(data->GetId(), "") << what;
        EXPECT_EQ(data->GetTypeName(), "") << what;
        EXPECT_EQ(Written(data), "<parent />\n") << what;
    }
};

TEST_F(EffectData, PhasingDefaultsAndClamps)
{
    // The change time is kept between 0 and the period, whichever of the two is larger. With
    // period 2000, 5000 becomes 2000. With period -500 the range runs from -500 to 0, so 100
    // becomes 0 and -900 becomes -500. A missing change time starts at 100 and is clamped like a
    // given one, which is why the empty case ends at 0.
    struct Case
    {
        const char* attributes;
        float period, change, offset;
        int alpha;
    } cases[] = {
        {"", 0, 0, 0, 127}, // the change time is clamped to the period 0
        {"phasing_period=\"2000\"", 2000, 100, 0, 127},
        {"phasing_period=\"2000\" phasing_alpha_change_time=\"5000\"", 2000, 2000, 0, 127},
        {"phasing_period=\"-500\" phasing_alpha_change_time=\"100\"", -500, 0, 0, 127},
        {"phasing_period=\"-500\" phasing_alpha_change_time=\"-900\"", -500, -500, 0, 127},
        {"phasing_period=\"1000\" phasing_alpha=\"40\" phasing_alpha_change_time=\"250.5\" phasing_time_offset=\"7\"",
         1000, 250.5f, 7, 40},
        {"phasing_period=\"\" phasing_alpha=\"\"", 0, 0, 0, 0}, // present but empty reads 0
    };
    for (const Case& c : cases)
    {
        auto p = MakeAs<CPhasingEffectData>(std::string("<effect id=\"ph\" type=\"phasing_effect\" ") + c.attributes +
                                            "/>");
        // The getters below dereference p, so a failed cast has to end the test here instead of
        // moving on to the next case.
        ASSERT_TRUE(p) << c.attributes;
        EXPECT_EQ(p->GetId(), "ph");
        EXPECT_EQ(p->GetTypeName(), "phasing_effect");
        // Exact float comparison works because the values in the table, 250.5 included, have an
        // exact binary form.
        EXPECT_EQ(p->GetPeriod(), c.period) << c.attributes;
        EXPECT_EQ(p->GetAlphaChangeTime(), c.change) << c.attributes;
        EXPECT_EQ(p->GetTimeOffset(), c.offset) << c.attributes;
        EXPECT_EQ(p->GetAlpha(), c.alpha) << c.attributes;
    }
}

TEST_F(EffectData, LightAndFloatDefaultsAndClamps)
{
    auto light = MakeAs<CLightEffectData>("<effect id=\"l\" type=\"light_effect\"/>");
    EXPECT_EQ(light->GetBigRadius(), 100.0f);
    EXPECT_EQ(light->GetSmallRadius(), 0.0f);
    EXPECT_EQ(light->GetColor().ToARGB(), 0xFFFFFFFFu);
    // The small radius follows the same rule as the phasing change time: it stays between 0 and
    // the big radius in either order. 80 against 50 becomes 50, -3 becomes 0, and -90 against -40
    // becomes -40. Without a big radius the default 100 is the limit, so 30 passes unchanged.
    struct Case
    {
        const char* attributes;
        float big, small;
    } cases[] = {
        {"big_radius=\"50\" small_radius=\"80\"", 50, 50},
        {"big_radius=\"50\" small_radius=\"-3\"", 50, 0},
        {"big_radius=\"-40\" small_radius=\"-90\"", -40, -40},
        {"small_radius=\"30\"", 100, 30},
    };
    for (const Case& c : cases)
    {
        auto l = MakeAs<CLightEffectData>(std::string("<effect id=\"l\" type=\"light_effect\" ") + c.attributes + "/>");
        EXPECT_EQ(l->GetBigRadius(), c.big) << c.attributes;
        EXPECT_EQ(l->GetSmallRadius(), c.small) << c.attributes;
    }

    // With no attributes the float record stands still: period and amplitude are both 0, and the
    // direction is counter-clockwise.
    auto still = MakeAs<CFloatEffectData>("<effect id=\"f\" type=\"float_effect\"/>");
    EXPECT_EQ(still->GetPeriod(), 0);
    EXPECT_EQ(still->GetAmplitude(), 0.0f);
    EXPECT_FALSE(still->IsClockwise());
    auto f = MakeAs<CFloatEffectData>(
        "<effect id=\"f\" type=\"float_effect\" period=\"4000\" amplitude=\"10.5\" clockwise=\"true\"/>");
    EXPECT_EQ(f->GetPeriod(), 4000);
    EXPECT_EQ(f->GetAmplitude(), 10.5f);
    EXPECT_TRUE(f->IsClockwise());
    // Only the exact text "true" is true.
    EXPECT_FALSE(MakeAs<CFloatEffectData>("<effect type=\"float_effect\" clockwise=\"TRUE\"/>")->IsClockwise());
}

TEST_F(EffectData, WrittenShapes)
{
    auto phasing = MakeAs<CPhasingEffectData>(
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha=\"127\" "
        "phasing_alpha_change_time=\"100\" phasing_time_offset=\"0.5\"/>");
    // Whole numbers are written without decimals and others with exactly three, so 2000 stays
    // "2000" while 0.5 becomes "0.500". The comparison is on the full text, so the order of the
    // attributes matters too.
    EXPECT_EQ(Written(phasing), "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha=\"127\" "
                                "phasing_alpha_change_time=\"100\" phasing_time_offset=\"0.500\" />\n");
    auto light = Make("<effect id=\"l\" type=\"light_effect\" big_radius=\"50.25\" small_radius=\"3\" color=\"#1 2 3 4\"/>");
    // The colour given in the input does not appear in the output. 50.25 gains a third decimal,
    // and the whole number 3 has none.
    EXPECT_EQ(Written(light), "<effect id=\"l\" type=\"light_effect\" big_radius=\"50.250\" small_radius=\"3\" />\n");
    auto floating = Make("<effect id=\"f\" type=\"float_effect\" period=\"4000\" amplitude=\"10\" clockwise=\"true\"/>");
    EXPECT_EQ(Written(floating),
              "<effect id=\"f\" type=\"float_effect\" period=\"4000\" amplitude=\"10\" clockwise=\"true\" />\n");
    // The input carries only the id. The texture and pre_draw values in the output were taken from
    // the definition when the record was built.
    EXPECT_EQ(Written(Make("<predefined_effect id=\"gem_red\"/>")),
              "<predefined_effect id=\"gem_red\" pre_draw=\"true\" texture=\"gem_red_tex\" />\n");
    EXPECT_EQ(Written(Make("<predefined_effect id=\"glow\"/>")), "<predefined_effect id=\"glow\" />\n");
    // The destruction record is an attribute of the parent itself.
    EXPECT_EQ(Written(Make("<brick_template destruction_effect=\"boom\"/>")), "<parent destruction_effect=\"boom\" />\n");
    // Ids are escaped, so any id reads back.
    EXPECT_EQ(Written(Make("<effect id=\"a&quot;&lt;b\" type=\"float_effect\"/>")),
              "<effect id=\"a&quot;&lt;b\" type=\"float_effect\" period=\"0\" amplitude=\"0\" clockwise=\"false\" />\n");
}

TEST_F(EffectData, WrittenRecordsReadBackEqual)
{
    // The fractions here, 200.125 and 2.5, fit in the three decimals the writer uses, so the text
    // loses nothing. The light record names no colour, because a colour other than white would not
    // survive the trip.
    const char* elements[] = {
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"1500\" phasing_alpha=\"30\" "
        "phasing_alpha_change_time=\"200.125\" phasing_time_offset=\"9\"/>",
        "<effect id=\"f\" type=\"float_effect\" period=\"700\" amplitude=\"2.5\" clockwise=\"true\"/>",
        "<effect id=\"l\" type=\"light_effect\" big_radius=\"70\" small_radius=\"20\"/>",
        "<predefined_effect id=\"gem_plain\"/>",
        "<predefined_effect id=\"glow\"/>",
    };
    for (const char* xml : elements)
    {
        EffectDataPtr original = Make(xml);
        // The written text goes through the same parser and factory as the original, so this
        // checks the element name, the type attribute and the number format together.
        EffectDataPtr back = Make(Written(original));
        EXPECT_TRUE(original->IsEqual(back)) << xml << " -> " << Written(original);
    }
    // The light colour is read but never written: it comes back white.
    auto coloured = MakeAs<CLightEffectData>("<effect id=\"l\" type=\"light_effect\" color=\"#200 10 20 30\"/>");
    // The four decimal numbers are alpha, red, green and blue: 200 is C8, 10 is 0A, 20 is 14 and
    // 30 is 1E.
    EXPECT_EQ(coloured->GetColor().ToARGB(), 0xC80A141Eu);
    auto back = MakeAs<CLightEffectData>(Written(coloured));
    EXPECT_EQ(back->GetColor().ToARGB(), 0xFFFFFFFFu);
    // Equality takes the colour into account, so a coloured light differs from its own reloaded
    // copy.
    EXPECT_FALSE(coloured->IsEqual(back));
}

TEST_F(EffectData, PredefinedRecordsTakeEverythingFromTheirDefinition)
{
    // The texture and pre_draw attributes contradict the definition on purpose. The checks below
    // show that the definition wins, and that the type name is the definition's own and not the
    // name of the element.
    auto gem = MakeAs<CImageEffectData>("<predefined_effect id=\"gem_red\" texture=\"other\" pre_draw=\"false\"/>");
    EXPECT_EQ(gem->GetId(), "gem_red");
    EXPECT_EQ(gem->GetTypeName(), "gem_brick_effect");
    // EXPECT_STREQ compares the characters, whereas EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(gem->GetImage().GetImageId().c_str(), "gem_red_tex");
    EXPECT_TRUE(gem->IsPreDraw());

    auto glow = MakeAs<CParticleEffectData>("<predefined_effect id=\"glow\" relative=\"false\"/>");
    EXPECT_EQ(glow->GetId(), "glow");
    EXPECT_EQ(glow->GetTypeName(), "particle_effect");
    EXPECT_EQ(glow->GetParticleId(), "glow");
    EXPECT_TRUE(glow->IsPreDraw());
    EXPECT_TRUE(glow->IsRelative());

    // Whatever cannot be built is an empty base record, never null.
    const char* empties[] = {
        "<predefined_effect id=\"boom\"/>",                  // an explosion definition
        "<predefined_effect id=\"no_such_definition\"/>",    // missing
        "<predefined_effect id=\"not_an_effect_element\"/>", // only direct "effect" children count
        "<predefined_effect/>",
        "<effect id=\"x\" type=\"gem_brick_effect\"/>", // inline only for the three kinds
        "<effect id=\"x\" type=\"nuke\"/>",
        "<effect id=\"x\"/>",
        "<brick_template id=\"t\"/>",
        "<brick_template destruction_effect=\"\" gem_effect=\"\"/>",
        "<something/>",
    };
    for (const char* xml : empties)
        ExpectEmpty(Make(xml), xml);
}

TEST_F(EffectData, EnclosingElementAttributes)
{
    // "destruction_effect" takes precedence over "gem_effect".
    auto both = MakeAs<CDestructionEffectData>("<brick_template destruction_effect=\"boom\" gem_effect=\"gem_red\"/>");
    EXPECT_EQ(both->GetId(), "boom");
    EXPECT_EQ(both->GetTypeName(), "destruction_effect");
    // Two hops: the destruction definition names the particle definition.
    ASSERT_TRUE(both->GetParticleData());
    EXPECT_EQ(both->GetParticleData()->GetId(), "boom_particles");
    EXPECT_EQ(both->GetParticleData()->GetTypeName(), "particle_effect");
    EXPECT_TRUE(both->GetParticleData()->IsRelative());

    // A missing hop still gives a particle part, with an empty identifier.
    for (const char* xml : {"<t destruction_effect=\"boom_nowhere\"/>", "<t destruction_effect=\"unknown\"/>"})
    {
        // Both ids still build a destruction record with a particle part. Only the identifier of
        // that part is empty, so code that reads the part needs no null check for a loaded record.
        auto d = MakeAs<CDestructionEffectData>(xml);
        ASSERT_TRUE(d && d->GetParticleData()) << xml;
        EXPECT_EQ(d->GetParticleData()->GetId(), "") << xml;
    }

    auto gem = MakeAs<CImageEffectData>("<brick_template gem_effect=\"gem_red\"/>");
    EXPECT_EQ(gem->GetId(), "gem_red");
    EXPECT_STREQ(gem->GetImage().GetImageId().c_str(), "gem_red_tex");
    // The class comes from the definition and not from the attribute: gem_effect gives an image
    // record for "gem_red" and a particle record for "glow".
    auto particles = MakeAs<CParticleEffectData>("<brick_template gem_effect=\"glow\"/>");
    EXPECT_EQ(particles->GetId(), "glow");
    // The id "boom" works under destruction_effect, but under gem_effect it gives the empty base
    // record.
    ExpectEmpty(Make("<brick_template gem_effect=\"boom\"/>"), "gem_effect naming an explosion");
}

TEST_F(EffectData, EqualityNeedsTheSameClassAndFields)
{
    const std::string base = "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha=\"127\" "
                             "phasing_alpha_change_time=\"100\" phasing_time_offset=\"0\"/>";
    EffectDataPtr a = Make(base);
    EXPECT_TRUE(a->IsEqual(Make(base)));
    // Each variant departs from the base in one value. Attributes left out fall back to the
    // defaults, alpha 127 and offset 0, which equal the base, so they add no second difference.
    const char* changed[] = {
        "<effect id=\"other\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha_change_time=\"100\"/>",
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2001\" phasing_alpha_change_time=\"100\"/>",
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha=\"128\" "
        "phasing_alpha_change_time=\"100\"/>",
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha_change_time=\"99\"/>",
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha_change_time=\"100\" "
        "phasing_time_offset=\"0.5\"/>",
    };
    for (const char* xml : changed)
        EXPECT_FALSE(a->IsEqual(Make(xml))) << xml;

    // Same identifier and type name but another class is never equal.
    boost::intrusive_ptr<CFloatEffectData> f(new CFloatEffectData("ph", "phasing_effect"));
    // These two are built with their constructors because the factory picks the class from the
    // type text, and so could not make a float record that calls itself "phasing_effect".
    boost::intrusive_ptr<CPhasingEffectData> p(new CPhasingEffectData("ph", "phasing_effect"));
    // The question is put from both sides, since a class check made by only one of the two classes
    // would otherwise go unnoticed.
    EXPECT_FALSE(p->IsEqual(f));
    EXPECT_FALSE(f->IsEqual(p));
    EXPECT_FALSE(p->IsEqual(nullptr));
    EXPECT_TRUE(EffectDataPtr(new CBaseEffectData("a", "b"))->IsEqual(EffectDataPtr(new CBaseEffectData("a", "b"))));

    EXPECT_FALSE(Make("<predefined_effect id=\"gem_red\"/>")->IsEqual(Make("<predefined_effect id=\"gem_plain\"/>")));
    EXPECT_FALSE(Make("<t destruction_effect=\"boom\"/>")->IsEqual(Make("<t destruction_effect=\"boom_nowhere\"/>")));
}

TEST_F(EffectData, ClonesAreEqualAndShareNothing)
{
    const char* elements[] = {
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"1500\" phasing_alpha=\"30\"/>",
        "<effect id=\"f\" type=\"float_effect\" period=\"700\" amplitude=\"2.5\"/>",
        "<effect id=\"l\" type=\"light_effect\" color=\"#1 2 3 4\"/>",
        "<predefined_effect id=\"gem_red\"/>",
        "<predefined_effect id=\"glow\"/>",
        "<t destruction_effect=\"boom\"/>",
        "<nothing/>",
    };
    for (const char* xml : elements)
    {
        EffectDataPtr original = Make(xml);
        EffectDataPtr clone = original->Clone();
        ASSERT_TRUE(clone) << xml;
        EXPECT_NE(clone.get(), original.get()) << xml;
        // A class that inherited Clone from its base would return a record of the base type, and
        // this exact type check would catch it.
        EXPECT_EQ(typeid(*clone), typeid(*original)) << xml;
        EXPECT_TRUE(original->IsEqual(clone)) << xml;
    }
    auto d = MakeAs<CDestructionEffectData>("<t destruction_effect=\"boom\"/>");
    auto copy = boost::dynamic_pointer_cast<CDestructionEffectData>(d->Clone());
    ASSERT_TRUE(copy && copy->GetParticleData());
    // The particle part is copied too. If both records pointed to one part, a change made through
    // the clone would show in the original.
    EXPECT_NE(copy->GetParticleData().get(), d->GetParticleData().get());
    EXPECT_TRUE(copy->GetParticleData()->IsEqual(d->GetParticleData()));
    // A destruction record never loaded has no particle part; clones and
    // comparisons of it stay defined.
    boost::intrusive_ptr<CDestructionEffectData> bare(new CDestructionEffectData("x", "destruction_effect"));
    EXPECT_TRUE(bare->IsEqual(bare->Clone()));
    // One side has no particle part and the other has one, so the comparison has to cope with a
    // null part. The ids "x" and "boom" differ as well.
    EXPECT_FALSE(bare->IsEqual(d));
}

TEST_F(EffectData, DamagedValuesAreLoggedAndKeepTheirDefaults)
{
    // The capture has to exist before the record is built, because the messages come from loading.
    qvtest::CLogCapture log;
    auto p = MakeAs<CPhasingEffectData>(
        "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"abc\" phasing_alpha=\"1x\" "
        "phasing_alpha_change_time=\"50\"/>");
    EXPECT_EQ(p->GetPeriod(), 0.0f);
    // "1x" is refused as a whole and not read as 1, so the default 127 stays. An attribute that is
    // present but empty behaves differently and reads 0.
    EXPECT_EQ(p->GetAlpha(), 127);
    EXPECT_EQ(p->GetAlphaChangeTime(), 0.0f); // clamped to the default period
    EXPECT_GE(log.Count("phasing_period"), 1) << "a line names the damaged value";
    EXPECT_GE(log.Count("\"abc\""), 1);
    EXPECT_GE(log.Count("phasing_alpha"), 1);

    // Without this clear, the earlier lines that name "phasing_period" would satisfy the search
    // for "period" further down.
    log.lines.clear();
    auto f = MakeAs<CFloatEffectData>("<effect id=\"f\" type=\"float_effect\" period=\"ten\" amplitude=\"4\"/>");
    EXPECT_EQ(f->GetPeriod(), 0);
    EXPECT_EQ(f->GetAmplitude(), 4.0f);
    EXPECT_GE(log.Count("period"), 1);

    // A texture id longer than an image id holds is cut, with a log line.
    log.lines.clear();
    const std::string longId(120, 'x');
    boost::intrusive_ptr<CImageEffectData> image(new CImageEffectData("g", "gem_brick_effect"));
    qv::core::CSettings doc;
    // Load is called directly because the factory answers an inline "gem_brick_effect" with an
    // empty record. Of the 120 characters 87 are kept, and pre_draw is still read after the cut.
    image->Load(ParseElement(doc, "<effect texture=\"" + longId + "\" pre_draw=\"true\"/>"));
    EXPECT_EQ(image->GetImage().GetImageId().length(), 87u);
    EXPECT_FALSE(log.lines.empty());
    EXPECT_TRUE(image->IsPreDraw());
}

} // namespace
