#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and runs the whole test suite:
# the build with the address and undefined-behaviour sanitizers and warnings
# as errors, then every test through CTest, one test suite per process. The
# benchmarks are built too, so that a change that breaks one is seen; none is
# run here.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
bash tools/setup-deps.sh
# shellcheck source=tools/compiler-cache.sh
source tools/compiler-cache.sh
BUILD=build/test
JOBS="$(nproc)"
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi

command -v ccache >/dev/null && ccache --zero-stats >/dev/null
start=$(date +%s)
cmake -S . -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=address,undefined \
  -DQV_WERROR=ON -DQV_TEST_BUILD=ON -DQV_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --parallel "$JOBS"
built=$(date +%s)

cd "$BUILD"
# Screenshots and other artefacts of the tests stay in build/test/artefacts;
# they are listed after the run, and CTest's summary is repeated last.
set +e
ctest --output-on-failure --parallel "$JOBS" --timeout 900 2>&1 | tee ctest.log
status=${PIPESTATUS[0]}
set -e
tested=$(date +%s)
if [ -d artefacts ]; then
  echo "artefacts:"
  find "$PWD/artefacts" -type f | sort | sed 's/^/  /'
  grep -E '^[0-9]+% tests passed|^Total Test time' ctest.log || true
fi
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
echo "test.sh: build $(minutes $((built - start))), tests $(minutes $((tested - built))), on $JOBS cores" \
  "(load at the end: $(cut -d' ' -f1-3 /proc/loadavg); compiler cache: $(ccache -s 2>/dev/null | sed -n 's/^ *Hits: *\([0-9]* \/ *[0-9]*\).*/\1 hits/p' | head -n1))"
cd "$ROOT"
exit "$status"
