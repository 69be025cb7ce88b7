#!/bin/bash
# Homebrew's install script as the simulated internet serves it. As the real one does, it
# runs without a terminal only when NONINTERACTIVE=1, refuses root, asks for administrator
# rights through /usr/bin/sudo (with -A when SUDO_ASKPASS is set), creates Homebrew's prefix
# as root and hands it to the user, and ends with its "Installation successful!" and
# "Next steps" lines. The prefix is /opt/homebrew on Apple silicon, /usr/local on Intel; the
# files are those of the simulated Mac's Homebrew installer (/var/simmac/install.sh).
set -u

abort() {
    printf 'Error: %s\n' "$1" >&2
    exit 1
}

# shellcheck source=/dev/null
. /var/simmac/machine.env

if [[ ${NONINTERACTIVE-} != 1 ]]; then
    echo "Press RETURN/ENTER to continue or any other key to abort:"
    abort "Standard input is not a terminal, and NONINTERACTIVE is not set."
fi
((EUID != 0)) || abort "Don't run this as root!"

if [[ $SIMMAC_ARCH == arm64 ]]; then
    prefix=/opt/homebrew repository=/opt/homebrew
    folders=(/opt/homebrew)
else
    prefix=/usr/local repository=/usr/local/Homebrew
    folders=("$prefix"/{bin,sbin,etc,include,lib,opt,share,var,Cellar,Caskroom,Frameworks}
        "$repository")
fi

sudo=(/usr/bin/sudo)
[[ -n ${SUDO_ASKPASS-} ]] && sudo+=(-A)

echo "==> Checking for \`sudo\` access (which may request your password)..."
"${sudo[@]}" -v ||
    abort "Need sudo access on macOS (e.g. the user $USER needs to be an Administrator)!"

echo "==> This script will install:"
echo "$prefix/bin/brew"
echo "$prefix/share/doc/homebrew"
echo "$prefix/share/man/man1/brew.1"
echo "$prefix/share/zsh/site-functions/_brew"
echo "$prefix/etc/bash_completion.d/brew"
echo "$repository"

echo "==> Downloading and installing Homebrew..."
# shellcheck disable=SC2016
"${sudo[@]}" /bin/bash -c '
    prefix=$1 owner=$2
    shift 2
    . /var/simmac/machine.env && . /var/simmac/install.sh &&
        install_homebrew "$prefix" && apply_installs && chown -R "$owner" "$@"
' install-homebrew "$prefix" "$(id -u):$(id -g)" "${folders[@]}" ||
    abort "Failed during: ${sudo[*]} /bin/mkdir -p $prefix"

echo "==> Installation successful!"
echo
echo "==> Homebrew has enabled anonymous aggregate formulae and cask analytics."
echo "==> Next steps:"
if [[ $prefix == /opt/homebrew ]]; then
    echo "- Run these commands in your terminal to add Homebrew to your PATH:"
    echo "    echo >> $HOME/.zprofile"
    echo "    echo 'eval \"\$($prefix/bin/brew shellenv)\"' >> $HOME/.zprofile"
    echo "    eval \"\$($prefix/bin/brew shellenv)\""
fi
echo "- Run brew help to get started"
echo "- Further documentation:"
echo "    https://docs.brew.sh"
