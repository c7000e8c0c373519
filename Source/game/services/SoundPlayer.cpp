/*
 * Starts declared sounds through the audio manager, panned by where their source stands, and ties
 * a started sound to an owner. Balance maps a horizontal position across the rectangle last set
 * onto the range read from the constants. The id the manager gives goes into a CSoundHandle, which
 * re-pans or stops that sound with it; id 0 means there is nothing to act on.
 */
#include "game/services/SoundPlayer.h"

#include "game/services/GameHelpers.h"
#include "qv/sound/AudioManager.h"

#include <algorithm>

namespace kd {

namespace {
// The constants' "sound" > "balance_deflection"; absent, empty or not a
// number: 0, so every sound plays centred.
float ReadBalanceDeflection()
{
    float d = 0.0f;
    ParseFloat(GetConstants().GetChild(qv::StringA88("sound")).GetValue(qv::StringA88("balance_deflection")), d);
    return d;
}

qv::core::CAudioManager& Am() { return qv::core::CAudioManager::Instance(); }
} // namespace

CSoundPlayer& CSoundPlayer::Instance()
{
    // Never deleted, so code running during static destruction can still reach the player.
    static CSoundPlayer* player = new CSoundPlayer(ReadBalanceDeflection());
    return *player;
}

CSoundPlayer::CSoundPlayer(float deflection) : m_BalanceMin(-deflection), m_BalanceMax(deflection) {}

float CSoundPlayer::Balance(float x) const
{
    // Sorted, because a negative width puts the far end below m_Left.
    float lo = std::min(m_Left, m_Left + m_Width), hi = std::max(m_Left, m_Left + m_Width);
    x = std::min(hi, std::max(lo, x));
    // Over 0..700 with a deflection of 0.5, x = 175 gives t = 0.25 and a balance of -0.25; a
    // rectangle without width gives the middle.
    float t = m_Width != 0.0f ? (x - m_Left) / m_Width : 0.5f;
    float b = m_BalanceMin + (m_BalanceMax - m_BalanceMin) * t;
    return std::min(std::max(m_BalanceMin, m_BalanceMax), std::max(std::min(m_BalanceMin, m_BalanceMax), b));
}

int CSoundPlayer::OneShotRepeat(const std::string& name) const
{
    // A declared count of -1 loops and is replaced by 1; -2 leaves the declared count in force.
    return Am().GetRepeatCount(qv::StringA88(name)) == -1 ? 1 : -2;
}

void CSoundPlayer::Play(const std::string& name)
{
    Am().Play(qv::StringA88(name), -2, -2, -2, OneShotRepeat(name), -2);
}

void CSoundPlayer::PlayAt(const std::string& name, const qv::misc::Vector<float>& position)
{
    Am().Play(qv::StringA88(name), Balance(position.X), -2, -2, OneShotRepeat(name), -2);
}

void CSoundPlayer::Start(const std::string& name, uint32_t& id)
{
    id = Am().PlayDeclared(qv::StringA88(name));
}

void CSoundPlayer::StartAt(const std::string& name, uint32_t& id, const qv::misc::Vector<float>& position)
{
    id = Am().Play(qv::StringA88(name), Balance(position.X), -2, -2, -2, -2);
}

void CSoundHandle::Stop()
{
    if (m_Id)
    {
        Am().Stop(m_Id, 0.0f);
        // Cleared so that a second Stop, such as the destructor's, does nothing.
        m_Id = 0;
    }
}

void CSoundHandle::SetPosition(const qv::misc::Vector<float>& position)
{
    if (m_Id)
        Am().SetBalance(m_Id, CSoundPlayer::Instance().Balance(position.X), 0.0f, 0.0f);
}

void StartSoundAt(SoundOwner& owner, const std::string& name, const qv::misc::Vector<float>& position)
{
    owner.reset(); // the old sound stops before the new one starts
    uint32_t id = 0;
    CSoundPlayer::Instance().StartAt(name, id, position);
    // A sound that did not start still gets a handle, with id 0.
    owner.reset(new CSoundHandle(id));
}

void StopSound(SoundOwner& owner) { owner.reset(); }

void UpdateSoundPosition(SoundOwner& owner, const qv::misc::Vector<float>& position)
{
    if (owner)
        owner->SetPosition(position);
}

} // namespace kd
