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
