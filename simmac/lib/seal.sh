# The code seal of the simulated Mac: what the fixture signing script writes into an app bundle
# and what the codesign and spctl stand-ins read back. Installed as /var/simmac/seal.sh; the
# build's fixture script sources it from the repository.
#
# The seal is Contents/_CodeSignature/simmac-seal, lines of KEY=VALUE:
#   identifier=<bundle identifier>   team=<Developer ID team>   notarized=yes|no
#   digest=<SHA-256 over every file and link of the bundle outside _CodeSignature>
# A file added, removed or changed after signing changes the digest.
# shellcheck shell=bash

seal_file() { # bundle -> REPLY
    REPLY=$1/Contents/_CodeSignature/simmac-seal
}

# The digest of a bundle's contents: each file's SHA-256 and path, each link's path and target,
# in byte order of the lines.
bundle_digest() { # bundle -> REPLY
    local listing
    listing=$(cd -- "$1" && find . -path ./Contents/_CodeSignature -prune -o \
        \( -type l -printf 'link %p -> %l\n' \) -o \( -type f -exec sha256sum -- {} + \) |
        LC_ALL=C sort) || return 1
    REPLY=$(printf '%s\n' "$listing" | sha256sum)
    REPLY=${REPLY%% *}
}

# Reads the seal into seal_identifier, seal_team, seal_notarized and seal_digest; fails when
# the bundle has none. Values are kept as text, never run.
read_seal() { # bundle
    local file key value
    seal_identifier="" seal_team="" seal_notarized=no seal_digest=""
    seal_file "$1"
    file=$REPLY
    [[ -f $file && ! -L $file ]] || return 1
    while IFS='=' read -r key value; do
        case "$key" in
        identifier) seal_identifier=$value ;;
        team) seal_team=$value ;;
        notarized) seal_notarized=$value ;;
        digest) seal_digest=$value ;;
        esac
    done <"$file"
    [[ -n $seal_digest ]]
}

# Whether the bundle's contents are those that were sealed.
seal_intact() { # bundle
    bundle_digest "$1" || return 1
    [[ $REPLY == "$seal_digest" ]]
}

# Signs a bundle: writes its seal.
write_seal() { # bundle identifier team notarized(yes|no)
    bundle_digest "$1" || return 1
    local digest=$REPLY
    mkdir -p -- "$1/Contents/_CodeSignature"
    seal_file "$1"
    printf 'identifier=%s\nteam=%s\nnotarized=%s\ndigest=%s\n' "$2" "$3" "$4" "$digest" >"$REPLY"
}

# ---- Installer packages ----------------------------------------------------------------------
# A package of the simulated Mac (what the package fixture script writes, and the installer and
# pkgutil stand-ins read) is a text header, a blank line, then a tar archive of what it installs:
#   simmac-package 1
#   identifier: <package identifier>      title: <the name installer shows>
#   install-location: <folder the archive is unpacked into>
#   signer: <certificate holder's name>   team: <Developer ID team>   (both absent: unsigned)
#   signed-at: <time>   notarized: yes|no
#   payload-digest: <SHA-256 of the archive when it was signed>
# An archive changed after signing no longer matches its digest.

# Reads the header of PACKAGE into package_header_length (bytes up to the archive) and the
# package_* fields; fails for anything else. Values are kept as text, never run.
read_package() { # package
    local line LC_ALL=C
    package_header_length=0 package_identifier="" package_title="" package_location=""
    package_signer="" package_team="" package_signed_at="" package_notarized=no
    package_digest=""
    [[ -f $1 && -r $1 ]] || return 1
    {
        IFS= read -r -n 256 line && [[ $line == "simmac-package 1" ]] || return 1
        package_header_length=$((${#line} + 1))
        while IFS= read -r -n 256 line; do
            package_header_length=$((package_header_length + ${#line} + 1))
            ((package_header_length < 4096)) || return 1
            case "$line" in
            "") [[ -n $package_location ]]; return ;;
            "identifier: "*) package_identifier=${line#*: } ;;
            "title: "*) package_title=${line#*: } ;;
            "install-location: "*) package_location=${line#*: } ;;
            "signer: "*) package_signer=${line#*: } ;;
            "team: "*) package_team=${line#*: } ;;
            "signed-at: "*) package_signed_at=${line#*: } ;;
            "notarized: "*) package_notarized=${line#*: } ;;
            "payload-digest: "*) package_digest=${line#*: } ;;
            esac
        done
        return 1
    } <"$1"
}

# The SHA-256 of the archive of a package whose header was read.
package_payload_digest() { # package -> REPLY
    REPLY=$(tail -c +$((package_header_length + 1)) -- "$1" | sha256sum) || return 1
    REPLY=${REPLY%% *}
}

# The archive of a package: the entries of the folder FROM at its top (the folder itself left
# out, so that unpacking leaves the install location's own owner and mode alone).
package_archive() { # from -> standard output
    local entries=("$1"/*)
    tar -c -f - -C "$1" --owner=0 --group=0 --numeric-owner --sort=name --mtime=@1760000000 \
        -- "${entries[@]##*/}"
}

# Writes PACKAGE from the folder FROM. Signed when TEAM is given: the header carries the signer
# and the archive's digest.
write_package() { # package from identifier title location [signer team notarized]
    local payload
    payload=$(mktemp) || return 1
    package_archive "$2" >"$payload" || { rm -f "$payload"; return 1; }
    {
        printf 'simmac-package 1\nidentifier: %s\ntitle: %s\ninstall-location: %s\n' "$3" "$4" "$5"
        if [[ -n ${7:-} ]]; then
            printf 'signer: %s\nteam: %s\nsigned-at: 2025-10-22 09:12:44 +0000\nnotarized: %s\n' \
                "$6" "$7" "${8:-yes}"
            REPLY=$(sha256sum <"$payload")
            printf 'payload-digest: %s\n' "${REPLY%% *}"
        fi
        printf '\n'
        cat "$payload"
    } >"$1.partial" && mv -- "$1.partial" "$1"
    local status=$?
    rm -f "$payload"
    return $status
}
