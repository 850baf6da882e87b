# shellcheck shell=bash disable=SC2154 # value, stage: scripts/package's
# Authenticode signing for scripts/package: its options (signing_option),
# what they must be before any build starts (signing_preflight), the
# password file the tools read (signing_secret) and the signing itself
# (sign). The key, its certificates, the token's library, the timestamp
# server and the password file are in key, certs, module, timestamp and
# password_file; a password given in LAUNCHER_SIGN_PASSWORD is in
# sign_password, which the command takes before it sources anything.
# Uses the command's option_value and path_value, and its stage folder.

key=""
certs=""
module=""
timestamp=""
password_file=""

# Takes the signing option $1 with its value $2; the caller shifts both.
signing_option() {
  case $1 in
    --sign)
      # A PKCS#11 URI names a key on a token; anything else is a file.
      case ${2:-} in
        pkcs11:*) key=$2 ;;
        *) path_value "$@"; key=$value ;;
      esac ;;
    --certs) path_value "$@"; certs=$value ;;
    --pkcs11-module) path_value "$@"; module=$value ;;
    --timestamp) option_value "$@"; timestamp=$value ;;
    --password-file) path_value "$@"; password_file=$value ;;
  esac
}

# Everything that signing needs is checked here, before the builds, so that
# a mistake costs seconds rather than a build; then what signing runs is
# installed.
signing_preflight() {
  if [ -z "$key" ]; then
    [ -z "$password_file" ] || usage_error "--password-file goes with --sign"
    [ -z "$certs" ] || usage_error "--certs goes with --sign"
    [ -z "$module" ] || usage_error "--pkcs11-module goes with --sign"
    [ -z "$timestamp" ] || usage_error "--timestamp goes with --sign"
    return 0
  fi
  case $key in
    pkcs11:*)
      # The PIN is a secret: a URI is an argument, which any user can read.
      case ";${key#pkcs11:}" in
        *[\;?\&]pin-value=* | *[\;?\&]pin-source=*)
          usage_error "no PIN in the URI, please: use --password-file or LAUNCHER_SIGN_PASSWORD" ;;
      esac
      [ -n "$certs" ] || usage_error "--sign with a PKCS#11 URI needs --certs CHAIN.pem"
      [ -n "$module" ] || usage_error "--sign with a PKCS#11 URI needs --pkcs11-module LIB.so"
      [ -f "$module" ] || usage_error "--pkcs11-module: no such library: $module"
      [ -r "$certs" ] || usage_error "--certs: cannot read $certs" ;;
    *)
      [ -r "$key" ] || usage_error "--sign: cannot read $key"
      [ -z "$certs" ] || usage_error "--certs goes with a PKCS#11 URI; a .p12 holds its own certificates"
      [ -z "$module" ] || usage_error "--pkcs11-module goes with a PKCS#11 URI" ;;
  esac
  case $timestamp in
    "" | http://?* | https://?*) ;;
    *) usage_error "--timestamp needs an http:// or https:// address, not '$timestamp'" ;;
  esac
  if [ -n "$password_file" ]; then
    [ -r "$password_file" ] || usage_error "--password-file: cannot read $password_file"
  elif [ -z "$sign_password" ]; then
    usage_error "--sign needs --password-file or LAUNCHER_SIGN_PASSWORD"
  fi

  # Only signing happens outside the build root, where the token and its
  # vendor's library are.
  local jobs=(sign)
  [ "${key#pkcs11:}" = "$key" ] || jobs+=(sign-token)
  ensure_packages_for "${jobs[@]}"
  if [ -z "$timestamp" ]; then
    echo "scripts/package: warning: no --timestamp, so the signature stops verifying when the certificate expires" >&2
  fi
}

# The tools read a secret from a file only: one private to this run, in the
# stage folder, when the password came in the variable.
signing_secret() {
  if [ -n "$key" ] && [ -z "$password_file" ]; then
    password_file="$stage/password"
    (umask 077 && printf '%s' "$sign_password" > "$password_file")
  fi
}

# Signs the exe $1 in place with the key and certificates given, then checks
# the result; on any failure it says why and ends the run with status 1.
sign() {
  local exe=$1 secret=$password_file chain="$stage/chain.pem" log="$stage/sign.log"
  case $key in
    pkcs11:*) cp "$certs" "$chain" ;;
    *)
      # A .p12 made by OpenSSL 1.x (as many CA downloads still are) is
      # encrypted with RC2-40, which OpenSSL 3 reads only when asked for its
      # legacy algorithms; osslsigncode reads both kinds.
      if ! openssl pkcs12 -in "$key" -passin "file:$secret" -clcerts -nokeys -out "$chain" 2>"$log" &&
        ! openssl pkcs12 -legacy -in "$key" -passin "file:$secret" -clcerts -nokeys -out "$chain" 2>"$log"; then
        fail_signing "cannot open $key with that password" "$log"
      fi ;;
  esac
  local status=0
  bash "$ROOT/scripts/lib/sign_exe.sh" "$exe" "$stage/signed.exe" "$LAUNCHER_CAPTION" "$key" "$secret" "$certs" \
    "$module" "$timestamp" 2>"$log" || status=$?
  rm -f "$stage/password"
  if [ "$status" -ne 0 ]; then
    echo "scripts/package: $(head -n 1 "$log")" >&2
    tail -n +2 "$log" >&2
    exit 1
  fi
  local checks=()
  [ -z "$timestamp" ] || checks=(--timestamp)
  if ! "$PYTHON" "$ROOT/scripts/lib/check_signature.py" "$stage/signed.exe" "$chain" "${checks[@]}" 2>"$log"; then
    fail_signing "the signed exe failed its check: $(cat "$log")"
  fi
  # The signature must be all that signing added, so that a release can be
  # tied to the unsigned build of its commit.
  osslsigncode remove-signature -in "$stage/signed.exe" -out "$stage/stripped.exe" >"$log" 2>&1 ||
    fail_signing "cannot remove the signature again" "$log"
  cmp -s "$stage/stripped.exe" "$exe" ||
    fail_signing "the signed exe without its signature differs from the unsigned one"
  mv "$stage/signed.exe" "$exe"
}

# Says why signing failed, with the tool's own lines from log $2 if given,
# and ends the run.
fail_signing() {
  echo "scripts/package: $1" >&2
  [ -z "${2:-}" ] || grep -v '^\s*$' "$2" | sed 's/^/  | /' >&2
  exit 1
}
