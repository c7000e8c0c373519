#pragma once
// The game's sound player: declared sounds started centred or panned by the
// horizontal position (pixels) of what makes them, and handles that own one
// started sound so that it can follow its source and stop with its owner.
#include "qv/misc/Vector.h"

#include <boost/scoped_ptr.hpp>
#include <cstdint>
#include <string>

namespace kd {

class CSoundPlayer
{
public:
    /// The player, made on first use; reads "balance_deflection" of the
    /// constants group "sound" once, then.
    static CSoundPlayer& Instance();
    /// A player whose balance spans -deflection..deflection over x 0..700.
    explicit CSoundPlayer(float deflection);

    /// A one-shot sound, centred (a looping declaration plays once).
    void Play(const std::string& name);
    /// A one-shot sound panned by position.x.
    void PlayAt(const std::string& name, const qv::misc::Vector<float>& position);
    /// Keeps the declared repetition; the id (0 when not started) in `id`.
    void Start(const std::string& name, uint32_t& id);
    void StartAt(const std::string& name, uint32_t& id, const qv::misc::Vector<float>& position);
    /// The balance for a horizontal position (linear, clamped to the range).
    float Balance(float x) const;
    /// The span the balance runs over: the level's rectangle, given by the
    /// level widget whenever it moves or resizes.
    void SetRect(float left, float width)
    {
        m_Left = left;
        m_Width = width;
    }

private:
    int OneShotRepeat(const std::string& name) const;

    float m_Left = 0.0f;
    float m_Width = 700.0f;
    float m_BalanceMin = 0.0f;
    float m_BalanceMax = 0.0f;
};

/// One started sound, stopped (at once) when the handle goes.
class CSoundHandle
{
public:
    explicit CSoundHandle(uint32_t id) : m_Id(id) {}
    ~CSoundHandle() { Stop(); }
    CSoundHandle(const CSoundHandle&) = delete;
    CSoundHandle& operator=(const CSoundHandle&) = delete;

    void Stop();
    uint32_t GetId() const { return m_Id; }
    /// Re-pans the sound by position.x.
    void SetPosition(const qv::misc::Vector<float>& position);

private:
    uint32_t m_Id;
};

typedef boost::scoped_ptr<CSoundHandle> SoundOwner;

/// Stops the owner's sound and starts a new one panned by position.
void StartSoundAt(SoundOwner& owner, const std::string& name, const qv::misc::Vector<float>& position);
/// Stops the owner's sound, if any; the owner then holds none.
void StopSound(SoundOwner& owner);
void UpdateSoundPosition(SoundOwner& owner, const qv::misc::Vector<float>& position);

} // namespace kd
