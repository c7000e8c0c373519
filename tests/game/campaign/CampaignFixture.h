#pragma once
// Campaign tests: a resource folder (the working directory, holding the stock
// folder "properties/campaigns") and a user campaign folder, both fresh temp
// folders, with no game pack; helpers to build and inspect containers.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/campaign/Campaign.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace campaigntest {

inline std::wstring W(const std::string& s) { return qv::misc::ConvertUtf8ToWide(s); }

/// The entries of a container, in directory order, with their bodies.
inline std::vector<std::pair<std::string, std::string>> ReadContainer(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> out;
    qv::misc::CSimpleArchiveFSReader reader;
    EXPECT_TRUE(reader.Open(W(path))) << path;
    for (uint32_t i = 0; i < reader.Count(); ++i)
    {
        std::vector<char> body;
        EXPECT_TRUE(reader.ReadEntry(*reader.NameAt(i), body));
        out.emplace_back(qv::misc::ConvertWideToUtf8(*reader.NameAt(i)), std::string(body.begin(), body.end()));
    }
    return out;
}

inline std::string EntryNames(const std::string& path)
{
    std::string names;
    for (const auto& e : ReadContainer(path))
        names += (names.empty() ? "" : " ") + e.first;
    return names;
}

/// Flips the last byte of an entry's compressed body, so that it no longer
/// inflates (its check sum fails).
inline void DamageEntry(const std::string& path, const std::string& name)
{
    std::string bytes = qvtest::TempFolder::Read(path);
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    const size_t dirEnd = 12 + u32(4);
    for (size_t at = 12; at < dirEnd;)
    {
        std::string entry;
        while (bytes[at] || bytes[at + 1])
        {
            entry += bytes[at];
            at += 2;
        }
        at += 2;
        if (entry == name)
        {
            bytes[dirEnd + u32(at) + u32(at + 8) - 1] ^= 0x55;
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return;
        }
        at += 12;
    }
    ADD_FAILURE() << "no entry " << name;
}

/// A level made in memory: its script marks it.
inline kd::le::CLevelEntry MakeLevel(const std::string& id, const std::string& script, int mwb = 3)
{
    kd::le::CLevelEntry level;
    level.SetId(id);
    level.SetName("$" + id);
    level.SetBackground("back_" + id);
    level.GetData().Script = script;
    level.GetData().Mwb = mwb;
    return level;
}

inline std::tm Time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

/// The user campaign folder, below the temp root.
const char* const kUserFolder = "user/J\xC3\xBCrgen/properties/campaigns";

class CampaignTest : public ::testing::Test
{
protected:
    CampaignTest() : m_Cwd(m_Root.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        m_Root.Write("properties/campaigns/.keep", "");
        // A player folder with a non-ASCII name: paths are UTF-8 throughout.
        m_User = m_Root / kUserFolder;
    }
    ~CampaignTest() override { qv::misc::CSaveFile::SetStepHook(nullptr); }

    /// A path in the user campaign folder.
    std::string User(const std::string& name) const { return m_User + "/" + name; }
    std::string Stock(const std::string& name) const { return m_Root / ("properties/campaigns/" + name); }

    qvtest::TempFolder m_Root;
    qvtest::ScopedWorkingDirectory m_Cwd;
    std::string m_User;
};

} // namespace campaigntest
