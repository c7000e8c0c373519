// Level images: centred on their position, turned about their centre, kept
// for the life of the level, drawn with the level's drop shadow.
#include "LevelBuildFixture.h"
#include "TestTextures.h"

#include <algorithm>
#include <cmath>

#include "game/play/world/LevelImage.h"
#include "game/play/world/ObjectGroup.h"

namespace {

using namespace leveltest;
// Tests level images first alone, then inside a level. The geometry test sends an image's
// rectangle through Covered, which applies the image's own matrix, and compares the result with
// ExpectBox. The fixture tests build a level from XML text, take the image from the level's list
// and check its fields, its survival over frames, or the vertices a recording renderer received.
typedef qv::misc::Vector<float> Vec;

/// The box the image's rectangle covers once drawn with its transform.
struct Box
{
    float Left, Top, Right, Bottom;
};

Box Covered(const kd::CLevelImage& image)
{
    const qv::misc::Rect<float>& r = image.GetImage().GetRect();
    const qv::misc::FloatMatrix& m = image.GetImage().GetTransformationMatrix();
    // Starts inside out, so the first corner replaces all four sides; this holds for coordinates
    // within 1e9 of zero.
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const Vec& corner : {Vec(r.X, r.Y), Vec(r.X + r.Width, r.Y), Vec(r.X, r.Y + r.Height),
                              Vec(r.X + r.Width, r.Y + r.Height)})
    {
        const Vec p = corner * m;
        box = Box{std::min(box.Left, p.X), std::min(box.Top, p.Y), std::max(box.Right, p.X),
                  std::max(box.Bottom, p.Y)};
    }
    return box;
}

// The tolerance absorbs float rounding, since a quarter turn given in radians is not exact.
void ExpectBox(const Box& box, float left, float top, float right, float bottom)
{
    EXPECT_NEAR(box.Left, left, 1e-3f);
    EXPECT_NEAR(box.Top, top, 1e-3f);
    EXPECT_NEAR(box.Right, right, 1e-3f);
    EXPECT_NEAR(box.Bottom, bottom, 1e-3f);
}

TEST(LevelImageGeometry, CentredOnItsPositionAndTurnedAboutItsCentre)
{
    kd::CLevelImage image;
    image.SetPosition(200.0f, 300.0f);
    image.SetSize(100.0f, 50.0f);
    // 200 ± 50 across and 300 ± 25 down.
    ExpectBox(Covered(image), 150.0f, 275.0f, 250.0f, 325.0f);
    // A quarter turn swaps the extents around the same centre: 200 ± 25 across, 300 ± 50 down.
    image.SetAngle(1.5707964f);
    ExpectBox(Covered(image), 175.0f, 250.0f, 225.0f, 350.0f);
    // The angle still applies, but a square covers the same box after a quarter turn: 200 ± 20,
    // 300 ± 20.
    image.SetSize(40.0f, 40.0f);
    ExpectBox(Covered(image), 180.0f, 280.0f, 220.0f, 320.0f);
    EXPECT_FLOAT_EQ(image.GetPosition().X, 200.0f);
    EXPECT_FLOAT_EQ(image.GetPosition().Y, 300.0f);
}

// TEST_F names the suite after its fixture, so the alias gives these tests their own.
typedef LevelBuildFixture LevelImages;

TEST_F(LevelImages, BuiltFromTheDescriptionAndKeptEvenWhenDead)
{
    ASSERT_TRUE(gametest::DeclareTestTextures());
    Level->Init(Entry("<layer><object_group pos=\"0 0\"><image image_id=\"fx_still\" pos=\"30 40\" size=\"40 10\""
                      " angle=\"0.5\" color=\"#128 10 20 30\"/></object_group></layer>"));
    // Must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(Level->EnumLevelImages(), 1u);
    kd::CLevelImage& image = *Level->GetLevelImages().front();
    EXPECT_NE(image.GetImage().GetTexture(), nullptr);
    EXPECT_FLOAT_EQ(image.GetAngle(), 0.5f);
    // The color text puts alpha first and blue last.
    EXPECT_EQ(image.GetColor().Alpha, 128);
    EXPECT_EQ(image.GetColor().Blue, 30);
    EXPECT_FLOAT_EQ(image.GetSize().X, 40.0f);
    EXPECT_EQ(image.GetDrawOrder(), 0);

    // Nothing removes an image in play, not even its dead flag.
    image.SetDead(true);
    Frame();
    Frame();
    EXPECT_EQ(Level->EnumLevelImages(), 1u);
    // The group lists the image too, so both lists must still hold it.
    EXPECT_EQ(Level->GetObjectGroups().front().GetImages().size(), 1u);
}

TEST_F(LevelImages, AnImageDrawsItsShadowBeforeItselfOffsetAlongTheLight)
{
    ASSERT_TRUE(gametest::DeclareTestTextures());
    Level->Init(Entry("<dir_light dir_x=\"0\" dir_y=\"1\" shadow_dist=\"6\" shadow_alpha=\"128\"/>"
                      "<layer><image image_id=\"fx_still\" pos=\"100 100\" size=\"40 10\"/></layer>"));
    gametest::RecordingRenderer r;
    kd::CLevelImage& image = *Level->GetLevelImages().front();
    // The call order fixes the indices below: draws[0] is the shadow, draws[1] the image.
    image.RenderShadow(r.get());
    image.Render(r.get());
    const auto draws = r.Device->Draws();
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_FALSE(draws[0].empty());
    // Same picture six pixels lower, black at half strength.
    EXPECT_NEAR(draws[0][0].x, draws[1][0].x, 1e-3f);
    // Direction (0, 1) times distance 6 shifts by (0, 6), leaving x unchanged.
    EXPECT_NEAR(draws[0][0].y - draws[1][0].y, 6.0f, 1e-3f);
    EXPECT_EQ(draws[0][0].Diffuse, qv::graphics::PackVertexColor(0, 0, 0, 128));
}

} // namespace
