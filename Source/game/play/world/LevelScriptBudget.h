#pragma once
// What a level's scripts may spend. The level opens one budget when its state
// is made (the level script's start runs under it), one for its first frame
// as its start ends, and one for every later frame as its update of the frame
// before ends, ahead of the physics step that starts the frame's collision
// hooks; everything its scripts run until the next one shares it: the
// script threads, every brick hook started in the frame (collision hooks in
// the physics step, destroy hooks in the removal pass) and runs started
// inside runs. Once it is spent, the run that spent it is stopped with one
// "Lua Error" report and the rest of the frame's script work waits for the
// next frame; play goes on.
//
// The level API charges the work its calls do in C++ to the same budget, in
// instruction equivalents (the engine charges every bound call, every 16
// bytes and every log line on top).
#include <chrono>
#include <cstddef>

namespace kd {
namespace scriptbudget {

/// Instructions the level's scripts may run in one frame, charges included.
constexpr long FrameInstructions = 10000000;
/// CPU time of the game's thread they may take in one frame: a frame's script
/// work stays well under a 100 ms frame whatever the instructions cost. Time
/// the thread spends off its core (a busy machine) is not charged; wall time
/// bounds the frame's script work only as a backstop, at ten times this
/// (qv::lua::CLua::OpenScriptBudget).
constexpr std::chrono::microseconds FrameTime{25000};

/// Per object a call builds: a brick, a ball, a brick effect, a joint.
constexpr size_t PerObjectBuilt = 1000;
/// Per bonus: a body that falls through whatever lies in its way, and Box2D
/// pairs every body that moved in a step with every body it overlaps. A few
/// hundred bonuses made at one place already cost the next physics step tens
/// of milliseconds, so a frame's budget makes no more than 400.
constexpr size_t PerBonusBuilt = 25000;
/// Per explosion: its particles run for a while, each frame; a frame's budget
/// starts no more than 1,000.
constexpr size_t PerExplosionBuilt = 10000;
/// Per brick of the level an explosion's blast looks at, on top of the
/// explosion: the blast looks at every brick for those within its reach, each
/// far costlier than an instruction (the bricks lie all over memory), and it
/// comes after the script, outside the script's time. A frame's budget buys
/// blasts that look at 200,000 bricks at most.
constexpr size_t PerBrickBlasted = 50;
/// Per body a call makes the physics world rebuild (a new size or kind).
constexpr size_t PerBodyRebuilt = 200;
/// Per object a call looks at in a list of the level.
constexpr size_t PerObjectVisited = 2;

} // namespace scriptbudget
} // namespace kd
