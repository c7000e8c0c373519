#!/usr/bin/env bash
# What only the benchmarks need, on top of what tools/setup-deps.sh installs:
# LOVE, the reference that the drawing and start-up benchmarks run beside
# ours, and the X Damage headers of the start-up benchmark.
set -euo pipefail
exec bash "$(dirname "$0")/setup-deps.sh" love libxdamage-dev
