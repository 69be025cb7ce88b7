#!/bin/bash
# Runs inside a simulated Mac of any scenario and checks that its facts agree with each
# other: the account, the system version, the processor, and the stand-ins in place.
set -uo pipefail
failures=0
fail() {
    printf 'FAIL (%s): %s\n' "${SIMMAC_SCENARIO:-?}" "$*" >&2
    failures=$((failures + 1))
}
expect_eq() { [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"; }

# The account
expect_eq uid 501 "$(id -u)"
expect_eq "primary group" staff "$(id -gn)"
expect_eq HOME "/Users/$USER" "$HOME"
expect_eq "passwd entry" "$USER:501:20:$HOME:$SHELL" \
    "$(getent passwd "$USER" | awk -F: '{print $1":"$3":"$4":"$6":"$7}')"
expect_eq "home owner" "$USER" "$(stat -c %U "$HOME")"
expect_eq "TMPDIR owner and mode" "$USER 700" "$(stat -c '%U %a' "$TMPDIR")"
expect_eq PATH /usr/bin:/bin:/usr/sbin:/sbin "$PATH"
admin=$(dseditgroup -o checkmember -m "$USER" admin)
[[ $admin == "yes $USER is a member of admin" || $admin == "no $USER is NOT a member of admin" ]] ||
    fail "dseditgroup: $admin"

# The system
plist_version=$(grep -A1 '<key>ProductVersion</key>' /System/Library/CoreServices/SystemVersion.plist |
    sed -n 's:.*<string>\(.*\)</string>.*:\1:p')
expect_eq "sw_vers and SystemVersion.plist" "$plist_version" "$(sw_vers -productVersion)"
major=${plist_version%%.*}
expect_eq "uname -r" "$((major >= 26 ? major - 1 : major + 9))" "$(uname -r | cut -d. -f1)"
case "$(uname -m)" in
arm64) expect_eq "sysctl on Apple silicon" 1 "$(sysctl -in hw.optional.arm64)" ;;
x86_64) expect_eq "sysctl on Intel" "" "$(sysctl -in hw.optional.arm64)" ;;
*) fail "uname -m: $(uname -m)" ;;
esac
expect_eq "uname -s" Darwin "$(uname -s)"

# The stand-ins: each at its macOS path; /bin holds the Mac's few programs only. One sha256sum
# for every file (a program started per path would cost most of this check).
paths=()
sources=()
while read -r source line; do
    [[ -z $source || $source == \#* ]] && continue
    for path in $line; do
        [[ -x $path ]] || fail "$path is not executable"
        paths+=("$path")
        sources+=("$source")
    done
done </var/simmac/standins/manifest
declare -A digest
while read -r sum file; do
    digest[$file]=$sum
done < <(sha256sum -- "${paths[@]}" /var/simmac/standins/system/* 2>/dev/null)
for i in "${!paths[@]}"; do
    expected=${digest[/var/simmac/standins/system/${sources[i]}]:-none}
    [[ ${digest[${paths[i]}]:-missing} == "$expected" ]] ||
        fail "${paths[i]} is not the ${sources[i]} stand-in"
done
[[ ! -e /bin/git && ! -e /bin/python3 ]] || fail "/bin holds programs a Mac keeps in /usr/bin"
expect_eq "which -a git" /usr/bin/git "$(which -a git | grep -v '^/opt/homebrew\|^/usr/local')"

# The login shell reads the Mac's start-up files.
out=$(/bin/zsh -lc 'echo __QRVN_CMD_OUTPUT__; echo "$PATH"' | sed -n '/__QRVN_CMD_OUTPUT__/{n;p}')
[[ $out == *"/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"* ]] || fail "login PATH: $out"

((failures == 0)) && echo "PASS: scenario ${SIMMAC_SCENARIO:-?}"
((failures == 0))
