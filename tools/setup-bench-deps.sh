#!/usr/bin/env bash
# What only the benchmarks need, on top of what tools/setup-deps.sh installs:
# LOVE, the reference that the drawing and start-up benchmarks run beside
# ours; LBreakout2, the reference of the whole-game benchmark; the X Damage
# headers of the start-up and whole-game benchmarks and the XTest headers the
# whole-game benchmark plays with.
set -euo pipefail
exec bash "$(dirname "$0")/setup-deps.sh" love lbreakout2 libxdamage-dev libxtst-dev
