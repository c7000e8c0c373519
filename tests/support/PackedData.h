#pragma once
// The data set the build stages, less one file, packed anew: a run of the game
// on it finds everything but that file.
#include "qv/misc/GamePackWriter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qvtest {

/// Copies the staged data set to `folder`/stage, removes `missing` (a path
/// below the data set's root) and packs the rest into `folder`/data/game.pack.
inline ::testing::AssertionResult PackDataWithout(const std::string& missing, const std::string& folder)
{
    namespace fs = std::filesystem;
    const std::string stage = std::string(BinaryDir()) + "/data_stage";
    if (!fs::is_directory(stage))
        return ::testing::AssertionFailure() << "no staged data set in " << stage;
    fs::copy(stage, folder + "/stage", fs::copy_options::recursive);
    if (!fs::remove(folder + "/stage/" + missing))
        return ::testing::AssertionFailure() << "the data set has no " << missing;
    qv::misc::CGamePackWriter writer;
    std::string error;
    fs::create_directories(folder + "/data");
    if (!writer.AddFolder(folder + "/stage", &error) || !writer.Write(folder + "/data/game.pack", &error))
        return ::testing::AssertionFailure() << "packing the data set less " << missing << ": " << error;
    return ::testing::AssertionSuccess();
}

} // namespace qvtest
