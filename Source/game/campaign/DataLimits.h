#pragma once
// The sizes of campaign data the game accepts, all in one place. Campaigns
// are shared between players, so a container may come from anyone: a header
// or a level description past one of these limits is refused with a logged
// error before it is parsed, and what is accepted is read in time linear in
// its size.
//
// Every limit is far above what a real campaign holds: the stock campaign has
// 14 levels and a header of a few kilobytes; a level has at most a few
// hundred objects (a full playfield holds about 400 bricks), about twenty
// attributes on an element and scripts of a few lines.
#include <cstddef>

namespace kd {
namespace le {

/// Limits on one XML text.
struct XmlLimits
{
    size_t MaxBytes;          ///< the whole text
    size_t MaxElements;       ///< elements in the text
    size_t MaxAttributes;     ///< attributes of one element
    size_t MaxAttributeBytes; ///< one attribute value as written (a level script is one)
};

/// The longest brick identifier, in bytes, that a level description or a
/// level script may give a brick. Identifiers name bricks for scripts
/// ("r1", "gate_left"); the stock and test levels' longest is a dozen
/// characters. A brick and every handle on it share one copy of it, and a
/// handle's report quotes it.
constexpr size_t MaxBrickIdBytes = 256;

/// Levels one campaign may list.
constexpr size_t MaxCampaignLevels = 1000;

/// A campaign header: the campaign element and one element per level.
constexpr XmlLimits CampaignHeaderLimits = {1u << 20, MaxCampaignLevels + 1, 64, 4u << 10};

/// A level description (room for far more bricks than a level builds: those
/// past its limit are refused when it is built).
constexpr XmlLimits LevelDescriptionLimits = {32u << 20, 250000, 256, 256u << 10};

/// Scans `text` once and checks it against `limits`. Past one, logs on the
/// "campaign" channel which limit `what` (the document's name for the log)
/// went over and returns false.
bool IsWithinXmlLimits(const char* text, size_t size, const XmlLimits& limits, const char* what);

} // namespace le
} // namespace kd
