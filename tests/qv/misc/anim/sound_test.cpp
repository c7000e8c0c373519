// Sound points: sounds started by keypoints through the audio manager (on the
// silent manual output), positioned by their lateness, refused when too late,
// and started again when the track is set back.
#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "support/sound/SoundTestEnv.h"

using namespace qv::misc::anim;
using animtest::Clock;
using animtest::CProbe;

namespace {

class SoundPoints : public soundtest::SoundEnv
{
protected:
    void SetUp() override
    {
        Clock::Manager();
        SoundEnv::SetUp();
        Clock::Advance(0);
        // "s500" lasts 500 ms and plays once; its length is known only after the first play.
        WriteXml("<sound id=\"s500\" file=\"sounds/long.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\"/>");
        LoadTypes();
        qv::misc::CGamePack::Reopen(nullptr);
        const std::string xml =
            "<?xml version=\"1.0\"?><Clips>"
            "<Clip id=\"late\"><image id=\"o\" at=\"0\"><kp t=\"0\"/><kp t=\"500\"/><kp t=\"3000\"/>"
            "<sd k=\"500\" id=\"s500\"/></image></Clip>"
            "<Clip id=\"start\"><image id=\"o\" at=\"1\"><kp t=\"0\"/><kp t=\"1000\"/>"
            "<sd k=\"0\" id=\"s500\"/></image></Clip></Clips>";
        soundtest::WriteFile("properties/clips.xml", std::vector<unsigned char>(xml.begin(), xml.end()));
        ASSERT_TRUE(CClipsLoader::Instance().Load());
    }
    std::unique_ptr<CProbe> Make(const char* clip)
    {
        std::unique_ptr<CProbe> p(new CProbe());
        p->Load(animtest::FirstObject(clip), animtest::NoPaths());
        p->Play();
        return p;
    }
};

} // namespace

TEST_F(SoundPoints, LateSoundsArePositionedByTheirLateness)
{
    auto p = Make("late");
    Clock::Advance(10);
    p->UpdateIfTimeChanged();
    EXPECT_EQ(CClipObject::GetTrackedSoundCount(), 0u);
    p->MoveTime(700, true); // the keypoint at 500 is reached 200 ms late
    ASSERT_EQ(CClipObject::GetTrackedSoundCount(), 1u);
    ASSERT_TRUE(Am().IsSound(1u));
    EXPECT_NEAR(Am().GetPosition(1u), 200.0, 1.0);

    p->Stop();
    Frame(0); // a stopped sound goes at the manager's next update
    EXPECT_EQ(CClipObject::GetTrackedSoundCount(), 0u) << "Stop stops the object's sounds";
    EXPECT_FALSE(Am().IsSound(1u));

    // Reached 900 ms late, beyond the sound's 500 ms: nothing starts.
    p->Play();
    Clock::Advance(10);
    p->UpdateIfTimeChanged();
    p->MoveTime(1400, true);
    EXPECT_EQ(CClipObject::GetTrackedSoundCount(), 0u);
    EXPECT_EQ(Am().GetSoundCount(), 0u);
}

TEST_F(SoundPoints, SetTimeStartsTheSoundAgainAndDisablingMutes)
{
    auto p = Make("start");
    Clock::Advance(10);
    p->UpdateIfTimeChanged();
    EXPECT_EQ(CClipObject::GetTrackedSoundCount(), 1u);
    p->SetTime(0, true);
    EXPECT_EQ(CClipObject::GetTrackedSoundCount(), 2u);

    p->DisableSounds(true);
    EXPECT_EQ(Am().GetVolume(1u), 0.0f);
    p->SetTime(0, true);
    EXPECT_EQ(CClipObject::GetTrackedSoundCount(), 2u) << "no new sounds while disabled";
    p->DisableSounds(false);
    EXPECT_EQ(Am().GetVolume(2u), 100.0f);

    p.reset();
    EXPECT_EQ(CClipObject::GetTrackedSoundCount(), 0u) << "a destroyed object forgets its sounds";
}
