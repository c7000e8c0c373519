#!/usr/bin/env bash
# Builds the video decoding tests with ThreadSanitizer in a build folder of
# their own (build/tsan-video) and runs them: the worker threads, the frame
# rings and the clips' sound must show no data race.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/tsan-video
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
cmake -S . -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=thread \
  -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target test_qv_misc_videoplayer
# halt_on_error: the first report fails the run; second_deadlock_stack for lock-order reports.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
"$BUILD/bin/test_qv_misc_videoplayer" "$@"
