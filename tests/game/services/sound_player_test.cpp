/*
 * Checks how a position becomes a stereo balance and how long a declared sound lives. The XML
 * declaration is written and loaded before the player is asked for it by name. The same endless
 * declaration ends by itself when just played, but started for an owner it lasts until replaced or
 * stopped.
 */
#include "support/sound/SoundTestEnv.h"
#include "game/services/SoundPlayer.h"

using namespace soundtest;

TEST(SoundPlayer, BalanceFollowsTheHorizontalPosition)
{
    kd::CSoundPlayer centred(0.0f);
    EXPECT_EQ(centred.Balance(0), 0.0f);
    EXPECT_EQ(centred.Balance(700), 0.0f);
    kd::CSoundPlayer p(0.8f);
    // Linear between 0 and 700 with the middle at 350: 175 gives (175 - 350) / 350 * 0.8 = -0.4.
    // Positions outside that range keep the end values.
    const float cases[][2] = {{-100, -0.8f}, {0, -0.8f}, {175, -0.4f}, {350, 0.0f}, {700, 0.8f}, {1000, 0.8f}};
    for (const auto& c : cases)
        EXPECT_NEAR(p.Balance(c[0]), c[1], 1e-6) << c[0];
}

class SoundPlayerPlays : public SoundEnv
{
};

TEST_F(SoundPlayerPlays, LoopingDeclarationsPlayOnceOrLoopThroughHandles)
{
    WriteXml("<sound id=\"loop\" file=\"sounds/short.wav\" volume=\"100\" repeat=\"-1\" max_concurrent_sound_play=\"-1\"/>");
    LoadTypes();
    kd::CSoundPlayer& sp = kd::CSoundPlayer::Instance();
    sp.Play("loop");
    Run(300);
    EXPECT_EQ(Am().GetSoundCount(), 0u) << "Play gives a one-shot sound";

    kd::SoundOwner owner;
    kd::StartSoundAt(owner, "loop", qv::misc::Vector<float>(100, 0));
    ASSERT_TRUE(owner);
    uint32_t first = owner->GetId();
    Run(300);
    EXPECT_TRUE(Am().IsSound(first)) << "Start keeps the endless repetition";
    kd::StartSoundAt(owner, "loop", qv::misc::Vector<float>(100, 0));
    EXPECT_NE(owner->GetId(), first);
    Frame(1);
    EXPECT_FALSE(Am().IsSound(first)) << "replaced: the old sound stopped";
    kd::StopSound(owner);
    EXPECT_FALSE(owner);
    kd::StopSound(owner);
    Frame(1);
    EXPECT_EQ(Am().GetSoundCount(), 0u);

    // Starts non-zero so that the 0 below can only come from Start.
    uint32_t id = 5;
    sp.Start("undeclared", id);
    EXPECT_EQ(id, 0u);
}
