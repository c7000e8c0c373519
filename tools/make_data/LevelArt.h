#pragma once
// The level art of the stock data and the stock campaign itself: brick
// pictures for every brick template (one per hit-point stage where the
// template has stages), the level backgrounds besides the night sky, the
// special objects, gems, level images and the ball, the stand-in of a level
// thumbnail, and the campaign container (levels and their thumbnails) with
// its index files.
#include <filesystem>

namespace makedata {

/// Writes every level picture under `out` and the stock campaign under
/// `out`/properties/campaigns; false (reported on stderr) when a file cannot
/// be written.
bool MakeLevelArt(const std::filesystem::path& out);

} // namespace makedata
