#!/usr/bin/env bash
# Checks run_shard.sh against stand-in programs that print as GoogleTest does: a passing shard
# passes; a crash, an exit from inside a case and a hang fail it and name the running case.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
check() { # check NAME EXPECTED-STATUS EXPECTED-TEXT SCRIPT
    printf '%s\n' "#!/usr/bin/env bash" "$4" >"$fake/$1"
    chmod +x "$fake/$1"
    local out status
    out=$(bash "$here/run_shard.sh" 2 "$fake/$1")
    status=$?
    if [[ $status -ne $2 || $out != *"$3"* ]]; then
        echo "FAILED $1: status $status, output: $out"
        exit 1
    fi
}
run='echo "[ RUN      ] Suite.Case"'
check passes 0 "[  PASSED  ] 1 test." "$run; echo '[       OK ] Suite.Case (1 ms)'; echo '[  PASSED  ] 1 test.'"
check crashes 1 "status 139) while running Suite.Case" "$run; exit 139"
check exits-early 1 "without GoogleTest's summary while running Suite.Case" "$run; exit 0"
check hangs 1 "limit of 2 s while running Suite.Case" "$run; exec sleep 30"
check leaks-after-summary 23 "LeakSanitizer" "$run; echo '[       OK ] Suite.Case (1 ms)'; echo '[  PASSED  ] 1 test.'; echo 'ERROR: LeakSanitizer'; exit 23"
echo "PASSED run_shard"
