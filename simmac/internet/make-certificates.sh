#!/usr/bin/env bash
# Makes the simulated internet's authority and its server certificate, which names every host
# of the hostnames file:
#   make-certificates.sh OUT-DIR HOSTNAMES-FILE
# Writes ca.pem, server.pem and server.key into OUT-DIR. The authority is trusted only inside
# simulated Macs (their CA bundle); its key is discarded once the certificate is signed. The
# server key is readable by the simulated Mac's user, who runs the server.
set -euo pipefail
out=$1
hostnames=$2
mkdir -p "$out"
work=$(mktemp -d "$out/.making-XXXXXX")
trap 'rm -rf "$work"' EXIT

names=()
while read -r host _; do
    [[ -z $host || $host == \#* ]] && continue
    [[ $host =~ ^[a-z0-9.-]+$ ]] || { echo "invalid host name: $host" >&2; exit 1; }
    names+=("DNS:$host")
done <"$hostnames"
san=$(IFS=,; printf '%s' "${names[*]}")

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 3650 \
    -subj "/CN=Simulated Internet Authority" -keyout "$work/ca.key" -out "$work/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 \
    -subj "/CN=simulated internet" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf '%s\n' "subjectAltName=$san" "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$work/extensions"
openssl x509 -req -sha256 -days 825 -in "$work/server.csr" -CA "$work/ca.pem" \
    -CAkey "$work/ca.key" -set_serial "0x$(openssl rand -hex 8)" -extfile "$work/extensions" \
    -out "$work/server.pem" 2>/dev/null
chmod 0644 "$work/ca.pem" "$work/server.pem" "$work/server.key"
mv -f "$work/ca.pem" "$work/server.pem" "$work/server.key" "$out/"
