# shellcheck shell=bash disable=SC2154 # value, stage: scripts/package's
# Authenticode signing for scripts/package: its options (signing_option),
# what they and the certificate must be before any build starts
# (signing_preflight, with check_certificate.py), the password file the
# tools read (signing_secret) and the signing itself (sign). The key, its
# certificates, the token's library, the timestamp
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
# a mistake costs seconds rather than a build: the options, the files given,
# and the certificate, as Windows would judge the signature made with it.
# Then what signing runs is installed.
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
      readable_file --pkcs11-module "$module"
      readable_file --certs "$certs" ;;
    *)
      [ -z "$certs" ] || usage_error "--certs goes with a PKCS#11 URI; a .p12 holds its own certificates"
      [ -z "$module" ] || usage_error "--pkcs11-module goes with a PKCS#11 URI"
      readable_file --sign "$key"
      if LC_ALL=C grep -qa -- '-----BEGIN ' "$key"; then
        refuse_file --sign "$key" "a PEM file, not a .p12; make one with openssl pkcs12 -export -inkey KEY.pem \
-in CERT.pem -certfile INTERMEDIATES.pem -out signer.p12"
      fi ;;
  esac
  case $timestamp in
    "" | http://?* | https://?*) ;;
    *) usage_error "--timestamp needs an http:// or https:// address, not '$timestamp'" ;;
  esac
  if [ -n "$password_file" ]; then
    readable_file --password-file "$password_file"
    # As ssh refuses a private key that others may read: a secret they can
    # read (or replace) is not one.
    local mode
    mode=$(stat -L -c %a -- "$password_file")
    if (( 8#$mode & 8#077 )); then
      refuse_file --password-file "$password_file" "mode $mode lets group or others at it; \
chmod 600 $(printf %q "$password_file") makes it yours alone"
    fi
  elif [ -z "$sign_password" ]; then
    usage_error "--sign needs --password-file or LAUNCHER_SIGN_PASSWORD"
  fi

  # Only signing happens outside the build root, where the token and its
  # vendor's library are.
  local jobs=(sign)
  [ "${key#pkcs11:}" = "$key" ] || jobs+=(sign-token)
  ensure_packages_for "${jobs[@]}"
  check_certificate
  if [ -z "$timestamp" ]; then
    echo "scripts/package: warning: no --timestamp, so the signature stops verifying when the certificate" \
      "expires, on $expires" >&2
  fi
}

# Refuses the file $2 given to option $1, for the reason $3: status 1.
refuse_file() {
  echo "scripts/package: $1: $2: $3" >&2
  exit 1
}

# Refuses the file $2 given to option $1 if it is not there or cannot be read.
readable_file() {
  if [ ! -e "$2" ]; then
    refuse_file "$1" "$2" "no such file"
  elif [ -d "$2" ]; then
    refuse_file "$1" "$2" "a folder, not a file"
  elif ! : 2>/dev/null <"$2"; then
    refuse_file "$1" "$2" "cannot be read"
  fi
}

# Checks the signing certificate (the .p12's, or the first in --certs with
# the rest of that chain after it) with check_certificate.py, and sets
# `expires` to its last day and, for a .p12, `signer` to its certificate,
# the one whose key the .p12 holds (found by the key: not every tool marks
# it). For a .p12 this needs its password; its key leaves it only as the
# public half, through a pipe.
signer=""
check_certificate() {
  local option=--certs file=$certs checked=$certs against=()
  signing_check=$(mktemp -d)
  trap 'rm -rf "$signing_check"' EXIT
  if [ "${key#pkcs11:}" = "$key" ]; then
    option=--sign file=$key checked="$signing_check/certs.pem"
    if ! p12 -nokeys -out "$checked" 2>/dev/null; then
      p12_legacy=(-legacy)
      p12 -nokeys -out "$checked" 2>"$signing_check/log" || refuse_file --sign "$key" "$(p12_problem)"
    fi
    p12 -nocerts -nodes 2>/dev/null | openssl pkey -pubout -out "$signing_check/key.pem" 2>/dev/null ||
      refuse_file --sign "$key" "holds no private key; export it again with the key"
    against=(--key "$signing_check/key.pem" --leaf "$signing_check/signer.pem")
  fi
  expires=$("$PYTHON" "$ROOT/scripts/lib/check_certificate.py" "$checked" "${against[@]}" 2>"$signing_check/log") ||
    refuse_file "$option" "$file" "$(grep -m 1 . "$signing_check/log")"
  [ ! -f "$signing_check/signer.pem" ] || signer=$(cat "$signing_check/signer.pem")
  rm -rf "$signing_check"
  trap - EXIT
}

# Why openssl could open the .p12 neither way, from its log.
p12_problem() {
  if openssl x509 -inform DER -noout -in "$key" 2>/dev/null; then
    echo "a certificate alone, without its key; --sign takes the .p12 that holds both"
  elif grep -q -i "mac verify" "$signing_check/log"; then
    echo "cannot open it with that password"
  else
    echo "not a .p12 (PKCS#12) file"
  fi
}

# openssl pkcs12 on the .p12, with its password from the password file or,
# from the variable, through a pipe that the shell's own printf fills: never
# in an argument or in openssl's environment. A .p12 made by OpenSSL 1.x (as
# many CA downloads still are) is encrypted with RC2-40, which OpenSSL 3
# reads only with -legacy, in p12_legacy; osslsigncode reads both kinds.
p12_legacy=()
p12() {
  if [ -n "$password_file" ]; then
    openssl pkcs12 "${p12_legacy[@]}" -in "$key" -passin "file:$password_file" "$@"
  else
    openssl pkcs12 "${p12_legacy[@]}" -in "$key" -passin fd:3 "$@" 3< <(printf '%s' "$sign_password")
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
    *) printf '%s\n' "$signer" > "$chain" ;;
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
    # What it says of the chain's copy, it says of the operator's file.
    local why
    why=$(cat "$log")
    fail_signing "the signed exe failed its check: ${why//"$chain"/${certs:-$key}}"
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
