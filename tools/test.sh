#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
BUILD=build/test
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
cmake -S . -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=address,undefined -DQV_WERROR=ON >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"
cd "$BUILD"
# Screenshots and other artefacts of the tests stay in build/test/artefacts;
# they are listed after the run, and CTest's summary is repeated last.
set +e
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 2>&1 | tee ctest.log
status=${PIPESTATUS[0]}
set -e
if [ -d artefacts ]; then
  echo "artefacts:"
  find "$PWD/artefacts" -type f | sort | sed 's/^/  /'
  grep -E '^[0-9]+% tests passed|^Total Test time' ctest.log || true
fi
exit "$status"
