// The program: main composes the platform object and the game; the game
// application's whole life is kd::RunGame.
#include "game/app/KDApp.h"
#include "linux/StandaloneApplication.h"

int main()
{
    qv::core::CStandaloneApplicationLinux platform;
    return kd::RunGame(platform);
}
