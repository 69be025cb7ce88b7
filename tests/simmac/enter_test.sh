#!/usr/bin/env bash
# Tests of simmac/enter, run from outside the simulated Mac:  enter_test.sh CASE
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
enter="$here/../../simmac/enter"
failures=0

fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

expect_eq() { # what expected actual
    [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

# Runs enter; sets out, err and status.
run() {
    local err_file
    err_file=$(mktemp)
    out=$("$enter" "$@" 2>"$err_file")
    status=$?
    err=$(<"$err_file")
    rm -f "$err_file"
}

marker_command='echo __QRVN_CMD_OUTPUT__; sw_vers -productVersion; uname -m; sysctl -in hw.optional.arm64; echo $HOME'

case_marker_output() {
    run --scenario new-mac -- /bin/zsh -lc "$marker_command"
    expect_eq status 0 "$status"
    expect_eq output $'__QRVN_CMD_OUTPUT__\n15.3.1\narm64\n1\n/Users/alex' "$out"
}

case_intel_mac() {
    run --scenario intel-mac -- /bin/zsh -lc "$marker_command"
    expect_eq status 0 "$status"
    expect_eq output $'__QRVN_CMD_OUTPUT__\n15.3.1\nx86_64\n\n/Users/alex' "$out"
}

case_unknown_arguments() {
    local program
    run --no-such-option -- true
    expect_eq "unknown option status" 64 "$status"
    [[ $err == *"unknown argument: --no-such-option"* ]] || fail "unknown option message: $err"
    run --scenario no-such-mac -- true
    expect_eq "unknown scenario status" 64 "$status"
    [[ $err == *"no such scenario: no-such-mac"* ]] || fail "unknown scenario message: $err"
    run --scenario new-mac
    expect_eq "missing command status" 64 "$status"
    local mounts_before
    mounts_before=$(wc -l </proc/self/mountinfo)
    run --stage=root -- true # the internal stage, outside a namespace of its own
    expect_eq "internal stage status" 64 "$status"
    expect_eq "mounts after the internal stage" "$mounts_before" "$(wc -l </proc/self/mountinfo)"

    # Every stand-in fails loudly for an argument it does not know: status 64 and a message
    # naming it (the developer-tool and Java programs fail as the missing tools make them).
    run --scenario new-mac -- /bin/bash -c '
        for program in sw_vers uname sysctl dseditgroup xcode-select xcrun xcodebuild \
            softwareupdate osascript sudo open which arch /usr/libexec/java_home \
            /usr/libexec/path_helper chsh ditto hdiutil xattr codesign spctl installer pkgutil \
            git java; do
            message=$("$program" --simmac-unknown-argument 2>&1 >/dev/null)
            status=$?
            [[ -n $message ]] && echo "$program $status" || echo "$program $status silent"
        done
        sysctl -n kern.not.simulated 2>/dev/null
        echo "sysctl name $?"'
    expect_eq "stand-ins" "$(printf '%s 64\n' sw_vers uname sysctl dseditgroup xcode-select xcrun; \
        printf 'xcodebuild 1\n'; printf '%s 64\n' softwareupdate osascript sudo open which arch \
        /usr/libexec/java_home /usr/libexec/path_helper chsh ditto hdiutil xattr codesign spctl \
        installer pkgutil
        printf 'git 1\njava 1\nsysctl name 64')" "$out"
    run --scenario developer-mac -- /bin/zsh -lc \
        'for p in brew gh uv claude python3 git node; do $p --simmac-unknown-argument 2>&1 && echo "$p succeeded"; echo "$p $?"; done'
    expect_eq "tools" $'brew 64\ngh 64\nuv 64\nclaude 64\npython3 64\ngit 129\nnode 64' \
        "$(grep -E '^[a-z0-9]+ [0-9]+$' <<<"$out")"
}

case_state_carries() {
    # One run: what a command changes is what the next one sees.
    run --scenario developer-mac -- /bin/zsh -lc '
        echo __QRVN_CMD_OUTPUT__
        gh --version >/dev/null && echo "gh there"
        mise --version 2>/dev/null || echo "no mise"
        brew install mise >/dev/null
        mise --version
        ls /opt/homebrew/Cellar/mise
        open https://example.com/guide
        open -a Zed "$HOME"
        cat /var/simmac/open.log'
    expect_eq status 0 "$status"
    expect_eq output $'__QRVN_CMD_OUTPUT__\ngh there\nno mise\nmise 2024.12.14\n2024.12.14\nhttps://example.com/guide\n-a\tZed\t/Users/dana' "$out"
}

case_state_vanishes() {
    local probe="$here/simmac-probe-$$" tmp_probe="/tmp/simmac-probe-$$" script mounts_before
    mounts_before=$(wc -l </proc/self/mountinfo)
    rm -f "$probe" "$tmp_probe"
    script=$(mktemp)
    chmod 0644 "$script" # read by the Mac's user
    # The user writes in its home and /tmp; root (through sudo) in /etc and in this folder.
    cat >"$script" <<'EOF'
probe=$1 tmp_probe=$2
echo mac >"$HOME/.zprofile"
echo user >"$tmp_probe"
printf '%s\n' '#!/bin/sh' 'exec osascript -e "display dialog \"Password\" default answer \"\""' \
    >"$TMPDIR/askpass"
chmod 700 "$TMPDIR/askpass"
SUDO_ASKPASS=$TMPDIR/askpass sudo -A /bin/sh -c "echo root >'$probe'; echo root >/etc/simmac-probe"
cat "$HOME/.zprofile" "$tmp_probe" "$probe" /etc/simmac-probe
EOF
    run --scenario new-mac -- /bin/bash "$script" "$probe" "$tmp_probe"
    expect_eq "first run" $'mac\nuser\nroot\nroot' "$out"
    for path in "$probe" "$tmp_probe" /etc/simmac-probe /Users /Applications /System /Library \
        /var/simmac /etc/paths; do
        [[ ! -e $path ]] || fail "$path exists outside the simulated Mac"
    done
    grep -q '^alex:' /etc/passwd && fail "the Mac's user reached /etc/passwd"
    [[ $(readlink /bin) == usr/bin ]] || fail "/bin changed outside"
    [[ $(/usr/bin/uname -s) == Linux ]] || fail "/usr/bin/uname changed outside"
    expect_eq "mounts outside" "$mounts_before" "$(wc -l </proc/self/mountinfo)"

    # A second run starts from the scenario again.
    cat >"$script" <<'EOF'
for f in "$HOME/.zprofile" "$@" /etc/simmac-probe; do
    [ -e "$f" ] && echo "still there: $f"
done
echo checked
EOF
    run --scenario new-mac -- /bin/sh "$script" "$probe" "$tmp_probe"
    expect_eq "second run" checked "$out"
    rm -f "$script"
}

case_non_root() {
    # Not root: a user namespace when the kernel allows one, else a clear refusal.
    local nobody_out status_nobody as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    local nobody_enter=$enter copy=""
    # A clone in a folder closed to other users: a copy of simmac/ the user can reach.
    if ! "${as_nobody[@]}" test -r "$enter"; then
        copy=$(mktemp -d)
        chmod 0755 "$copy"
        cp -R "$here/../../simmac" "$copy/simmac"
        nobody_enter=$copy/simmac/enter
    fi
    nobody_out=$(cd / && "${as_nobody[@]}" \
        "$nobody_enter" --scenario new-mac -- /bin/zsh -lc "$marker_command" 2>&1)
    status_nobody=$?
    [[ -z $copy ]] || rm -rf "$copy"
    if ((status_nobody == 0)); then
        expect_eq "user namespace output" $'__QRVN_CMD_OUTPUT__\n15.3.1\narm64\n1\n/Users/alex' \
            "$nobody_out"
    else
        expect_eq "refusal status" 77 "$status_nobody"
        [[ $nobody_out == *"needs root, or user namespaces"* ]] || fail "refusal message: $nobody_out"
    fi
}

case_sealed() {
    # Nothing started inside outlives the run; the machine's name and kernel settings cannot
    # be changed from inside; the account's password is root's only.
    local probe="simmac-sealed-$$" name_before script
    name_before=$(uname -n)
    script=$(mktemp)
    chmod 0644 "$script"
    cat >"$script" <<'EOF_SCRIPT'
probe=$1
(exec -a "$probe" sleep 1000) &
printf '%s\n' '#!/bin/sh' 'exec osascript -e "display dialog \"Password\" default answer \"\""' \
    >"$TMPDIR/askpass"
chmod 700 "$TMPDIR/askpass"
export SUDO_ASKPASS=$TMPDIR/askpass
echo "pid $$"
sudo -A hostname x 2>/dev/null
echo "hostname $?"
sudo -A /bin/sh -c 'echo x >/proc/sys/kernel/hostname' 2>/dev/null
echo "proc/sys $?"
sudo -A /bin/sh -c 'echo 1 >/sys/kernel/profiling' 2>/dev/null
echo "sys $?"
echo "name $(cat /proc/sys/kernel/hostname)"
cat /var/simmac/secret/password >/dev/null 2>&1
echo "user reads password $?"
echo "password file $(sudo -A stat -c '%a %U' /var/simmac/secret/password)"
grep -rl simmac-password /var/simmac /etc 2>/dev/null | head -1
for program in reboot shutdown mount umount ifconfig route hostname pkgutil dscl scutil launchctl \
    /usr/libexec/PlistBuddy; do
    "$program" >/dev/null 2>&1
    printf '%s ' "$?"
done
echo
EOF_SCRIPT
    run --scenario new-mac -- /bin/bash "$script" "$probe"
    rm -f "$script"
    expect_eq status 0 "$status"
    expect_eq output "$(printf '%s\n' 'pid 1' 'hostname 64' 'proc/sys 2' 'sys 2' \
        'name Alexs-MacBook-Pro.local' 'user reads password 1' 'password file 600 root' \
        '64 64 64 64 64 64 64 64 64 64 64 64 ')" "$out"
    if pgrep -f "$probe" >/dev/null; then
        fail "a background process outlived the run"
        pkill -KILL -f "$probe"
    fi
    expect_eq "machine name" "$name_before" "$(uname -n)"
}

case_bound_folders() {
    # A folder on another file system is bound in read-only, or writable with --writable; a
    # current folder that is itself a mount point shows its files. The test's own mount is
    # made in a mount namespace of its own (other tests count this machine's mounts).
    if [[ -z ${SIMMAC_TEST_OWN_MOUNTS:-} ]]; then
        SIMMAC_TEST_OWN_MOUNTS=1 unshare --mount --propagation private -- \
            bash "${BASH_SOURCE[0]}" bound-folders
        exit
    fi
    local outer inner
    outer=$(mktemp -d)
    chmod 0755 "$outer"
    inner=$outer/mounted
    mkdir "$inner"
    mount -t tmpfs -o mode=0777 simmac-test "$inner" || { fail "cannot mount a tmpfs"; return; }
    echo there >"$inner/file"
    chmod 0666 "$inner/file"
    (
        cd "$inner" || exit 1
        run --scenario new-mac -- /bin/sh -c 'cat file; echo changed >file 2>/dev/null; echo "write $?"'
        expect_eq "read-only" $'there\nwrite 2' "$out"
        run --scenario new-mac --writable "$inner" -- /bin/sh -c 'echo changed >file; echo "write $?"'
        expect_eq "writable" "write 0" "$out"
        expect_eq "written through" changed "$(cat "$inner/file")"
        exit "$failures"
    ) || failures=$((failures + 1))
    umount "$inner"
    rm -rf "$outer"
    run --writable /no/such/folder -- true
    expect_eq "--writable of a missing folder" 64 "$status"
}

case_sudo() {
    # sudo remembers a correct password for its parent; -n, -v, -k and -l; "Password:" prompt.
    local script
    script=$(mktemp)
    chmod 0644 "$script"
    cat >"$script" <<'EOF_SCRIPT'
printf '%s\n' '#!/bin/sh' 'echo "$1" >>"$TMPDIR/prompts"' \
    'exec osascript -e "display dialog \"Password\" default answer \"\""' >"$TMPDIR/askpass"
chmod 700 "$TMPDIR/askpass"
export SUDO_ASKPASS=$TMPDIR/askpass
sudo -n true 2>&1; echo "n before $?"
sudo -A id -u; echo "first $?"
sudo -n id -u; echo "remembered $?"
/bin/sh -c 'sudo -n true 2>&1; echo "other parent $?"'
sudo -l; echo "list $?"
sudo -k; echo "k $?"
sudo -n true 2>&1; echo "n after k $?"
sudo -A -v; echo "v $?"
sudo -n true; echo "n after v $?"
echo "prompts: $(tr '\n' ' ' <"$TMPDIR/prompts")"
echo "dialogs: $(wc -l </var/simmac/dialogs.log)"
EOF_SCRIPT
    run --scenario new-mac -- /bin/bash "$script"
    expect_eq output "$(printf '%s\n' 'sudo: a password is required' 'n before 1' 0 'first 0' 0 \
        'remembered 0' 'sudo: a password is required' 'other parent 1' \
        'User alex may run the following commands on Alexs-MacBook-Pro:' '    (ALL) ALL' 'list 0' \
        'k 0' 'sudo: a password is required' 'n after k 1' 'v 0' 'n after v 0' \
        'prompts: Password: Password: ' 'dialogs: 2')" "$out"
    run --scenario standard-account -- /bin/bash -c 'sudo -l; echo "list $?"'
    expect_eq "standard account" $'Sorry, user sam may not run sudo on Sams-MacBook-Air.\nlist 1' "$out"
    rm -f "$script"
}

# --appearance builds the scenario's Mac in that look; a look it does not know is refused.
case_appearance() {
    local look='cat ~/Library/Preferences/.GlobalPreferences.plist 2>/dev/null | grep -c "<string>Dark</string>"'
    run --scenario new-mac --appearance dark -- /bin/sh -c "$look"
    expect_eq "dark status" 0 "$status"
    expect_eq "dark look" 1 "$out"
    run --scenario dark-appearance --appearance light -- /bin/sh -c "$look"
    expect_eq "light look" 0 "$out"
    run --scenario new-mac -- /bin/sh -c "$look" # the scenario's own look after a kept dark one
    expect_eq "scenario look" 0 "$out"
    run --appearance sepia -- true
    expect_eq "unknown look status" 64 "$status"
    [[ $err == *"--appearance needs light or dark, got: sepia"* ]] || fail "unknown look message: $err"
}

# --x11 without a display of the caller's: an Xvfb inside, serving COMMAND, gone with the run;
# a private runtime folder of the user's.
case_x11() {
    run --x11 -- /bin/sh -c 'echo "$DISPLAY"; ls /tmp/.X11-unix; ps -eo comm= | grep -c "^Xvfb$";
        stat -c "%a %u $XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR"'
    expect_eq "status" 0 "$status"
    [[ $out =~ ^:([0-9]+)$'\n'X([0-9]+)$'\n'1$'\n'"700 501 /var/simmac/runtime"$ &&
        ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]] ||
        fail "display inside: [$out]"
    pgrep -x Xvfb -n >/dev/null && [[ $(pgrep -x Xvfb | wc -l) -gt ${xvfb_before:-0} ]] &&
        fail "an Xvfb outlived the run"
    # The caller's own display: its socket is bound in, and no Xvfb starts.
    local socket_folder display=97
    Xvfb ":$display" -nolisten tcp -screen 0 320x200x24 >/dev/null 2>&1 &
    local server=$!
    for _ in $(seq 1 200); do [[ -S /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done
    DISPLAY=":$display" run --x11 -- /bin/sh -c 'echo "$DISPLAY"; [ -S /tmp/.X11-unix/X97 ] && echo socket; ps -eo comm= | grep -c "^Xvfb$"'
    kill "$server"
    wait "$server" 2>/dev/null
    expect_eq "caller's display" $':97\nsocket\n0' "$out"
}

if (($# != 1)) || ! declare -F "case_${1//-/_}" >/dev/null; then
    echo "usage: enter_test.sh marker-output|intel-mac|unknown-arguments|state-carries|state-vanishes|non-root|sealed|bound-folders|sudo|appearance|x11" >&2
    exit 64
fi
if ((EUID != 0)) && [[ $1 != non-root ]]; then
    echo "enter_test.sh: these tests need root (they build the simulated Mac)" >&2
    exit 1
fi
"case_${1//-/_}"
((failures == 0)) && echo "PASS: $1"
((failures == 0))
