#pragma once
// The game pack as the sound code sees it.
#include "qv/sound/standin/GamePack.h" // stand-in until qv/misc/GamePack.h lands
