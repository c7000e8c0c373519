// The shipped sounds and music: every sound id the game's data agree on, and
// every one named anywhere in the shipped property files, is declared in
// properties/sounds.xml, and each declared file decodes through the engine's
// own WAV and Ogg Vorbis readers into an audible, unclipped sound; the menu
// and game music settings start their tracks on the dummy audio driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/services/GameSettingsTree.h"
#include "game/services/MusicPlayer.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/misc/GamePack.h"
#include "qv/sound/AudioManager.h"
#include "qv/sound/SoundDeclarations.h"
#include "qv/sound/backend/AudioDevice.h"
#include "qv/sound/backend/PcmSource.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// The sound ids every data owner may name, and the tunes.
const char* const kEffects[] = {
    "sound_click",       "sound_bounce",       "sound_ding",          "sound_button_over",  "sound_button_press",
    "sound_paddle_hit",  "sound_wall_hit",     "sound_brick_hit",     "sound_brick_break",  "sound_bonus_drop",
    "sound_bonus_catch", "sound_life_lost",    "sound_life_gained",   "sound_gem",          "sound_level_start",
    "sound_level_complete", "sound_game_over", "sound_explosion",     "sound_laser",        "sound_rocket",
    "sound_cannon",      "sound_flame",        "sound_lightning",     "sound_plasma",       "sound_portal",
    "sound_magnet",      "sound_shield",       "sound_teleport",      "sound_panel_move",
};
const char* const kTunes[] = {"music_menu", "music_game", "music_theme"};

std::string Stage() { return std::string(qvtest::BinaryDir()) + "/data_stage"; }
std::string Pack() { return std::string(qvtest::BinaryDir()) + "/bin/data/game.pack"; }

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A decoded sound's measures.
struct Measured
{
    double Seconds = 0.0;
    double Peak = 0.0; ///< of full scale
    double Rms = 0.0;
    std::vector<float> Head; ///< the first samples, to tell sounds apart
};

class ShippedSounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(Pack())) << "the data set is built with the game_data target";
        qv::misc::CGamePack::Reopen(Pack().c_str());
        ASSERT_TRUE(m_Declarations.ParseXml("properties/sounds.xml"));
        for (uint32_t i = 0; i < m_Declarations.GetCount(); ++i)
        {
            const qv::core::SoundDeclaration d = m_Declarations.GetRecord(i);
            m_Records[d.Id.str()] = d;
        }
    }
    void TearDown() override
    {
        // The music streams from the pack: it stops before the pack is closed.
        qv::core::CAudioManager::DestroyInstance();
        qv::misc::CGamePack::Reopen(nullptr);
    }

    /// The file of a declaration decoded by the engine's readers.
    ::testing::AssertionResult Decode(const qv::core::SoundDeclaration& d, Measured& m)
    {
        qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
        uint32_t size = 0;
        const void* data = pack.OpenFile(d.File.c_str(), &size);
        if (!data)
            return ::testing::AssertionFailure() << d.Id.c_str() << ": no file " << d.File.c_str();
        qv::sound::backend::PcmData pcm;
        qv::sound::backend::DecodeError error = qv::sound::backend::DecodeError::None;
        const bool decoded = qv::sound::backend::DecodeWhole(data, size, pcm, &error);
        pack.CloseFile(data);
        if (!decoded || pcm.Frames() == 0 || pcm.Rate <= 0)
            return ::testing::AssertionFailure() << d.Id.c_str() << ": " << d.File.c_str() << " does not decode";
        double sum = 0.0;
        for (float s : pcm.Samples)
        {
            m.Peak = std::max(m.Peak, double(std::fabs(s)));
            sum += double(s) * s;
        }
        m.Rms = std::sqrt(sum / pcm.Samples.size());
        m.Seconds = double(pcm.Frames()) / pcm.Rate;
        m.Head.assign(pcm.Samples.begin(), pcm.Samples.begin() + std::min<size_t>(pcm.Samples.size(), 4096));
        return ::testing::AssertionSuccess();
    }

    qv::core::CSoundDeclarations m_Declarations;
    std::map<std::string, qv::core::SoundDeclaration> m_Records;
};

// Effects are short mono-or-stereo sounds in the audio group "sound" that the
// options' sound volume and the game's pause reach; tunes are 30 to 60 s
// loops in the group "music", loaded on demand. Every file is audible, stays
// below full scale and differs from every other.
TEST_F(ShippedSounds, EveryAgreedSoundIsDeclaredAndDecodesToAnAudibleUnclippedSound)
{
    std::map<std::string, Measured> measured;
    for (const char* id : kEffects)
    {
        SCOPED_TRACE(id);
        ASSERT_EQ(m_Records.count(id), 1u) << "not declared";
        const qv::core::SoundDeclaration& d = m_Records[id];
        EXPECT_STREQ(d.Group.c_str(), "sound");
        EXPECT_EQ(d.Flags, 0);
        EXPECT_GT(d.Volume, 0.0f);
        Measured m;
        ASSERT_TRUE(Decode(d, m));
        EXPECT_GT(m.Seconds, 0.02);
        EXPECT_LT(m.Seconds, 3.0);
        measured[id] = m;
    }
    for (const char* id : kTunes)
    {
        SCOPED_TRACE(id);
        ASSERT_EQ(m_Records.count(id), 1u) << "not declared";
        const qv::core::SoundDeclaration& d = m_Records[id];
        EXPECT_STREQ(d.Group.c_str(), "music");
        EXPECT_EQ(d.Flags, 1) << "loaded on demand";
        EXPECT_EQ(d.MaxConcurrent, 1) << "streamed";
        Measured m;
        ASSERT_TRUE(Decode(d, m));
        if (std::string(id) != "music_theme")
        {
            EXPECT_GE(m.Seconds, 30.0);
            EXPECT_LE(m.Seconds, 60.0);
        }
        measured[id] = m;
    }
    // Every declaration, agreed or not, has a file that plays.
    for (const auto& kv : m_Records)
        if (!measured.count(kv.first))
        {
            Measured m;
            EXPECT_TRUE(Decode(kv.second, m));
            measured[kv.first] = m;
        }

    for (const auto& kv : measured)
    {
        SCOPED_TRACE(kv.first);
        EXPECT_GT(kv.second.Peak, 0.2) << "audible";
        EXPECT_GT(kv.second.Rms, 0.01) << "audible";
        EXPECT_LT(kv.second.Peak, 0.99) << "below full scale";
        for (const auto& other : measured)
        {
            if (other.first < kv.first)
            {
                EXPECT_NE(kv.second.Head, other.second.Head) << "the same sound as " << other.first;
            }
        }
    }
}

/// Whether an attribute value reads as a number or a flag rather than a name.
bool IsNumberOrFlag(const std::string& v)
{
    if (v == "true" || v == "false")
        return true;
    char* end = nullptr;
    std::strtod(v.c_str(), &end);
    return end && end != v.c_str() && *end == 0;
}

/// Sound names in a property tree: attributes whose key says "sound", every
/// attribute of a "sounds" element, the level texts' "text_appear" and the
/// tracks of the music settings.
/// A sound name found in the data, with the place that names it.
struct NamedSound
{
    std::string Name;
    std::string Where;
};

void CollectSoundNames(const qv::core::CSettingsGroup& g, const std::string& file, std::vector<NamedSound>& found)
{
    const std::string element = g.GetId().str();
    const bool inMusic = g.GetParent() && g.GetParent()->GetParent() &&
                         g.GetParent()->GetParent()->GetId().str() == "music";
    for (unsigned long i = 0; i < g.EnumAttributes(); ++i)
    {
        const std::string key = g.GetAttribute(i).str();
        const std::string& value = g.GetValue(g.GetAttribute(i));
        const bool named = key.find("sound") != std::string::npos || element == "sounds" ||
                           (element == "text_appear" && key == "text_appear") ||
                           (element == "track" && inMusic && key == "id");
        if (!named || value.empty() || IsNumberOrFlag(value))
            continue;
        found.push_back({value, file + ": <" + element + " " + key + "=\"" + value + "\">"});
    }
    for (const qv::core::CSettingsGroup* c = g.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        CollectSoundNames(*c, file, found);
}

// Constants, effects, GUI templates and the rest of the staged property files
// name only declared sounds; the constants give the HUD and the music what
// they look up.
TEST_F(ShippedSounds, EverySoundTheShippedDataNamesIsDeclared)
{
    ASSERT_TRUE(fs::is_directory(Stage() + "/properties"));
    std::vector<NamedSound> found;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Stage() + "/properties"))
    {
        if (entry.path().extension() != ".xml" || entry.path().filename() == "sounds.xml")
            continue;
        qv::core::CSettings doc;
        ASSERT_TRUE(doc.LoadXmlFromString(ReadText(entry.path()))) << entry.path();
        CollectSoundNames(doc, entry.path().filename().string(), found);
        ++files;
    }
    EXPECT_GT(files, 5u);
    EXPECT_FALSE(found.empty());
    for (const NamedSound& f : found)
        EXPECT_EQ(m_Records.count(f.Name), 1u) << f.Where << " names an undeclared sound";

    // What the game's code looks up in the constants' own sound and music sections.
    qv::core::CSettings constants;
    ASSERT_TRUE(constants.LoadXmlFromString(ReadText(Stage() + "/properties/constants.xml")));
    const qv::core::CSettingsGroup& root = constants.GetChild(qv::StringA88("Constants"));
    const qv::core::CSettingsGroup& sound = root.GetChild(qv::StringA88("sound"));
    for (const char* key : {"ball_appear", "info_panel_start_move"})
        EXPECT_EQ(m_Records.count(sound.GetChild(qv::StringA88(key)).GetValue(qv::StringA88("sound_name"))), 1u) << key;
    const qv::core::CSettingsGroup* text = root.GetChildRef(qv::StringA88("text_appear"), true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(m_Records.count(text->GetValue(qv::StringA88("text_appear"))), 1u);
    EXPECT_FALSE(sound.GetValue(qv::StringA88("balance_deflection")).empty());
    const qv::core::CSettingsGroup* menu = kd::FindMusicSetting(root, "menu");
    const qv::core::CSettingsGroup* game = kd::FindMusicSetting(root, "game");
    ASSERT_TRUE(menu && game);
    EXPECT_EQ(menu->GetFirstChild().GetValue(qv::StringA88("id")), "music_menu");
    EXPECT_EQ(game->GetFirstChild().GetValue(qv::StringA88("id")), "music_game");
}

// The music player plays the shipped settings through the audio device the
// game opens (SDL's dummy driver here): the menu's track, then the game's in
// its place, each a sound the audio manager knows, in the group "music".
TEST_F(ShippedSounds, TheMenuAndGameMusicStartOnTheDummyAudioDriver)
{
    qv::core::CAudioManager::DestroyInstance();
    qv::sound::backend::SetOutputChoice(qv::sound::backend::OutputChoice::Auto);
    qv::core::CAudioManager& am = qv::core::CAudioManager::Instance();
    EXPECT_STREQ(qv::sound::backend::GetOutputName(), "sdl") << "the dummy driver is a device";
    am.LoadSoundTypes(m_Declarations);

    std::string constants = ReadText(Stage() + "/properties/constants.xml");
    qv::core::CSettings& tree = kd::GetSettingsTree();
    while (const qv::core::CSettingsGroup* g = tree.GetChildRef(qv::StringA88("Constants")))
        tree.RemoveChild(*g);
    ASSERT_TRUE(tree.LoadXmlFromString(constants));

    kd::CMusicPlayer player(7);
    player.PlayFromSetting("menu");
    const uint32_t menu = player.GetCurrentSound();
    ASSERT_NE(menu, 0u);
    EXPECT_TRUE(am.IsSound(menu));
    EXPECT_EQ(player.GetHistory().back(), kd::CMusicPlayer::TrackName("music_menu"));
    EXPECT_EQ(player.GetCurrentSetting(), "menu");
    EXPECT_EQ(am.FindSound(menu)->GetGroup(), qv::core::CAudioManager::Name("music"));
    EXPECT_GE(am.GetLength(menu), 30000.0);

    player.PlayFromSetting("game");
    const uint32_t game = player.GetCurrentSound();
    ASSERT_NE(game, 0u);
    EXPECT_NE(game, menu);
    EXPECT_EQ(player.GetHistory().back(), kd::CMusicPlayer::TrackName("music_game"));
    // Half a second on: the menu's track has made way, the game's plays on.
    qv::core::CTimeManager::Instance().GetRoot()->Tick(500.0f);
    am.Update();
    player.Update();
    EXPECT_FALSE(am.IsSound(menu));
    EXPECT_TRUE(am.IsSound(game));
    EXPECT_EQ(player.GetCurrentSound(), game);

    // An effect plays beside the music, in the group "sound".
    const uint32_t click = am.PlayDeclared(qv::core::CAudioManager::Name("sound_button_press"));
    ASSERT_NE(click, 0u);
    EXPECT_EQ(am.FindSound(click)->GetGroup(), qv::core::CAudioManager::Name("sound"));

    qv::core::CAudioManager::DestroyInstance();
    while (const qv::core::CSettingsGroup* g = tree.GetChildRef(qv::StringA88("Constants")))
        tree.RemoveChild(*g);
}

} // namespace
