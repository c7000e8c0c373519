// Where a brick is and what it covers: rotation angles, the segment test of
// lightning (on the true, turned shape) and the drawing transform from the
// 50 x 26 art to the body's size.
#include <gtest/gtest.h>

#include <cmath>

#include "BrickFixture.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"

using namespace bricktest;

namespace {

const float kPi = 3.14159265f;

// A plain brick of the given shape kind and size at `centre`.
boost::intrusive_ptr<kd::CBrick> Plain(int kind, float w, float h, const Vec& centre, float angle = 0.0f)
{
    // The brick is never given a description through Init, so shape, place and angle are the only
    // things set on it. A circle's width is its diameter.
    boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
    brick->GetBody().SetShape(kind, w, h);
    brick->SetPos(centre.X, centre.Y);
    brick->SetRotationAngle(angle);
    return brick;
}

} // namespace

TEST_F(BrickTest, RotationAngleComesBackFromTheBodysMatrix)
{
    auto brick = Plain(kd::physics::ShapeBox, 50.0f, 26.0f, Vec(100.0f, 100.0f));
    // A matrix cannot tell angles a full turn apart, so the values stay between -pi and pi. Both
    // signs are tried, up to close to the ends of that range.
    for (float a : {0.0f, 0.5f, -0.5f, 1.5f, 3.0f, -3.0f})
    {
        brick->SetRotationAngle(a);
        EXPECT_NEAR(brick->GetAngle(), a, 1e-5f) << a;
    }
}

TEST_F(BrickTest, SegmentMeetsTheTrueShapeAndReportsWhereItEntersFirst)
{
    // The box covers x 75 to 125 and y 87 to 113; turned a quarter, it covers x 87 to 113 and y 75
    // to 125, so both turned cases would come out the other way on the unturned box. The triangle
    // is 51.96 high, with its apex at y = 65.36 and its base at y = 117.32. At y = 85 it reaches
    // only from about x = 88.7 to 111.3, so the segment at x = 75 misses it although it crosses
    // the surrounding box.
    struct Case
    {
        const char* what;
        int kind;
        float w, h, angle;
        // The order matters: the reported point is the first one met going from a to b. That is
        // why the same vertical line gives y = 87 downwards and y = 113 upwards, and why a segment
        // starting inside reports its own start.
        Vec a, b;
        bool hits;
        // Left empty for a miss, where it is not compared.
        Vec point;
    } cases[] = {
        // An unrotated 50 x 26 box at (100, 100): entered through its top edge.
        {"box, through", kd::physics::ShapeBox, 50, 26, 0, {100, 50}, {100, 150}, true, {100, 87}},
        {"box, from below", kd::physics::ShapeBox, 50, 26, 0, {100, 150}, {100, 50}, true, {100, 113}},
        {"box, beside", kd::physics::ShapeBox, 50, 26, 0, {130, 50}, {130, 150}, false, {}},
        {"box, short of it", kd::physics::ShapeBox, 50, 26, 0, {100, 50}, {100, 80}, false, {}},
        {"box, along its edge", kd::physics::ShapeBox, 50, 26, 0, {50, 87}, {150, 87}, true, {75, 87}},
        {"box, inside", kd::physics::ShapeBox, 50, 26, 0, {95, 98}, {105, 102}, true, {95, 98}},
        // Turned a quarter: 26 wide and 50 tall, so y = 120 crosses it.
        {"turned box", kd::physics::ShapeBox, 50, 26, kPi / 2, {50, 120}, {150, 120}, true, {87, 120}},
        {"turned box, beyond", kd::physics::ShapeBox, 50, 26, kPi / 2, {120, 50}, {120, 150}, false, {}},
        // A circle of width 40: any segment through it hits, from any side.
        {"circle, through", kd::physics::ShapeCircle, 40, 40, 0, {100, 50}, {100, 150}, true, {100, 80}},
        {"circle, from inside", kd::physics::ShapeCircle, 40, 40, 0, {100, 120}, {100, 150}, true, {100, 120}},
        {"circle, slanted", kd::physics::ShapeCircle, 40, 40, 0, {50, 50}, {150, 150}, true,
         {100 - 20 / std::sqrt(2.0f), 100 - 20 / std::sqrt(2.0f)}},
        {"circle, tangent miss", kd::physics::ShapeCircle, 40, 40, 0, {50, 121}, {150, 121}, false, {}},
        // An equilateral triangle of side 60 (apex up): its base at y = 100 + h / 3.
        {"triangle, up through", kd::physics::ShapeTriangle, 60, 0, 0, {100, 200}, {100, 0}, true,
         {100, 100 + 60 * 0.8660254f / 3}},
        {"triangle, beside the apex", kd::physics::ShapeTriangle, 60, 0, 0, {75, 50}, {75, 85}, false, {}},
        {"triangle, upside down", kd::physics::ShapeTriangle, 60, 0, kPi, {100, 0}, {100, 200}, true,
         {100, 100 - 60 * 0.8660254f / 3}},
    };
    for (const Case& c : cases)
    {
        auto brick = Plain(c.kind, c.w, c.h, Vec(100.0f, 100.0f), c.angle);
        // No case expects this point, so a miss that wrote to the output would be noticed.
        Vec hit(-1.0f, -1.0f);
        EXPECT_EQ(brick->IntersectsSegment(c.a, c.b, hit), c.hits) << c.what;
        if (c.hits)
        {
            EXPECT_NEAR(hit.X, c.point.X, 0.01f) << c.what;
            EXPECT_NEAR(hit.Y, c.point.Y, 0.01f) << c.what;
        }
        else
        {
            EXPECT_EQ(hit.X, -1.0f) << c.what << ": a miss leaves the point alone";
        }
    }
}

TEST_F(BrickTest, DrawMatrixScalesTheArtToTheBodyAndPlacesItOnTheBody)
{
    // The scale is the body's size over the 50 x 26 art, so 100 x 26 gives (2, 1). A circle takes
    // 100 / 50 = 2 from its width for both axes; dividing its height by 26 would give about 3.85
    // and distort the art.
    struct Case { int kind; float w, h; Vec scale; } cases[] = {
        {kd::physics::ShapeBox, 100, 26, {2, 1}},
        {kd::physics::ShapeBox, 50, 52, {1, 2}},
        {kd::physics::ShapeCircle, 100, 100, {2, 2}},
    };
    for (const Case& c : cases)
    {
        auto brick = Plain(c.kind, c.w, c.h, Vec(300.0f, 200.0f));
        const qv::misc::FloatMatrix m = brick->GetDrawMatrix();
        // The art's top-left corner lands on the body's box corner, its right edge on the box's.
        const Vec topLeft = m.Transform(Vec(0.0f, 0.0f));
        // 50 is the art's right edge, so this point has to land on the right side of the body's
        // box.
        const Vec topRight = m.Transform(Vec(50.0f, 0.0f));
        EXPECT_NEAR(topLeft.X, 300.0f - c.w / 2, 1e-3f) << c.kind << " " << c.w;
        EXPECT_NEAR(topLeft.Y, 200.0f - c.h / 2, 1e-3f) << c.kind << " " << c.w;
        EXPECT_NEAR(topRight.X, 300.0f + c.w / 2, 1e-3f) << c.kind << " " << c.w;
        // Subtracting the transformed origin takes the shift out and leaves the scale alone, which
        // works because these bricks are not turned.
        const Vec unit = m.Transform(Vec(1.0f, 1.0f));
        EXPECT_NEAR(unit.X - topLeft.X, c.scale.X, 1e-4f);
        EXPECT_NEAR(unit.Y - topLeft.Y, c.scale.Y, 1e-4f);
    }
}

TEST_F(BrickTest, DrawingLeavesTheRenderersStateAsItFoundIt)
{
    // Size and colour differ from the plain art, so drawing needs a scale and a tint, and there is
    // something to put back afterwards.
    auto brick = Build("", [](kd::le::Brick& d) {
        d.Size = Vec(100.0f, 26.0f);
        d.Color = qv::graphics::Color(128, 255, 0, 0);
    });
    gametest::RecordingRenderer r;
    // Matrix and colour are copied, not held by reference, so the drawing below cannot change the
    // values compared against.
    const qv::misc::FloatMatrix before = r->GetMatrix();
    const qv::graphics::Color colour = r->GetColor();
    // The three calls run in a row with one check at the end, so a failure does not say which of
    // them left the state changed.
    brick->Draw(r.get());
    brick->DrawShadow(r.get());
    brick->Render(r.get());
    const qv::misc::FloatMatrix& after = r->GetMatrix();
    EXPECT_EQ(before.m00, after.m00);
    EXPECT_EQ(before.m11, after.m11);
    EXPECT_EQ(before.m20, after.m20);
    EXPECT_EQ(before.m21, after.m21);
    EXPECT_EQ(colour.Alpha, r->GetColor().Alpha);
    EXPECT_EQ(colour.Red, r->GetColor().Red);
}

namespace {

// Time and path position are not set here; tests that need them call SetTime or SetPathPosition on
// the result.
kd::le::CControlState Key(float x, float y, float angle, float w, float h, const qv::graphics::Color& colour)
{
    kd::le::CControlState s;
    s.X = x;
    s.Y = y;
    s.Angle = angle;
    s.Width = w;
    s.Height = h;
    s.Color = colour;
    return s;
}

} // namespace

TEST_F(BrickTest, AnimationStatesSetOrBlendSizePlaceAngleAndColour)
{
    auto brick = Plain(kd::physics::ShapeBox, 50.0f, 26.0f, Vec(0.0f, 0.0f));
    const kd::le::CControlState from = Key(100, 200, 0.0f, 50, 26, qv::graphics::Color(0, 0, 0, 0));
    const kd::le::CControlState to = Key(300, 400, 1.0f, 150, 52, qv::graphics::Color(255, 255, 255, 255));

    // Without a next key the first one is applied as it is, so the factor 0.7 has no effect.
    // Halfway, the height is 26 + 0.5 x 26 = 39 and a colour channel is 127.5, cut down to 127.
    struct Case { const kd::le::CControlState* next; float f; Vec pos; float angle, w, h; int16_t channel; } cases[] = {
        {nullptr, 0.7f, {100, 200}, 0.0f, 50, 26, 0},
        {&to, 0.0f, {100, 200}, 0.0f, 50, 26, 0},
        {&to, 0.5f, {200, 300}, 0.5f, 100, 39, 127},
        {&to, 1.0f, {300, 400}, 1.0f, 150, 52, 255},
    };
    // One brick goes through all cases in order, so each state has to overwrite what the previous
    // one left.
    for (const Case& c : cases)
    {
        EXPECT_TRUE(brick->ApplyState(&from, c.next, c.f));
        EXPECT_NEAR(brick->GetPosition().X, c.pos.X, 1e-3f) << c.f;
        EXPECT_NEAR(brick->GetPosition().Y, c.pos.Y, 1e-3f) << c.f;
        EXPECT_NEAR(brick->GetAngle(), c.angle, 1e-5f) << c.f;
        EXPECT_NEAR(brick->GetBody().GetWidth(), c.w, 1e-3f) << c.f;
        EXPECT_NEAR(brick->GetBody().GetHeight(), c.h, 1e-3f) << c.f;
        EXPECT_EQ(brick->GetColor().Red, c.channel) << c.f;
        EXPECT_EQ(brick->GetColor().Alpha, c.channel) << c.f;
    }
}

TEST_F(BrickTest, ABrickSnappedToAPathTakesItsPlaceFromThePath)
{
    qv::core::CSettings doc;
    // The path is a level line at y = 100, so a brick that follows it can be told from one placed
    // by its keys.
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?><path name=\"rail\">"
                                      "<p x=\"0\" y=\"100\" line=\"1\"/><p x=\"300\" y=\"100\" line=\"1\"/></path>"));
    kd::CPath path;
    path.Load(doc.GetFirstChild());

    auto brick = Plain(kd::physics::ShapeBox, 50.0f, 26.0f, Vec(0.0f, 0.0f));
    // The brick needs both the path and the snap flag before a state is applied, since the state
    // then only supplies a position along the path.
    brick->SetPath(&path);
    brick->SetSnap(true);
    // X and Y are decoys far off the path. If they were used, the blend of 999 and -999 would put
    // the brick at (0, 0), which is not on the line.
    kd::le::CControlState from = Key(999, 999, 0.0f, 50, 26, qv::graphics::Color());
    from.SetPathPosition(kd::PathPosition(1, 0.25f));
    kd::le::CControlState to = Key(-999, -999, 0.0f, 50, 26, qv::graphics::Color());
    to.SetPathPosition(kd::PathPosition(1, 0.75f));

    brick->ApplyState(&from, nullptr, 0.0f);
    const Vec held = path.GetPosition(kd::PathPosition(1, 0.25f));
    EXPECT_NEAR(brick->GetPosition().X, held.X, 1e-3f);
    EXPECT_NEAR(brick->GetPosition().Y, held.Y, 1e-3f);

    brick->ApplyState(&from, &to, 0.5f);
    // The blend is done between path positions and only then turned into a point, and the brick
    // must follow the same order.
    const Vec blended = path.GetPosition(path.Interpolate(from.GetPathPosition(), to.GetPathPosition(), 0.5f));
    EXPECT_NEAR(brick->GetPosition().X, blended.X, 1e-3f);
    EXPECT_NEAR(brick->GetPosition().Y, blended.Y, 1e-3f);
    // This proves that the blend really moved on; otherwise a brick stuck at its first place could
    // pass the checks above.
    EXPECT_GT(blended.X, held.X);
}

TEST_F(BrickTest, ApplyAnimationHandsOverTheDescriptionsKeysInTimeOrder)
{
    kd::le::Animation a;
    a.Behavior = kd::CAnimatedObject::AnimPingPong;
    a.IsSnap = true;
    a.PathPos = kd::PathPosition(2, 0.5f);
    // The keys are added out of order on purpose, so the sorted list expected below cannot come
    // from simply copying them.
    for (float t : {0.0f, 0.5f, 0.2f})
    {
        kd::le::CControlState s = Key(t * 100, 0, 0, 50, 26, qv::graphics::Color());
        s.SetTime(t);
        a.KeyStates.push_back(s);
    }
    auto brick = Plain(kd::physics::ShapeBox, 50.0f, 26.0f, Vec(0.0f, 0.0f));
    // The brick receives behaviour, snap flag and path position, while its animation receives the
    // keys.
    kd::ApplyAnimation(a, brick.get(), &brick->GetAnimation());
    EXPECT_EQ(brick->GetAnimationBehavior(), kd::CAnimatedObject::AnimPingPong);
    EXPECT_TRUE(brick->IsSnap());
    EXPECT_EQ(brick->GetPathPosition(), kd::PathPosition(2, 0.5f));
    std::vector<float> times;
    for (const auto& s : brick->GetAnimation().GetStates())
        times.push_back(s->GetTime());
    // Comparing floats exactly is fine here, because the times are handed over and not calculated.
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.2f, 0.5f}));
    // The keys are the brick's own copies, of the level description's kind.
    const auto* first = dynamic_cast<const kd::le::CControlState*>(brick->GetAnimation().GetStates().front().get());
    // The assertion stops the test before a null pointer is read if the key is of another kind.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Width, 50.0f);
}

namespace {

// The art of a brick: one 50 x 26 frame (no GL texture is needed to record).
struct BrickArt
{
    // The texture is given a pointer to the surface, so the surface must stay declared first:
    // members are built in that order and destroyed in reverse. The single frame spans the whole
    // surface.
    BrickArt() : surface(50, 26, 0), texture(&surface) { texture.SetFrames(50, 26, {qv::graphics::UVRect{0, 0, 1, 1}}); }
    qv::graphics::CSurface surface;
    qv::graphics::CTexture texture;
};

} // namespace

TEST_F(BrickTest, ThePictureIsDrawnFromTheArtScaledToTheBodyInTheBricksColour)
{
    // The art is declared outside the loop because each brick's picture points at its texture and
    // must not outlive it.
    BrickArt art;
    struct Case { int shape; Vec size; Vec scale; } cases[] = {
        {0, {100, 26}, {2, 1}},  // a 100 x 26 box: (2, 1)
        {2, {100, 100}, {2, 2}}, // a circle of width 100: (2, 2)
    };
    for (const Case& c : cases)
    {
        auto tmpl = MakeTemplate("shape=\"" + std::to_string(c.shape) + "\" max_hp=\"5\"");
        kd::ImageInfo picture;
        picture.GetImage() = qv::graphics::CImage(&art.texture);
        // The picture goes into the template before Init, so the brick is set up from a template
        // that already has its art.
        tmpl->AddPicture(1, picture);
        kd::le::Brick d = Description(tmpl);
        d.Size = c.size;
        // Alpha comes first here, so this is opaque red; the packed vertex colour expected below
        // lists red first and alpha last.
        d.Color = qv::graphics::Color(255, 255, 0, 0);
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        ASSERT_TRUE(brick->Init(d));

        gametest::RecordingRenderer r;
        brick->Draw(r.get());
        const auto draws = r.Device->Draws();
        ASSERT_EQ(draws.size(), 1u) << c.shape;
        // The recorded quad has six vertices, the first at its top-left and the last at its
        // bottom-right. The count is asserted because the checks below index up to 5.
        ASSERT_EQ(draws[0].size(), 6u);
        // Top-left and bottom-right corners of the art, scaled, on the body's box at (200, 150).
        const float w = 50.0f * c.scale.X, h = 26.0f * c.scale.Y;
        // The box brick is drawn from (150, 137) to (250, 163). For the circle the art starts at
        // (150, 100) and, being 26 x 2 = 52 high, ends at (250, 152).
        const float left = 200.0f - c.size.X / 2, top = 150.0f - c.size.Y / 2;
        EXPECT_NEAR(draws[0][0].x, left, 1e-3f) << c.shape;
        EXPECT_NEAR(draws[0][0].y, top, 1e-3f) << c.shape;
        EXPECT_NEAR(draws[0][5].x, left + w, 1e-3f) << c.shape;
        EXPECT_NEAR(draws[0][5].y, top + h, 1e-3f) << c.shape;
        // Red times the renderer's white.
        EXPECT_EQ(draws[0][0].Diffuse, qv::graphics::PackVertexColor(255, 0, 0, 255)) << c.shape;
    }
}
