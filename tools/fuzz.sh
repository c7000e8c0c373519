#!/usr/bin/env bash
# Builds the XML tokenizer fuzz target with clang (libFuzzer + AddressSanitizer +
# UBSan) and runs it for a bounded time. Not part of the normal build or CI.
#   usage: tools/fuzz.sh [seconds=600] [jobs=1]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-600}
JOBS=${2:-1}
OUT=build/fuzz
mkdir -p "$OUT/corpus"
cp -n tools/fuzz/corpus/* "$OUT/corpus/" 2>/dev/null || true
CXX=${CXX_FUZZ:-clang++}
"$CXX" -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -ISource tools/fuzz/uberxml_fuzz.cc Source/qv/misc/UberXml.cpp -o "$OUT/uberxml_fuzz"
EXTRA=(); if [ "$JOBS" -gt 1 ]; then EXTRA=(-jobs="$JOBS" -workers="$JOBS"); fi
"$OUT/uberxml_fuzz" -max_total_time="$SECONDS_TO_RUN" "${EXTRA[@]}" \
  -dict=tools/fuzz/xml.dict -max_len=4096 -artifact_prefix="$OUT/" "$OUT/corpus"
