/*
 * Runs the bomb chain on clocks that the level half owns and the other two effects only read.
 * Attaching the level half gives the balls their halves; each brick hit then adds a bomb, and the
 * bombs poll the detonation clock and destroy their bricks once it reaches zero. Ball halves
 * report attaching and detaching back to the level half, which cuts the countdown to the final
 * wait when the last one goes. The detonation clock is set to the ball clock plus that wait, and
 * the merge in OnAttach relies on this to tell the two phases apart.
 */
#include "game/play/paddle/DetonateEffect.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallEffect.h"
#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "game/play/weapons/TimedLevelEffects.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"

namespace kd {

namespace {

// Serves both to create the ball halves and to find them again, so a ball is not given a second
// one.
const char* const kBallHalfName = "detonate_ball_effect";
const char* const kBombName = "brick_detonate_effect";
// Without a blink texture the bombs blink red and white at this period.
const float kDefaultBlinkPeriod = 500.0f;
// A factor at which the timer's 16-bit per-mille speed is full (32767 per
// mille after the clamp); what is above it cannot be shown anyway.
const float kMaxSpeedFactor = 32.768f;

qv::core::TimerPtr BonusClock(bool paused)
{
    // Each call attaches a timer of its own to the group; the level half's destructor destroys the
    // three it took.
    qv::core::TimerPtr timer = qv::core::CTimeManager::Instance().AttachTimer(FindTimerGroup("bonus_main_timer"));
    if (paused)
        timer->Pause(true);
    return timer;
}

/// A blink bound from "fast_blink_ms" / "slow_blink_ms": the animation time
/// over the value. A zero or empty value would make the bound infinite; it
/// becomes the factor of the timer's full speed, which bounds nothing either.
/// A negative value keeps the bound.
float BlinkLimit(const qv::core::CSettingsGroup& group, const char* key, float period, float limit)
{
    if (!group.IsValue(qv::StringA88(key)))
        return limit;
    const float v = GetDataFloat(group, key, -1.0f);
    if (v < 0.0f)
        return limit;
    if (v == 0.0f)
        return kMaxSpeedFactor;
    // A 500 ms animation with a value of 250 gives the factor 2; with a value of 10 it would be 50
    // and is cut to 32.768.
    return std::min(period / v, kMaxSpeedFactor);
}

/// A copy of the "composite_particle" child of "Effects" with that id (an
/// empty group when there is none): the balls' trail, kept whatever happens
/// to the property tree.
boost::shared_ptr<const qv::core::CSettingsGroup> CopyTrailSettings(const std::string& id)
{
    boost::shared_ptr<qv::core::CSettingsGroup> copy(new qv::core::CSettingsGroup);
    const qv::core::CSettingsGroup& effects = GetEffectsSettings();
    const qv::StringA88 idKey("id");
    for (const qv::core::CSettingsGroup* child = effects.GetFirstChildRef(); child; child = child->GetNextSiblingRef())
        if (child->GetId().Compare("composite_particle") == 0 && child->GetValue(idKey) == id)
        {
            child->CopyTo(*copy);
            break;
        }
    return copy;
}

/// Sets a per-mille speed exactly: SetK truncates k x 1000, which a k one
/// rounding step below the value would take one per mille too low.
void SetSpeedPerMille(qv::core::CTimer& timer, int32_t perMille)
{
    // The quarter moves the value off the rounding edge without reaching the next step: 1001
    // becomes 1.00125, which truncates back to 1001, and 0 still gives 0.
    timer.SetK((static_cast<float>(perMille) + (perMille < 0 ? -0.25f : 0.25f)) / 1000.0f);
}

} // namespace

// ---------------------------------------------------------------- level half

CLevelDetonateEffect::CLevelDetonateEffect(const std::string& name)
    : CEffect(name), m_DetonationClock(BonusClock(true)), m_BallClock(BonusClock(false)),
      m_BlinkClock(BonusClock(false))
{
    m_BlinkClock->SetTime(0.0f);
}

CLevelDetonateEffect::~CLevelDetonateEffect()
{
    m_DetonationClock->Destroy();
    m_BallClock->Destroy();
    m_BlinkClock->Destroy();
}

bool CLevelDetonateEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_BombParticles = CCompositeParticleSystem();
    LoadBonusParticles(m_BombParticles, GetDataText(group, "brick_mine_particle_system", std::string()));
    // The system stays at the origin because all bombs share it; each bomb's PostRender moves it
    // to its own brick with a matrix.
    m_BombParticles.SetPosition(qv::misc::Vector<float>(0.0f, 0.0f));
    m_BombParticles.Prewarm(2000.0f, 100.0f);

    m_Icon = LoadBonusIcon(group);

    m_LightSpeed = GetDataFloat(group, "detonate_time_light_speed", m_LightSpeed);
    m_LightSpeedDelta = GetDataFloat(group, "delta_time_light_speed", m_LightSpeedDelta);
    m_DeltaTime = GetDataFloat(group, "delta_time", m_DeltaTime);
    m_WaitAfterBalls = GetDataFloat(group, "time_after_end_ball_effect", m_WaitAfterBalls);
    m_SetBombSound = GetDataText(group, "set_bomb_sound", m_SetBombSound);
    m_WorkBombSound = GetDataText(group, "work_bomb_sound", m_WorkBombSound);
    m_ExplosionEffect = GetDataText(group, "explosion_effect", m_ExplosionEffect);
    if (group.IsValue(qv::StringA88("light_color")))
        m_LightColor = StringToColor(GetDataText(group, "light_color", std::string()));
    m_BallTexture = GetDataText(group, "ball_texture", m_BallTexture);
    m_TrailSettings = CopyTrailSettings(GetDataText(group, "trail_effect", std::string()));

    // Difficulty scales the planting time but not the wait. A time of 10000 with a factor of 0.8
    // and a wait of 1000 starts the ball clock at 8000 and the detonation clock at 9000, both
    // counting down.
    const float t = GetDataFloat(group, "time", 0.0f) * CDifficulty::GetValue(kGreenBonusesKoef);
    m_DetonationClock->SetTime(std::trunc(t + m_WaitAfterBalls));
    m_DetonationClock->SetK(-1.0f);
    m_BallClock->SetTime(std::trunc(t));
    m_BallClock->SetK(-1.0f);

    m_BlinkTexture = qv::core::CTextureManager::Instance().GetItem(
        GetDataText(group, "texture_id", std::string()).c_str());
    // Without a texture the blink limits keep their initial values of 1, so BlinkSpeed can then
    // give only 1000, -1000 or 0.
    if (m_BlinkTexture)
    {
        const float period = m_BlinkTexture->GetAnimTime();
        if (m_LightSpeedDelta < 0.01f)
            m_LightSpeedDelta = period;
        m_FastLimit = BlinkLimit(group, "fast_blink_ms", period, m_FastLimit);
        m_SlowLimit = BlinkLimit(group, "slow_blink_ms", period, m_SlowLimit);
    }
    CEffect::Load(group);
    return true;
}

void CLevelDetonateEffect::GiveBallsTheirHalf(CLevel& level, CLevelDetonateEffect& target) const
{
    // A copy: attaching may end rival effects, never balls, but the list is
    // walked safely all the same.
    for (const auto& ball : level.GetBalls().Snapshot())
    {
        if (ball->HasStateFlag(CBall::StateHidden) || ball->FindEffect(kBallHalfName))
            continue;
        // The look comes from this effect but the link goes to the target. In a merge these
        // differ: the refused newcomer supplies the look and the running level half does the
        // counting.
        BallEffectPtr half(
            new CDetonateBallEffect(kBallHalfName, &target, m_LightColor, m_BallTexture, m_TrailSettings));
        if (ball->AddBallEffect(half))
            ball->RaiseFlag(CBall::StateHarmless);
    }
}

bool CLevelDetonateEffect::OnAttach()
{
    CLevel* level = RequireLevelOwner(*this);
    if (!level)
        return false;
    CLevelDetonateEffect* running = dynamic_cast<CLevelDetonateEffect*>(level->FindEffect(GetName()));
    if (running && running != this)
    {
        // With 3000 ms of planting left, a newcomer of 8000 and a wait of 1000 set the clocks to
        // 11000 and 12000. Once the running half is in its final wait only the 8000 counts, even
        // if its ball clock still holds time because the balls lost their halves early. Bombs
        // already planted wait for the new time as well.
        float a = m_BallClock->GetTime();
        // Balls still planting: the new time adds to what is left of theirs.
        if (running->m_DetonationClock->GetTime() > running->m_WaitAfterBalls)
            a += std::max(0.0f, running->m_BallClock->GetTime());
        running->m_BallClock->SetTime(std::trunc(a));
        running->m_DetonationClock->SetTime(std::trunc(a + m_WaitAfterBalls));
        // The running half has given up its icon if its last ball half is gone, so it takes over
        // the newcomer's.
        if (!running->m_Icon && m_Icon)
        {
            running->m_Icon = m_Icon;
            level->GetBonusIconPanel().AddIcon(m_Icon);
        }
        // Balls still carrying a half are skipped and simply go on, since they follow the running
        // half's ball clock, which was just extended.
        GiveBallsTheirHalf(*level, *running);
        SetFinished();
        return false;
    }
    GiveBallsTheirHalf(*level, *this);
    ShowBonusIcon(*this, m_Icon);
    m_DetonationClock->Pause(false);
    m_BallClock->Pause(false);
    m_BlinkClock->Pause(false);
    return true;
}

void CLevelDetonateEffect::OnDetach()
{
    ExpireBonusIcon(*this, m_Icon);
    m_Icon.reset();
}

int32_t CLevelDetonateEffect::BlinkSpeed(float b) const
{
    const float period = m_BlinkTexture ? static_cast<float>(m_BlinkTexture->GetAnimTime()) : kDefaultBlinkPeriod;
    // The cycle length changes linearly with the time left. With a light speed of 200, a delta of
    // 100, a delta time of 4000 and a period of 1000, b = 4000 gives k = 300 and speed 3333, and b
    // = 0 gives k = 200 and speed 5000, so blinking quickens towards the blast unless a limit
    // holds it.
    const float k = m_LightSpeed + (m_LightSpeed - m_LightSpeedDelta) * (m_DeltaTime > 0.1f ? b / m_DeltaTime : 0.0f);
    const float s = k != 0.0f ? period / k : 0.0f;
    const float sign = s > 0.0f ? 1.0f : s < 0.0f ? -1.0f : 0.0f;
    float speed;
    // The limits apply to the size of the speed and keep its direction. A zero s has sign 0, so
    // the slow limit does not set a stopped clock going.
    if (std::fabs(s) > m_FastLimit)
        speed = sign * m_FastLimit * 1000.0f;
    else if (std::fabs(s) < m_SlowLimit)
        speed = sign * m_SlowLimit * 1000.0f;
    else
        speed = s * 1000.0f;
    // Whatever the data, the speed is a number that fits 16 bits.
    if (!std::isfinite(speed))
        speed = speed > 0.0f ? 32767.0f : speed < 0.0f ? -32767.0f : 0.0f;
    return static_cast<int32_t>(std::trunc(std::max(-32767.0f, std::min(32767.0f, speed))));
}

void CLevelDetonateEffect::Update()
{
    m_BombParticles.Update();
    const float b = m_DetonationClock->GetTime();
    // The icon counts the planting time in whole seconds, so 4999 ms shows 4; the wait after it is
    // not shown.
    if (m_Icon)
        m_Icon->SetValue(static_cast<int>(m_BallClock->GetTime() / 1000.0f));
    SetSpeedPerMille(*m_BlinkClock, BlinkSpeed(b));
    if (b <= 0.0f)
        SetFinished();
}

void CLevelDetonateEffect::OnBallHalfDetached()
{
    if (m_BallHalves > 0)
        --m_BallHalves;
    if (m_BallHalves != 0)
        return;
    // When the last ball half goes early, the rest of the planting time is skipped: with 5000 ms
    // left and a wait of 1000, the detonation clock drops from 6000 to 1000.
    m_DetonationClock->SetTime(std::trunc(m_WaitAfterBalls));
    if (m_Icon)
    {
        // Ball halves keep the level half alive, so this can run after it has left its level; the
        // owner is therefore checked before its panel is used.
        if (CLevel* level = LevelOwner(*this))
            level->GetBonusIconPanel().ExpireIcon(m_Icon);
        m_Icon.reset();
    }
}

// ---------------------------------------------------------------- ball half

CDetonateBallEffect::CDetonateBallEffect(const std::string& name, CLevelDetonateEffect* levelHalf,
                                         const qv::graphics::Color& lightColor, const std::string& ballTexture,
                                         const boost::shared_ptr<const qv::core::CSettingsGroup>& trailSettings)
    : CBallStateEffect(name, false, false, lightColor, ballTexture, trailSettings), m_LevelHalf(levelHalf)
{
}

CDetonateBallEffect::~CDetonateBallEffect() = default;

bool CDetonateBallEffect::OnAttach()
{
    // The base must accept the half before it is counted. m_Counted records this, so a refused
    // half never lowers the count when it is detached.
    if (!m_LevelHalf || !CBallStateEffect::OnAttach())
        return false;
    m_LevelHalf->OnBallHalfAttached();
    m_Counted = true;
    return true;
}

void CDetonateBallEffect::Update()
{
    // The half's own countdown is not used: it ends with the level half's
    // ball clock, through the state base, which gives the ball its own state
    // back once its countdown has run out.
    if (m_LevelHalf && m_LevelHalf->GetBallTime() > 0.0f)
        return;
    SetTime(0.0f);
    CBallStateEffect::Update();
}

void CDetonateBallEffect::OnDetach()
{
    if (CBall* ball = GetBall())
        ball->ClearFlag(CBall::StateHarmless);
    if (m_Counted && m_LevelHalf)
        m_LevelHalf->OnBallHalfDetached();
    m_Counted = false;
    CBallStateEffect::OnDetach();
}

void CDetonateBallEffect::OnBrickHit(CBrick* brick, const qv::misc::Vector<float>& /*point*/)
{
    // Immortal bricks get no bomb, because a bomb going off sets its brick dead or its hp to 0.
    // Repeated hits need no check here, as the bomb's own OnAttach refuses a second one.
    if (!brick || !m_LevelHalf || brick->ReadFlag(CBrick::FlagImmortal))
        return;
    brick->AddEffect(EffectPtr(new CBrickDetonateEffect(kBombName, m_LevelHalf.get())));
}

BallEffectPtr CDetonateBallEffect::Clone() const
{
    // The state members, the countdown and the name come with CopyStateFrom.
    boost::intrusive_ptr<CDetonateBallEffect> copy(new CDetonateBallEffect(
        GetName(), m_LevelHalf.get(), GetLightColor(), GetBallTexture(), nullptr));
    // m_Counted is not part of the state base, so the copy starts uncounted and reports to the
    // level half only when it is attached itself.
    copy->CopyStateFrom(*this);
    return copy;
}

// ---------------------------------------------------------------- bomb

CBrickDetonateEffect::CBrickDetonateEffect(const std::string& name, CLevelDetonateEffect* levelHalf)
    : CEffect(name), m_LevelHalf(levelHalf), m_Texture(levelHalf ? levelHalf->GetBlinkTexture() : nullptr),
      m_FrameWidth(m_Texture ? m_Texture->GetWidth() : 0.0f), m_FrameHeight(m_Texture ? m_Texture->GetHeight() : 0.0f),
      m_BlinkPeriod(m_Texture ? static_cast<float>(m_Texture->GetAnimTime()) : kDefaultBlinkPeriod),
      m_LastPhase(m_BlinkPeriod * m_BlinkPeriod)
{
    // A texture without animation time would make the phase a remainder by
    // zero; such a bomb blinks at the default period.
    if (!(m_BlinkPeriod > 0.0f))
    {
        m_BlinkPeriod = kDefaultBlinkPeriod;
        // The start value lies above any phase the remainder can give (250000 against less than
        // 500), so the first Update always ticks.
        m_LastPhase = m_BlinkPeriod * m_BlinkPeriod;
    }
}

CBrickDetonateEffect::~CBrickDetonateEffect() = default;

CBrick* CBrickDetonateEffect::GetBrick() const
{
    CEffectOwner* owner = GetOwner();
    return owner && owner->GetTypeId() == CBrick::GetStaticTypeId() ? static_cast<CBrick*>(owner) : nullptr;
}

bool CBrickDetonateEffect::OnAttach()
{
    CBrick* brick = GetBrick();
    if (!brick || !m_LevelHalf)
        return false;
    CEffect* same = brick->FindEffect(GetName());
    // The bomb already on the brick stays and keeps its phase. The newcomer leaves before the
    // planting sound, so further hits are silent.
    if (same && same != this)
    {
        SetFinished();
        return false;
    }
    if (!m_LevelHalf->GetSetBombSound().empty())
        CSoundPlayer::Instance().PlayAt(m_LevelHalf->GetSetBombSound(), brick->GetPosition());
    return true;
}

void CBrickDetonateEffect::Update()
{
    CBrick* brick = GetBrick();
    if (!brick || !m_LevelHalf)
        return;
    if (m_LevelHalf->GetDetonationTime() <= 0.0f)
    {
        SetFinished();
        // An unknown id gives no destruction effect; the brick goes all the same.
        brick->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(m_LevelHalf->GetExplosionEffect()));
        if (brick->HasDeadTimeFeedback())
            brick->SetDead(true);
        else
            brick->SetHp(0);
    }
    // A tick is due when the remainder falls. With a period of 500, blink times of 980 and then
    // 1240 give 480 and 240, so the bomb ticks. The absolute value lets a clock running below zero
    // work the same way, and a frame longer than a period still ticks only once.
    const float phase = std::fmod(std::fabs(m_LevelHalf->GetBlinkTime()), m_BlinkPeriod);
    if (phase < m_LastPhase)
    {
        ++m_Ticks;
        if (!m_LevelHalf->GetWorkBombSound().empty())
            CSoundPlayer::Instance().PlayAt(m_LevelHalf->GetWorkBombSound(), brick->GetPosition());
    }
    m_LastPhase = phase;
}

void CBrickDetonateEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CBrick* brick = GetBrick();
    if (!renderer || !brick || !m_LevelHalf)
        return;
    const qv::misc::Vector<float> p = brick->GetPosition();
    const float t = std::fabs(m_LevelHalf->GetBlinkTime());
    renderer->SetColor(brick->GetColor());
    if (m_Texture)
    {
        const int frame = m_Texture->GetFrameByTime(static_cast<int>(t));
        renderer->RenderTexture(m_Texture, p.X - m_FrameWidth / 2.0f, p.Y - m_FrameHeight / 2.0f,
                                static_cast<unsigned>(std::max(frame, 0)), qv::graphics::Color(255, 255, 255, 255));
    }
    else
    {
        // Each colour lasts one default period: t = 750 gives 1, odd and white, and t = 1250 gives
        // 2, even and red. All bombs read the same clock, so they change together.
        const bool odd = (static_cast<int64_t>(t / kDefaultBlinkPeriod) % 2) != 0;
        const qv::graphics::Color colour = odd ? qv::graphics::Color(255, 255, 255, 255) : qv::graphics::Color(255, 0, 0, 255);
        renderer->RenderLine(qv::misc::Vector<float>(p.X - 25.0f, p.Y - 25.0f),
                             qv::misc::Vector<float>(p.X + 25.0f, p.Y + 25.0f), colour);
        renderer->RenderLine(qv::misc::Vector<float>(p.X + 25.0f, p.Y - 25.0f),
                             qv::misc::Vector<float>(p.X - 25.0f, p.Y + 25.0f), colour);
    }
    const CCompositeParticleSystem& particles = m_LevelHalf->GetBombParticles();
    if (!particles.GetSystems().empty())
    {
        // Limits the translation to this bomb's particles, so that it does not add up from brick
        // to brick.
        CScopedRendererState state(renderer);
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(p.X, p.Y));
        m_LevelHalf->GetBombParticles().Draw(renderer);
    }
}

} // namespace kd
