// The lightning bolt: its random chains of picture pieces (always ending,
// always adding up to the bolt's length), its turn onto the bolt's
// direction, its particle systems and the 500 ms bolt effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "LightningFixture.h"
#include "game/services/GameRandom.h"
#include "game/play/weapons/LightningBolt.h"
#include "qv/graphics/ParticleSystem.h"

using lightningtest::LightningFixture;
using lightningtest::Vec;

namespace {

/// The game's draws for the life of the object: the scripted ones first,
/// then a seeded rand(); counts every draw.
class CountingRandom
{
public:
    explicit CountingRandom(std::deque<int> draws = {}, unsigned seed = 7) : m_Draws(std::move(draws))
    {
        std::srand(seed);
        kd::SetGameRandSource([this] {
            ++Count;
            if (m_Draws.empty())
                return std::rand();
            const int d = m_Draws.front();
            m_Draws.pop_front();
            return d;
        });
    }
    ~CountingRandom() { kd::SetGameRandSource({}); }
    int Count = 0;

private:
    std::deque<int> m_Draws;
};

/// The draw that makes the length factor `f`.
int DrawFor(float f) { return static_cast<int>((f - 0.7f) / 0.7f * 2147483648.0); }

double Sum(const kd::LightningChain& chain)
{
    double sum = 0.0;
    for (const kd::LightningPiece& p : chain)
        sum += p.Factor;
    return sum;
}

TEST(LightningChain, ScriptedChainsFillTheLengthAndEndOnARestNoFactorCanSplit)
{
    struct Case
    {
        const char* what;
        float length, width;
        std::deque<int> draws;
        std::vector<float> factors;
        int maxDraws;
    } cases[] = {
        // 1.2, then the rest of 130 (< 140) is the last piece.
        {"250 in a 100-wide picture", 250.0f, 100.0f, {DrawFor(1.2f), 0}, {1.2f, 1.3f}, 3},
        {"shorter than 1.4 widths", 80.0f, 100.0f, {}, {0.8f}, 1},
        // Exactly 1.4 widths: no factor leaves more than 0.7 widths, so after
        // 100 draws the rest is taken whole.
        {"exactly 1.4 widths", 140.0f, 100.0f, {}, {1.4f}, 101},
        // 0.7 first, then exactly 1.4 widths are left.
        {"1.4 widths left after a piece", 210.0f, 100.0f, {0, 0}, {0.7f, 1.4f}, 103},
        {"picture without width", 250.0f, 0.0f, {}, {}, 0},
        {"negative width", 250.0f, -3.0f, {}, {}, 0},
        {"bolt of no length", 0.0f, 100.0f, {}, {}, 0},
        {"endless bolt", INFINITY, 100.0f, {}, {}, 0},
        {"no number", NAN, 100.0f, {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        CountingRandom random(c.draws);
        const kd::LightningChain chain = kd::BuildLightningChain(c.length, c.width, 200.0f);
        ASSERT_EQ(chain.size(), c.factors.size()) << c.what;
        for (size_t i = 0; i < chain.size(); ++i)
        {
            EXPECT_NEAR(chain[i].Factor, c.factors[i], 1e-4f) << c.what << " piece " << i;
            EXPECT_GE(chain[i].TimeOffset, 0.0f) << c.what;
            EXPECT_LT(chain[i].TimeOffset, 200.0f) << c.what;
        }
        EXPECT_LE(random.Count, c.maxDraws) << c.what;
    }
}

TEST(LightningChain, EveryWidthAndLengthEndsWithPiecesAddingUpToTheLength)
{
    const float widths[] = {0.0f, 0.5f, 1.0f, 13.0f, 71.4f, 100.0f, 140.5f, 400.0f};
    const float lengths[] = {0.0f, 0.001f, 1.0f, 69.9f, 140.0f, 141.0f, 250.0f, 999.5f, 5000.0f};
    CountingRandom random;
    for (float w : widths)
        for (float l : lengths)
        {
            const int before = random.Count;
            const kd::LightningChain chain = kd::BuildLightningChain(l, w, 120.0f);
            if (w <= 0.0f || l <= 0.0f)
            {
                EXPECT_TRUE(chain.empty()) << w << " " << l;
                continue;
            }
            ASSERT_FALSE(chain.empty()) << w << " " << l;
            EXPECT_NEAR(Sum(chain) * w, l, std::max(1e-3, l * 1e-5)) << w << " " << l;
            for (size_t i = 0; i + 1 < chain.size(); ++i)
            {
                EXPECT_GE(chain[i].Factor, 0.7f) << w << " " << l;
                EXPECT_LT(chain[i].Factor, 1.4f) << w << " " << l;
            }
            EXPECT_GT(chain.back().Factor, 0.0f);
            EXPECT_LT(chain.back().Factor, 1.5f) << w << " " << l;
            // Every piece costs at most 100 factor draws and its time offset.
            EXPECT_LE(random.Count - before, static_cast<int>(chain.size()) * 101) << w << " " << l;
        }
}

TEST(LightningDirection, AnglesAgainstTheXAxisRunCounterClockwiseOnScreen)
{
    struct Case
    {
        Vec v;
        float angle;
    } cases[] = {
        {Vec(0.0f, -600.0f), std::acos(0.0f)},       // up the screen
        {Vec(1.0f, 0.0f), 6.283f},                   // right
        {Vec(-5.0f, 0.0f), 6.283f - std::acos(-1.0f)}, // left
        {Vec(0.0f, 3.0f), 6.283f - std::acos(0.0f)}, // down
        {Vec(1.0f, -1.0f), std::acos(std::sqrt(0.5f))},
        {Vec(0.0f, 0.0f), 6.283f - std::acos(0.0f)}, // no direction: cosine 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kd::DirectionAngle(c.v, Vec(1.0f, 0.0f)), c.angle, 1e-4f) << c.v.X << " " << c.v.Y;
    // Nearly parallel long directions stay numbers.
    for (float s : {1e-3f, 1.0f, 3e4f, 7e18f})
        EXPECT_TRUE(std::isfinite(kd::DirectionAngle(Vec(s, s * 1e-7f), Vec(s * 3.0f, s * 3e-7f))));
}

class LightningBolt : public LightningFixture
{
protected:
    static float PathAngle(kd::CLightingDraw& bolt)
    {
        EXPECT_EQ(bolt.GetPathSystem().GetSystems().size(), 1u);
        return bolt.GetPathSystem().GetSystems().front().System.GetDescription().EmiterAngle;
    }
};

TEST_F(LightningBolt, PathSystemsSpreadAlongTheBoltAndTurnOntoItsDirection)
{
    boost::intrusive_ptr<kd::CLightingDraw> up(new kd::CLightingDraw(Vec(400.0f, 600.0f), Vec(400.0f, 0.0f)));
    EXPECT_FLOAT_EQ(up->GetPathSystem().GetPosition().X, 400.0f);
    EXPECT_FLOAT_EQ(up->GetPathSystem().GetPosition().Y, 300.0f);
    EXPECT_NEAR(PathAngle(*up), std::acos(0.0f), 1e-5f);
    const auto& path = up->GetPathSystem().GetSystems().front().System;
    EXPECT_FLOAT_EQ(path.GetEmiterSize().X, 600.0f);
    EXPECT_FLOAT_EQ(path.GetEmiterSize().Y, 12.0f);
    EXPECT_FLOAT_EQ(path.GetEmission(), 30.0f); // 600 px x 5 per 100 px
    EXPECT_FLOAT_EQ(up->GetStartSystem().GetPosition().Y, 600.0f);
    EXPECT_FLOAT_EQ(up->GetEndSystem().GetPosition().Y, 0.0f);
    // Two chains of the 100-wide picture, each adding up to the 600 pixels.
    ASSERT_EQ(up->GetChains().size(), 2u);
    for (const kd::LightningChain& chain : up->GetChains())
        EXPECT_NEAR(Sum(chain) * 100.0f, 600.0f, 1e-2f);

    // Moved to the right: turned by 6.283 and rebuilt for the new length.
    up->SetPoints(Vec(100.0f, 50.0f), Vec(350.0f, 50.0f));
    EXPECT_NEAR(PathAngle(*up), 6.283f, 1e-5f);
    EXPECT_FLOAT_EQ(up->GetPathSystem().GetPosition().X, 225.0f);
    for (const kd::LightningChain& chain : up->GetChains())
        EXPECT_NEAR(Sum(chain) * 100.0f, 250.0f, 1e-2f);

    // A bolt of no length: no pieces, no turn, nothing that is not a number.
    boost::intrusive_ptr<kd::CLightingDraw> dot(new kd::CLightingDraw(Vec(10.0f, 10.0f), Vec(10.0f, 10.0f)));
    EXPECT_TRUE(dot->GetChains()[0].empty());
    EXPECT_TRUE(dot->GetRotation() == qv::misc::FloatMatrix());
    gametest::RecordingRenderer r;
    dot->Draw(r.get());
    EXPECT_TRUE(r.QuadBoxes().empty());
}

TEST_F(LightningBolt, PiecesAreDrawnEndToEndAlongTheLineCentredOnIt)
{
    boost::intrusive_ptr<kd::CLightingDraw> bolt(new kd::CLightingDraw(Vec(400.0f, 600.0f), Vec(400.0f, 0.0f)));
    gametest::RecordingRenderer r;
    bolt->Draw(r.get());
    const auto quads = r.QuadBoxes();
    ASSERT_EQ(quads.size(), bolt->GetChains()[0].size() + bolt->GetChains()[1].size());
    float top = 1e9f, bottom = -1e9f;
    for (const auto& q : quads)
    {
        // The 20-pixel picture height lies across the line.
        EXPECT_NEAR(q.X, 390.0f, 0.01f);
        EXPECT_NEAR(q.Width, 20.0f, 0.01f);
        top = std::min(top, q.Y);
        bottom = std::max(bottom, q.Y + q.Height);
    }
    EXPECT_NEAR(top, 0.0f, 0.05f);
    EXPECT_NEAR(bottom, 600.0f, 0.05f);
    // Each chain's pieces are one after another with no gap.
    float covered = 0.0f;
    for (size_t i = 0; i < bolt->GetChains()[0].size(); ++i)
        covered += quads[i].Height;
    EXPECT_NEAR(covered, 600.0f, 0.05f);
}

TEST_F(LightningBolt, EffectEndsAfter500MsAndLeavesItsParticlesToTheLevelAt1000)
{
    boost::intrusive_ptr<kd::CLightingDrawEffect> effect(
        new kd::CLightingDrawEffect(Vec(300.0f, 500.0f), Vec(300.0f, 0.0f), "lighting_effect"));
    ASSERT_TRUE(Level->AddEffect(effect));
    const size_t systemsBefore = Level->GetParticleSystems().size();
    Timers.Tick(250.0f);
    effect->Update();
    // A paused game holds the bolt.
    gametest::GameTimerTree::Get("game")->Pause(true);
    Timers.Tick(1000.0f);
    gametest::GameTimerTree::Get("game")->Pause(false);
    Timers.Tick(250.0f);
    effect->Update();
    EXPECT_FLOAT_EQ(effect->GetTime(), 500.0f);
    EXPECT_FALSE(effect->IsFinished());
    Timers.Tick(1.0f);
    effect->Update();
    EXPECT_TRUE(effect->IsFinished());

    Frame(); // the level lets the finished bolt go
    EXPECT_EQ(CountEffects<kd::CLightingDrawEffect>(), 0u);
    ASSERT_EQ(Level->GetParticleSystems().size(), systemsBefore + 3);
    auto it = Level->GetParticleSystems().begin();
    std::advance(it, systemsBefore);
    for (; it != Level->GetParticleSystems().end(); ++it)
    {
        EXPECT_EQ((*it)->GetDrawOrder(), 1000);
        EXPECT_TRUE((*it)->IsEmissionStopped());
    }
}

TEST_F(LightningBolt, EachPieceShowsItsOwnFrameOfTheRunningAnimation)
{
    // One piece per chain (80 < 140); time offsets 0 and 100 ms in the 200 ms
    // loop of four 50 ms frames.
    random.Script({0, 1073741824});
    boost::intrusive_ptr<kd::CLightingDraw> bolt(new kd::CLightingDraw(Vec(0.0f, 100.0f), Vec(80.0f, 100.0f)));
    ASSERT_EQ(bolt->GetChains()[0].size(), 1u);
    ASSERT_EQ(bolt->GetChains()[1].size(), 1u);
    EXPECT_FLOAT_EQ(bolt->GetChains()[0][0].Factor, 0.8f);
    EXPECT_FLOAT_EQ(bolt->GetChains()[1][0].TimeOffset, 100.0f);
    Timers.Tick(75.0f);
    gametest::RecordingRenderer r;
    bolt->Draw(r.get());
    r->Flush();
    std::vector<float> firstU;
    for (const auto& draw : r.Device->Draws())
        for (size_t q = 0; q + 6 <= draw.size(); q += 6)
        {
            float u = 1e9f;
            for (size_t i = q; i < q + 6; ++i)
                u = std::min(u, draw[i].u);
            firstU.push_back(u);
        }
    // 75 ms into the loop: frame 1; 175 ms: frame 3.
    ASSERT_EQ(firstU.size(), 2u);
    EXPECT_NEAR(firstU[0], 0.25f, 0.01f);
    EXPECT_NEAR(firstU[1], 0.75f, 0.01f);
}

} // namespace
