# shellcheck shell=bash
# Shared by the scripts: where the project is (ROOT) and the suites' Python
# (PYTHON); usage errors (usage_error); installing what the machine lacks,
# Debian 12 or 13 (PACKAGES, ensure_packages_for); running a command
# quietly unless it fails (quietly); building a preset (build_preset); and
# one script at a time in the build folder (lock_build_folder).
set -Eeuo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# One rule for every command's exit status: 0 when done, 2 for a usage error
# (usage_error), and 1 for any refusal or failure, whatever status the step
# that failed had.
trap 'exit 1' ERR

# The Python of the suites and the benchmark; it finds their shared modules
# (tests/support) itself, as in CTest's runs.
# shellcheck disable=SC2034 # used by the scripts that source this
PYTHON=$ROOT/scripts/lib/python

# The command-line convention of every command here, on the shell side
# (scripts/lib/command.py is the Python's): -h/--help prints the usage
# (the script's own usage function) on stdout and exits 0; a wrong argument
# is a usage error; a failure prints "NAME: what went wrong" and exits 1.
# NAME is the script as the checkout names it: scripts/test,
# scripts/lib/sign_exe.sh.
COMMAND=$(realpath -s --relative-to="$ROOT" -- "$0")

# A usage error: what is wrong, the usage line and where to read the rest,
# on stderr; exit 2.
usage_error() {
  echo "$COMMAND: $1" >&2
  ! declare -F usage >/dev/null || usage | sed -n 1p >&2
  echo "Try '$COMMAND --help'." >&2
  exit 2
}

# Installs the named Debian packages that are not installed yet.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Two of our scripts started at once take turns here, by a lock on apt's
  # lists folder itself (no file of ours in it). Another program's apt-get
  # update (a fresh machine's daily timer, cloud-init) makes ours fail at
  # once, so it is tried again for a while; for dpkg's lock apt waits itself.
  # shellcheck disable=SC2016 # the inner shell expands them
  "${sudo[@]}" flock /var/lib/apt/lists env DEBIAN_FRONTEND=noninteractive bash -c \
    'for try in {1..30}; do
       apt-get update -qq && break
       [ "$try" -lt 30 ] || exit 1
       sleep 5
     done
     apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "$@" >&2' bash "${missing[@]}"
}

# The Debian packages each job needs, in one table; a script installs its
# jobs' with `ensure_packages_for JOB...`.
declare -A PACKAGES=(
  [build]="cmake ninja-build g++ python3 libgtest-dev liburiparser-dev libicu-dev pkg-config
    g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 musl-dev"
  # Wine, a display with a window manager, a Wayland compositor, Chromium
  # and the dialogs; the signing kit (a SoftHSM2 token through the PKCS#11
  # engine); Node, which the host check is cross-checked against; a static
  # shell and strace for the launcher in an otherwise empty root; qemu-user,
  # which runs the aarch64 launcher and makes the arm64 root (with
  # arch-test); what makes the build root, whose tools the lint test runs.
  [test]="python3 python3-psutil python3-asn1crypto python3-cryptography git wine wine64 icoutils osslsigncode
    openssl softhsm2 libengine-pkcs11-openssl xvfb openbox xdotool x11-utils imagemagick chromium zenity weston nodejs
    busybox-static strace qemu-user-static arch-test mmdebstrap"
  [sign]="python3 python3-asn1crypto python3-cryptography osslsigncode openssl"
  [sign-token]="libengine-pkcs11-openssl"
  [root]="python3 mmdebstrap"
  [fuzz]="cmake ninja-build clang libclang-rt-dev pkg-config libicu-dev"
  [bench]="python3 python3-psutil wine wine64 valgrind time hyperfine chromium xvfb"
  [screenshots]="python3 python3-psutil wine wine64 xvfb openbox xdotool x11-utils imagemagick"
)

ensure_packages_for() {
  local packages=()
  for job in "$@"; do
    # shellcheck disable=SC2206 # a list of names, split on white space
    packages+=(${PACKAGES[$job]})
  done
  ensure_packages "${packages[@]}"
}

# Runs a command with its output held back, and shows that output (on stderr)
# only if the command fails: a compiler's errors reach the caller, a
# successful build stays quiet.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || cat "$log" >&2
  rm -f "$log"
  return "$status"
}

# Configures and builds PRESET in build/PRESET, or in build/NAME with
# `--dir NAME`. Further arguments are -DVAR=VALUE settings for the configure
# step and the targets to build (all when none is named). Every script builds
# through here: quietly, with the compiler's errors shown on failure. A build
# folder that came along with a copied or moved checkout still names the old
# source folder, and CMake refuses it; it is configured afresh instead.
build_preset() {
  local preset=$1 name=$1
  shift
  [ "${1:-}" != --dir ] || { name=$2; shift 2; }
  local dir="$ROOT/build/$name" recorded settings=() targets=()
  for arg in "$@"; do
    case $arg in
      -D*) settings+=("$arg") ;;
      *) targets+=(--target "$arg") ;;
    esac
  done
  if [ -f "$dir/CMakeCache.txt" ]; then
    recorded=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
    if [ "$(realpath -m -- "$recorded" 2>/dev/null)" != "$(realpath -- "$ROOT")" ]; then
      echo "build/$name was made for $recorded; configuring it afresh" >&2
      rm -rf -- "$dir"
    fi
  fi
  (cd "$ROOT" && quietly cmake --preset "$preset" -B "$dir" "${settings[@]}" &&
    quietly cmake --build "$dir" "${targets[@]}")
}

# Holds a lock on this checkout's build folder until the calling script ends,
# so that two scripts run at once do not build or pack over each other. A
# script started by one that already holds the lock does not wait for it.
lock_build_folder() {
  [ "${LAUNCHER_LOCKED_ROOT:-}" != "$ROOT" ] || return 0
  mkdir -p "$ROOT/build"
  exec {lock_fd}>"$ROOT/build/.lock"
  if ! flock -n "$lock_fd"; then
    echo "waiting for another script to finish with $ROOT/build" >&2
    flock "$lock_fd"
  fi
  export LAUNCHER_LOCKED_ROOT=$ROOT
}
