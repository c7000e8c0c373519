#include "support/sound/SoundTestEnv.h"

#include "qv/sound/SoundDeclarations.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace soundtest {

void SoundEnv::SetUp()
{
    char buf[4096];
    m_OldDir = getcwd(buf, sizeof(buf)) ? buf : ".";
    char tmpl[] = "/tmp/qvsoundXXXXXX";
    m_Dir = mkdtemp(tmpl);
    ASSERT_EQ(chdir(m_Dir.c_str()), 0);
    mkdir("properties", 0700);
    mkdir("sounds", 0700);
    // 100 ms mono at 44100 Hz, and a 500 ms one; a 22050 Hz one for rates.
    WriteFile("sounds/short.wav", MakeWav16(Constant(4410, 1, 0.5f), 1, 44100));
    WriteFile("sounds/long.wav", MakeWav16(Constant(22050, 1, 0.5f), 1, 44100));
    WriteFile("sounds/low.wav", MakeWav16(Constant(2205, 1, 0.5f), 1, 22050));
    WriteFile("sounds/music.ogg", MakeOgg(Sine(22050, 2, 44100, 440, 0.3f), 2, 44100));
    // A manager an earlier test made (any game object that stops or pauses
    // sounds makes one) runs on another output: start from a fresh one.
    qv::core::CAudioManager::DestroyInstance();
    qv::sound::backend::SetOutputChoice(qv::sound::backend::OutputChoice::NullManual);
}

void SoundEnv::TearDown()
{
    qv::core::CAudioManager::DestroyInstance();
    if (chdir(m_OldDir.c_str()) != 0)
        return;
    std::string cmd = "rm -rf '" + m_Dir + "'";
    if (std::system(cmd.c_str()) != 0)
        ADD_FAILURE() << "cannot clean " << m_Dir;
}

void SoundEnv::WriteXml(const std::string& body)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<sounds>\n" + body + "\n</sounds>\n";
    WriteFile("properties/sounds.xml", std::vector<unsigned char>(xml.begin(), xml.end()));
}

void SoundEnv::LoadTypes()
{
    qv::core::CSoundDeclarations d;
    ASSERT_TRUE(d.Load());
    Am().LoadSoundTypes(d);
}

void SoundEnv::Frame(float ms)
{
    qv::core::CTimeManager::Instance().GetRoot()->Tick(ms);
    if (auto* out = qv::sound::backend::GetManualOutput())
        out->Advance(ms);
    Am().Update();
}

void SoundEnv::Run(float total, float step)
{
    for (float t = 0; t < total; t += step)
        Frame(step);
}

} // namespace soundtest
