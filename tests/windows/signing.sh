#!/usr/bin/env bash
# Signing with a throwaway self-signed certificate (openssl): scripts/sign
# signs both programs of dist/ (copies), makensis with ICTAG_SIGN_COMMAND
# signs the installer and the uninstaller that it holds, and each signature
# passes `osslsigncode verify` against that certificate. The uninstaller is
# checked as the installer puts it on the disk, installed silently into a
# fresh Wine prefix of its own. dist/ itself stays unsigned.
#   signing.sh DIST_DIR INSTALLER_NSI WORK_DIR
set -euo pipefail
dist=$1
nsi=$2
dir=$3
here=$(cd "$(dirname "$0")" && pwd)
sign=$here/../../scripts/sign
source "$here/../../scripts/wine-env"
rm -rf "$dir"
mkdir -p "$dir"
trap 'wineserver -k 2>/dev/null || true' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=ICTag Dirora test signer" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null || fail "openssl cannot make a certificate"
export ICTAG_SIGN_CERT=$dir/cert.pem ICTAG_SIGN_KEY=$dir/key.pem
verify() {
  local out
  out=$(osslsigncode verify -CAfile "$dir/cert.pem" -in "$1" 2>&1) || fail "$(basename "$1"): $out"
  grep -q 'Signature verification: ok' <<<"$out" || fail "$(basename "$1"): $out"
  echo "$(basename "$1"): $(grep -m1 'Subject:' <<<"$out" | sed 's/^ *//'), signature verification: ok"
}
unsigned() { ! osslsigncode verify -CAfile "$dir/cert.pem" -in "$1" >/dev/null 2>&1; }

for p in ictag.exe ictag-dirora.exe; do
  unsigned "$dist/$p" || fail "dist/$p is signed, though unsigned is the default"
  cp "$dist/$p" "$p"
done
"$sign" ictag.exe ictag-dirora.exe >/dev/null
verify ictag.exe
verify ictag-dirora.exe
# Signed again: one signature, the new one (no nesting).
"$sign" ictag.exe >/dev/null
verify ictag.exe
[ "$(osslsigncode extract-signature -in ictag.exe -out sig.der >/dev/null 2>&1 && openssl pkcs7 -inform DER -in sig.der -print_certs 2>/dev/null | grep -c '^subject=')" = 1 ] ||
  fail "signing twice left more than one certificate"
# A program that is no PE file is refused, and left as it was.
printf 'not a program' >bad.exe
! "$sign" bad.exe 2>/dev/null || fail "scripts/sign signed a file that is no program"
[ "$(cat bad.exe)" = "not a program" ] || fail "scripts/sign changed a file it could not sign"

unsigned "$(ls "$dist"/*-setup.exe)" || fail "the installer of dist/ is signed"
makensis -V2 -INPUTCHARSET UTF8 "-DICTAG_SIGN_COMMAND=bash $sign" "-DICTAG_OUTFILE=$dir/setup.exe" "$nsi" >makensis.log 2>&1 ||
  { cat makensis.log; fail "makensis with signing failed"; }
verify setup.exe

ictag_wine_start "$dir"
ictag_wine "$(winepath_of "$dir/setup.exe")" /S || fail "the signed installer did not install ($?)"
wineserver -w
verify "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/ICTag Dirora/uninstall.exe"
echo "the programs, the installer and its uninstaller are signed"
