#pragma once
// The time manager as the sound code sees it.
#include "qv/core/TimeManager.h"
