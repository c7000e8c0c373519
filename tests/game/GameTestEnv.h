/*
 * Puts test data into the game's process-wide settings tree and profile manager, and reads files
 * back for comparison. InstallConstants goes through InstallGroup, and Golden through ReadFile.
 * The tree and the manager are shared, so what a helper sets there outlasts the call.
 */
#pragma once
// Helpers of the game tests: constants installed into the game's property
// tree, golden files, byte-exact reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/services/GameSettingsTree.h"
#include "game/services/Profiles.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace gametest {

/// Replaces the tree's top-level group `root` with the document's.
inline void InstallGroup(const char* root, const std::string& xml)
{
    // Loops because the tree may hold several groups of this name; one left behind could be found
    // instead of the new one.
    qv::core::CSettings& tree = kd::GetSettingsTree();
    while (const qv::core::CSettingsGroup* g = tree.GetChildRef(qv::StringA88(root)))
        tree.RemoveChild(*g);
    // The text needs `root` as its own outer element. A failed assertion returns from this
    // function only, so the calling test runs on with the group gone.
    ASSERT_TRUE(tree.LoadXmlFromString("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + xml));
}

// Each call replaces the whole group, so constants needed together must be joined into one
// `inner`.
inline void InstallConstants(const std::string& inner) { InstallGroup("Constants", "<Constants>" + inner + "</Constants>"); }

/// The profile manager emptied and moved to `folder`, with `name` as the one,
/// current, profile.
inline void UseFreshProfiles(qvtest::TempFolder& folder, const wchar_t* name)
{
    kd::CProfileManager& profiles = kd::CProfileManager::Instance();
    profiles.Clear();
    folder.Write("saves/.keep", "");
    // The folder is set before Load, which would otherwise work on the previous one.
    profiles.SetFolder(qv::misc::ConvertUtf8ToWide(folder.Path()));
    profiles.Load();
    profiles.CreateProfile(name, true);
}

// A file that can't be opened gives an empty string, not a test failure.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Golden(const std::string& name)
{
    return ReadFile(std::string(qvtest::SourceDir()) + "/tests/game/golden/" + name);
}

// Widens byte by byte without decoding, so the text must be ASCII: "abc" gives three characters.
inline std::wstring Wide(const std::string& utf8) { return std::wstring(utf8.begin(), utf8.end()); }

/// Default options used by the option and profile tests.
inline const char* kDefaultOptions =
    "<default_options>"
    "<option id=\"sound_volume\" value=\"80\"/><option id=\"music_volume\" value=\"60.5\"/>"
    "<option id=\"transparensy_hud\" value=\"255\"/><option id=\"show_hint\" value=\"true\"/>"
    "<option id=\"use_ie_settings\" value=\"false\"/><option id=\"dif_dialog_showed\" value=\"false\"/>"
    "<option id=\"custom_cursor\" value=\"true\"/><option id=\"full_screen\" value=\"false\"/>"
    "<option id=\"bpp32\" value=\"true\"/><option id=\"screen_width_windowed\" value=\"800\"/>"
    "<option id=\"screen_height_windowed\" value=\"600\"/><option id=\"bpp32_windowed\" value=\"true\"/>"
    "<option id=\"graph_quality\" value=\"2\"/>"
    "<graph_quality level=\"0\" light=\"false\" show_shadows=\"false\" back_type=\"0\" disable_mip_maps=\"true\"/>"
    "<graph_quality level=\"1\" light=\"false\" show_shadows=\"true\" back_type=\"1\" disable_mip_maps=\"false\"/>"
    "<graph_quality level=\"2\" light=\"true\" show_shadows=\"true\" back_type=\"2\" disable_mip_maps=\"false\"/>"
    "</default_options>";

} // namespace gametest
