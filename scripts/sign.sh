#!/usr/bin/env bash
# scripts/sign.sh DIST   signs the DLL and the Windows try tool in DIST
#
# With BRANTLECOVE_SIGN_PKCS12 naming a PKCS#12 file (the certificate and
# its key), signs DIST/brantlecove.dll and DIST/brantlecove-try.exe with
# Authenticode (SHA-256) and packs the zip and SHA256SUMS again from the
# signed files. The password is read from the file that
# BRANTLECOVE_SIGN_PASSWORD_FILE names, by osslsigncode itself, so that it
# stands on no command line. BRANTLECOVE_SIGN_TIMESTAMP, if set, is the
# URL of an RFC 3161 timestamp server. Without BRANTLECOVE_SIGN_PKCS12 it
# does nothing: unsigned is the default, and reproducible.
#
# DIST changes only once every file is signed. The zip's time is the
# unsigned one's: SOURCE_DATE_EPOCH when set, else cmake/source-date.
set -euo pipefail

fail() {
  echo "sign.sh: $1" >&2
  exit 1
}

(($# == 1)) || fail "usage: scripts/sign.sh DIST"
dist=$1
[[ -n ${BRANTLECOVE_SIGN_PKCS12:-} ]] || exit 0
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -n ${SOURCE_DATE_EPOCH:-} ]] ||
  SOURCE_DATE_EPOCH=$("$root/scripts/python" "$root/scripts/release.py" --source-date "$root" 2>/dev/null)
export SOURCE_DATE_EPOCH
pkcs12=$BRANTLECOVE_SIGN_PKCS12
password_file=${BRANTLECOVE_SIGN_PASSWORD_FILE:-}
[[ -f $pkcs12 && -r $pkcs12 ]] || fail "BRANTLECOVE_SIGN_PKCS12: no readable file $pkcs12"
[[ -n $password_file ]] || fail "BRANTLECOVE_SIGN_PASSWORD_FILE must name the file that holds the PKCS#12 password"
[[ -f $password_file && -r $password_file ]] || fail "BRANTLECOVE_SIGN_PASSWORD_FILE: no readable file $password_file"
zips=("$dist"/brantlecove-*-win32*.zip)
if [[ ! -f ${zips[0]} ]] || ((${#zips[@]} != 1)); then
  fail "$dist holds no single brantlecove-*-win32*.zip"
fi
[[ -f $dist/BUILDINFO.txt ]] || fail "$dist holds no BUILDINFO.txt"
# release.py marks a modified tree's zip again from BUILDINFO.txt.
zip_name=$(basename "${zips[0]}")
zip_name=${zip_name/-modified.zip/.zip}

"$root/scripts/need_packages.sh" osslsigncode

timestamp=()
[[ -z ${BRANTLECOVE_SIGN_TIMESTAMP:-} ]] || timestamp=(-ts "$BRANTLECOVE_SIGN_TIMESTAMP")
signed=$(mktemp -d "${TMPDIR:-/tmp}/brantlecove-sign.XXXXXX")
trap 'rm -rf "$signed"' EXIT
for file in brantlecove.dll brantlecove-try.exe; do
  if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 -n brantlecove "${timestamp[@]}" \
    -in "$dist/$file" -out "$signed/$file" >"$signed/log" 2>&1; then
    sed 's/^/  /' "$signed/log" >&2
    fail "signing $file failed; $dist is left as it was"
  fi
done
# The packer empties DIST first, so what it reads from there is copied out.
cp "$dist/BUILDINFO.txt" "$signed/BUILDINFO.txt"
"$root/scripts/python" "$root/scripts/release.py" "$dist" "$signed/brantlecove.dll" "$signed/brantlecove-try.exe" \
  "$root/resources/README.txt" "$root/LICENSE" "$signed/BUILDINFO.txt" "$zip_name"
echo "signed: brantlecove.dll and brantlecove-try.exe, the zip's DLL and SHA256SUMS with them," \
  "by $(basename "$pkcs12")${BRANTLECOVE_SIGN_TIMESTAMP:+, timestamped by $BRANTLECOVE_SIGN_TIMESTAMP}"
