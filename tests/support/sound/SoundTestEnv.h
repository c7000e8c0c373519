#pragma once
// A scratch folder as the working directory, the audio manager on the manual
// silent output, and a frame driver that ticks time, mixes and updates.
#include "support/sound/SoundFixtures.h"
#include "qv/core/TimeManager.h"
#include "qv/sound/AudioManager.h"
#include "qv/sound/backend/AudioDevice.h"
#include "qv/sound/backend/null/NullOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace soundtest {

class SoundEnv : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes properties/sounds.xml with the given <sound .../> lines inside <sounds>.
    void WriteXml(const std::string& body);
    /// Loads the declarations (cache or XML) into the manager.
    void LoadTypes();
    /// One frame of `ms`: time tick, mixing, manager update.
    void Frame(float ms);
    /// Frames of `step` ms until `total` ms passed.
    void Run(float total, float step = 16.0f);

    qv::core::CAudioManager& Am() { return qv::core::CAudioManager::Instance(); }
    std::string m_Dir;
    std::string m_OldDir;
};

} // namespace soundtest
