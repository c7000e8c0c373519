#pragma once
// A campaign file of the player's own, made the way the game makes one: the
// campaign read from a plain XML text (ImportXml), a one-coloured capture
// handed to its first level as the thumbnail, and the container written by
// the campaign's own save. One level (or more, all alike) of wide bricks in a
// row across the middle of the playfield; only the first has a thumbnail of
// its own. The brick templates are the running game's, so the game has
// started before a file is written.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/campaign/Campaign.h"

namespace gametest {

struct UserCampaignFile
{
    std::string Id = "My bricks";
    std::string Guid = "5f0e6c1a-2b7d-4c39-8e51-0a9d3b7c6e42";
    std::string LevelName = "Three in a row";
    int Bricks = 3;
    /// The number of levels, each named LevelName and laid out alike.
    int Levels = 1;
    uint32_t ThumbnailColour = 0xFFE02020u; ///< 0xAARRGGBB
    /// The level's script (none when empty).
    std::string Script;
    /// The brick union every brick joins (none when empty).
    std::string Union;
    /// What every brick element holds (an effect, a bonus to drop; nothing
    /// when empty), as XML.
    std::string BrickContent;

    /// Text as an XML attribute value.
    static std::string Escaped(const std::string& text)
    {
        std::string out;
        for (char c : text)
            switch (c)
            {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
            }
        return out;
    }

    /// Writes the container at `path` (a ".tpk" name); false when the save
    /// failed or the file is not there afterwards.
    bool Write(const std::string& path) const
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<campaign id=\"" + Id + "\" guid=\"" + Guid +
                          "\" flags=\"3\">\n";
        for (int level = 1; level <= Levels; ++level)
        {
            xml += "  <level id=\"" + std::to_string(level) + "\" name=\"" + LevelName +
                   "\" background=\"night\" mwb=\"3\"" +
                   (Script.empty() ? std::string() : " script=\"" + Escaped(Script) + "\"") +
                   ">\n    <layer id=\"bricks\" layer=\"0\">\n";
            for (int i = 0; i < Bricks; ++i)
            {
                char brick[300];
                std::snprintf(brick, sizeof brick,
                              "      <brick id=\"b%d\" template=\"%s\" pos=\"%d 360\" size=\"100 26\" ps=\"4\" hp=\"1\""
                              " score=\"10\" layer=\"%d\"%s",
                              i + 1, i % 2 ? "wide_blue" : "wide_red", 425 + (i - Bricks / 2) * 100, i,
                              Union.empty() ? "" : (" b_group=\"" + Escaped(Union) + "\"").c_str());
                xml += brick;
                xml += BrickContent.empty() ? "/>\n" : ">" + BrickContent + "</brick>\n";
            }
            xml += "    </layer>\n  </level>\n";
        }
        xml += "</campaign>\n";
        std::filesystem::path source(path);
        source.replace_extension(".xml");
        std::filesystem::create_directories(source.parent_path());
        std::ofstream(source, std::ios::binary) << xml;

        kd::le::CCampaign campaign;
        bool written = campaign.ImportXml(source.string()) && campaign.GetFilePath() == path &&
                       campaign.EnumLevels() == static_cast<unsigned>(Levels);
        if (written)
        {
            const std::vector<uint32_t> capture(256 * 192, ThumbnailColour);
            campaign.GetLevel(0)->SetThumbnail(capture.data(), 256, 192);
            written = campaign.Save(true);
        }
        std::error_code ec;
        std::filesystem::remove(source, ec);
        return written && std::filesystem::exists(path);
    }
};

} // namespace gametest
