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
# Output is taken apart by the shell itself: every program started costs time here.

# The account
expect_eq uid 501 "$(id -u)"
expect_eq "primary group" staff "$(id -gn)"
expect_eq HOME "/Users/$USER" "$HOME"
IFS=: read -r name _ uid gid _ home shell <<<"$(getent passwd "$USER")"
expect_eq "passwd entry" "$USER:501:20:$HOME:$SHELL" "$name:$uid:$gid:$home:$shell"
{ read -r home_owner _ && read -r tmp_owner tmp_mode; } <<<"$(stat -c '%U %a' "$HOME" "$TMPDIR")"
expect_eq "home owner" "$USER" "$home_owner"
expect_eq "TMPDIR owner and mode" "$USER 700" "$tmp_owner $tmp_mode"
expect_eq PATH /usr/bin:/bin:/usr/sbin:/sbin "$PATH"
admin=$(dseditgroup -o checkmember -m "$USER" admin)
[[ $admin == "yes $USER is a member of admin" || $admin == "no $USER is NOT a member of admin" ]] ||
    fail "dseditgroup: $admin"

# The system
plist=""
IFS= read -r -d '' plist </System/Library/CoreServices/SystemVersion.plist
plist_version=""
[[ $plist =~ '<key>ProductVersion</key>'[[:space:]]*'<string>'([^<]*)'</string>' ]] &&
    plist_version=${BASH_REMATCH[1]}
expect_eq "sw_vers and SystemVersion.plist" "$plist_version" "$(sw_vers -productVersion)"
major=${plist_version%%.*}
release=$(uname -r)
expect_eq "uname -r" "$((major >= 26 ? major - 1 : major + 9))" "${release%%.*}"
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
gits=()
while read -r git; do
    [[ $git == /opt/homebrew* || $git == /usr/local* ]] || gits+=("$git")
done <<<"$(which -a git)"
expect_eq "which -a git" /usr/bin/git "${gits[*]}"

# The appearance: "AppleInterfaceStyle" = "Dark" in the global preferences for the dark look,
# the key absent for the light one.
appearance=""
while IFS== read -r name value; do
    [[ $name == SIMMAC_APPEARANCE ]] && appearance=$value
done </var/simmac/machine.env
global=""
[[ -r $HOME/Library/Preferences/.GlobalPreferences.plist ]] &&
    IFS= read -r -d '' global <"$HOME/Library/Preferences/.GlobalPreferences.plist"
interface_style=absent
[[ $global =~ '<key>AppleInterfaceStyle</key>'[[:space:]]*'<string>'([^<]*)'</string>' ]] &&
    interface_style=${BASH_REMATCH[1]}
case "$appearance" in
dark) expect_eq "AppleInterfaceStyle of the dark look" Dark "$interface_style" ;;
light) expect_eq "AppleInterfaceStyle of the light look" absent "$interface_style" ;;
*) fail "SIMMAC_APPEARANCE: [$appearance]" ;;
esac

# The login shell reads the Mac's start-up files.
out=$(/bin/zsh -lc 'echo __QRVN_CMD_OUTPUT__; echo "$PATH"')
[[ $out == *__QRVN_CMD_OUTPUT__$'\n'* ]] && out=${out#*__QRVN_CMD_OUTPUT__$'\n'} || out=""
out=${out%%$'\n'*}
[[ $out == *"/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"* ]] || fail "login PATH: $out"

# What the free-apps runs of some scenarios rely on.
no_app() { [[ ! -e /Applications/$1.app && ! -e $HOME/Applications/$1.app ]] || fail "$1.app is there"; }
case "${SIMMAC_SCENARIO:-}" in
new-mac) # apps come by download: no Homebrew, an administrator, no catalogue app yet
    [[ ! -e /opt/homebrew/bin/brew && ! -e /usr/local/bin/brew ]] || fail "new-mac has Homebrew"
    expect_eq "new-mac account" "yes $USER is a member of admin" "$admin"
    no_app Firefox
    no_app "Brave Browser"
    no_app VLC
    ;;
developer-mac) # apps come by Homebrew's casks, which brew knows
    info=$(/opt/homebrew/bin/brew info --cask --json=v2 firefox) || fail "brew info firefox: $info"
    [[ $info == *'{"app":["Firefox.app"]}'* ]] || fail "brew info firefox: $info"
    no_app Firefox
    ;;
apps-mac) # some catalogue apps are there already
    for app in Firefox Claude "Bartender 7"; do
        [[ -d /Applications/$app.app ]] || fail "/Applications/$app.app is missing"
    done
    [[ -d $HOME/Applications/VLC.app ]] || fail "$HOME/Applications/VLC.app is missing"
    [[ -x /opt/homebrew/bin/yt-dlp ]] || fail "yt-dlp is not in /opt/homebrew/bin"
    ;;
standard-account) # not an administrator: sudo refuses
    expect_eq "standard account" "no $USER is NOT a member of admin" "$admin"
    ! sudo -n true 2>/dev/null || fail "sudo works for a standard account"
    ;;
macos-26) expect_eq "macOS 26 version" 26.1 "$plist_version" ;;
low-disk) # the home's volume has about 4 GB free, and the home keeps its folders
    free=$(df -B1 --output=avail "$HOME" | tail -n 1)
    free=${free// /}
    ((free >= 3900000000 && free <= 4100000000)) || fail "the home's volume has $free bytes free"
    [[ -d $HOME/Library/Preferences && -O $HOME ]] || fail "the home lost its folders or its owner"
    ;;
esac

((failures == 0)) && echo "PASS: scenario ${SIMMAC_SCENARIO:-?}"
((failures == 0))
