#pragma once
// The time manager as the sound code sees it.
#include "qv/sound/standin/TimeManager.h" // stand-in until qv/core/TimeManager.h lands
