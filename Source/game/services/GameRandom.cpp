/*
 * Sends each draw to one shared, replaceable function.
 */
#include "game/services/GameRandom.h"

#include <cstdlib>

namespace kd {

namespace {
std::function<int()>& Source()
{
    // Function-local, so static initialisers in other files can already use it.
    static std::function<int()> source;
    return source;
}
} // namespace

int GameRand() { return Source() ? Source()() : std::rand(); }

void SetGameRandSource(std::function<int()> source) { Source() = std::move(source); }

} // namespace kd
