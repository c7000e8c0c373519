#pragma once
// The ball and the paddle are real now (Ball.h, Board.h); this header only
// keeps the files that included their stand-ins building.
#include "game/Ball.h"
#include "game/Board.h"
