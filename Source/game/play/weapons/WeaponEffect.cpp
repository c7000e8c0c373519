/*
 * Runs a paddle weapon from mounting to its last shot. Attaching either hands the ammunition to a
 * mounted weapon of the same name or starts the fade and reload timers, which stay paused until
 * then. Mouse events only set a flag; Update reads it, and once the fade is over it fires or, with
 * no ammunition left, ends the weapon. Derived weapons supply the shot and the gun picture, while
 * charge, ammunition and reload are kept here.
 */
#include "game/play/weapons/WeaponEffect.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

const char* const CWeaponEffect::WeaponNames[5] = {"cannon_effect", "rockets_effect", "laser_gun_effect",
                                                   "chain_lighting_gun_effect", "flame_thrower_effect"};

bool CWeaponEffect::IsWeaponName(const std::string& name)
{
    // The comparison is of std::string with text, so the characters count and not the pointers.
    for (const char* weapon : WeaponNames)
        if (name == weapon)
            return true;
    return false;
}

qv::core::CGroupTimer* BonusTimerGroup()
{
    qv::core::CGroupTimer* group = FindTimerGroup("bonus_main_timer");
    // Timers that land in the root by this fallback do not stop with the bonus group.
    return group ? group : qv::core::CTimeManager::Instance().GetRoot();
}

void DrawPictureAt(qv::graphics::CRenderer* renderer, const qv::graphics::CImage& picture, float x, float y)
{
    CScopedRendererState state(renderer);
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(x, y));
    picture.Draw(renderer, 0.0f, 0.0f);
}

void DrawPictureMirrored(qv::graphics::CRenderer* renderer, const qv::graphics::CImage& picture, float x, float y,
                         const qv::misc::Vector<float>& offset)
{
    CScopedRendererState state(renderer);
    // The order matters: with x = 200 and offset.X = 5, the picture's left edge lands at 195 and
    // the picture extends leftward from there.
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(x, y));
    renderer->ApplyMatrix(qv::misc::MatrixScale(-1.0f, 1.0f));
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(offset.X, offset.Y));
    picture.Draw(renderer, 0.0f, 0.0f);
}

void UseWeaponCharge(float& charge, int32_t& ammo, float perShot)
{
    // With the defaults, 1.0 - 1.1 is below 0.001, so each shot costs one unit. At 0.55 per shot a
    // full 1.1 lasts two shots; the 0.001 absorbs float rounding. What is left over or overdrawn
    // is not carried on.
    charge -= perShot;
    if (charge < 0.001f)
    {
        --ammo;
        charge = 1.1f;
    }
}

CWeaponEffect::CWeaponEffect(const std::string& name)
    : CBoardEffect(name)
    , m_ReloadTimer(qv::core::CTimeManager::Instance().AttachTimer(BonusTimerGroup()))
    , m_CreationTimer(qv::core::CTimeManager::Instance().AttachTimer(BonusTimerGroup()))
{
    m_ReloadTimer->Pause(true);
    m_CreationTimer->SetTime(0.0f);
    m_CreationTimer->Pause(true);
    SetPriority(300);
}

CWeaponEffect::~CWeaponEffect()
{
    m_ReloadTimer->Destroy();
    m_CreationTimer->Destroy();
}

bool CWeaponEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Ammo = GetDataInt(group, "ammo", m_Ammo);
    m_ReloadDelay = GetDataFloat(group, "reload_delay", m_ReloadDelay);
    m_CreationTime = GetDataFloat(group, "creation_time", m_CreationTime);
    m_ShotSoundName = GetDataText(group, "sound", m_ShotSoundName);
    // Full from the start: the first shot comes as soon as the fade is over.
    m_ReloadTimer->SetTime(std::isfinite(m_ReloadDelay) ? std::trunc(m_ReloadDelay) : 0.0f);
    return CBoardEffect::Load(group);
}

bool CWeaponEffect::OnAttach()
{
    // A weapon only works on the paddle; a script that hands one to anything
    // else gets a refusal instead of a weapon reading a paddle that is not there.
    if (!GetBoard())
    {
        SetFinished();
        return false;
    }
    FinishOwnerEffects(WeaponNames, WeaponCount);
    CWeaponEffect* mounted = dynamic_cast<CWeaponEffect*>(GetOwner()->FindEffect(GetName()));
    if (mounted)
    {
        // A weapon already ending is taken back with only the new ammunition, while a live one
        // adds it: 5 left and 10 caught make 15.
        if (mounted->IsFinished())
        {
            mounted->SetFinished(false);
            GetBoard()->RejoinHookList(mounted);
            mounted->m_Ammo = m_Ammo;
        }
        else
        {
            mounted->m_Ammo += m_Ammo;
        }
        // Catching the weapon again also lifts the block that a paddle transformation may have
        // set.
        mounted->m_Blocked = false;
        SetFinished();
        return false;
    }
    m_ReloadTimer->Pause(false);
    m_CreationTimer->Pause(false);
    return true;
}

bool CWeaponEffect::UpdateCreation()
{
    if (!m_IconShown)
    {
        ShowIcon();
        m_IconShown = true;
    }
    // Set before the fade test, so the count shows during the fade; a shot fired later in this
    // update appears on the icon at the next one.
    SetIconValue(static_cast<float>(m_Ammo));
    if (!m_Created)
    {
        if (m_CreationTimer->GetTime() > m_CreationTime)
            m_Created = true;
        else
            return false;
    }
    return true;
}

void CWeaponEffect::Update()
{
    if (!UpdateCreation())
        return;
    // Tested before firing, so the shot that uses the last unit is followed by one more update,
    // which ends the weapon.
    if (m_Ammo <= 0)
    {
        SetFinished();
        return;
    }
    if (!IsFinished())
        TryShot();
}

bool CWeaponEffect::TryShot()
{
    // The reload test is strict: a timer loaded at 1000 with a delay of 1000 must still advance a
    // little, which happens during the creation fade.
    if (!m_ButtonHeld || !(m_ReloadTimer->GetTime() > m_ReloadDelay) || m_Ammo <= 0 || m_Blocked)
        return false;
    CBoard* board = GetBoard();
    if (!board)
        return false;
    CSoundPlayer::Instance().StartAt(m_ShotSoundName, m_ShotSound, board->GetPosition());
    // Shoot runs before the charge is taken, so a derived weapon still sees the ammunition as it
    // was before this shot.
    Shoot();
    UseWeaponCharge(m_Charge, m_Ammo, m_ChargePerShot);
    m_ReloadTimer->SetTime(0.0f);
    return true;
}

// Releasing any button stops the fire. A press and release between two updates fires nothing,
// since only Update looks at the flag.
void CWeaponEffect::OnMouseUp(int /*button*/) { m_ButtonHeld = false; }

void CWeaponEffect::OnMouseDown(const qv::misc::Vector<int>& /*point*/) { m_ButtonHeld = true; }

void CWeaponEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CBoard* board = GetBoard();
    if (!board || !renderer)
        return;
    CScopedRendererState state(renderer);
    ApplyFadeInColor(renderer);
    DrawGun(renderer, *board, board->GetPosition(), board->GetSize());
}

void CWeaponEffect::ApplyFadeInColor(qv::graphics::CRenderer* renderer) const
{
    if (m_Created)
        return;
    // 100 of 400 ms gives 0.25 and an alpha of 63. A creation time of 0 counts as fully visible,
    // which avoids the division.
    float ratio = m_CreationTime > 0.0f ? m_CreationTimer->GetTime() / m_CreationTime : 1.0f;
    ratio = std::min(std::max(ratio, 0.0f), 1.0f);
    renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(ratio * 255.0f), 255, 255, 255));
}

void CWeaponEffect::ApplyReloadShading(qv::graphics::CRenderer* renderer) const
{
    const float time = m_ReloadTimer->GetTime();
    if (time > m_ReloadDelay)
        return;
    // A delay under 0.1 skips the division, and the 2.0 leads to full alpha. At 250 of 1000 ms the
    // alpha is 63.
    const float ratio = m_ReloadDelay < 0.1f ? 2.0f : time / m_ReloadDelay;
    const float alpha = ratio > 1.0f ? 255.0f : std::max(ratio, 0.0f) * 255.0f;
    renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(alpha), 255, 255, 255));
}

} // namespace kd
