#pragma once
// The ball and the paddle are real now (Ball.h, Board.h); this header stays
// for the files that still include it and gives them both.
#include "game/Ball.h"
#include "game/Board.h"
