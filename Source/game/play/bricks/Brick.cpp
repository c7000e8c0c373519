#include "game/play/bricks/Brick.h"

#include <cmath>

#include "game/play/bricks/BrickEffects.h"
#include "game/play/bricks/BrickScripts.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/play/world/ParticleEffect.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/Ball.h"
#include "game/play/world/PlayerState.h"
#include "game/play/bricks/SafeBrick.h"
#include "game/campaign/DataLimits.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/lua/qvbind/KeptMemory.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureDeclarations.h"

namespace kd {

namespace {

const qv::core::CSettingsGroup& ConstantsGroup(const char* name) { return GetConstants().GetChild(qv::StringA88(name)); }

// The fastest a free brick may move (pixels per second); 0 for no cap. Read
// at every use: the game reloads the constants when their file changes.
float MaxBrickVelocity() { return GetDataFloat(ConstantsGroup("max_brick_velocity"), "max_vel", 0.0f); }

} // namespace

CBrick::CBrick() : CAnimatedObject(GetTimeManager().GetTimer("animation_timer")), m_Body(this, true)
{
    m_Body.SetKind(physics::KindBrick);
    m_Body.SetBoxShape(50.0f, 26.0f);
    m_Existing = RegisterExistingBrick(this);
    SetDrawOrder(DrawOrderBrick);
}

CBrick::~CBrick() { UnregisterExistingBrick(this, m_Existing); }

TypeId CBrick::GetStaticTypeId()
{
    static const TypeId id = MakeTypeId("Source/game/Brick.h", 54);
    return id;
}

size_t CBrick::GetKeptBytes() const
{
    // A brick that left play keeps its block, its texts and bonus chances,
    // its hit-point picture and effects.
    constexpr size_t OwnedBytes = 768; // the strategies' blocks and the picture's
    return qvbind::i::HeapBlockBytes(sizeof(CBrick)) + OwnedBytes + m_TextBytes + EffectsKeptBytes(*this);
}

void CBrick::CountTextBytes()
{
    // Counted as they are set, not each time a script takes a brick's first
    // record: a walk over the level's bricks would visit every text of each.
    typedef qvbind::i::OwnedHeapBytes<std::string> Text;
    constexpr size_t MapNodeBytes = qvbind::i::HeapBlockBytes(4 * sizeof(void*) + sizeof(std::string) + sizeof(float));
    size_t bytes = Text::Of(GetId()) + Text::Of(m_Template.GetId()) + Text::Of(m_Template.GetSetting()) +
                   m_Template.GetPictures().size() * MapNodeBytes;
    for (const std::string& hook : m_Hooks)
        bytes += Text::Of(hook);
    for (const auto& chance : m_BonusChances)
        bytes += MapNodeBytes + Text::Of(chance.first);
    m_TextBytes = bytes;
}

void CBrick::SetHookName(int index, const std::string& name)
{
    m_Hooks[index] = name;
    CountTextBytes();
}

bool CBrick::IsExists(const CBrick* brick) { return IsBrickExisting(brick); }

void CBrick::ClearLiveBricks() { ClearExistingBricks(); }

bool CBrick::Init(const le::Brick& d)
{
    const CBrickTemplate* tmpl = d.Template.get();
    if (!tmpl)
    {
        // Building half a brick would leave it without shape, pictures or
        // strategies; the caller drops it instead.
        qv::diag::CLog::Instance().Write("brick", qv::diag::LogError,
                                         "Brick \"%s\" names no known brick template; it is not built", d.Id.c_str());
        return false;
    }
    if (d.Id.size() > le::MaxBrickIdBytes)
    {
        // Every script handle on the brick names it: a level description
        // (or a script) that gives a brick an id of megabytes is refused.
        qv::diag::CLog::Instance().Write("brick", qv::diag::LogError,
                                         "Brick \"%.32s...\" has an id of %zu bytes, more than the %zu a brick id may "
                                         "have; it is not built",
                                         d.Id.c_str(), d.Id.size(), le::MaxBrickIdBytes);
        return false;
    }
    m_Killed = false;
    m_DeadTimeFeedback = false;
    m_Template = *tmpl;
    m_Id = CBrickId(d.Id);
    m_Body.SetMass(d.Mass);
    if (d.Mass == 0.0f && tmpl->NoteBrickWithoutMass())
        qv::diag::CLog::Instance().Write("brick", qv::diag::LogWarning,
                                         "Brick \"%s\" of template \"%s\" has mass 0: Box2D moves it as a body of "
                                         "mass 1 (other bricks of the template without mass are not logged)",
                                         d.Id.c_str(), tmpl->GetId().c_str());
    m_LightK = d.LightK;
    static const int shapes[3] = {physics::ShapeBox, physics::ShapeTriangle, physics::ShapeCircle};
    const int shape = m_Template.GetShape();
    m_Body.SetShape(shape >= 0 && shape < 3 ? shapes[shape] : physics::ShapeBox, d.Size.X, d.Size.Y);
    // Static before it is placed, so that the body enters the broad phase
    // once; a brick meant to move is made static when the level holds as many
    // bricks that move as it may.
    physics::CPhysicsWorld& world = physics::CPhysicsWorld::Instance();
    m_Body.CountAsBrick();
    const bool moves = d.PhysicalState != PhysicalStatic && world.AdmitMovingBrick(d.Id);
    if (!moves)
        MakeStatic();
    m_Body.SetPosition(d.Pos.X, d.Pos.Y);
    if (std::fabs(d.Angle) > 0.001f)
        m_Body.SetRotation(qv::misc::MatrixRotation(d.Angle));
    // A pile of bricks at one place costs each physics step for every pair of
    // them, and every brick costs each step: past the level's limits the
    // brick is not built.
    if (!world.AdmitBrickPlace(m_Body, d.Id))
        return false;
    if (m_Template.GetFlags() & FlagHaveHardSide)
        m_HpStrategy = MakeHardSideStrategy(m_Template.GetHpFromHardSide());

    switch (moves ? d.PhysicalState : PhysicalStatic)
    {
    case PhysicalStatic: break;
    case PhysicalRestrainMovement:
        m_Body.SetRestrainDirection(d.RestrainDir);
        m_Body.SetRestrainMode(physics::RestrainSlide);
        break;
    case PhysicalNoMovement:
    case PhysicalNoRotation: m_Body.SetRestrainMode(d.PhysicalState); break;
    default: m_Body.SetRestrainMode(physics::RestrainFree); break;
    }
    m_Score = d.Score;
    SetHp(d.Hp);
    m_Color = d.Color;

    for (const auto& datum : d.Effects)
    {
        if (!datum)
            continue;
        const std::string& type = datum->GetTypeName();
        if (type == "gem_brick_effect")
            AddEffect(new CGemBrickEffect(datum, "gem_brick_effect"));
        else if (type == "phasing_effect")
            AddEffect(new CBrickPhasingEffect(datum, ""));
        else
            AddEffect(new CBrickDataEffect(datum, ""));
    }
    if (const auto& destruction = m_Template.GetDestroyEffect())
    {
        m_DestructionEffect = CEffectsFactory::Instance().CreateAndLoadEffect(destruction->GetId());
        AddEffect(m_DestructionEffect);
    }

    CLevel* level = GetLevel();
    SetPath(level ? level->FindPath(d.Anim.Path) : nullptr);
    ApplyAnimation(d.Anim, this, &GetAnimation());

    m_BonusChances = d.Bonuses;
    if (!m_BonusChances.empty())
        AddBonusMarker();

    // Every bit in turn; the bit is a 64-bit count so that the walk ends after 2^31.
    for (uint64_t bit = 1; bit <= 0x80000000u; bit <<= 1)
    {
        const uint32_t b = static_cast<uint32_t>(bit);
        if (d.Flags & b)
            RaiseFlag(b);
        else
            ClearFlag(b);
    }
    m_Feedback = MakeFeedbackStrategy(this, m_Template.GetFeedBack(), m_DeadTimeFeedback);
    CreateBrickScripts(*this, d.Scripts);
    CountTextBytes();
    if (!moves)
        m_Body.Sleep();
    return true;
}

void CBrick::AddBonusMarker()
{
    const char* id;
    switch (m_Body.GetShapeKind())
    {
    case physics::ShapeBox: id = "RectangleBonusParticle"; break;
    case physics::ShapeTriangle: id = "TriangleBonusParticle"; break;
    case physics::ShapeCircle: id = "CircleBonusParticle"; break;
    default: id = "DefaultBonusParticle"; break;
    }
    boost::intrusive_ptr<CParticleEffect> marker(new CParticleEffect(""));
    marker->Load(GetEffectsSettings().GetChildByAttribute(qv::StringA88("effect"), qv::StringA88("id"), id));
    // The game's own sign of the bonus, not an effect the level's description
    // or scripts chose: bounded apart (limits::MaxBonusMarkerSystems).
    marker->GetParticles().MakeBonusMarker();
    AddEffect(marker);
}

// ---------------------------------------------------------------------------

void CBrick::SetHp(int32_t v)
{
    if (v < 1 && ReadFlag(FlagImmortal))
        return;
    const int32_t n = v >= 0 ? v : 0;
    if (n == m_Hp)
        return;
    if (n < m_Hp && m_Feedback)
    {
        // The picture changes when the feedback's animation ends.
        m_Feedback->Start();
        m_Hp = n;
    }
    else
    {
        m_Hp = n;
        RefreshHpImage();
    }
    if (m_Hp == 0)
    {
        SetDead(true);
        m_Killed = true;
    }
}

void CBrick::OnHit(const qv::misc::Vector<float>& point)
{
    if (IsDead() || ReadFlag(FlagImmortal))
        return;
    if (m_HpStrategy)
        m_HpStrategy->OnHit(*this, point);
    else
        SetHp(m_Hp - 1);
}

bool CBrick::IsHardSideHit(const qv::misc::Vector<float>& point) const
{
    return m_HpStrategy && !IsDead() && m_HpStrategy->IsHardSide(*this, point);
}

std::string CBrick::GetHitSound() const
{
    if (!m_Template.GetSound().empty())
        return m_Template.GetSound();
    const char* key = m_Hp == 1 ? "collision_ball_brick_1" : m_Hp == 2 ? "collision_ball_brick_2" : "collision_ball_brick_3";
    return GetDataText(ConstantsGroup("collisions").GetChild(qv::StringA88("sounds")), key, "");
}

void CBrick::RefreshHpImage()
{
    const auto* entry = m_Template.FindImage(m_Hp);
    m_HpImage = entry ? entry->GetImage() : qv::graphics::CImage();
    // A picture animation that plays once starts over with each new picture,
    // and every picture animation runs on the visual effects' clock.
    if (qv::core::CTimer* timer = m_HpImage.GetTimer())
    {
        const qv::graphics::CTexture* texture = m_HpImage.GetTexture();
        if (texture && texture->GetFrameTable() && texture->GetFrameTable()->AnimType == 1)
            timer->SetTime(0.0f);
        if (qv::core::CGroupTimer* group = GetTimeManager().GetTimer("visual_effects_timer"))
            timer->SetGroup(group);
    }
}

// ---------------------------------------------------------------------------

void CBrick::SetFlagBits(uint32_t bits, bool raised)
{
    if (raised)
        m_Flags |= bits;
    else
        m_Flags &= ~bits;
    // Only a single flag acts on the body: a combination sets the bits alone.
    if (bits == FlagIgnoreOtherBricks)
        m_Body.SetKind(raised ? physics::KindBrickIgnoringBricks : physics::KindBrick);
    else if (bits == FlagIgnoreBalls)
        m_IgnoreBalls = raised;
}

void CBrick::RaiseFlag(uint32_t bits)
{
    if (m_Flags & bits)
        return;
    SetFlagBits(bits, true);
}

void CBrick::ClearFlag(uint32_t bits)
{
    if (!(m_Flags & bits))
        return;
    SetFlagBits(bits, false);
}

void CBrick::SetPhysicalState(int32_t state)
{
    if (state == PhysicalStatic)
    {
        MakeStatic();
        return;
    }
    m_Body.SetRestrainMode(state);
    m_Body.ClearFlag(physics::BodyFlagKinematic);
    BoundMovingBricks();
}

void CBrick::MakeStatic()
{
    m_Body.SetRestrainMode(physics::RestrainFree);
    m_Body.RaiseFlag(physics::BodyFlagKinematic);
}

void CBrick::BoundMovingBricks()
{
    // Every brick that moves costs each physics step, whoever made it: past
    // the level's limit a brick is made static, which keeps it where the
    // level put it, hit by balls and needed to win as before.
    if (GetPhysicalState() != PhysicalStatic && !physics::CPhysicsWorld::Instance().AdmitMovingBrick(GetId()))
        MakeStatic();
}

int32_t CBrick::GetPhysicalState() const
{
    return m_Body.HasFlag(physics::BodyFlagKinematic) ? PhysicalStatic : m_Body.GetRestrainMode();
}

void CBrick::SetDestructionEffect(const EffectPtr& effect)
{
    if (m_DestructionEffect)
        RemoveEffect(m_DestructionEffect.get());
    AddEffect(effect);
    m_DestructionEffect = effect;
}

// ---------------------------------------------------------------------------

bool CBrick::IsReadyToRemove() const { return IsDead() && (!m_Feedback || !m_Feedback->IsActive()); }

void CBrick::Tick()
{
    UpdateAnimation();
    Update();
}

void CBrick::DoUpdate()
{
    const int mode = m_Body.GetRestrainMode();
    if (!m_Body.HasFlag(physics::BodyFlagKinematic) && (mode == physics::RestrainFree || mode == physics::RestrainNoRotation))
    {
        const float max = MaxBrickVelocity();
        const qv::misc::Vector<float> v = m_Body.GetVelocity();
        const float speedSq = v.X * v.X + v.Y * v.Y;
        if (max != 0.0f && speedSq > max * max)
        {
            const float k = max / std::sqrt(speedSq);
            m_Body.SetVelocity(v.X * k, v.Y * k);
        }
    }
    CLevel* level = GetLevel();
    const CBoard* board = level ? level->GetBoard() : nullptr;
    if (board && GetPosition().Y > board->GetPosition().Y)
    {
        // A brick that came to rest below the paddle can never be reached again.
        const qv::misc::Vector<float> v = m_Body.GetVelocity();
        if (std::fabs(v.X) < 0.5f && std::fabs(v.Y) < 0.5f && std::fabs(m_Body.GetAngularVelocity()) < 0.008f)
            SetDead(true);
    }
    if (m_Killed)
    {
        MakeNonSolid();
        m_Killed = false;
    }
    if (m_Feedback)
        m_Feedback->Update();
}

std::string CBrick::ChooseBonus(const std::map<std::string, float>& chances, float r)
{
    for (auto it = chances.begin(); it != chances.end(); ++it)
    {
        r -= it->second;
        if (r <= 0.0f)
            return it->first;
    }
    return chances.empty() ? std::string() : chances.rbegin()->first;
}

void CBrick::OnDestroyed()
{
    NotifyOwnerDestroyed();
    CLevel* level = GetLevel();
    if (level && level->GetPlayer())
        level->GetPlayer()->SetScore(level->GetPlayer()->GetScore() + m_Score);
    if (!m_Hooks[2].empty())
        StartDestroyHook();
    if (!m_BonusChances.empty())
        DropBonus();
}

void CBrick::LeaveLevel()
{
    m_LeftLevel = true;
    m_Body.LeaveWorld();
    // Nothing updates or draws a brick out of play: its effects hand over
    // what they leave behind while the brick still knows its level.
    if (GetEffectCount() > 0)
        ClearEffects();
}

void CBrick::StopExisting() { UnregisterExistingBrick(this, m_Existing); }

void CBrick::DropBonus()
{
    const float r = static_cast<float>(GameRand() % 10000) / 100.0f;
    const std::string id = ChooseBonus(m_BonusChances, r);
    const qv::core::CSettingsGroup& constants = ConstantsGroup("bonus");
    const float minSpeed = GetDataFloat(constants, "min_fall_speed", 0.0f);
    const float maxSpeed = GetDataFloat(constants, "max_fall_speed", 0.0f);
    const float speed = minSpeed + GameRandFraction() * (maxSpeed - minSpeed);
    CLevel* level = GetLevel();
    if (!level)
        return;
    boost::intrusive_ptr<CBonus> bonus(new CBonus(id, GetPosition(), speed, true));
    level->AddBonus(bonus);
}

void CBrick::StartDestroyHook() { StartBrickScript(m_Hooks[2], this); }

void CBrick::OnBallCollision(CBall* ball)
{
    if (!m_Hooks[1].empty())
        StartBrickScript(m_Hooks[1], this, ball);
}

void CBrick::OnBrickCollision(CBrick* other)
{
    if (IsDead())
        return;
    if (m_Body.GetRestrainMode() == PhysicalRestrainMovement)
        SetDead(true);
    if (!m_Hooks[0].empty())
        StartBrickScript(m_Hooks[0], this, other);
}

void CBrick::OnSideCollision()
{
    if (m_Body.GetRestrainMode() == PhysicalRestrainMovement)
        SetDead(true);
}

void CBrick::Connect(CBrick* other, bool fixed)
{
    if (other && other != this)
        ConnectBricks(*this, *other, fixed);
}

// ---------------------------------------------------------------------------

void ApplyAnimation(const le::Animation& a, CAnimatedObject* object, CAnimation* animation)
{
    object->SetAnimationBehavior(a.Behavior);
    object->SetSnap(a.IsSnap);
    object->SetPathPosition(a.PathPos);
    for (const le::CControlState& key : a.KeyStates)
    {
        boost::intrusive_ptr<le::CControlState> state(new le::CControlState());
        state->CopyFrom(key);
        animation->AddState(state);
    }
}

} // namespace kd
