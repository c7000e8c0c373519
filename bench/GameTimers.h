#pragma once
// The game's timer tree for the level benchmarks, built as the application
// builds it, once per process.
#include "qv/core/TimeManager.h"

namespace bench {

inline void BuildGameTimerTree()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
    static qv::core::GroupTimerPtr main = tm.AttachGroupTimer("main", tm.GetRoot());
    auto group = [&tm](const char* name, qv::core::CGroupTimer* parent) {
        return tm.AttachGroupTimer(name, parent).get();
    };
    qv::core::CGroupTimer* game = group("game", main.get());
    qv::core::CGroupTimer* gameplay = group("gameplay_timer", game);
    qv::core::CGroupTimer* anim = group("lvl_obj_anim_timer", gameplay);
    group("animation_timer", anim);
    group("script_timer", anim);
    group("bonus_main_timer", gameplay);
    group("visual_effects_timer", game);
    group("background_timer", game);
}

} // namespace bench
