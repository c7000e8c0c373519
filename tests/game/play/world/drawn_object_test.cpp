// Drawn objects: loading with the type table, cloning, and the text writer
// of the "unique_settings_object" element.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "GameTestEnv.h"
#include "GameplayFixture.h"
#include "game/play/world/DrawnObject.h"
#include "qv/core/Settings.h"
#include "qv/gui/Window.h"

namespace {

using kd::CDrawedObject;
using kd::DrawedObjectPtr;

// The "&amp;" and "&lt;" check that text is unescaped on loading. The first two states write their
// colour as "#" and four numbers, the third as one decimal number, so both forms go through the
// same load.
const char kObject[] =
    "<unique_settings_object type=\"fire\" id=\"camp &amp; fire\" pos=\"10 20.5\" size=\"64 32\" "
    "color=\"#128 255 0 0\" angle=\"45\" layer=\"3\">"
    "<animation behavior=\"2\" is_snap=\"1\" path=\"road &lt;1&gt;\" pos_point=\"2\" pos_coef=\"0.25\">"
    "<state t=\"0\" ba=\"1\" pp=\"0\" pc=\"0\" pos=\"1 2\" size=\"3 4\" angle=\"5\" alpha=\"#128 255 0 0\"/>"
    "<state t=\"1.5\" ba=\"0\" pp=\"1\" pc=\"0.5\" pos=\"6.25 7\" size=\"8 9\" angle=\"10\" alpha=\"#255 1 2 3\"/>"
    "<state t=\"3\" ba=\"1\" pp=\"2\" pc=\"1\" pos=\"11 12\" size=\"13 14\" angle=\"15\" alpha=\"4278190080\"/>"
    "</animation></unique_settings_object>";

struct DrawnObjects : ::testing::Test
{
    // The image and particle names come from this table, looked up by the object's type, and not
    // from the element itself, so it has to be installed before Load runs.
    gametest::ScopedGroup types{"UniqueSettingsObjects", "unique_settings_objects.xml"};
    // Holds the document of the latest Load. The next Load destroys it, so an object loaded
    // earlier must not point into it; the clone test goes on using its first object after a second
    // Load.
    std::unique_ptr<qv::core::CSettings> doc;

    // Takes one element without an XML declaration, since the declaration is put in front here.
    DrawedObjectPtr Load(const std::string& xml)
    {
        doc.reset(new qv::core::CSettings());
        EXPECT_TRUE(doc->LoadXmlFromString("<?xml version=\"1.0\"?>" + xml)) << xml;
        DrawedObjectPtr o(new CDrawedObject());
        o->Load(doc->GetFirstChild());
        return o;
    }

    static std::string Text(const CDrawedObject& o)
    {
        // open_memstream allocates this buffer and grows it while Save writes. Pointer and size
        // are final once the stream is closed, so the string is built after fclose, and the buffer
        // is then released with free.
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        EXPECT_NE(f, nullptr);
        // EXPECT_NE does not leave the function, and ASSERT_NE cannot be used in one that returns
        // a value, so a null stream is turned away by hand.
        if (!f)
            return std::string();
        o.Save(f);
        std::fclose(f);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }
};

TEST_F(DrawnObjects, LoadCloneAndSaveMatchTheGoldenText)
{
    DrawedObjectPtr o = Load(kObject);
    EXPECT_STREQ(o->GetType().c_str(), "fire");
    EXPECT_STREQ(o->GetId().c_str(), "camp & fire");
    EXPECT_STREQ(o->GetImage().c_str(), "fire_base") << "the first match, searched depth-first";
    EXPECT_STREQ(o->GetParticle().c_str(), "fire_sparks");
    EXPECT_EQ(o->GetLayer(), 3u);
    const kd::DrawedObjectAnimation& a = o->GetAnimation();
    EXPECT_EQ(a.behavior, 2);
    EXPECT_TRUE(a.isSnap);
    EXPECT_EQ(a.path.str(), L"road <1>");
    EXPECT_EQ(a.pathPosition, kd::PathPosition(2, 0.25f));
    ASSERT_EQ(a.states.size(), 3u);
    const kd::CDrawedObjectState& first = *a.states.front();
    EXPECT_EQ(first.color.Red, 255) << "\"#128 255 0 0\" is alpha first";
    EXPECT_EQ(first.color.Green, 0);
    EXPECT_EQ(first.color.Blue, 0);
    EXPECT_EQ(first.color.Alpha, 128);
    // 4278190080 is 0xFF000000: alpha 255 and zero for red, green and blue.
    EXPECT_EQ(a.states.back()->color.Alpha, 255) << "a decimal 0xAARRGGBB";
    EXPECT_EQ(a.states.back()->color.Red, 0);

    DrawedObjectPtr copy = o->Clone();
    // The clone is compared with the golden file, then the original with the clone, so a written
    // field that gets lost in loading, cloning or saving shows up as a difference in text.
    EXPECT_EQ(Text(*copy), gametest::Golden("drawn_object.xml"));
    EXPECT_EQ(Text(*o), Text(*copy));
}

TEST_F(DrawnObjects, CloneCopiesEveryFieldAndOwnsItsStates)
{
    DrawedObjectPtr o = Load(kObject);
    DrawedObjectPtr copy = o->Clone();
    EXPECT_TRUE(copy->IsSameId(*o));
    EXPECT_EQ(copy->GetImage().str(), o->GetImage().str());
    EXPECT_EQ(copy->GetParticle().str(), o->GetParticle().str());
    ASSERT_EQ(copy->GetAnimation().states.size(), 3u);
    // Walks the original's states in step with the clone's. The iterator has no end check of its
    // own; the size check above and the three states of kObject keep it in range.
    auto a = o->GetAnimation().states.begin();
    for (const kd::DrawedObjectStatePtr& s : copy->GetAnimation().states)
    {
        const kd::CDrawedObjectState& t = **a++;
        EXPECT_NE(s.get(), &t) << "the clone's keys are its own";
        EXPECT_EQ(s->GetTime(), t.GetTime());
        EXPECT_EQ(s->IsBeginAnim(), t.IsBeginAnim());
        EXPECT_EQ(s->GetPathPosition(), t.GetPathPosition());
        EXPECT_EQ(s->pos, t.pos);
        EXPECT_EQ(s->size, t.size);
        EXPECT_EQ(s->angle, t.angle);
        EXPECT_EQ(s->color.ToARGB(), t.color.ToARGB());
    }

    // The change inside a state matters most here: it would reach the original if the two objects
    // shared their states.
    copy->SetPos(qv::misc::Vector<float>(1.0f, 1.0f));
    copy->SetColor(qv::graphics::Color(1, 2, 3, 4));
    copy->GetAnimation().states.front()->angle = 99.0f;
    EXPECT_EQ(o->GetPos(), qv::misc::Vector<float>(10.0f, 20.5f)) << "changing the copy leaves the original";
    EXPECT_EQ(o->GetColor().Alpha, 128);
    EXPECT_EQ(o->GetAnimation().states.front()->angle, 5.0f);

    DrawedObjectPtr other = Load("<unique_settings_object id=\"other\"/>");
    EXPECT_FALSE(other->IsSameId(*o));

    qv::gui::WindowPtr window = o->CreateWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->GetWidgets().empty());
}

TEST_F(DrawnObjects, AnimationAndTypeEdgeCases)
{
    struct Case
    {
        const char* animation;
        int behavior;
        float coefficient;
    };
    // A behavior outside the accepted range falls back to 0 and is not pulled to the nearest
    // value: 7 gives 0, while 3 is kept. pos_coef is clamped to 0..1, so 1.5 gives 1 and -0.5
    // gives 0.
    const Case cases[] = {
        {"behavior=\"7\"", 0, 0.0f},          {"behavior=\"3\"", 3, 0.0f},
        {"behavior=\"-1\"", 0, 0.0f},         {"behavior=\"\"", 0, 0.0f},
        {"pos_coef=\"1.5\"", 0, 1.0f},        {"pos_coef=\"-0.5\"", 0, 0.0f},
        {"pos_coef=\"0.75\" behavior=\"1\"", 1, 0.75f},
    };
    for (const Case& c : cases)
    {
        DrawedObjectPtr o = Load(std::string("<unique_settings_object type=\"tree\"><animation ") + c.animation +
                                 "/></unique_settings_object>");
        EXPECT_EQ(o->GetAnimation().behavior, c.behavior) << c.animation;
        EXPECT_FLOAT_EQ(o->GetAnimation().pathPosition.coefficient, c.coefficient) << c.animation;
        EXPECT_TRUE(o->GetAnimation().states.empty());
    }

    // Without an "animation" child, and with a type the table lacks, every
    // such field keeps its default; absent look attributes keep theirs too.
    DrawedObjectPtr bare = Load("<unique_settings_object type=\"rock\" id=\"r\"/>");
    EXPECT_TRUE(bare->GetImage().empty());
    EXPECT_TRUE(bare->GetParticle().empty());
    EXPECT_EQ(bare->GetAnimation().behavior, 0);
    EXPECT_FALSE(bare->GetAnimation().isSnap);
    EXPECT_TRUE(bare->GetAnimation().path.empty());
    EXPECT_EQ(bare->GetAnimation().pathPosition, kd::PathPosition(0, 0.0f));
    EXPECT_EQ(bare->GetColor().ToARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(bare->GetSize(), qv::misc::Vector<float>(0.0f, 0.0f));

    // The table's "smoke" entry gives a particle but no image, so one name is filled while the
    // other stays empty.
    DrawedObjectPtr smoke = Load("<unique_settings_object type=\"smoke\" layer=\"\" angle=\"twelve\"/>");
    EXPECT_TRUE(smoke->GetImage().empty());
    EXPECT_STREQ(smoke->GetParticle().c_str(), "smoke_puff");
    EXPECT_EQ(smoke->GetLayer(), 0u) << "an empty layer reads 0";
    EXPECT_EQ(smoke->GetAngle(), 0.0f) << "a non-number keeps the default";

    // Over-long ids are cut to the field's capacity.
    DrawedObjectPtr longId = Load("<unique_settings_object id=\"" + std::string(120, 'x') + "\"/>");
    EXPECT_EQ(longId->GetId().length(), 87u);
}

} // namespace
