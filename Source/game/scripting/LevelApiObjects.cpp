// Level API sections: the player, effect owners, level objects, the paddle,
// balls, animated objects and bonuses, with the counted-pointer classes that
// scripts hand to the level's Add* operations.
//
// The effect parameters name the game API's pointer classes; a level state
// does not declare them, so there the calls match nothing and the binding
// host reports it: level scripts cannot attach effects, bonus scripts in the
// main state can.
#include "game/scripting/LevelApiDeclare.h"

#include <string>

#include "game/play/bricks/Bonus.h"
#include "game/play/bricks/Brick.h"
#include "game/play/bricks/Gem.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallEffect.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/BoardEffect.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelScriptBudget.h"
#include "game/play/world/PlayerState.h"
#include "game/scene/Animation.h"
#include "qv/lua/ChargePolicy.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace levelapi {

namespace {

typedef qv::misc::Vector<float> FloatVector;

// The named overload: before the first attached effect of that name, last
// when none has it.
bool AddEffectNamed(CEffectOwner& owner, const EffectPtr& effect, std::string name)
{
    return owner.AddEffectBefore(effect, name);
}

// The effect pointers are taken by value: the call holds its own reference
// while the effect is attached (and possibly refused and dropped).
bool AddBoardEffect(CBoard& board, BoardEffectPtr effect) { return board.AddBoardEffect(effect); }
bool AddBallEffect(CBall& ball, BallEffectPtr effect) { return ball.AddBallEffect(effect); }

// A ball or a bonus a script makes stays out of the physics world's steps
// until the script adds it to the level: those it keeps outside cost the
// world nothing.
boost::intrusive_ptr<CBall> CloneBall(const CBall& ball)
{
    boost::intrusive_ptr<CBall> copy = ball.Clone();
    copy->SetParked(true);
    return copy;
}

CBonus* BuildBonus(const std::string& id, const FloatVector& at, float speed, bool dropped)
{
    qv::lua::impl::ChargeWork(scriptbudget::PerBonusBuilt);
    CBonus* bonus = new CBonus(id, at, speed, dropped);
    bonus->SetParked(true);
    return bonus;
}

// Scripts get nothing back from stopping an animation.
void StopAnimation(CAnimatedObject& object) { object.StopAnimation(); }

// The behaviour is stored as given; scripts are meant to pass the Anim* constants.
void SetAnimationBehavior(CAnimatedObject& object, int behavior) { object.SetAnimationBehavior(behavior); }
int GetAnimationBehavior(const CAnimatedObject& object) { return object.GetAnimationBehavior(); }

void DeclarePlayer(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    i::CCl<CPlayer>* player = Class<CPlayer>("CPlayer");
    player->Method("GetLives", &CPlayer::GetLives).Method("SetLives", &CPlayer::SetLives);
    AddClass(ns, player);
}

void DeclareEffectOwner(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    i::CCl<CEffectOwner>* owner = Class<CEffectOwner>("CEffectOwner");
    owner->SetKeptBytes(&KeptBytesOf<CEffectOwner>);
    owner->Method("AddEffect", &AddEffectNamed)
        .Method("AddEffect", static_cast<bool (CEffectOwner::*)(const EffectPtr&)>(&CEffectOwner::AddEffect));
    AddClass(ns, owner);
}

void DeclareLevelObject(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    i::CCl<CLevelObject>* object = Class<CLevelObject>("CLevelObject");
    object->SetKeptBytes(&KeptBytesOf<CLevelObject>);
    object->Base<CEffectOwner>();
    object->Method("GetLevel", static_cast<CLevel* (CLevelObject::*)()>(&CLevelObject::GetLevel))
        .Method("GetLevel", static_cast<const CLevel* (CLevelObject::*)() const>(&CLevelObject::GetLevel))
        .Method("SetDead", &CLevelObject::SetDead)
        .Method("IsDead", &CLevelObject::IsDead);
    AddClass(ns, object);
}

void DeclareBoard(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    i::CCl<CBoard>* board = Class<CBoard>("CBoard");
    board->SetKeptBytes(&KeptBytesOf<CBoard>);
    board->Base<CLevelObject>();
    board->Method("AddBoardEffect", &AddBoardEffect)
        .Method("SetAlpha", &CBoard::SetAlpha)
        .Method("SetIgnorePhysObjects", &CBoard::SetIgnorePhysObjects);
    AddClass(ns, board);
    AddClass(ns, qv::lua::DeclarePointerClass<CBoard>("CBoardPtrT"));
}

void DeclareBall(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    i::CCl<CBall>* ball = Class<CBall>("CBall");
    ball->SetKeptBytes(&KeptBytesOf<CBall>);
    ball->Base<CLevelObject>();
    ball->Method("Clone", &CloneBall, qv::lua::Charged(scriptbudget::PerObjectBuilt))
        .Method("GetVel", &CBall::GetVel)
        .Method("SetDirection", &CBall::SetDirection)
        .Method("AddBallEffect", &AddBallEffect)
        .Method("GetSpeed", &CBall::GetSpeed);
    AddClass(ns, ball);
    AddClass(ns, qv::lua::DeclarePointerClass<CBall>("CBallPtrT"));
}

void DeclareAnimatedObject(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    i::CCl<CAnimatedObject>* object = Class<CAnimatedObject>("CAnimatedObject");
    object->SetKeptBytes(&KeptBytesOf<CAnimatedObject>);
    object->Constant("AnimOne", static_cast<double>(CAnimatedObject::AnimOne))
        .Constant("AnimLoop", static_cast<double>(CAnimatedObject::AnimLoop))
        .Constant("AnimPingPong", static_cast<double>(CAnimatedObject::AnimPingPong))
        .Constant("AnimInverse", static_cast<double>(CAnimatedObject::AnimInverse))
        .Method("PlayAnimation", &CAnimatedObject::PlayAnimation)
        .Method("PauseAnimation", &CAnimatedObject::PauseAnimation)
        .Method("StopAnimation", &StopAnimation)
        .Method("SetAnimationBehavior", &SetAnimationBehavior)
        .Method("GetAnimationBehavior", &GetAnimationBehavior)
        .Method("IsSnap", &CAnimatedObject::IsSnap)
        .Method("SetSnap", &CAnimatedObject::SetSnap);
    AddClass(ns, object);
}

} // namespace

void DeclareObjects(qvbind::i::Namespace* ns)
{
    DeclarePlayer(ns);
    DeclareEffectOwner(ns);
    DeclareLevelObject(ns);
    DeclareBoard(ns);
    DeclareBall(ns);
    DeclareAnimatedObject(ns);
}

void DeclareBrickPointerAndBonus(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    AddClass(ns, qv::lua::DeclarePointerClass<CBrick>("CBrickPtrT"));
    i::CCl<CBonus>* bonus = Class<CBonus>("CBonus");
    bonus->SetKeptBytes(&KeptBytesOf<CBonus>);
    bonus->Base<CLevelObject>();
    bonus->AddConstructor(qvbind::i::Factory<&BuildBonus>::Declare(false));
    AddClass(ns, bonus);
    AddClass(ns, qv::lua::DeclarePointerClass<CBonus>("CBonusPtrT"));
}

// The classes of the effects and the gem the level API takes, declared with
// no methods of their own: a call with a wrong argument is then one report of
// the call, and a gem (or nil) can be passed at all. For the level state only.
void DeclareLevelStateParameterClasses(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    using qv::lua::DeclarePointerClass;
    AddClass(ns, Class<CEffect>("CEffect"));
    AddClass(ns, DeclarePointerClass<CEffect>("CEffectPtrT"));
    i::CCl<CBallEffect>* ball = Class<CBallEffect>("CBallEffect");
    ball->Base<CEffect>();
    AddClass(ns, ball);
    AddClass(ns, DeclarePointerClass<CBallEffect>("CBallEffectPtrT"));
    i::CCl<CBoardEffect>* board = Class<CBoardEffect>("CBoardEffect");
    board->Base<CEffect>();
    AddClass(ns, board);
    AddClass(ns, DeclarePointerClass<CBoardEffect>("CBoardEffectPtrT"));
    i::CCl<CGem>* gem = Class<CGem>("CGem");
    gem->SetKeptBytes(&KeptBytesOf<CGem>);
    gem->Base<CLevelObject>();
    AddClass(ns, gem);
    AddClass(ns, DeclarePointerClass<CGem>("CGemPtrT"));
}

} // namespace levelapi
} // namespace kd
