#!/usr/bin/env bash
# What only running the benchmarks needs, on top of what tools/setup-deps.sh
# installs (everything the benchmarks need to build is there, as the test
# command builds them): LOVE, the reference that the drawing and start-up
# benchmarks run beside ours; LBreakout2, the reference of the whole-game
# benchmark.
set -euo pipefail
exec bash "$(dirname "$0")/setup-deps.sh" love lbreakout2
