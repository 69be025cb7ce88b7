# Installers of the simulated Mac, shared by its building (lib/build-mac.sh) and by the
# stand-ins that install things at run time (softwareupdate, brew); installed as
# /var/simmac/install.sh. Each writes the files that the real installer would leave behind,
# with stand-ins in place of the programs.
#
# The installers queue folders, files and links; apply_installs creates them all at once with
# two programs (mkdir and perl), so that building a Mac starts few processes. Whoever calls an
# installer calls apply_installs afterwards.
# shellcheck shell=bash

standin_library=/var/simmac/standins
clt=/Library/Developer/CommandLineTools

queued_folders=()
queued_paths=()
queued_texts=()
queued_modes=()
queued_links=()

queue_folder() { queued_folders+=("$@"); }

queue_file() { # path text [mode]
    queued_folders+=("${1%/*}")
    queued_paths+=("$1")
    queued_texts+=("$2")
    queued_modes+=("${3:-0644}")
}

# MODE (octal) for existing PATHs.
queued_modes_of_existing=() # also owners: ("mode" MODE PATH | "owner" UID:GID PATH)...
queue_mode() { # mode path...
    local mode=$1 path
    shift
    for path in "$@"; do queued_modes_of_existing+=(mode "$mode" "$path"); done
}

# Owner and group (numbers) of an existing PATH.
queue_owner() { # uid gid path
    queued_modes_of_existing+=(owner "$1:$2" "$3")
}

# A symbolic link LINK to TARGET, replacing what is at LINK.
queue_link() { # target link
    queued_folders+=("${2%/*}")
    queued_links+=("$1" "$2")
}

apply_installs() {
    local i
    ((${#queued_folders[@]})) && mkdir -p "${queued_folders[@]}"
    for i in "${!queued_paths[@]}"; do
        printf '%s' "${queued_texts[$i]}" >"${queued_paths[$i]}"
    done
    local operations=("${queued_modes_of_existing[@]}")
    for i in "${!queued_paths[@]}"; do
        [[ ${queued_modes[$i]} == 0644 ]] || operations+=(mode "${queued_modes[$i]}" "${queued_paths[$i]}")
    done
    for ((i = 0; i < ${#queued_links[@]}; i += 2)); do
        operations+=(link "${queued_links[$i]}" "${queued_links[$((i + 1))]}")
    done
    if ((${#operations[@]})); then
        perl -e 'while (@ARGV) {
            my ($what, $a, $b) = splice(@ARGV, 0, 3);
            if ($what eq "mode") { chmod(oct $a, $b) or die "chmod $b: $!\n" }
            elsif ($what eq "owner") { chown(split(/:/, $a), $b) or die "chown $b: $!\n" }
            else { unlink $b if -l $b || -e $b; symlink($a, $b) or die "ln $b: $!\n" }
        }' "${operations[@]}"
    fi
    queued_folders=() queued_paths=() queued_texts=() queued_modes=() queued_links=()
    queued_modes_of_existing=()
}

# The tool stand-in TEMPLATE at DEST (mode 0755), @VERSION@ replaced by VERSION.
put_tool() { # template dest [version]
    local text
    IFS= read -r -d '' text <"$standin_library/tools/$1" || true
    queue_file "$2" "${text//@VERSION@/${3:-}}" 0755
}

xml_escape() { # text -> REPLY
    REPLY=${1//&/&amp;}
    REPLY=${REPLY//</&lt;}
    REPLY=${REPLY//>/&gt;}
}

plist_begin() { # -> appends to REPLY_TEXT
    REPLY_TEXT+='<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
'
}
plist_strings() { # indent key value [key value]... -> appends to REPLY_TEXT
    local indent=$1 key
    shift
    while (($# >= 2)); do
        xml_escape "$1"
        key=$REPLY
        xml_escape "$2"
        REPLY_TEXT+="$indent<key>$key</key>"$'\n'"$indent<string>$REPLY</string>"$'\n'
        shift 2
    done
}
plist_end() { REPLY_TEXT+=$'</dict>\n</plist>\n'; }

# An XML property list whose root is a dictionary of the given strings.
write_plist() { # file key value [key value]...
    local file=$1 REPLY_TEXT=""
    shift
    plist_begin
    plist_strings $'\t' "$@"
    plist_end
    queue_file "$file" "$REPLY_TEXT"
}

# An app bundle: a folder NAME.app with Contents/Info.plist.
install_app() { # folder name [version] [bundle identifier]
    local bundle="$1/$2.app" id=${4:-}
    [[ -n $id ]] || { id=${2// /}; id="com.example.${id,,}"; }
    queue_folder "$bundle/Contents/MacOS"
    write_plist "$bundle/Contents/Info.plist" CFBundleName "$2" CFBundleIdentifier "$id" \
        CFBundleShortVersionString "${3:-1.0}" CFBundleVersion "${3:-1.0}" \
        CFBundlePackageType APPL CFBundleExecutable "$2"
}

# The developer folder's own xcrun (the programs in /usr/bin need it to find the tools).
put_xcrun() { # developer-folder
    local text
    IFS= read -r -d '' text <"$standin_library/system/xcrun" || true
    queue_file "$1/usr/bin/xcrun" "$text" 0755
}

# Apple's Command Line Tools. A damaged installation is what a macOS upgrade can leave: the
# folder and its SDK, but neither xcrun nor the compiler, so every developer tool fails.
install_command_line_tools() { # healthy | damaged
    local python=Library/Frameworks/Python3.framework/Versions/3.9 name
    [[ ! -e $clt ]] || rm -rf "$clt"
    queue_folder "$clt/SDKs/MacOSX.sdk/usr/include"
    put_tool git "$clt/usr/bin/git" "2.39.5 (Apple Git-154)"
    put_tool python "$clt/$python/bin/python3" 3.9.6
    put_tool python "$clt/usr/bin/python3" 3.9.6
    put_tool generic "$clt/usr/bin/pip3" 21.2.4
    if [[ ${1:-healthy} == healthy ]]; then
        put_xcrun "$clt"
        for name in clang clang++ cc c++ gcc g++; do
            put_tool clang "$clt/usr/bin/$name" "16.0.0 (clang-1600.0.26.6)"
        done
        put_tool generic "$clt/usr/bin/make" 3.81
    fi
}

# Points the developer-folder selection (xcode-select --switch) at DIR.
select_developer_dir() { # dir
    queue_link "$1" /var/db/xcode_select_link
}

# Xcode at /Applications/Xcode.app, with its licence accepted, pending (never accepted) or
# outdated (an older Xcode's licence accepted).
install_xcode() { # accepted | pending | outdated
    local app=/Applications/Xcode.app developer text
    developer=$app/Contents/Developer
    install_app /Applications Xcode "$SIMMAC_XCODE_VERSION" com.apple.dt.Xcode
    write_plist "$app/Contents/version.plist" ProductBuildVersion "$SIMMAC_XCODE_BUILD" \
        CFBundleShortVersionString "$SIMMAC_XCODE_VERSION"
    write_plist "$app/Contents/Resources/LicenseInfo.plist" licenseID EA1863 licenseType GM
    queue_file "$app/Contents/Resources/en.lproj/License.rtf" '{\rtf1\ansi\deff0{\fonttbl{\f0 Helvetica;}}
\f0\fs24 DEVELOPER TOOLS LICENCE AGREEMENT\par
\par
    PLEASE READ THIS AGREEMENT CAREFULLY BEFORE USING THE DEVELOPER TOOLS.\par
\par
1. The simulated Mac'"'"'s developer tools are provided for testing only.\par
}
'
    IFS= read -r -d '' text <"$standin_library/system/xcodebuild" || true
    queue_file "$developer/usr/bin/xcodebuild" "$text" 0755
    put_tool git "$developer/usr/bin/git" "2.39.5 (Apple Git-154)"
    put_xcrun "$developer"
    put_tool clang "$developer/Toolchains/XcodeDefault.xctoolchain/usr/bin/clang" \
        "16.0.0 (clang-1600.0.26.6)"
    case "$1" in
    accepted) write_plist /Library/Preferences/com.apple.dt.Xcode.plist \
        IDELastGMLicenseAgreedTo EA1863 IDEXcodeVersionForAgreedToGMLicense "$SIMMAC_XCODE_VERSION" ;;
    outdated) write_plist /Library/Preferences/com.apple.dt.Xcode.plist \
        IDELastGMLicenseAgreedTo EA1751 IDEXcodeVersionForAgreedToGMLicense 15.4 ;;
    pending) ;;
    *) echo "unknown Xcode licence state: $1" >&2; return 1 ;;
    esac
}

# Homebrew in PREFIX: "/opt/homebrew" holds its own repository, "/usr/local" keeps it in
# "/usr/local/Homebrew" and links the program into "/usr/local/bin".
install_homebrew() { # prefix
    local prefix=$1 repository=$1
    [[ $prefix == /opt/homebrew ]] || repository=$prefix/Homebrew
    queue_folder "$prefix"/{bin,sbin,etc,include,lib,opt,share,var,Cellar,Caskroom,Frameworks}
    put_tool brew "$repository/bin/brew" "$SIMMAC_HOMEBREW_VERSION"
    queue_file "$prefix/etc/paths" "$prefix/bin"$'\n'"$prefix/sbin"$'\n'
    [[ $repository == "$prefix" ]] || queue_link ../Homebrew/bin/brew "$prefix/bin/brew"
}

# Whether simmac/standins/brew/formulae (or casks) lists NAME.
brew_formula_known() { # name
    local formula _
    while read -r formula _; do [[ $formula == "$1" ]] && return 0; done <"$standin_library/brew/formulae"
    return 1
}
brew_cask_known() { # token
    local cask _
    while IFS='|' read -r cask _; do [[ $cask == "$1" ]] && return 0; done <"$standin_library/brew/casks"
    return 1
}

# A formula of simmac/standins/brew/formulae: its keg in the Cellar, its programs linked into
# the prefix's bin folder. Fails for a formula the table does not know.
brew_install_formula() { # prefix name[=version]
    local prefix=$1 name=${2%%=*} formula version entries entry program
    while read -r formula version entries; do
        [[ $formula == "$name" ]] || continue
        [[ $2 != *=* ]] || version=${2#*=}
        for entry in $entries; do
            program=${entry#*:}
            put_tool "${entry%%:*}" "$prefix/Cellar/$name/$version/bin/$program" "$version"
            queue_link "../Cellar/$name/$version/bin/$program" "$prefix/bin/$program"
        done
        queue_link "../Cellar/$name/$version" "$prefix/opt/$name"
        return 0
    done <"$standin_library/brew/formulae"
    return 1
}

# The entry of TOKEN in simmac/standins/brew/casks, in cask_version, cask_artifact and
# cask_url; fails for a cask the table does not know.
brew_cask_entry() { # token
    local cask version artifact url
    while IFS='|' read -r cask version artifact url; do
        [[ $cask == "$1" ]] || continue
        cask_version=$version cask_artifact=$artifact cask_url=$url
        return 0
    done <"$standin_library/brew/casks"
    return 1
}

# A cask of simmac/standins/brew/casks: an app in /Applications, a program linked into the
# prefix's bin folder, or the JDK of an installer package (only when the Mac is built, as
# root), recorded in the Caskroom. Fails (1) for a cask the table does not know, (2) when
# another app of that name is already there.
brew_install_cask() { # prefix token
    local prefix=$1 token=$2 artifact template program room
    brew_cask_entry "$token" || return 1
    artifact=$cask_artifact
    room="$prefix/Caskroom/$token/$cask_version"
    if [[ $artifact == app:* && -e "/Applications/${artifact#app:}.app" ]]; then
        echo "Error: It seems there is already an App at '/Applications/${artifact#app:}.app'." >&2
        return 2
    fi
    queue_folder "$room"
    case "$artifact" in
    app:*) install_app /Applications "${artifact#app:}" "$cask_version" ;;
    binary:*)
        artifact=${artifact#binary:}
        template=${artifact%%:*}
        program=${artifact#*:}
        put_tool "$template" "$room/$program" "$cask_version"
        queue_link "$room/$program" "$prefix/bin/$program" ;;
    pkg:*)
        artifact=${artifact#pkg:}
        artifact=${artifact#*:}
        install_jdk "${artifact%%:*}|${artifact#*:}|Eclipse Adoptium" ;;
    esac
    return 0
}

# Whether FORMULA (or CASK) is installed in PREFIX; prints its version.
brew_installed_version() { # prefix Cellar|Caskroom name
    local entry
    for entry in "$1/$2/$3"/*; do
        [[ -e $entry ]] || continue
        printf '%s\n' "${entry##*/}"
        return 0
    done
    return 1
}

# A JDK in /Library/Java/JavaVirtualMachines from "folder|version|vendor[|arch[|flags]]", flags
# a comma-separated list of "unlisted" (no JavaVM entry in its Info.plist) and "no-release"
# (its home has no release file).
install_jdk() { # entry
    local folder version vendor arch listing bundle home os_arch REPLY_TEXT=""
    IFS='|' read -r folder version vendor arch listing <<<"$1"
    listing=",$listing,"
    arch=${arch:-$SIMMAC_ARCH}
    bundle=/Library/Java/JavaVirtualMachines/$folder
    home=$bundle/Contents/Home
    put_tool java "$home/bin/java" "$version"
    put_tool java "$home/bin/javac" "$version"
    os_arch=$arch
    [[ $arch == arm64 ]] && os_arch=aarch64
    [[ $listing == *,no-release,* ]] || queue_file "$home/release" "IMPLEMENTOR=\"$vendor\"
JAVA_VERSION=\"$version\"
OS_ARCH=\"$os_arch\"
OS_NAME=\"Darwin\"
"
    plist_begin
    plist_strings $'\t' CFBundleIdentifier "simmac.jdk.${folder%.jdk}" \
        CFBundleName "OpenJDK $version" CFBundleShortVersionString "$version"
    if [[ $listing != *,unlisted,* ]]; then
        REPLY_TEXT+=$'\t<key>JavaVM</key>\n\t<dict>\n'
        plist_strings $'\t\t' JVMPlatformVersion "$version" JVMVendor "$vendor" JVMVersion "$version"
        REPLY_TEXT+=$'\t</dict>\n'
    fi
    plist_end
    queue_file "$bundle/Contents/Info.plist" "$REPLY_TEXT"
}

# A Python from "uv:3.12.8", "pyenv:3.11.9", "python.org:3.12.8" or "conda:3.12.2" (the root
# Python of ~/miniconda3), for the user at HOME.
install_python() { # entry home
    local kind=${1%%:*} version=${1#*:} home=$2 short dir machine=aarch64
    short=${version%.*}
    [[ $SIMMAC_ARCH == arm64 ]] || machine=x86_64
    case "$kind" in
    uv) dir="$home/.local/share/uv/python/cpython-$version-macos-$machine-none/bin" ;;
    pyenv) dir="$home/.pyenv/versions/$version/bin" ;;
    conda)
        dir="$home/miniconda3/bin"
        queue_folder "$home/miniconda3/lib/python$short" ;;
    python.org)
        dir=/Library/Frameworks/Python.framework/Versions/$short/bin
        queue_link "$short" /Library/Frameworks/Python.framework/Versions/Current ;;
    *) echo "unknown Python kind: $1" >&2; return 1 ;;
    esac
    put_tool python "$dir/python$short" "$version"
    queue_link "python$short" "$dir/python3"
    [[ $kind == python.org ]] || queue_link "python$short" "$dir/python"
}
