#pragma once
// The game pack as the sound code sees it.
#include "qv/misc/GamePack.h"
