// Level API section: CLevel, the scripts' handle on the running level, and the
// four unnamed position classes its list accessors hand out.
//
// The glue never raises into Lua: a refused call writes one line to the
// standard error stream and returns without effect. Scripts may come from a
// shared user campaign, so nothing a script passes reaches the level's lists
// unchecked (no empty pointer, no object twice, no dead object), and nothing
// a script keeps refers into a list entry or a level-owned list.
#include "game/scripting/LevelApiDeclare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <list>
#include <string>
#include <type_traits>
#include <utility>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/bricks/Brick.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/DataLimits.h"
#include "game/scene/Effect.h"
#include "game/play/world/ExplosionEffect.h"
#include "game/services/GameHelpers.h"
#include "game/screens/GameWindow.h"
#include "game/play/bricks/Gem.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelScript.h"
#include "game/play/world/LevelScriptBudget.h"
#include "game/play/world/Lights.h"
#include "game/play/world/PlayerState.h"
#include "game/play/bricks/SafeBrick.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/lua/ChargePolicy.h"
#include "qv/lua/Lua.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace levelapi {

namespace {

typedef qv::misc::Vector<float> Vec;

void Refuse(const std::string& text) { CLevelScriptContext::Instance().Error(text); }

// What a script's budget is charged for the work of a call that builds or
// that grows with the level, on top of the flat charge of every bound call
// (LevelScriptBudget.h): a level script from a shared campaign must not be
// able to buy a walk over a hundred thousand bricks, or a new object, at the
// price of one call.
/// Per brick a call looks at.
constexpr size_t CostPerBrickVisited = scriptbudget::PerObjectVisited;
/// Per brick built: its template copied, its effects and its physics body made.
constexpr size_t CostPerBrickBuilt = scriptbudget::PerObjectBuilt;

/// Charges the running script (nothing outside a restricted run). False
/// when its budget is spent: the call then does nothing more.
bool ChargeLevelWork(size_t instructions) { return qv::lua::impl::ChargeWork(instructions); }

// ---------------------------------------------------------------- counts and lookups

unsigned EnumNeedToWinBricks(const CLevel& level)
{
    ChargeLevelWork(level.GetBricks().size() * CostPerBrickVisited);
    unsigned count = 0;
    for (const boost::intrusive_ptr<CBrick>& brick : level.GetBricks())
        if (!brick->ReadFlag(CBrick::FlagNotNeedToWin))
            ++count;
    return count;
}

/// The first brick of the brick list with exactly this identifier, or null.
/// The bricks it looks at are charged to the running script; a script whose
/// budget is spent (it stops at its next instructions) finds nothing.
CBrick* FindBrick(const CLevel& level, const char* id)
{
    if (qv::lua::impl::BudgetSpent())
        return nullptr;
    const std::string wanted = id ? id : "";
    size_t visited = 0;
    CBrick* found = nullptr;
    for (const boost::intrusive_ptr<CBrick>& brick : level.GetBricks())
    {
        ++visited;
        if (brick->GetId() == wanted)
        {
            found = brick.get();
            break;
        }
    }
    ChargeLevelWork(visited * CostPerBrickVisited);
    return found;
}

bool IsBrickIdExists(const CLevel& level, const char* id) { return FindBrick(level, id) != nullptr; }

/// A brick a script names: one that exists. The placeholder that a handle of
/// a destroyed brick turns into exists too, but it is no brick of any level:
/// asking about it answers for the handle's brick, which is gone.
bool IsBrickExistsObject(const CLevel&, const CBrick* brick)
{
    return brick && brick != CLevel::GetDummyBrick() && IsBrickExisting(brick);
}

CSafeBrick GetBrick(CLevel& level, const char* id) { return CSafeBrick(FindBrick(level, id), &level); }

CBrick* GetBrickTest(CLevel& level, const char* id) { return FindBrick(level, id); }

CSafeBrickIterator GetAllBricks(CLevel& level) { return CSafeBrickIterator(&level); }

/// A new list every call: a list a script keeps is its own, and a later call
/// never changes or frees what it holds.
SafeBrickList PrivateGetBrickUnion(CLevel& level, const char* name)
{
    SafeBrickList list;
    const CLevel::BrickUnion* members = level.FindBrickUnion(name ? name : "");
    if (members && ChargeLevelWork(members->size() * CostPerBrickVisited))
        for (const boost::intrusive_ptr<CBrick>& brick : *members)
            list.emplace_back(brick.get(), &level);
    return list;
}

CBoard* GetBoard(CLevel& level) { return level.GetBoard(); }
CBoard* GetBoardOfConst(const CLevel& level) { return level.GetBoard(); }

/// Only the main state's scripts (the game's own) reach the game window: a
/// level state runs campaign scripts in a sandbox that holds no part of the
/// game API, so there the call answers nil.
CGameWindow* GetGameWindow(CLevel& level)
{
    qvbind::CHost* host = qvbind::CHost::GetCurrentHost();
    if (host && (host == level.GetScriptState() || host == CLevelScriptContext::Instance().GetLua()))
    {
        Refuse("GetGameWindow: the game window is not available to level scripts");
        return nullptr;
    }
    return dynamic_cast<CGameWindow*>(level.GetGameWindow());
}

// ---------------------------------------------------------------- adding objects

/// Whether a script's object may join the level: not empty, not dead, not in
/// one of the `lists` already (a list entry twice would be updated, hit and
/// removed twice). Refusals are reported.
template <class T, class List>
bool MayAdd(const char* method, const char* kind, const boost::intrusive_ptr<T>& object,
            std::initializer_list<const List*> lists)
{
    std::string reason;
    if (!object)
        reason = "no " + std::string(kind) + " given";
    else if (object->IsDead())
        reason = "the " + std::string(kind) + " is dead";
    else
        for (const List* list : lists)
        {
            ChargeLevelWork(list->size() * scriptbudget::PerObjectVisited);
            if (std::find(list->begin(), list->end(), object) != list->end())
                reason = "the " + std::string(kind) + " is in the level already";
        }
    if (reason.empty())
        return true;
    Refuse(std::string(method) + ": " + reason);
    return false;
}

void AddBall(CLevel& level, boost::intrusive_ptr<CBall> ball)
{
    if (MayAdd("AddBall", "ball", ball, {&level.GetBalls(), &level.GetInvisibleBalls()}))
        level.AddBall(ball); // the ball limit refuses without a report
}

void AddBonus(CLevel& level, boost::intrusive_ptr<CBonus> bonus)
{
    if (MayAdd("AddBonus", "bonus", bonus, {&level.GetBonuses()}))
        level.AddBonus(bonus);
}

void AddGem(CLevel& level, boost::intrusive_ptr<CGem> gem)
{
    if (MayAdd("AddGem", "gem", gem, {&level.GetGems()}))
        level.AddGem(gem);
}

void AddBrick(CLevel& level, boost::intrusive_ptr<CBrick> brick)
{
    if (!MayAdd("AddBrick", "brick", brick, {&level.GetBricks(), &level.GetDyingBricks()}))
        return;
    // A brick that left play has no body any more (and one from before the
    // last reset belongs to no level): it would come back drawn but never met.
    if (brick->HasLeftLevel() || !IsBrickExisting(brick.get()))
    {
        const std::string text = "AddBrick: the brick \"" + brick->GetId() + "\" has left play";
        Refuse(text);
        qv::diag::CLog::Instance().Write("lua", qv::diag::LogError, "%s", text.c_str());
        return;
    }
    level.AddBrick(brick);
}

void AddLight(CLevel& level, boost::intrusive_ptr<CPointLight> light)
{
    if (MayAdd("AddLight", "light", light, {&level.GetLights()}))
        level.AddLight(light);
}

// ---------------------------------------------------------------- creating objects

/// An explosion described by the effect definition `id`, centred at (x, y).
/// An id without a definition is refused: the explosion would be an empty
/// one that does nothing, and the script is told so by false; so is one
/// more explosion while the level holds as many as it may. The script pays
/// for every brick of the level, which its blast will look at. A spent budget
/// builds nothing either (the script stops at its next instructions).
bool AddExplosion(CLevel& level, const char* id, float x, float y)
{
    if (!ChargeLevelWork(scriptbudget::PerExplosionBuilt + level.GetBricks().size() * scriptbudget::PerBrickBlasted) ||
        !level.AdmitExplosion())
        return false;
    const std::string name = id ? id : "";
    const qv::core::CSettingsGroup* description =
        GetEffectsSettings().GetChildByAttributeRef(qv::StringA88("effect"), qv::StringA88("id"), name);
    if (!description)
    {
        Refuse("AddExplosion: no effect \"" + name + "\"");
        return false;
    }
    boost::intrusive_ptr<CExplosionEffect> explosion(new CExplosionEffect(""));
    if (!explosion->Load(*description))
        return false;
    explosion->SetPosition(Vec(x, y));
    level.AddEffect(explosion);
    return true;
}

/// A falling bonus as a destroyed brick drops it; false for an id the
/// constants do not hold, a spent budget, or when the level holds as many
/// bonuses as it may.
bool CreateBonus(CLevel& level, const char* id, float x, float y, float speed)
{
    if (!ChargeLevelWork(scriptbudget::PerBonusBuilt))
        return false;
    boost::intrusive_ptr<CBonus> bonus(new CBonus(id ? id : "", Vec(x, y), speed, true));
    if (bonus->IsDead())
        return false;
    return level.AddBonus(bonus);
}

/// A new brick of a template at (x, y), appended to the brick list. A used
/// identifier, an unknown template, a position that is not finite, a failed
/// build or a spent budget give a handle without a brick (which reports itself).
/// An identifier longer than a brick's may be is the script's error.
CSafeBrick CreateBrick(CLevel& level, const char* id, const char* templateId, float x, float y)
{
    const size_t idBytes = id ? std::strlen(id) : 0;
    if (idBytes > le::MaxBrickIdBytes)
        throw qvbind::CScriptError("CreateBrick: the brick id is " + std::to_string(idBytes) +
                                   " bytes long, more than the " + std::to_string(le::MaxBrickIdBytes) +
                                   " a brick id may have");
    if (FindBrick(level, id) || !std::isfinite(x) || !std::isfinite(y) || !ChargeLevelWork(CostPerBrickBuilt))
        return CSafeBrick(nullptr, &level);
    BrickTemplatePtr brickTemplate = FindBrickTemplate(templateId ? templateId : "");
    if (!brickTemplate)
        return CSafeBrick(nullptr, &level);
    le::Brick description;
    description.SetTemplate(*brickTemplate);
    description.Id = id ? id : "";
    description.Pos = Vec(x, y);
    boost::intrusive_ptr<CBrick> brick(new CBrick());
    brick->SetLevel(&level);
    if (!brick->Init(description))
        return CSafeBrick(nullptr, &level);
    level.AddBrick(brick);
    return CSafeBrick(brick.get(), &level);
}

// ---------------------------------------------------------------- positions

template <class T>
CLevel::CObjectIterator<T> PositionIn(CLevel& level, const CLevelObjectList<T>& list)
{
    return CLevel::CObjectIterator<T>(list, level.GetLifeToken());
}
template <class T>
CLevel::CConstObjectIterator<T> PositionIn(const CLevel& level, const CLevelObjectList<T>& list)
{
    return CLevel::CConstObjectIterator<T>(list, level.GetLifeToken());
}

CLevel::CObjectIterator<CBall> GetBalls(CLevel& level) { return PositionIn(level, level.GetBalls()); }
CLevel::CConstObjectIterator<CBall> GetBallsOfConst(const CLevel& level) { return PositionIn(level, level.GetBalls()); }
CLevel::CObjectIterator<CBall> GetInvisibleBalls(CLevel& level) { return PositionIn(level, level.GetInvisibleBalls()); }
CLevel::CConstObjectIterator<CBall> GetInvisibleBallsOfConst(const CLevel& level)
{
    return PositionIn(level, level.GetInvisibleBalls());
}
CLevel::CObjectIterator<CBrick> GetBricks(CLevel& level) { return PositionIn(level, level.GetBricks()); }
CLevel::CConstObjectIterator<CBrick> GetBricksOfConst(const CLevel& level) { return PositionIn(level, level.GetBricks()); }

/// `Get` of a position: a copy of the entry's counted pointer, owned by the
/// script (read-only when `ConstResult`), or nil at the end.
template <class Position, bool ConstResult>
class PositionGet final : public qvbind::i::GenericMethod
{
public:
    explicit PositionGet(bool constObject)
        : GenericMethod("Get", constObject, &qvbind::i::MatchParamList<>, &qvbind::i::DescribeParamList<>, nullptr,
                        false, 0)
    {
    }
    int PerformCallV(qvbind::CHost* host, lua_State* L, qvbind::i::ObjectRecord* record) override
    {
        typename Position::Pointer entry = static_cast<const Position*>(record->Object)->Get();
        if (!entry)
            lua_pushnil(L);
        else
            qvbind::i::PushByValue(host, L, std::move(entry), ConstResult);
        return 1;
    }
};

template <class Position>
void Next(Position& position)
{
    position.Next();
}
template <class Position>
bool IsEnd(const Position& position)
{
    return position.IsEnd();
}

/// One of the four unnamed position classes: known to the host, so the list
/// accessors can hand them out, but under no global or table field.
/// A position keeps its entry's object alive (also once it left the list),
/// which a level script that keeps the position pays for (KeptMemory.h).
template <class Position, bool Writable>
qvbind::i::CCl<Position>* DeclarePosition()
{
    typedef std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<const Position&>().GetKept())>> Object;
    qvbind::i::CCl<Position>* c = qvbind::Class<Position>("");
    c->SetLuaPath(qvbind::i::ShortString(""));
    c->SetPointee([](const void* p) -> const void* { return static_cast<const Position*>(p)->GetKept(); },
                  qvbind::i::ClassIdentity<Object>());
    c->AddMethod("Get", qvbind::HostNew<PositionGet<Position, true>>(true));
    if (Writable)
        c->AddMethod("Get", qvbind::HostNew<PositionGet<Position, false>>(false));
    c->Method("Next", &Next<Position>, qvbind::HostNew<qv::lua::PointeeChangePolicy>()).Method("IsEnd", &IsEnd<Position>);
    return c;
}

} // namespace

void DeclareLevel(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    i::CCl<CLevel>* level = Class<CLevel>("CLevel");
    level->Constant("LevelStageStartNewLevel", static_cast<double>(LevelStageStartNewLevel))
        .Constant("LevelStagePreCreation", static_cast<double>(LevelStagePreCreation))
        .Constant("LevelStageGameplay", static_cast<double>(LevelStageGameplay))
        .Constant("LevelStageStopBalls", static_cast<double>(LevelStageStopBalls))
        .Constant("LevelStageLevelFinished", static_cast<double>(LevelStageLevelFinished))
        .Base<CEffectOwner>()
        .Method("GetRect", &CLevel::GetRect)
        .Method("EnumBalls", &CLevel::EnumBalls)
        .Method("EnumBonuses", &CLevel::EnumBonuses)
        .Method("EnumBricks", &CLevel::EnumBricks)
        .Method("EnumNeedToWinBricks", &EnumNeedToWinBricks)
        .Method("AddBall", &AddBall)
        .Method("GetGameWindow", &GetGameWindow)
        .Method("GetCurrentStage", &CLevel::GetCurrentStage)
        .Method("AddBonus", &AddBonus)
        .Method("AddGem", &AddGem)
        .Method("AddBrick", &AddBrick)
        .Method("AddLight", &AddLight)
        .Method("GetMinBricksForWarp", &CLevel::GetMinBricksForWarp)
        .Method("GetBoard", &GetBoard)
        .Method("GetBoard", &GetBoardOfConst)
        .Method("GetBalls", &GetBalls)
        .Method("GetBalls", &GetBallsOfConst)
        .Method("GetInvisibleBalls", &GetInvisibleBalls)
        .Method("GetInvisibleBalls", &GetInvisibleBallsOfConst)
        .Method("GetBricks", &GetBricks)
        .Method("GetBricks", &GetBricksOfConst)
        .Method("GetPlayer", &CLevel::GetPlayer)
        .Method("SetComplete", &CLevel::SetComplete)
        .Method("IsComplete", &CLevel::IsComplete)
        .Method("AddExplosion", &AddExplosion)
        .Method("CreateBonus", &CreateBonus)
        .Method("IsBrickExists", &IsBrickExistsObject)
        .Method("IsBrickExists", &IsBrickIdExists)
        .Method("GetBrick", &GetBrick)
        .Method("GetBrickTest", &GetBrickTest)
        .Method("CreateBrick", &CreateBrick)
        .Method("GetAllBricks", &GetAllBricks)
        .Method("PrivateGetBrickUnion", &PrivateGetBrickUnion);
    AddClass(ns, level);
    AddClass(ns, DeclarePosition<CLevel::CObjectIterator<CBall>, true>());
    AddClass(ns, DeclarePosition<CLevel::CConstObjectIterator<CBall>, false>());
    AddClass(ns, DeclarePosition<CLevel::CObjectIterator<CBrick>, true>());
    AddClass(ns, DeclarePosition<CLevel::CConstObjectIterator<CBrick>, false>());
}

} // namespace levelapi
} // namespace kd
