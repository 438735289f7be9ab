#!/usr/bin/env bash
# A throwaway code-signing certificate for the release tests, valid two days:
#   make_throwaway_signer.sh DIR
# writes DIR/signer.key, DIR/signer.pem (the certificate, for osslsigncode verify
# -CAfile), DIR/password (a fresh random password) and DIR/signer.p12 (certificate
# and key under that password), which scripts/release.sh signs with:
#   ORVANTIS_SIGN_PKCS12=DIR/signer.p12 ORVANTIS_SIGN_PASSWORD_FILE=DIR/password
set -euo pipefail
dir="$1"
mkdir -p "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/signer.key" -out "$dir/signer.pem" \
  -days 2 -subj "/CN=OrvantisDemo throwaway signer" -addext "keyUsage=digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
printf 'throwaway-%s\n' "$(openssl rand -hex 8)" >"$dir/password"
openssl pkcs12 -export -in "$dir/signer.pem" -inkey "$dir/signer.key" -out "$dir/signer.p12" \
  -passout "file:$dir/password"
