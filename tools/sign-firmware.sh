#!/usr/bin/env bash
# Signs a firmware archive for the instrument's update:
#   tools/sign-firmware.sh PRIVATE_KEY.pem firmware_qov_vNN.NN.NN.tar.gz
# writes firmware_qov_vNN.NN.NN.sig beside the archive: the Base64 (lines of 64) of an RSA
# signature with SHA-256 over the line "SHA256(firmware_qov_vNN.NN.NN.tar.gz)= <hex digest>\n".
# The line always names the archive by its canonical name, whatever the file is called.
set -euo pipefail
if [[ $# -ne 2 ]]; then
    echo "usage: $0 PRIVATE_KEY.pem ARCHIVE" >&2
    exit 2
fi
key="$1"
archive="$2"
name="$(basename "$archive")"
if [[ ! "$name" =~ ^firmware_qov_v([0-9][0-9]\.[0-9][0-9]\.[0-9][0-9])\.tar\.gz$ ]]; then
    echo "$0: the archive must be called firmware_qov_vNN.NN.NN.tar.gz" >&2
    exit 2
fi
version="${BASH_REMATCH[1]}"
digest="$(sha256sum "$archive" | cut -d' ' -f1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'SHA256(firmware_qov_v%s.tar.gz)= %s\n' "$version" "$digest" > "$work/message"
openssl dgst -sha256 -sign "$key" -out "$work/signature" "$work/message"
openssl base64 -in "$work/signature" -out "$(dirname "$archive")/firmware_qov_v$version.sig"
