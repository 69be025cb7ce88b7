#!/usr/bin/env bash
# Runs one shard of a GoogleTest program (GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX in the
# environment) and prints its output. A shard passes only when the program exits 0 after
# GoogleTest's closing summary; when it ends otherwise (a crash, a sanitizer's report, an exit
# from inside a test, a hang stopped at the limit) the case that was running is named.
#   run_shard.sh SECONDS PROGRAM [ARG...]
set -uo pipefail
limit=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/qrvn-shard.XXXXXX")
trap 'rm -f "$log"' EXIT
# The output goes to a file, not a pipe: a program a test leaves behind cannot hold the run open.
# timeout signals the program's whole process group when the limit passes.
timeout --kill-after=15 "$limit" "$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"

running=$(awk '
  /^\[ RUN      \] / { current = $4 }
  /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { if ($4 == current) current = "" }
  END { print current }' "$log")
if ((status == 124 || status == 137)); then
    echo "run_shard: the shard reached its limit of $limit s${running:+ while running $running}"
    exit 1
fi
if ((status != 0)) && [[ -n $running ]]; then
    echo "run_shard: the program ended (status $status) while running $running"
    exit 1
fi
if ! grep -q '^\[  PASSED  \] [0-9]* test' "$log"; then
    echo "run_shard: the program ended (status $status) without GoogleTest's summary${running:+ while running $running}"
    exit 1
fi
exit "$status"
