# Helpers shared by the stand-ins of the simulated Mac; installed as /var/simmac/standin.sh
# and sourced by every stand-in. Stand-ins keep their state in files of the simulated root.
# The helpers answer in REPLY (no subshell: starting processes is what costs time here).
# shellcheck shell=bash

SIMMAC_STATE=/var/simmac
# shellcheck source=/dev/null
. "$SIMMAC_STATE/machine.env"
standin=${0##*/}

# Fails loudly for arguments the stand-in does not know: it never succeeds quietly.
unsupported() {
    {
        printf '%s (simulated Mac): unsupported arguments:' "$standin"
        printf ' %q' "$@"
        printf '\n'
    } >&2
    exit 64
}

is_root() { ((EUID == 0)); }

# The value (string, number, true or false) under KEY in an XML property list: the first
# <key>KEY</key> of the file. Fails when the file or the key is missing.
plist_value() { # file key -> REPLY
    local text value string="<key>$2</key>[[:space:]]*<(string|integer|real|date)>([^<]*)</"
    local boolean="<key>$2</key>[[:space:]]*<(true|false)[[:space:]]*/>"
    [[ -r $1 ]] || return 1
    IFS= read -r -d '' text <"$1" || true
    if [[ $text =~ $string ]]; then
        value=${BASH_REMATCH[2]}
    elif [[ $text =~ $boolean ]]; then
        value=${BASH_REMATCH[1]}
    else
        return 1
    fi
    value=${value//&lt;/<}
    value=${value//&gt;/>}
    value=${value//&quot;/\"}
    value=${value//&apos;/\'}
    REPLY=${value//&amp;/&}
}

# The selected developer folder: $DEVELOPER_DIR, else the folder chosen with xcode-select
# (the link /var/db/xcode_select_link), else Xcode's, else the Command Line Tools'.
developer_dir() { # -> REPLY
    local link
    if [[ -n ${DEVELOPER_DIR:-} ]]; then
        REPLY=$DEVELOPER_DIR
    elif [[ -L /var/db/xcode_select_link ]]; then
        link=$(readlink /var/db/xcode_select_link)
        REPLY=$link
    elif [[ -d /Applications/Xcode.app/Contents/Developer ]]; then
        REPLY=/Applications/Xcode.app/Contents/Developer
    elif [[ -d /Library/Developer/CommandLineTools ]]; then
        REPLY=/Library/Developer/CommandLineTools
    else
        return 1
    fi
}

# The app bundle ("/Applications/Xcode.app") that holds PATH; fails when none does.
enclosing_app() { # path -> REPLY
    local rest=$1 prefix="" piece
    while :; do
        piece=${rest%%/*}
        prefix+=$piece
        if [[ $piece == *.app ]]; then
            REPLY=$prefix
            return 0
        fi
        [[ $rest == */* ]] || return 1
        rest=${rest#*/}
        prefix+=/
    done
}

# The preference key under which the system records Xcode's accepted licence.
licence_key() { # app -> REPLY
    local type=""
    plist_value "$1/Contents/Resources/LicenseInfo.plist" licenseType && type=$REPLY
    REPLY="IDELast${type:-GM}LicenseAgreedTo"
}

# Whether the licence of the Xcode at APP has been accepted on this Mac.
licence_accepted() { # app
    local id
    plist_value "$1/Contents/Resources/LicenseInfo.plist" licenseID || return 0
    id=$REPLY
    licence_key "$1"
    plist_value /Library/Preferences/com.apple.dt.Xcode.plist "$REPLY" || return 1
    [[ $REPLY == "$id" ]]
}

# Whether the developer folder DIR has its xcrun; prints macOS's failure when not (a deleted
# folder still selected, or tools an upgrade left without xcrun).
has_xcrun() { # dir
    [[ -x $1/usr/bin/xcrun ]] && return 0
    printf 'xcrun: error: invalid active developer path (%s), missing xcrun at: %s/usr/bin/xcrun\n' \
        "$1" "$1" >&2
    return 1
}

licence_refusal() {
    printf '%s\n' "You have not agreed to the Xcode license agreements. Please run 'sudo xcodebuild -license' from within a Terminal window to review and agree to the Xcode license." >&2
}

# The one-line program the engine runs to ask a Python for its version and location.
python_identity_program='import sys; print(sys.version.split()[0]); print(sys.executable)'

# Appends one line to a log of the simulated Mac (open requests, dialogs, …).
log_line() { # log-name text
    printf '%s\n' "$2" >>"$SIMMAC_STATE/$1.log"
}

# The Darwin release of the simulated macOS ("24.3.0" for macOS 15.3.1).
darwin_release() { # -> REPLY
    local minor=0 rest
    if [[ $SIMMAC_MACOS_VERSION == *.* ]]; then
        rest=${SIMMAC_MACOS_VERSION#*.}
        minor=${rest%%.*}
    fi
    REPLY="$SIMMAC_DARWIN_MAJOR.$minor.0"
}

# The path this program was run as, made absolute.
program_path() { # -> REPLY
    REPLY=$0
    [[ $REPLY == */* ]] || REPLY=$(type -P -- "$0")
    [[ $REPLY == /* ]] || REPLY=$PWD/$REPLY
}
