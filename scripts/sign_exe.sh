#!/usr/bin/env bash
# Authenticode-signs a Windows program (SHA-256) with osslsigncode:
#   sign_exe.sh --check     checks that the certificate opens with its password
#   sign_exe.sh IN OUT      writes OUT, the signed IN
# Takes the certificate from the environment:
#   ORVANTIS_SIGN_PKCS12          a PKCS#12 file with the certificate and its key
#   ORVANTIS_SIGN_PASSWORD_FILE   a file whose first line is its password
#   ORVANTIS_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamping server
# The password is only ever read from its file, never passed on a command line.
set -euo pipefail

fail() {
  echo "sign_exe: $*" >&2
  exit 1
}

certificate="${ORVANTIS_SIGN_PKCS12:?ORVANTIS_SIGN_PKCS12 names no certificate}"
password_file="${ORVANTIS_SIGN_PASSWORD_FILE:?ORVANTIS_SIGN_PASSWORD_FILE names no password file}"
[[ -f $certificate && -r $certificate ]] ||
  fail "cannot read the signing certificate \"$certificate\" (ORVANTIS_SIGN_PKCS12)"
[[ -f $password_file && -r $password_file ]] ||
  fail "cannot read the password file \"$password_file\" (ORVANTIS_SIGN_PASSWORD_FILE)"

check_certificate() {
  local reason
  # Certificates exported by older Windows use ciphers that OpenSSL 3 keeps in
  # its legacy provider.
  if reason="$(openssl pkcs12 -in "$certificate" -passin "file:$password_file" -noout 2>&1)" ||
    openssl pkcs12 -legacy -in "$certificate" -passin "file:$password_file" -noout >/dev/null 2>&1; then
    return 0
  fi
  if grep -qi "invalid password" <<<"$reason"; then
    fail "wrong password for the signing certificate \"$certificate\" (the first line of \"$password_file\")"
  fi
  fail "\"$certificate\" is not a PKCS#12 certificate that OpenSSL can read"
}

check_certificate
[[ $# -eq 1 && $1 == --check ]] && exit 0
[[ $# -eq 2 ]] || fail "usage: sign_exe.sh --check | sign_exe.sh IN OUT"

command=(osslsigncode sign -pkcs12 "$certificate" -readpass "$password_file" -h sha256
  -n "Orvantis Demo" -in "$1" -out "$2")
[[ -z ${ORVANTIS_SIGN_TIMESTAMP_URL:-} ]] || command+=(-ts "$ORVANTIS_SIGN_TIMESTAMP_URL")
if ! log="$("${command[@]}" 2>&1)"; then
  rm -f "$2"
  echo "$log" >&2
  fail "osslsigncode could not sign $1"
fi
