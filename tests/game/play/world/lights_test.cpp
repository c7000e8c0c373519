// Lights: the directional light's drop shadow, its "dir_light" element, and
// point lights that light nothing visibly and never move by animation.
#include "BrickDataFixture.h"
#include "LevelBuildFixture.h"
#include "TestTextures.h"

#include "game/services/GameHelpers.h"
#include "game/play/world/LevelImage.h"
#include "game/play/world/Lights.h"
#include "qv/graphics/Image.h"

namespace {

using namespace leveltest;
typedef qv::misc::Vector<float> Vec;

// Builds a one-element document and loads the light from its root. An empty `attributes` leaves
// the element bare, so the light keeps its defaults. A parse failure is only recorded with
// EXPECT_TRUE, because gtest's ASSERT macros cannot be used in a function that returns a value.
kd::CDirectionalLight ReadLight(const std::string& attributes)
{
    qv::core::CSettings doc;
    EXPECT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?><dir_light " + attributes + "/>"));
    kd::CDirectionalLight light;
    light.Load(doc.GetFirstChild());
    return light;
}

/// The offset of the shadow from the picture and the shadow's packed colour,
/// for the still 40 x 10 test picture drawn with `transform` under the
/// renderer colour `current`.
struct Shadow
{
    // Shadow corner minus picture corner, so a positive X means the shadow lies to the right.
    Vec Offset;
    uint32_t Diffuse;
};

// Draws the shadow and then the picture under the same transform, and compares the two recorded
// draws. The order matters: the first draw is taken as the shadow and the second as the picture.
Shadow CastOnce(const kd::CDirectionalLight& light, const qv::misc::FloatMatrix& transform,
                const qv::graphics::Color& current = qv::graphics::Color(255, 255, 255, 255))
{
    qv::graphics::CImage image(qv::StringA88("fx_still"));
    image.SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 40.0f, 10.0f));
    gametest::RecordingRenderer r;
    r->SetColor(current);
    r->PushState();
    r->ApplyMatrix(transform);
    // The cast runs on a copy, so the caller's const light stays as it was and can be cast again
    // under another colour.
    kd::CDirectionalLight copy = light;
    // CastShadow needs the way back from screen to object space, because the offset has to point
    // along the light on screen while the drawing happens in the object's frame. For a quarter
    // turn, 5 px to the right on screen lies along the object's own vertical axis.
    const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(transform);
    copy.CastShadow(r.get(), &image, &inverse);
    image.Draw(r.get());
    r->PopState();
    const auto draws = r.Device->Draws();
    EXPECT_EQ(draws.size(), 2u);
    // EXPECT_EQ does not stop the function, so this keeps the indexing below in range. The zero
    // offset it returns fails every case of the direction test, since none of them expects X to be
    // 0.
    if (draws.size() != 2u || draws[0].empty() || draws[1].empty())
        return Shadow{Vec(0.0f, 0.0f), 0};
    // Vertex 0 is the same corner in both draws, so position and size cancel out and only the
    // shadow's shift is left.
    return Shadow{Vec(draws[0][0].x - draws[1][0].x, draws[0][0].y - draws[1][0].y), draws[0][0].Diffuse};
}

TEST(DirectionalLight, TheShadowFallsAlongTheLightWhateverTheObjectsTurn)
{
    ASSERT_TRUE(gametest::DeclareTestTextures());
    // Only the heading of the direction counts, not its length: (3, 4) has length 5 and becomes
    // (0.6, 0.8), which at a distance of 10 gives (6, 8).
    struct Case
    {
        const char* Attributes;
        // In radians.
        float Angle;
        Vec Expected;
    } cases[] = {
        {"", 0.0f, Vec(5.0f, 0.0f)},                                      // defaults: right, 5 px
        {"dir_x=\"0.0001\" dir_y=\"0\"", 0.0f, Vec(5.0f, 0.0f)},          // too short: kept
        {"dir_x=\"-1\" dir_y=\"0\" shadow_dist=\"8\"", 0.0f, Vec(-8.0f, 0.0f)},
        {"dir_x=\"3\" dir_y=\"4\" shadow_dist=\"10\"", 0.0f, Vec(6.0f, 8.0f)},
        // A quarter-turned object still drops its shadow to the right on screen.
        {"dir_x=\"1\" dir_y=\"0\"", 1.5707964f, Vec(5.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        const Shadow s = CastOnce(ReadLight(c.Attributes),
                                  qv::misc::MatrixRotation(c.Angle) * qv::misc::MatrixTranslation(200.0f, 100.0f));
        // The tolerance covers float rounding in the rotation and its inverse.
        EXPECT_NEAR(s.Offset.X, c.Expected.X, 1e-3f) << c.Attributes << " angle " << c.Angle;
        EXPECT_NEAR(s.Offset.Y, c.Expected.Y, 1e-3f) << c.Attributes << " angle " << c.Angle;
    }
}

// The light's alpha of 128 is scaled by the current alpha out of 255: at 255 it stays 128, at 100
// it is 128 * 100 / 255 = 50.2, stored as 50. The white of the current colour must not reach the
// shadow, which stays 0, 0, 0.
TEST(DirectionalLight, TheShadowIsBlackAtTheShadowAlphaScaledByTheCurrentAlpha)
{
    ASSERT_TRUE(gametest::DeclareTestTextures());
    const kd::CDirectionalLight light = ReadLight("shadow_alpha=\"128\"");
    const qv::misc::FloatMatrix at = qv::misc::MatrixTranslation(50.0f, 50.0f);
    EXPECT_EQ(CastOnce(light, at).Diffuse, qv::graphics::PackVertexColor(0, 0, 0, 128));
    EXPECT_EQ(CastOnce(light, at, qv::graphics::Color(100, 255, 255, 255)).Diffuse,
              qv::graphics::PackVertexColor(0, 0, 0, 50));
}

TEST(DirectionalLight, APictureWithoutTextureCastsNothing)
{
    qv::graphics::CImage image;
    gametest::RecordingRenderer r;
    kd::CDirectionalLight light;
    // No transform is applied to the renderer here, so the matching inverse is the identity.
    const qv::misc::FloatMatrix identity = qv::misc::MatrixIdentity();
    light.CastShadow(r.get(), &image, &identity);
    EXPECT_TRUE(r.Device->Draws().empty());
}

// A round trip through Save and Load. Of the four components only alpha 255 has its high bit set
// (10, 20 and 30 are below 128), so it is alpha that makes the packed signed number negative. A
// reader that refused the minus sign would lose the colour.
TEST(DirectionalLight, AnOpaqueColourSurvivesItsNegativeDecimal)
{
    kd::CDirectionalLight light;
    light.SetColor(qv::graphics::Color(255, 10, 20, 30));
    const std::string text = gametest::WrittenUnder([&](qv::misc::CXmlElement& parent) { light.Save(parent); });
    EXPECT_NE(text.find("color=\"-"), std::string::npos) << text;
    qv::core::CSettings doc;
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>" + text));
    kd::CDirectionalLight back;
    back.Load(doc.GetFirstChild());
    EXPECT_EQ(back.GetColor().Alpha, 255);
    EXPECT_EQ(back.GetColor().Red, 10);
    EXPECT_EQ(back.GetColor().Blue, 30);
}

// TEST_F takes the suite name from the class name, so the alias gives these tests a suite of their
// own on the shared fixture.
typedef LevelBuildFixture PointLights;

TEST_F(PointLights, APlacedLightTakesItsDescriptionAndNeverMovesByAnimation)
{
    // The outer circle of 20 is smaller than the inner one of 80 on purpose: the light has to
    // raise it to 80. The keys would carry the light towards (300, 300) if the animation were
    // applied to its position.
    Level->Init(Entry("<layer><point_light id=\"lamp\" pos=\"40 50\" color=\"#255 9 8 7\" inner_circle=\"80\""
                      " outer_circle=\"20\"><anim beh=\"1\"><state t=\"0\" ps=\"0 0\"/><state t=\"1\" ps=\"300 300\"/>"
                      "</anim></point_light></layer>"));
    ASSERT_EQ(Level->GetLights().size(), 1u);
    kd::CPointLight& light = *Level->GetLights().front();
    EXPECT_EQ(light.GetId(), "lamp");
    EXPECT_EQ(light.GetColor().Green, 8);
    EXPECT_FLOAT_EQ(light.GetInnerRadius(), 80.0f);
    EXPECT_FLOAT_EQ(light.GetOuterRadius(), 80.0f);
    EXPECT_EQ(light.GetDrawOrder(), kd::DrawOrderPointLight);
    // Started explicitly, so that standing still is not just the result of an animation that was
    // never played.
    light.PlayAnimation();
    for (int i = 0; i < 10; ++i)
        Frame(100.0f);
    EXPECT_FLOAT_EQ(light.GetPosition().X, 40.0f);
    EXPECT_FLOAT_EQ(light.GetPosition().Y, 50.0f);
}

TEST_F(PointLights, ALitPictureLooksTheSameWithOrWithoutAPointLightBeside)
{
    // The switch is read once per process; with it on the light shows its cross.
    if (kd::IsDebugRenderEnabled())
        GTEST_SKIP() << "\"debug_render\" is on in this process";
    ASSERT_TRUE(gametest::DeclareTestTextures());
    const std::string image = "<image image_id=\"fx_still\" pos=\"100 100\" size=\"40 10\"/>";
    // Both drawings build into the same Level, so the comparison relies on Init starting afresh
    // and not adding to the level before.
    auto drawn = [&](const std::string& layer) {
        Level->Init(Entry("<layer>" + layer + "</layer>"));
        gametest::RecordingRenderer r;
        Level->Render(r.get());
        std::vector<std::string> calls;
        for (const auto& call : r.Device->Calls)
        {
            // Each call becomes one line of text with its name, positions and colours. Calls
            // without vertices count too, so an extra state change would also show as a
            // difference.
            std::string line = call.Name;
            for (const auto& v : call.Vertices)
                line += " " + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.Diffuse);
            calls.push_back(line);
        }
        return calls;
    };
    const auto alone = drawn(image);
    const auto lit = drawn(image + "<point_light pos=\"105 100\" color=\"#255 255 0 0\"/>");
    // Two empty recordings would compare equal, so the picture must have drawn something.
    EXPECT_FALSE(alone.empty());
    // With "debug_render" off the light draws nothing of its own either.
    EXPECT_EQ(alone, lit);
}

} // namespace
