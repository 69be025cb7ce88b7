#!/usr/bin/env bash
# Runs one fuzz target for a fixed time over its seed corpus; any crash, leak, sanitizer report
# or time-out fails the run (libFuzzer exits non-zero and leaves the input in WORK).
#   run_fuzzer.sh FUZZER SEEDS WORK SECONDS
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
