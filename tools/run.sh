#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds, and starts the game on the
# bundled data. With a display the game simply runs in a window. Without one
# the game runs under Xvfb (on a throw-away player folder) until its main menu
# is up; a screenshot of the screen is saved, its path printed, and the game
# is closed.
#
# The set-up and the build write their full output to build/run.log (its path
# is printed first); the terminal gets a short progress of the build and its
# error lines, and on a failure the failing step's own output.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
LOG="$PWD/build/run.log"
: >"$LOG"
echo "run.sh: full log of the set-up and the build: $LOG"

# Shows what a failed step printed (a failed build step's block first), then stops.
failed() {
  echo "run.sh: $1 failed." >&2
  if grep -q '^FAILED: ' "$LOG"; then
    # Ninja's report of the first failed step and the compiler's words on it.
    awk '/^FAILED: /{on=1} on && /^\[[0-9]+\/[0-9]+\] /{exit} on{print; if (++n == 60) exit}' "$LOG" >&2
  else
    tail -n 40 "$LOG" >&2
  fi
  echo "run.sh: the whole output is in $LOG" >&2
  exit 1
}

# Progress of a build read from its output: on a terminal one line that is
# rewritten, elsewhere a line at every tenth; error lines as they come.
progress() {
  local tty=0 shown=0 next=0 line done total pct
  local ninja='^\[([0-9]+)/([0-9]+)\] ' make='^\[ *([0-9]+)%\] ' error='(^|[^A-Za-z])(error|Error|ERROR)[: ]'
  [ -t 1 ] && tty=1
  while IFS= read -r line; do
    if [[ $line =~ $ninja ]]; then
      done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    elif [[ $line =~ $make ]]; then
      done=${BASH_REMATCH[1]} total=100
    else
      if [[ $line =~ $error || $line == "FAILED: "* || $line == *"undefined reference"* ]]; then
        if ((shown)); then printf '\n'; shown=0; fi
        printf '  %s\n' "$line"
      fi
      continue
    fi
    pct=$((100 * done / total))
    if ((tty)); then
      printf '\r  building: %3d%% (%d/%d)' "$pct" "$done" "$total"
      shown=1
    elif ((pct >= next)); then
      printf '  building: %d%% (%d/%d)\n' "$pct" "$done" "$total"
      next=$(((pct / 10 + 1) * 10))
    fi
  done
  if ((shown)); then printf '\n'; fi
  return 0
}

echo "run.sh: setting up the packages"
bash tools/setup-deps.sh >>"$LOG" 2>&1 || failed "the package set-up (tools/setup-deps.sh)"
# shellcheck source=tools/compiler-cache.sh
source tools/compiler-cache.sh
BUILD=build/release
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
echo "run.sh: configuring $BUILD"
cmake -S . -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
  >>"$LOG" 2>&1 || failed "configuring"
echo "run.sh: building the game and its data"
set +e
cmake --build "$BUILD" --parallel "$(nproc)" --target kdgame game_data 2>&1 | tee -a "$LOG" | progress
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || failed "the build"
GAME="$PWD/$BUILD/bin/kdgame"

if [ -n "${DISPLAY:-}" ] && [ -z "${QV_FORCE_XVFB:-}" ]; then
  exec "$GAME"
fi

SHOT="$PWD/build/screenshot.png"
HOME_DIR="$(mktemp -d)"
DISPLAY_FILE="$(mktemp)"
# The screen has the game window's size, so the window covers it wherever it
# is placed. Xvfb takes a free display number itself and writes it once it
# accepts clients: a game started before that finds no display and does not
# start.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$DISPLAY_FILE" >/dev/null 2>&1 &
XVFB_PID=$!
GAME_PID=""
cleanup() {
  if [ -n "$GAME_PID" ]; then kill "$GAME_PID" 2>/dev/null || true; wait "$GAME_PID" 2>/dev/null || true; fi
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$HOME_DIR" "$DISPLAY_FILE"
}
trap cleanup EXIT
DISP=""
for _ in $(seq 600); do
  # A whole line: the number and its newline.
  if read -r number <"$DISPLAY_FILE"; then DISP=":$number"; break; fi
  if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$DISP" ]; then
  echo "run.sh: Xvfb did not come up (is it installed? tools/setup-deps.sh installs it)" >&2
  exit 1
fi
DISPLAY="$DISP" XDG_DATA_HOME="$HOME_DIR" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$GAME" &
GAME_PID=$!

# The start-up pictures run centred on a black screen; the main menu covers
# the whole screen with its background. So the menu is up once the screen's
# corner is no longer black; its opening effect gets QV_SHOT_DELAY more seconds.
corner() {
  DISPLAY="$DISP" import -window root "$SHOT" 2>/dev/null || { echo 0; return; }
  convert "$SHOT" -format '%[fx:int(255*max(p{12,12}.r,max(p{12,12}.g,p{12,12}.b)))]' info: 2>/dev/null || echo 0
}
up=""
for _ in $(seq 120); do
  sleep 0.5
  if ! kill -0 "$GAME_PID" 2>/dev/null; then
    echo "run.sh: the game ended before its main menu came up; its log:" >&2
    cat "$HOME_DIR/QuadVector/Brick Breaker/log.qvlog" >&2 2>/dev/null || true
    exit 1
  fi
  if [ "$(corner)" -gt 8 ]; then up=1; break; fi
done
if [ -z "$up" ]; then
  echo "run.sh: no main menu on the screen after 60 s" >&2
  exit 1
fi
sleep "${QV_SHOT_DELAY:-2}"
DISPLAY="$DISP" import -window root "$SHOT"
echo "screenshot: $SHOT"
