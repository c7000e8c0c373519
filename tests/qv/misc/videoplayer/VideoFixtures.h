#pragma once
// Small generated videos written to a scratch folder, a manager without
// workers (the tests drive decoding by hand) whose log lines are captured,
// and a timer the tests set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../../tools/make_test_video/TestVideoWriter.h"
#include "qv/misc/videoplayer/TheoraPlaybackManager.h"
#include "qv/misc/videoplayer/TheoraTimer.h"
#include "qv/misc/videoplayer/TheoraVideoClip.h"
#include "support/TempFolder.h"

namespace videotest {

/// A clock the test moves by hand.
class FakeTimer final : public TheoraTimer
{
public:
    void Set(float seconds) { m_Time = seconds; }
};

class VideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = std::make_unique<TheoraPlaybackManager>(0);
        m_Manager->SetLogFunction([this](const std::string& text) { m_Log.push_back(text); });
    }
    void TearDown() override { m_Manager.reset(); }

    /// Writes the video and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) { return m_Folder.Write(name, bytes); }
    std::string Write(const std::string& name, const qvtestvideo::VideoOptions& o)
    {
        return Write(name, qvtestvideo::MakeTheoraOgg(o));
    }
    /// Opens a clip of the default video (10 grey frames, 10 fps, key frame every 4).
    TheoraVideoClip* Open(const std::string& path, int mode = 1, int frames = 4)
    {
        return m_Manager->OpenClip(path, mode, frames);
    }
    bool Logged(const std::string& line) const
    {
        for (const auto& l : m_Log)
            if (l == line)
                return true;
        return false;
    }
    /// Decodes until the ring is full or the file ends.
    static void Fill(TheoraVideoClip* clip)
    {
        for (int i = 0; i < 64 && !clip->IsEndOfFile() && clip->GetNumFramesInUse() < clip->GetNumPrecachedFrames();
             ++i)
            clip->DecodeFrame();
    }

    qvtest::TempFolder m_Folder;
    std::unique_ptr<TheoraPlaybackManager> m_Manager;
    std::vector<std::string> m_Log;
};

} // namespace videotest
