#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds, and starts the game on the
# bundled data. Without a display the game runs under Xvfb for a few seconds,
# a screenshot of its window is saved and its file name printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
BUILD=build/release
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
cmake -S . -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target kdgame
GAME="$PWD/$BUILD/bin/kdgame"

if [ -n "${DISPLAY:-}" ] && [ -z "${QV_FORCE_XVFB:-}" ]; then
  exec "$GAME"
fi

SHOT="$PWD/build/screenshot.png"
DISP=":$(( 90 + RANDOM % 100 ))"
Xvfb "$DISP" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
sleep 1
DISPLAY="$DISP" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$GAME" &
GAME_PID=$!
sleep "${QV_SHOT_DELAY:-8}"
DISPLAY="$DISP" import -window root "$SHOT"
kill "$GAME_PID" 2>/dev/null || true
wait "$GAME_PID" 2>/dev/null || true
echo "screenshot: $SHOT"
