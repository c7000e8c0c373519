/*
 * Plays the paddle's transformation and mounts the requested weapons once it is past the middle.
 * Attaching chooses between joining a transformation already running, winding it back, merging
 * into a mounted weapon, or starting a new run. Requests wait in the pending list of the running
 * effect, and its Update mounts them. The duration taken from the central picture in Load drives
 * the mounting, the rewind and the end, so loading has to come before attaching.
 */
#include "game/play/weapons/WeaponTransformEffect.h"

#include <cmath>

#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "game/play/weapons/WeaponEffect.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"

namespace kd {

namespace {

qv::core::CGroupTimer* AnimationTimerGroup()
{
    qv::core::CGroupTimer* group = FindTimerGroup("animation_timer");
    return group ? group : qv::core::CTimeManager::Instance().GetRoot();
}

void SetFramedPicture(qv::graphics::CImage& picture, const qv::core::CSettingsGroup& group, const char* key)
{
    picture.SetTexture(qv::StringA88(GetDataText(group, key, std::string()).c_str()), true);
    // The effect's timer chooses the frames.
    picture.SetAnimationK(0.0f);
}

} // namespace

CWeaponTransformEffect::CWeaponTransformEffect(const std::string& name)
    : CBoardEffect(name), m_Timer(qv::core::CTimeManager::Instance().AttachTimer(AnimationTimerGroup()))
{
    // Stays at 0 until OnAttach starts a run of its own; a request that joins another effect never
    // starts this timer.
    m_Timer->SetTime(0.0f);
    m_Timer->Pause(true);
}

CWeaponTransformEffect::~CWeaponTransformEffect() { m_Timer->Destroy(); }

bool CWeaponTransformEffect::Load(const qv::core::CSettingsGroup& group)
{
    SetFramedPicture(m_SidePicture, group, "side_transformation");
    SetFramedPicture(m_CentralPicture, group, "central_transformation");
    // Width and duration come from the central picture, so it must be set first. Without a texture
    // the duration is 0, and the first update with the timer above 0 both mounts the weapons and
    // finishes.
    m_CentralWidth = m_CentralPicture.GetRect().Width;
    const qv::graphics::CTexture* central = m_CentralPicture.GetTexture();
    m_Duration = central ? static_cast<float>(central->GetAnimTime()) : 0.0f;
    m_SideOffset = GetDataVector(group, "side_transformation_offset", m_SideOffset);
    m_CentralOffset = GetDataVector(group, "central_transformation_offset", m_CentralOffset);
    return CBoardEffect::Load(group);
}

void CWeaponTransformEffect::BlockOtherWeapons() const
{
    // Other weapons are silenced only when this effect brings a weapon itself. They stay blocked,
    // not ended, until the new weapon's own attach ends them.
    if (!CWeaponEffect::IsWeaponName(m_WeaponEffectId))
        return;
    for (CEffectOwner::EffectIterator it = GetOwner()->GetEffects(); !it.AtEnd(); it.Next())
    {
        CEffect* effect = it.Get();
        if (effect->GetName() == m_WeaponEffectId || !CWeaponEffect::IsWeaponName(effect->GetName()))
            continue;
        if (CWeaponEffect* weapon = dynamic_cast<CWeaponEffect*>(effect))
            weapon->SetBlocked(true);
    }
}

void CWeaponTransformEffect::MountWeapon(const std::string& id) const
{
    CBoard* board = GetBoard();
    // An effect that could not be made, or is no board effect, casts to null and nothing is
    // mounted.
    EffectPtr made = CEffectsFactory::Instance().CreateAndLoadEffect(id);
    BoardEffectPtr weapon(dynamic_cast<CBoardEffect*>(made.get()));
    if (board && weapon)
        board->AddBoardEffect(weapon);
}

bool CWeaponTransformEffect::OnAttach()
{
    CBoard* board = GetBoard();
    if (!board)
    {
        SetFinished();
        return false;
    }
    CWeaponTransformEffect* running = dynamic_cast<CWeaponTransformEffect*>(board->FindEffect(GetName()));
    // One that ended this frame is on its way out: joining it would lose the weapon.
    if (running && running->IsFinished())
        running = nullptr;
    const bool weaponMounted = board->FindEffect(m_WeaponEffectId) != nullptr;
    if (running && running->m_WeaponsAttached && !weaponMounted)
    {
        // Second half: play back to the mirror point before the middle, so the
        // paddle transforms again and the new weapon comes at the next middle.
        running->m_WeaponsAttached = false;
        // With a duration of 1000 and the timer at 700, it goes back to 300, so the new weapon
        // comes a little over 200 ms later. Update mounts again only because the attached flag was
        // cleared.
        running->m_Timer->SetTime(std::trunc(running->m_Duration - running->m_Timer->GetTime()));
        running->m_PendingWeapons.push_back(m_WeaponEffectId);
        CSoundPlayer::Instance().PlayAt("board_transform", board->GetPosition());
        BlockOtherWeapons();
        SetFinished();
        return false;
    }
    if (running && !running->m_WeaponsAttached)
    {
        // Still in the first half: the request shares the coming middle, and no second sound is
        // played. Pending weapons mount in order of request, and each one's attach ends weapons of
        // other kinds.
        running->m_PendingWeapons.push_back(m_WeaponEffectId);
        BlockOtherWeapons();
        SetFinished();
        return false;
    }
    // Reached when no transformation can be joined, or when one is in its second half and the
    // weapon is already there. No animation is needed, so the timer stays paused and PostRender
    // draws nothing for this finished effect.
    if (weaponMounted)
    {
        // The weapon's own attach merges it into the mounted one.
        SetFinished();
        MountWeapon(m_WeaponEffectId);
        return true;
    }
    m_PendingWeapons.push_back(m_WeaponEffectId);
    CSoundPlayer::Instance().PlayAt("board_transform", board->GetPosition());
    BlockOtherWeapons();
    m_Timer->Pause(false);
    return true;
}

void CWeaponTransformEffect::Update()
{
    const float t = m_Timer->GetTime();
    // The flag keeps the weapons from being mounted again on every update of the second half.
    if (t > m_Duration * 0.5f && !m_WeaponsAttached)
    {
        m_WeaponsAttached = true;
        std::list<std::string> pending;
        // The member list is emptied before mounting, so a later rewind does not mount these again
        // and a request added meanwhile cannot disturb the loop.
        pending.swap(m_PendingWeapons);
        for (const std::string& id : pending)
            MountWeapon(id);
    }
    // Tested after the mounting, so a long frame that jumps past the whole duration still delivers
    // the weapons.
    if (t > m_Duration)
        SetFinished();
}

void CWeaponTransformEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CBoard* board = GetBoard();
    if (IsFinished() || !board || !renderer)
        return;
    const qv::misc::Vector<float> pos = board->GetPosition();
    const qv::misc::Vector<float> size = board->GetSize();
    const float top = pos.Y - size.Y * 0.5f;
    // Both pictures are set to the same time, which keeps the sides and the centre on matching
    // moments of the transformation.
    const int time = static_cast<int>(m_Timer->GetTime());
    m_SidePicture.SetTime(time);
    m_CentralPicture.SetTime(time);
    // Half the width is cut to whole pixels: a width of 61 shifts the picture left by 30.
    m_CentralPicture.Draw(renderer, pos.X - static_cast<float>(static_cast<int>(m_CentralWidth * 0.5f)) + m_CentralOffset.X,
                          top + m_CentralOffset.Y);
    m_SidePicture.Draw(renderer, pos.X - size.X * 0.5f + m_SideOffset.X, top + m_SideOffset.Y);
    // The mirror line lies one pixel inside the right end: with the paddle at 200 and 80 wide, the
    // left picture starts from 160 and the right one is mirrored about 239.
    DrawPictureMirrored(renderer, m_SidePicture, pos.X + size.X * 0.5f - 1.0f, top, m_SideOffset);
}

} // namespace kd
