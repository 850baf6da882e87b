# Shared by the scripts: where the project is, and installing what a fresh
# Debian 12 machine lacks.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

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
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev liburiparser-dev pkg-config g++-mingw-w64-x86-64-win32
  binutils-mingw-w64-x86-64)
TEST_PACKAGES=(python3 wine wine64 icoutils osslsigncode openssl chromium xvfb xdotool x11-utils zenity)
