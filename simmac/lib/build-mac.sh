# Builds the simulated Mac from a scenario. simmac/enter runs it as root, chrooted into the
# overlay (so that every path, symbolic links included, resolves inside the simulated root):
#   bash build-mac.sh SIMMAC_DIR SCENARIO STAGE [INTERNET_CA [APPEARANCE]]  (STAGE: root | user)
# INTERNET_CA: the text of the simulated internet's authority, added to the CA bundle.
# APPEARANCE: light or dark in place of the scenario's SIMMAC_APPEARANCE (empty: the scenario's).
# It starts few programs: files are written with the shell's own commands.
# shellcheck shell=bash
set -euo pipefail
simmac_dir=$1
scenario=$2
stage=$3
internet_ca=${4:-}
state=/var/simmac

# shellcheck source=../scenarios/defaults.env
. "$simmac_dir/scenarios/defaults.env"
# shellcheck source=/dev/null
. "$simmac_dir/scenarios/$scenario.env"
[[ -n ${5:-} ]] && SIMMAC_APPEARANCE=$5

user=$SIMMAC_USER
uid=501
gid=20
home=/Users/$user
[[ $user =~ ^[a-z_][a-z0-9_-]*$ ]] || { echo "invalid user name: $user" >&2; exit 1; }
printf -v tmpdir '/var/folders/%02x/%08x%08x/T' $((SRANDOM % 256)) "$SRANDOM" "$SRANDOM"

# shellcheck source=install.sh
. "$simmac_dir/lib/install.sh"

# ---- what this machine's files hold, read before they are replaced ------------------------------
# Files of this machine are replaced, never written in place: in a user namespace they belong
# to someone else, and only a new file in their place can be written. All of them go at once.
mapfile -t passwd_lines </etc/passwd
mapfile -t group_lines </etc/group
ca_bundle=/etc/ssl/certs/ca-certificates.crt
ca_text=""
[[ -f $ca_bundle ]] && { IFS= read -r -d '' ca_text <"$ca_bundle" || true; }
replaced=(/etc/hosts "$ca_bundle" /etc/passwd /etc/group /etc/shells /etc/paths /etc/profile /etc/bashrc /etc/zprofile
    /etc/zshrc /etc/zsh/zprofile /etc/zsh/zshrc /etc/zsh/zshenv /etc/zsh/zlogin /etc/zsh/zlogout)

# The stand-ins at their macOS paths (replacing this machine's programs there, links included).
declare -A standin_text
destinations=()
sources=()
while read -r source paths; do
    [[ -z $source || $source == \#* ]] && continue
    IFS= read -r -d '' "standin_text[$source]" <"$simmac_dir/standins/system/$source" || true
    for destination in $paths; do
        destinations+=("$destination")
        sources+=("$source")
    done
done <"$simmac_dir/standins/manifest"
replaced+=("${destinations[@]}")

# /bin and /sbin are folders of their own on a Mac, with a few programs each; here they may be
# links to /usr/bin and /usr/sbin, which would show every program twice on PATH.
# The Mac's own hostname, mount, reboot … are stand-ins (standins/manifest); this machine's
# copies of them are removed.
mac_bin=(bash cat chmod cp csh dash date dd df echo ed expr kill ksh link ln ls mkdir
    mv pax ps pwd realpath rm rmdir sh sleep stty sync tcsh test unlink zsh '[')
mac_sbin=(dmesg nologin ping)
replaced+=(/usr/bin/hostname /usr/bin/mount /usr/bin/umount /usr/sbin/reboot /usr/sbin/shutdown
    /usr/sbin/halt /usr/sbin/poweroff /usr/sbin/ifconfig /usr/sbin/route /usr/sbin/ip /usr/bin/ip
    /usr/bin/ruby)
replaced+=(/usr/bin/lsof) # a Mac's is /usr/sbin/lsof only
declare -A folder_links
real_folders=()
for folder in bin sbin; do
    [[ -L /$folder ]] || continue
    declare -n programs=mac_$folder
    links=()
    for program in "${programs[@]}"; do
        for candidate in "/usr/$folder/$program" "/usr/bin/$program" "/usr/sbin/$program"; do
            [[ -e $candidate ]] && { links+=("$candidate"); break; }
        done
    done
    unset -n programs
    folder_links[$folder]="${links[*]}"
    replaced+=("/$folder")
    real_folders+=("/$folder")
done

rm -f "${replaced[@]}"
mkdir -p "$state/libexec" "$state/secret" /System/Library/CoreServices /Library/Preferences \
    /Library/Developer /var/db /etc/paths.d /etc/zsh /Users/Shared "$tmpdir" \
    "$home"/{Desktop,Documents,Downloads,Movies,Music,Pictures,Public} \
    "$home"/Library/{Preferences,Caches,"Application Support"} \
    /Applications "${real_folders[@]}"
for folder in "${!folder_links[@]}"; do
    for program in ${folder_links[$folder]}; do queue_link "$program" "/$folder/${program##*/}"; done
done

# ---- the stand-ins' own state and library --------------------------------------------------------
cp -R "$simmac_dir/standins" "$simmac_dir/lib/standin.sh" "$simmac_dir/lib/install.sh" \
    "$simmac_dir/lib/seal.sh" "$state/"
{
    for name in SIMMAC_ARCH SIMMAC_MACOS_VERSION SIMMAC_MACOS_BUILD SIMMAC_HOSTNAME \
        SIMMAC_COMPUTER_NAME SIMMAC_CLT_VERSION SIMMAC_HOMEBREW_VERSION SIMMAC_XCODE_VERSION \
        SIMMAC_XCODE_BUILD SIMMAC_SOFTWAREUPDATE_SECONDS SIMMAC_SOFTWAREUPDATE_OFFLINE \
        SIMMAC_CLT_OFFERED SIMMAC_APPEARANCE SIMMAC_HOME_VOLUME_FREE; do
        printf '%s=%q\n' "$name" "${!name}"
    done
    declare -p SIMMAC_SOFTWAREUPDATES SIMMAC_CLT_OTHER_LABELS
    # Darwin 22 is macOS 13, … 24 macOS 15; macOS 26 (numbered by its year) is Darwin 25.
    major=${SIMMAC_MACOS_VERSION%%.*}
    printf 'SIMMAC_DARWIN_MAJOR=%s\n' $((major >= 26 ? major - 1 : major + 9))
    printf 'SIMMAC_MODE=%q\nSIMMAC_SCENARIO=%q\n' "$stage" "$scenario"
} >"$state/machine.env"
# The account's password: root's only (the password dialog answers with it through the
# privilege helper).
(umask 077 && printf '%s\n' "$SIMMAC_PASSWORD" >"$state/secret/password")
: >"$state/open.log"
: >"$state/dialogs.log"
: >"$state/developer-tools-requests.log"
: >"$state/dialog-answers"
: >"$state/hdiutil.log"
: >"$state/disk-images"
: >"$state/brew-controls"
: >"$state/installer.log"
: >"$state/installer-pause"
# What uv was asked to do, and how the next "gh auth login" goes (see their stand-ins).
: >"$state/uv.log"
# How uv's project commands go (see its stand-in); tests may rewrite it.
: >"$state/uv-controls"
: >"$state/gh-login"
: >"$state/softwareupdate-install"
for answer in "${SIMMAC_DIALOG_ANSWERS[@]}"; do
    printf '%s\n' "$answer" >>"$state/dialog-answers"
done
for i in "${!destinations[@]}"; do
    printf '%s' "${standin_text[${sources[$i]}]}" >"${destinations[$i]}"
done
queue_mode 0755 "${destinations[@]}"
queue_mode 0700 "$state/secret" "$tmpdir"
queue_mode 0750 "$home"
queue_mode 1777 /Users/Shared
queue_mode 0775 /Applications # writable by administrators (the admin group)
[[ $stage != root ]] || queue_owner 0 80 /Applications
# shellcheck source=standin.sh
. "$state/standin.sh"

# ---- the system ----------------------------------------------------------------------------------
write_plist /System/Library/CoreServices/SystemVersion.plist \
    ProductBuildVersion "$SIMMAC_MACOS_BUILD" ProductName macOS \
    ProductUserVisibleVersion "$SIMMAC_MACOS_VERSION" ProductVersion "$SIMMAC_MACOS_VERSION"
install_app /Applications Safari 18.3 com.apple.Safari
install_app /System/Applications "System Settings" 15.0 com.apple.systempreferences
install_app /System/Applications/Utilities Terminal 2.14 com.apple.Terminal
# The system's Ruby, which macOS still carries up to macOS 15.
((${SIMMAC_MACOS_VERSION%%.*} > 15)) || put_tool ruby /usr/bin/ruby 2.6.10p210

# ---- the simulated internet: its hosts lead to 127.0.0.1, its authority is trusted ------------
{
    printf '127.0.0.1\tlocalhost\n::1\tlocalhost\n'
    while read -r host _; do
        [[ -z $host || $host == \#* ]] || printf '127.0.0.1\t%s\n' "$host"
    done <"$simmac_dir/internet/hostnames"
} >/etc/hosts
mkdir -p "${ca_bundle%/*}"
printf '%s%s' "$ca_text" "$internet_ca" >"$ca_bundle"

# ---- the account ---------------------------------------------------------------------------------
case "$SIMMAC_LOGIN_SHELL" in
zsh) login_shell=/bin/zsh ;;
bash) login_shell=/bin/bash ;;
fish)
    login_shell=/usr/local/bin/fish
    [[ $SIMMAC_HOMEBREW == absent ]] || login_shell=$SIMMAC_HOMEBREW/bin/fish ;;
*) echo "unknown login shell: $SIMMAC_LOGIN_SHELL" >&2; exit 1 ;;
esac
{
    for line in "${passwd_lines[@]}"; do
        [[ $line == "$user:"* || $line == *:*:50[12]:* ]] || printf '%s\n' "$line"
    done
    printf '%s:*:%s:%s:%s:%s:%s\n' "$user" "$uid" "$gid" "$SIMMAC_FULL_NAME" "$home" "$login_shell"
    [[ -z $SIMMAC_HOMEBREW_OWNER ]] ||
        printf '%s:*:502:20:%s:/Users/%s:/bin/zsh\n' "$SIMMAC_HOMEBREW_OWNER" \
            "$SIMMAC_HOMEBREW_OWNER" "$SIMMAC_HOMEBREW_OWNER"
} >/etc/passwd
admins=root
[[ $SIMMAC_ADMIN == yes ]] && admins+=",$user"
{
    for line in "${group_lines[@]}"; do
        [[ $line =~ ^(staff|admin|everyone): || $line =~ ^[^:]*:[^:]*:(12|20|80): ]] ||
            printf '%s\n' "$line"
    done
    printf 'staff:*:20:root\neveryone:*:12:\nadmin:*:80:%s\n' "$admins"
} >/etc/group
printf '%s\n' /bin/bash /bin/csh /bin/dash /bin/ksh /bin/sh /bin/tcsh /bin/zsh >/etc/shells
[[ $SIMMAC_LOGIN_SHELL == fish && $SIMMAC_SHELL_LISTED == yes ]] && echo "$login_shell" >>/etc/shells

# ---- the appearance: the user's global preferences, as macOS keeps the dark look ---------------
case "$SIMMAC_APPEARANCE" in
light) ;;
dark) write_plist "$home/Library/Preferences/.GlobalPreferences.plist" AppleInterfaceStyle Dark ;;
*) echo "unknown SIMMAC_APPEARANCE: $SIMMAC_APPEARANCE" >&2; exit 1 ;;
esac

# ---- shell start-up: the system's files, as on a Mac ---------------------------------------------
printf '%s\n' /usr/local/bin /usr/bin /bin /usr/sbin /sbin >/etc/paths
zprofile='# Login shells build PATH from /etc/paths and /etc/paths.d.
if [ -x /usr/libexec/path_helper ]; then
	eval "$(/usr/libexec/path_helper -s)"
fi'
for file in /etc/zprofile /etc/zsh/zprofile; do printf '%s\n' "$zprofile" >"$file"; done
for file in /etc/zshrc /etc/zsh/zshrc; do printf '# Interactive zsh settings\n' >"$file"; done
for file in /etc/zsh/zshenv /etc/zsh/zlogin /etc/zsh/zlogout; do : >"$file"; done
printf '%s\n' "$zprofile" \
    '[ "${BASH-no}" != no ] && [ -n "${PS1-}" ] && [ -r /etc/bashrc ] && . /etc/bashrc' \
    >/etc/profile
printf '# Interactive bash settings\n' >/etc/bashrc

# ---- the scenario: developer tools ---------------------------------------------------------------
[[ $SIMMAC_CLT == absent ]] || install_command_line_tools "$SIMMAC_CLT"
[[ $SIMMAC_XCODE == absent ]] || install_xcode "$SIMMAC_XCODE"
if [[ -n $SIMMAC_DEVELOPER_DIR ]]; then
    select_developer_dir "$SIMMAC_DEVELOPER_DIR"
elif [[ $SIMMAC_XCODE != absent ]]; then
    select_developer_dir /Applications/Xcode.app/Contents/Developer
elif [[ $SIMMAC_CLT != absent ]]; then
    select_developer_dir "$clt"
fi

# ---- Homebrew ------------------------------------------------------------------------------------
owned_by_other=()
owned_by_root=() # what a scenario's set-up hands to root (not descended into)
owned_by_user=("$home" "$state/open.log" "$state/dialogs.log" "$state/dialog-answers"
    "$state/developer-tools-requests.log" "$state/hdiutil.log" "$state/disk-images" "${tmpdir%/T}"
    "$state/installer.log" "$state/installer-pause" "$state/brew-controls"
    "$state/uv.log" "$state/gh-login" "$state/softwareupdate-install")
# uv's controls
owned_by_user+=("$state/uv-controls")
# Controls of the stand-ins run as root, which tests rewrite (empty: as a Mac behaves).
root_controls=("$state/xcodebuild-license-check" "$state/chsh-record" "$state/root-command-hangs")
for control in "${root_controls[@]}"; do : >"$control"; done
owned_by_user+=("${root_controls[@]}")
shell_profile=$home/.zprofile
[[ $SIMMAC_LOGIN_SHELL == bash ]] && shell_profile=$home/.bash_profile
if [[ $SIMMAC_HOMEBREW != absent ]]; then
    prefix=$SIMMAC_HOMEBREW
    [[ $prefix == /opt/homebrew || $prefix == /usr/local ]] ||
        { echo "Homebrew prefix must be /opt/homebrew or /usr/local: $prefix" >&2; exit 1; }
    install_homebrew "$prefix"
    for formula in "${SIMMAC_BREW_FORMULAE[@]}"; do
        brew_install_formula "$prefix" "$formula" || { echo "unknown formula: $formula" >&2; exit 1; }
    done
    for cask in "${SIMMAC_BREW_CASKS[@]}"; do
        brew_install_cask "$prefix" "$cask" || { echo "cannot install cask: $cask" >&2; exit 1; }
    done
    [[ $SIMMAC_HOMEBREW_PATHS_D == yes ]] && printf '%s/bin\n' "$prefix" >/etc/paths.d/homebrew
    if [[ $SIMMAC_HOMEBREW_SHELLENV == yes ]]; then
        if [[ $SIMMAC_LOGIN_SHELL == fish ]]; then
            queue_file "$home/.config/fish/config.fish" "$prefix/bin/brew shellenv | source"$'\n'
        else
            printf '\neval "$(%s/bin/brew shellenv)"\n' "$prefix" >>"$shell_profile"
        fi
    fi
    if [[ -z $SIMMAC_HOMEBREW_OWNER ]]; then
        owned_by_user+=("$prefix")
    else
        [[ $SIMMAC_HOMEBREW_OWNER =~ ^[a-z_][a-z0-9_-]*$ && $SIMMAC_HOMEBREW_OWNER != "$user" ]] ||
            { echo "invalid Homebrew owner: $SIMMAC_HOMEBREW_OWNER" >&2; exit 1; }
        owned_by_other+=("$prefix")
    fi
    if [[ $SIMMAC_HOMEBREW_SECOND != absent ]]; then
        [[ $SIMMAC_HOMEBREW_SECOND != "$prefix" &&
            ($SIMMAC_HOMEBREW_SECOND == /opt/homebrew || $SIMMAC_HOMEBREW_SECOND == /usr/local) ]] ||
            { echo "invalid second Homebrew prefix: $SIMMAC_HOMEBREW_SECOND" >&2; exit 1; }
        install_homebrew "$SIMMAC_HOMEBREW_SECOND"
        owned_by_user+=("$SIMMAC_HOMEBREW_SECOND")
    fi
elif ((${#SIMMAC_BREW_FORMULAE[@]} + ${#SIMMAC_BREW_CASKS[@]})); then
    echo "Homebrew packages need SIMMAC_HOMEBREW" >&2
    exit 1
fi
if [[ $SIMMAC_LOGIN_SHELL == fish && " ${SIMMAC_BREW_FORMULAE[*]} " != *" fish "* ]]; then
    put_tool fish "$login_shell" 3.7.1
fi

# ---- Java, Python, apps, agents, Git and GitHub ---------------------------------------------------
for jdk in "${SIMMAC_JDKS[@]}"; do install_jdk "$jdk"; done
for python in "${SIMMAC_PYTHONS[@]}"; do install_python "$python" "$home"; done
for app in "${SIMMAC_APPS[@]}"; do install_app /Applications "$app"; done
for app in "${SIMMAC_USER_APPS[@]}"; do install_app "$home/Applications" "$app"; done
if [[ $SIMMAC_CLAUDE == native ]]; then
    put_tool claude "$home/.local/share/claude/versions/$SIMMAC_CLAUDE_VERSION" \
        "$SIMMAC_CLAUDE_VERSION"
    queue_link "$home/.local/share/claude/versions/$SIMMAC_CLAUDE_VERSION" "$home/.local/bin/claude"
    printf '\nexport PATH="$HOME/.local/bin:$PATH"\n' >>"$shell_profile"
fi
if [[ -n $SIMMAC_GIT_NAME || -n $SIMMAC_GIT_EMAIL ]]; then
    {
        printf '[user]\n'
        [[ -z $SIMMAC_GIT_NAME ]] || printf '\tname = %s\n' "$SIMMAC_GIT_NAME"
        [[ -z $SIMMAC_GIT_EMAIL ]] || printf '\temail = %s\n' "$SIMMAC_GIT_EMAIL"
    } >"$home/.gitconfig"
fi
case "$SIMMAC_GH_AUTH" in
keychain)
    queue_file "$home/.config/gh/hosts.yml" "github.com:
    users:
        $user:
    git_protocol: https
    user: $user
"
    queue_file "$home/Library/Keychains/simmac-keychain" $'gh:github.com\n' 0600 ;;
file)
    queue_file "$home/.config/gh/hosts.yml" "github.com:
    users:
        $user:
            oauth_token: gho_simulated
    git_protocol: https
    user: $user
    oauth_token: gho_simulated
" 0600 ;;
no) ;;
*) echo "unknown SIMMAC_GH_AUTH: $SIMMAC_GH_AUTH" >&2; exit 1 ;;
esac
apply_installs

# ---- the scenario's own files and set-up ---------------------------------------------------------
if [[ -d "$simmac_dir/scenarios/$scenario/root" ]]; then
    cp -R "$simmac_dir/scenarios/$scenario/root/." /
fi
if [[ -d "$simmac_dir/scenarios/$scenario/home" ]]; then
    cp -R "$simmac_dir/scenarios/$scenario/home/." "$home/"
fi
if declare -F scenario_setup >/dev/null; then
    scenario_setup
fi

# In a user namespace there is one user only, and every file is already theirs.
if [[ $stage == root ]]; then
    chown -R "$uid:$gid" "${owned_by_user[@]}"
    ((${#owned_by_other[@]} == 0)) || chown -R 502:20 "${owned_by_other[@]}"
    ((${#owned_by_root[@]} == 0)) || chown 0:0 "${owned_by_root[@]}"
fi
# The account's groups as the Mac's /etc/group gives them, its primary group first: enter sets
# them itself (a lookup of them by the C library costs more than the rest of the start).
groups=$gid
mapfile -t group_lines </etc/group
for line in "${group_lines[@]}"; do
    IFS=: read -r _ _ group_id members <<<"$line"
    [[ ,$members, == *",$user,"* && $group_id != "$gid" ]] && groups+=",$group_id"
done
printf 'SIMMAC_USER=%q\nSIMMAC_UID=%s\nSIMMAC_GID=%s\nSIMMAC_GROUPS=%s\nSIMMAC_HOME=%q\nSIMMAC_SHELL=%q\nSIMMAC_TMPDIR=%q\n' \
    "$user" "$uid" "$gid" "$groups" "$home" "$login_shell" "$tmpdir/" >"$state/session.env"
