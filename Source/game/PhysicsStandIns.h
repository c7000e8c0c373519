#pragma once
// The ball and the paddle are real now (Ball.h, Board.h); this header stays
// for the code that still includes it for them.
#include "game/Ball.h"
#include "game/Board.h"
