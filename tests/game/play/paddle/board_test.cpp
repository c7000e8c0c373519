// The paddle: pointer mapping and the side sound, bounce directions, loading
// the size states, the morph with its frame steps, the sink and the surface
// profile, on a paddle built from a template in a headless level.
#include "BoardFixture.h"
#include "PlayfieldFixture.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"

using namespace boardtest;

TEST_F(BoardTest, ConstructionReadsTheConstantsAndMakesASensorBox)
{
    boost::intrusive_ptr<kd::CBoard> board(new kd::CBoard());
    EXPECT_EQ(board->GetDrawOrder(), 205);
    EXPECT_FLOAT_EQ(board->GetPosition().X, 512.0f);
    EXPECT_FLOAT_EQ(board->GetPosition().Y, 700.0f);
    EXPECT_FLOAT_EQ(board->GetBaseY(), 700.0f);
    EXPECT_EQ(board->GetBody().GetKind(), kd::physics::KindPaddle);
    EXPECT_TRUE(board->GetBody().HasFlag(kd::physics::BodyFlagTrigger));
    EXPECT_FLOAT_EQ(board->GetSize().X, 50.0f);
    EXPECT_FLOAT_EQ(board->GetAlpha(), 255.0f);
    EXPECT_EQ(board->GetLevel(), nullptr);
}

TEST_F(BoardTest, LoadReadsTheStatesFromGiantDownSoAnExplicitDelayWins)
{
    // "big" gives no delay of its own: the giant picture's (4 frames over
    // 400 ms) derives 400 - 400 / 4; "medium" gives 70, which wins over the
    // value the big picture derived for it.
    const std::string states =
        "<state id=\"small\" image=\"fx_anim\" width=\"60\" to_next_state_delay=\"100\"/>"
        "<state id=\"medium\" image=\"fx_anim\" to_next_state_delay=\"70\"/>"
        "<state id=\"big\" image=\"fx_anim\" width=\"\"/>"
        "<state id=\"giant\" image=\"fx_anim\" width=\"120\" to_next_state_delay=\"55\"/>";
    auto board = MakeBoard(BoardTemplate("medium", states));
    struct Row { int state; const char* id; float width; float delay; int frames; } rows[] = {
        {kd::SizeTiny, "tiny", 0.0f, 0.0f, 4},      // missing: width 0, the derived delay
        {kd::SizeSmall, "small", 60.0f, 100.0f, 4},
        {kd::SizeMedium, "medium", 10.0f, 70.0f, 4}, // no "width": the picture's frame width
        {kd::SizeBig, "big", 0.0f, 300.0f, 4},      // empty "width": 0
        {kd::SizeGiant, "giant", 120.0f, 0.0f, 0},  // the biggest never morphs on
    };
    for (const Row& r : rows)
    {
        const kd::CBoard::SizeState& s = board->GetSizeStateRecord(r.state);
        EXPECT_EQ(s.Id, r.id);
        EXPECT_FLOAT_EQ(s.Width, r.width) << r.id;
        EXPECT_EQ(s.MorphFrames, r.frames) << r.id;
        if (r.state != kd::SizeTiny)
        {
            EXPECT_FLOAT_EQ(s.MorphDelay, r.delay) << r.id;
        }
    }
    // tiny has no "state": it keeps the delay the small picture derived.
    EXPECT_FLOAT_EQ(board->GetSizeStateRecord(kd::SizeTiny).MorphDelay, 300.0f);
    EXPECT_EQ(board->GetSizeState(), kd::SizeMedium);
    EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 10.0f);
    EXPECT_FLOAT_EQ(board->GetLeftSideWidth(), 20.0f);
    EXPECT_FLOAT_EQ(board->GetSize().X, 50.0f);
    EXPECT_FLOAT_EQ(board->GetSize().Y, 40.0f);
    EXPECT_FLOAT_EQ(kd::CBoard::GetBodySizeOf(kd::SizeGiant).X, 160.0f);

    // An unknown size starts at medium.
    EXPECT_EQ(MakeBoard(BoardTemplate("enormous"))->GetSizeState(), kd::SizeMedium);
    EXPECT_EQ(MakeBoard(BoardTemplate("tiny"))->GetSizeState(), kd::SizeTiny);
}

TEST_F(BoardTest, ThePointerMovesTheCentreBetweenTheMarginsAndTheSideSoundPlaysOnArrival)
{
    auto board = MakeBoard(); // small: 60 + 2 x 20 = 100 wide, b = 50
    ASSERT_FLOAT_EQ(board->GetSize().X, 100.0f);
    struct Row { int px; float margin; float x; } rows[] = {
        {0, 0.0f, 50.0f}, {1024, 0.0f, 974.0f}, {512, 0.0f, 512.0f}, {-300, 0.0f, 50.0f}, {5000, 0.0f, 974.0f},
        {0, 10.0f, 60.0f}, {1024, 10.0f, 964.0f}, {512, 10.0f, 512.0f},
    };
    for (const Row& r : rows)
    {
        board->SetSideMargin(r.margin);
        board->MoveTo(r.px, 300);
        EXPECT_NEAR(board->GetPosition().X, r.x, 1e-3f) << r.px << " margin " << r.margin;
    }
    board->SetSideMargin(0.0f);

    board->MoveTo(512, 0);
    const int before = Playing("side");
    board->MoveTo(0, 0);
    EXPECT_EQ(Playing("side") - before, 1) << "arriving at the left side";
    for (int px : {0, -40, 1, 0}) // within a pixel of the side
        board->MoveTo(px, 0);
    EXPECT_EQ(Playing("side") - before, 1) << "staying at the side is silent";
    board->MoveTo(1024, 0);
    EXPECT_EQ(Playing("side") - before, 2) << "arriving at the right side";
    board->MoveTo(2000, 0);
    EXPECT_EQ(Playing("side") - before, 2);
}

TEST_F(BoardTest, WithoutAPlayfieldThePointerMovesNothing)
{
    auto board = MakeBoard();
    board->SetLevel(nullptr);
    board->MoveTo(0, 0);
    EXPECT_FLOAT_EQ(board->GetPosition().X, 512.0f);
    Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 0.0f, 0.0f));
    board->SetLevel(Level.get());
    board->MoveTo(100, 0);
    EXPECT_FLOAT_EQ(board->GetPosition().X, 512.0f);
    EXPECT_FALSE(std::isnan(board->GetPosition().X));
}

TEST_F(BoardTest, BallsLeaveByWhereTheyHitAndTheMinimumAngle)
{
    auto board = MakeBoard(); // 100 wide
    const float c15 = std::cos(15.0f / 180.0f * 3.1415f), s15 = std::sin(15.0f / 180.0f * 3.1415f);
    struct Row { const char* minAngle; float dx; float x; float y; } rows[] = {
        {"15", 0.0f, 0.0f, -1.0f},   // centre: straight up
        {"15", 50.0f, c15, -s15},    // right end
        {"15", 80.0f, c15, -s15},    // beyond it
        {"15", -50.0f, -c15, -s15},  // left end
        {"15", 25.0f, std::cos(-(0.25f * 150.0f + 15.0f) / 180.0f * 3.1415f),
         std::sin(-(0.25f * 150.0f + 15.0f) / 180.0f * 3.1415f)},
        {"0", 50.0f, 1.0f, 0.0f},    // no minimum: the ends send it flat
        {"0", -50.0f, -1.0f, 0.0f},
        {"", 50.0f, 1.0f, 0.0f},     // empty reads 0
    };
    for (const Row& r : rows)
    {
        gametest::InstallConstants(leveltest::kLevelConstants + BoardConstants(r.minAngle));
        const Vec d = board->GetBounceDirection(Vec(300.0f + r.dx, 600.0f), Vec(300.0f, 700.0f));
        EXPECT_NEAR(d.X, r.x, 1e-3f) << r.minAngle << " " << r.dx;
        EXPECT_NEAR(d.Y, r.y, 1e-3f) << r.minAngle << " " << r.dx;
        EXPECT_NEAR(d.X * d.X + d.Y * d.Y, 1.0f, 1e-5f);
    }
}

TEST_F(BoardTest, GrowingTwoStatesInOneLongFrameEndsAtTheTargetAtRest)
{
    auto board = MakeBoard(BoardTemplate("small"));
    board->SetSizeState(kd::SizeBig, true);
    EXPECT_FLOAT_EQ(board->GetSize().X, 140.0f) << "the body takes the target's size at once";
    Frame(*board, 350.0f);
    EXPECT_EQ(board->GetSizeState(), kd::SizeBig);
    EXPECT_FLOAT_EQ(board->GetMorphProgress(), 0.0f);
    EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 100.0f);
    EXPECT_FLOAT_EQ(board->GetSize().X, 140.0f);
    Frame(*board, 350.0f);
    EXPECT_EQ(board->GetSizeState(), kd::SizeBig) << "never passes the target";

    // Step by step the morph plays small -> medium, then medium -> big.
    auto stepwise = MakeBoard(BoardTemplate("small"));
    stepwise->SetSizeState(kd::SizeBig, true);
    struct Row { float ms; int state; float progress; } rows[] = {
        {60.0f, kd::SizeSmall, 60.0f}, {60.0f, kd::SizeMedium, 20.0f},
        {60.0f, kd::SizeMedium, 80.0f}, {60.0f, kd::SizeBig, 0.0f}};
    for (const Row& r : rows)
    {
        Frame(*stepwise, r.ms);
        EXPECT_EQ(stepwise->GetSizeState(), r.state);
        EXPECT_NEAR(stepwise->GetMorphProgress(), r.progress, 1e-3f);
    }
}

TEST_F(BoardTest, TheWidthMovesInWholeFramesOfTheMorph)
{
    // Four frames over 90 ms: the width steps every 90 / 3 = 30 ms.
    std::string states = kStates;
    const std::string from = "width=\"60\" to_next_state_delay=\"100\"";
    states.replace(states.find(from), from.size(), "width=\"60\" to_next_state_delay=\"90\"");
    auto board = MakeBoard(BoardTemplate("small", states));
    ASSERT_FLOAT_EQ(board->GetSizeStateRecord(kd::SizeSmall).MorphDelay, 90.0f);
    board->SetSizeState(kd::SizeMedium, false);
    struct Row { float ms; float width; } rows[] = {
        {10.0f, 60.0f},                    // 10 ms: still frame 0
        {19.0f, 60.0f},                    // 29 ms
        {2.0f, 60.0f + 20.0f * 30 / 90},   // 31 ms: frame 1
        {28.0f, 60.0f + 20.0f * 30 / 90},  // 59 ms
        {2.0f, 60.0f + 20.0f * 60 / 90},   // 61 ms: frame 2
        {30.0f, 80.0f},                    // 91 ms: at medium
    };
    for (const Row& r : rows)
    {
        Frame(*board, r.ms);
        EXPECT_NEAR(board->GetCurrentWidth(), r.width, 1e-3f) << r.ms;
    }
}

TEST_F(BoardTest, ShrinkingFromRestPlaysTheLastGrowthBackwards)
{
    auto board = MakeBoard(BoardTemplate("medium"));
    board->SetSizeState(kd::SizeSmall, true);
    EXPECT_EQ(board->GetSizeState(), kd::SizeSmall);
    EXPECT_FLOAT_EQ(board->GetMorphProgress(), 100.0f);
    EXPECT_FLOAT_EQ(board->GetSize().X, 100.0f);
    Frame(*board, 40.0f);
    EXPECT_FLOAT_EQ(board->GetMorphProgress(), 60.0f);
    EXPECT_NEAR(board->GetCurrentWidth(), 60.0f + 20.0f / 3.0f, 1e-3f); // frame 1 of 3 steps
    Frame(*board, 70.0f);
    EXPECT_EQ(board->GetSizeState(), kd::SizeSmall);
    EXPECT_FLOAT_EQ(board->GetMorphProgress(), 0.0f);
    EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 60.0f);
}

TEST_F(BoardTest, AHitSinksThePaddleAndItRisesBackToItsPlace)
{
    auto board = MakeBoard();
    kd::CBall ball;
    Frame(*board, 0.0f);
    board->OnBallHit(&ball);
    EXPECT_EQ(board->GetSinkState(), kd::CBoard::SinkDown);
    Frame(*board, 200.0f);
    EXPECT_FLOAT_EQ(board->GetDepth(), 10.0f);
    Frame(*board, 200.0f);
    EXPECT_FLOAT_EQ(board->GetDepth(), 20.0f);
    EXPECT_EQ(board->GetSinkState(), kd::CBoard::SinkUp);
    EXPECT_FLOAT_EQ(board->GetPosition().Y, 720.0f);
    Frame(*board, 666.0f);
    EXPECT_NEAR(board->GetDepth(), 0.02f, 1e-3f);
    Frame(*board, 1.0f);
    EXPECT_EQ(board->GetDepth(), 0.0f);
    EXPECT_EQ(board->GetSinkState(), kd::CBoard::SinkRest);
    EXPECT_FLOAT_EQ(board->GetPosition().Y, 700.0f);

    // Time left over at the bottom is spent rising in the same frame; a hit
    // while rising sinks again from where it is.
    board->OnBallHit(&ball);
    Frame(*board, 500.0f);
    EXPECT_NEAR(board->GetDepth(), 20.0f - 100.0f * 0.03f, 1e-3f);
    board->OnBallHit(&ball);
    Frame(*board, 20.0f);
    EXPECT_NEAR(board->GetDepth(), 17.0f + 1.0f, 1e-3f);
    EXPECT_EQ(Playing("hit"), 3);
}

TEST_F(BoardTest, TheSurfaceProfileIsFlatInTheMiddleAndMirroredOnTheRight)
{
    const std::string offsets = "<offset_points common_offset_y=\"-0.25\"><point x=\"0\" y=\"0.5\"/>"
                                "<point x=\"0.5\" y=\"0\"/><other/><point x=\"1\" y=\"-0.25\"/></offset_points>";
    auto board = MakeBoard(BoardTemplate("small", kStates, offsets));
    // x 0, 10, 20 over the 20-pixel side; y 20 - 10, -10, -10 - 10.
    ASSERT_EQ(board->GetOffsetPoints().size(), 3u);
    EXPECT_FLOAT_EQ(board->GetCommonOffset(), -10.0f);
    struct Row { float u; float offset; } rows[] = {
        {0.0f, -10.0f}, {0.5f, -10.0f}, {-1.0f, 10.0f}, {1.0f, 10.0f}, {-0.9f, 0.0f}, {0.9f, 0.0f},
        {-0.7f, -15.0f}, {-1.1f, 20.0f} /* before the first point: extrapolated */,
    };
    for (const Row& r : rows)
        EXPECT_NEAR(board->GetSurfaceOffset(r.u), r.offset, 1e-3f) << r.u;

    auto two = MakeBoard(BoardTemplate("small", kStates,
                                       "<offset_points><point x=\"0\" y=\"0.5\"/><point x=\"1\" y=\"0\"/></offset_points>"));
    for (float u : {-1.0f, 0.0f, 0.7f})
        EXPECT_FLOAT_EQ(two->GetSurfaceOffset(u), 20.0f);
    EXPECT_FLOAT_EQ(MakeBoard()->GetSurfaceOffset(0.3f), 0.0f);
}

TEST_F(BoardTest, TheBodyStaysOnThePlayfield)
{
    auto board = MakeBoard(BoardTemplate("giant")); // 160 wide
    board->SetPos(30.0f, 700.0f);
    Frame(*board, 16.0f);
    EXPECT_FLOAT_EQ(board->GetPosition().X, 80.0f);
    EXPECT_NEAR(board->GetBody().GetPosition().X, 80.0f, 0.01f);
    board->SetPos(1000.0f, 700.0f);
    Frame(*board, 16.0f);
    EXPECT_FLOAT_EQ(board->GetPosition().X, 944.0f);
}

TEST_F(BoardTest, TopLayersSinkWithTheBodyWhileBaseLayersStayAtRest)
{
    auto board = MakeBoard(); // small: centre 60, sides 20; pictures 10 and 20 wide
    board->SetPos(500.0f, 700.0f);
    // The corner of each of the six pieces drawn, sorted, and the first alpha.
    auto corners = [&board]() {
        gametest::RecordingRenderer r;
        board->Draw(r.get());
        r->Flush();
        std::vector<qv::graphics::RenderVertex> all;
        for (const auto& draw : r.Device->Draws())
            all.insert(all.end(), draw.begin(), draw.end());
        std::vector<std::pair<float, float>> out;
        EXPECT_EQ(all.size() % 6, 0u);
        const size_t per = all.size() / 6;
        for (size_t q = 0; per > 0 && q < 6; ++q)
        {
            float x = 1e9f, y = 1e9f;
            for (size_t i = q * per; i < (q + 1) * per; ++i)
                x = std::min(x, all[i].x), y = std::min(y, all[i].y);
            out.emplace_back(x, y);
        }
        std::sort(out.begin(), out.end());
        return std::make_pair(out, all.empty() ? -1 : static_cast<int>(all.front().Diffuse >> 24));
    };
    typedef std::vector<std::pair<float, float>> Corners;
    // At rest: top = 700 - 20; base layers 13 lower.
    auto rest = corners();
    EXPECT_EQ(rest.first, (Corners{{450.0f, 680.0f}, {450.0f, 693.0f}, {495.0f, 680.0f}, {495.0f, 693.0f},
                                   {530.0f, 680.0f}, {530.0f, 693.0f}}));
    EXPECT_EQ(rest.second, 255);

    // Sunk by 20: the top layers go down with the body, the base layers stay.
    kd::CBall ball;
    board->OnBallHit(&ball);
    Frame(*board, 400.0f);
    ASSERT_FLOAT_EQ(board->GetDepth(), 20.0f);
    board->SetAlpha(100.0f);
    auto sunk = corners();
    EXPECT_EQ(sunk.first, (Corners{{450.0f, 693.0f}, {450.0f, 700.0f}, {495.0f, 693.0f}, {495.0f, 700.0f},
                                   {530.0f, 693.0f}, {530.0f, 700.0f}}));
    EXPECT_EQ(sunk.second, 100);

    // A dead paddle draws nothing.
    board->SetDead(true);
    gametest::RecordingRenderer none;
    board->Draw(none.get());
    none->Flush();
    EXPECT_TRUE(none.Device->Draws().empty());
}

namespace {

class BoardInPlayTest : public playfieldtest::PlayfieldFixture
{
};

} // namespace

TEST_F(BoardInPlayTest, ABallFallingOnThePaddleLeavesByWhereItHitAndSinksIt)
{
    boost::intrusive_ptr<kd::CBoard> board(new kd::CBoard());
    ASSERT_TRUE(board->Load(BoardTemplate()));
    EXPECT_EQ(board->GetSizeState(), kd::SizeMedium);
    Level->SetBoard(board);
    board->SetPos(512.0f, 700.0f);
    Frame();
    EXPECT_FLOAT_EQ(board->GetSize().X, 120.0f);

    // 20 px right of the centre of a 120 px paddle: 60 degrees above the
    // horizontal, to the right.
    auto ball = MakeBall(532.0f, 600.0f);
    Launch(*ball, 0.0f, 300.0f);
    for (int i = 0; i < 40 && ball->GetVel().Y > 0.0f; ++i)
        Frame();
    const Vec v = ball->GetVel();
    ASSERT_LT(v.Y, 0.0f);
    const float speed = std::sqrt(v.X * v.X + v.Y * v.Y);
    EXPECT_NEAR(v.X / speed, 0.5f, 0.02f);
    EXPECT_NEAR(v.Y / speed, -0.866f, 0.02f);
    EXPECT_GT(board->GetDepth(), 0.0f);
}

// Each piece's shadow falls beside that piece, moved by the level light's
// shadow distance at most; none lands at the playfield's corner.
TEST_F(BoardTest, EveryPieceCastsItsShadowBesideItself)
{
    auto board = MakeBoard();
    board->SetPos(500.0f, 700.0f);
    const float distance = Level->GetDirectionalLight().GetShadowDistance();

    gametest::RecordingRenderer pieces, shadows;
    board->Draw(pieces.get());
    board->DrawShadow(shadows.get());
    const std::vector<qv::misc::Rect<float>> drawn = pieces.QuadBoxes(), cast = shadows.QuadBoxes();
    // The six pieces come first (the flames follow them).
    ASSERT_EQ(cast.size(), 6u);
    ASSERT_GE(drawn.size(), cast.size());
    for (size_t i = 0; i < cast.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_LE(std::fabs(cast[i].X - drawn[i].X), distance + 0.5f) << cast[i].X << " vs " << drawn[i].X;
        EXPECT_LE(std::fabs(cast[i].Y - drawn[i].Y), distance + 0.5f) << cast[i].Y << " vs " << drawn[i].Y;
        EXPECT_FLOAT_EQ(cast[i].Width, drawn[i].Width);
        EXPECT_FLOAT_EQ(cast[i].Height, drawn[i].Height);
    }
}
