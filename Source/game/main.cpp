// The program: the game application's whole life is kd::RunGame.
#include "game/KDApp.h"

int main() { return kd::RunGame(); }
