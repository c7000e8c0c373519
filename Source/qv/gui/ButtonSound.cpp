#include "qv/gui/ButtonSound.h"

#include <utility>

#include "qv/sound/AudioManager.h"

namespace qv {
namespace gui {

namespace {

GuiSoundPlayer& Player()
{
    static GuiSoundPlayer player;
    return player;
}

} // namespace

void PlayGuiSound(const qv::StringA88& name)
{
    // The audio manager would answer 0 for an empty name too; skipping it here
    // keeps silent controls from opening the audio output at all.
    if (name.empty())
        return;
    if (Player())
    {
        Player()(name);
        return;
    }
    qv::core::CAudioManager::Instance().Play(name, -2.0f, -2.0f, -2, -2, -2.0f);
}

GuiSoundPlayer SetGuiSoundPlayer(GuiSoundPlayer player)
{
    GuiSoundPlayer old = std::move(Player());
    Player() = std::move(player);
    return old;
}

} // namespace gui
} // namespace qv
