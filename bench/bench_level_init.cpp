// Starting a level of 1000 bricks from its description text: the level XML
// parsed into a description, then the level's Init (clearing the previous
// level, the script state, the background and the builder creating every
// brick with its physics body and draw-list place).
//
// Reference: parsing the same text into a description only, so the ratio
// shows how much the building adds on top of reading the file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "GameTimers.h"
#include "RatioReport.h"
#include "game/play/bricks/Brick.h"
#include "game/services/GameOptions.h"
#include "game/screens/GameWindow.h"
#include "game/campaign/KDSettings.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/TimeManager.h"
#include "qv/misc/GamePack.h"

namespace {

const int BrickCount = 1000;

/// A working folder with one brick template and the script helpers the
/// level's script state loads.
void PrepareFolder()
{
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_bench_level_init";
    std::filesystem::create_directories(folder / "properties");
    std::filesystem::create_directories(folder / "scripts");
    std::ofstream(folder / "properties/settings.xml")
        << "<?xml version=\"1.0\"?>\n<KDSettings><setting id=\"stock\"><BrickTemplates>"
           "<brick_template id=\"red\" shape=\"0\" size=\"36 16\" max_hp=\"1\" score=\"10\" physical_state=\"4\"/>"
           "</BrickTemplates></setting></KDSettings>\n";
    std::ofstream(folder / "scripts/helpers.lua") << "function CreateScript(name) end\nfunction ManageThreads() end\n";
    std::filesystem::current_path(folder);
    qv::misc::CGamePack::Reopen(nullptr);
    kd::CKDSettings::Instance().Load();
}

/// 1000 static bricks in a 40 x 25 grid, five layer keys, every tenth in a union.
const std::string& LevelText()
{
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\"?>\n<level mwb=\"3\">\n<dir_light dir_x=\"1\" dir_y=\"1\"/>\n<layer>\n";
        char line[256];
        for (int i = 0; i < BrickCount; ++i)
        {
            std::snprintf(line, sizeof line,
                          "<brick id=\"b%d\" template=\"red\" pos=\"%d %d\" size=\"36 16\" ps=\"4\" hp=\"1\""
                          " score=\"10\" layer=\"%d\"%s/>\n",
                          i, 20 + 40 * (i % 40), 20 + 20 * (i / 40), i % 5, i % 10 == 0 ? " b_group=\"row\"" : "");
            t += line;
        }
        return t + "</layer>\n</level>\n";
    }();
    return text;
}

kd::le::LevelData Parse()
{
    kd::le::LevelData data;
    data.LoadFromText(LevelText().c_str(), LevelText().size());
    return data;
}

void BM_LevelInit(benchmark::State& state)
{
    bench::BuildGameTimerTree();
    PrepareFolder();
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1600.0f, 600.0f));
    kd::le::CLevelEntry entry;
    for (auto _ : state)
    {
        entry.GetData() = Parse();
        level->Init(entry);
        // The level then plays: the physics world steps once, untimed, as the
        // game's frame does before the next level could start.
        state.PauseTiming();
        kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
        world.Step(16.0f);
        world.ProcessEvents();
        state.ResumeTiming();
    }
    if (level->EnumBricks() != BrickCount)
        state.SkipWithError("the level did not build every brick");
    level->Clear();
}

void BM_ParseOnly(benchmark::State& state)
{
    bench::BuildGameTimerTree();
    PrepareFolder();
    kd::le::CLevelEntry entry;
    for (auto _ : state)
        entry.GetData() = Parse();
    if (entry.GetData().Layers.empty() || entry.GetData().Layers[0].Bricks.size() != BrickCount)
        state.SkipWithError("the description is not complete");
}

BENCHMARK(BM_LevelInit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithComparisons(argc, argv, {{"level Init of 1000 bricks vs parse only", "BM_LevelInit",
                                                   "BM_ParseOnly", 0.0}});
}
