#include "qv/gui/ButtonSound.h"

#include "qv/misc/HookSlot.h"
#include "qv/sound/AudioManager.h"

namespace qv {
namespace gui {

namespace {

qv::misc::CHookSlot<CGuiSoundPlayer> g_Player;

} // namespace

CGuiSoundPlayer::~CGuiSoundPlayer() { g_Player.Forget(this); }

void CGuiSoundPlayer::Play(const qv::StringA88& name) { qv::core::CAudioManager::Instance().PlayDeclared(name); }

void PlayGuiSound(const qv::StringA88& name)
{
    // The audio manager would answer 0 for an empty name too; skipping it here
    // keeps silent controls from opening the audio output at all.
    if (name.empty())
        return;
    static CGuiSoundPlayer standard;
    g_Player.Get(standard).Play(name);
}

CGuiSoundPlayer* SetGuiSoundPlayer(CGuiSoundPlayer* player) { return g_Player.Install(player); }

} // namespace gui
} // namespace qv
