#!/usr/bin/env bash
# Authenticode-signs an exe the one way the project signs: scripts/package
# for releases, and the trust suite for Windows' own check of the result.
source "$(dirname "$0")/common.sh"

usage() {
  cat <<'EOF2'
Usage: scripts/lib/sign_exe.sh IN.exe OUT.exe NAME KEY SECRET_FILE CHAIN.pem MODULE.so TIMESTAMP_URL

All eight arguments are always given; the last three may be empty. KEY is a
.p12/.pfx file, or a PKCS#11 URI with the signing certificate and its
intermediates in CHAIN.pem and the token's library in MODULE.so (both empty
for a .p12). An empty TIMESTAMP_URL signs without a timestamp. The secret
reaches osslsigncode as a file, never as an argument. On failure: exit 1,
the reason on stderr's first line, then the tool's own lines, each after
"  | ".

  -h, --help  show this text
EOF2
}
case ${1:-} in
  -h | --help) usage; exit 0 ;;
esac
[ $# -eq 8 ] || usage_error "eight arguments expected, got $#"
in=$1 out=$2 name=$3 key=$4 secret=$5 certs=$6 module=$7 timestamp=$8

case $key in
  pkcs11:*) how=(-pkcs11module "$module" -certs "$certs" -key "$key") ;;
  *) how=(-pkcs12 "$key") ;;
esac
[ -z "$timestamp" ] || how+=(-ts "$timestamp")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
osslsigncode sign "${how[@]}" -readpass "$secret" -h sha256 -n "$name" -in "$in" -out "$out" >"$log" 2>&1 ||
  status=$?
[ "$status" -ne 0 ] || [ ! -s "$out" ] || exit 0

reason="signing failed"
if grep -q "PIN incorrect\|PIN_LEN_RANGE\|PIN_LOCKED" "$log"; then
  reason="the token refused the PIN"
elif grep -q "No matching initialized token\|object not found\|private key was not found" "$log"; then
  reason="no token holds the key $key (is the token plugged in, and the URI right?)"
elif grep -q "key values mismatch\|consistency of a private key" "$log"; then
  reason="the key does not match the certificate in ${certs:-$key}"
elif [ -n "$timestamp" ] && grep -q -i "timestamp" "$log"; then
  reason="the timestamp server $timestamp gave no timestamp; nothing was packed unstamped"
elif grep -q -i "mac verify\|invalid password" "$log"; then
  reason="cannot open $key with that password"
fi
echo "$reason" >&2
grep -v '^\s*$' "$log" | sed 's/^/  | /' >&2
exit 1
