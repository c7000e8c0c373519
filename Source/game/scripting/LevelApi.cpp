// The level API as one declaration group, its two free functions, and its
// installation into the level's script host.
#include "game/scripting/LevelApi.h"

#include <string>

#include "game/services/GameHelpers.h"
#include "game/play/world/LevelScript.h"
#include "game/scripting/LevelApiDeclare.h"
#include "qv/core/TimeManager.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {

namespace {

// Only the standard error stream: neither the log nor a message box, and the
// script goes on. A nil message arrives as an empty text.
void LevelError(const std::string& text) { CLevelScriptContext::Instance().Error(text); }

// The accumulated time of the game's "script_timer" group: it stands still
// while that group or one of its parents is paused and follows their speeds.
float GetElapsedTime()
{
    const qv::core::CGroupTimer* timer = GetTimeManager().GetTimer("script_timer");
    return timer ? timer->GetTime() : 0.0f;
}

} // namespace

const char* const LevelLuaNames[] = {"SafeBrickVectorT", "GetElapsedTime", "Error", "CPlayer", "CEffectOwner",
                                     "CLevelObject", "CBoard", "CBoardPtrT", "CBall", "CBallPtrT",
                                     "CAnimatedObject", "CBrick", "CSafeBrick", "CBrickPtrT", "CBonus",
                                     "CBonusPtrT", "CSafeBrickIterator", "CLevel", nullptr};

namespace levelapi {

void DeclareFreeFunctions(qvbind::i::Namespace* ns)
{
    qvbind::AddFunction(ns, qvbind::Function("GetElapsedTime", &GetElapsedTime));
    qvbind::AddFunction(ns, qvbind::Function("Error", &LevelError));
}

} // namespace levelapi

qvbind::i::Namespace* CreateLevelLuaNamespace()
{
    using namespace levelapi;
    qvbind::i::Namespace* ns = qvbind::NewNamespace("");
    DeclareSafeBrickVector(ns);
    DeclareFreeFunctions(ns);
    DeclareObjects(ns);
    DeclareBrick(ns);
    DeclareSafeBrick(ns);
    DeclareBrickPointerAndBonus(ns);
    DeclareSafeBrickIterator(ns);
    DeclareLevel(ns);
    return ns;
}

qvbind::i::Namespace* CreateLevelStateParameterClasses()
{
    qvbind::i::Namespace* ns = qvbind::NewNamespace("");
    levelapi::DeclareLevelStateParameterClasses(ns);
    return ns;
}

void InstallLevelLuaApi()
{
    LevelLuaApi api;
    api.CreateNamespace = &CreateLevelLuaNamespace;
    api.CreateParameterClasses = &CreateLevelStateParameterClasses;
    api.Names = LevelLuaNames;
    SetLevelLuaApi(api);
}

} // namespace kd
