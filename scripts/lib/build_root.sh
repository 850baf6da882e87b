# shellcheck shell=bash
# The build root, for the scripts: a Debian root in which every shipped
# binary is built and both archives are packed, whatever release the host
# runs. The work is done by the buildroot module beside this file; these are
# its entry points in the scripts' own terms.

# Runs the buildroot module; it finds the checkout and toolchain.lock itself.
buildroot() {
  ensure_packages_for root
  "$PYTHON" -m buildroot "$@"
}

# Makes sure the lock's root is there and whole (made on first use); says so
# when its versions differ from the lock's, and goes on. Whether its root
# file is the lock's is scripts/build-root's to say: a build need not know,
# and a package names the file in its record and its last line.
ensure_build_root() {
  buildroot ensure --no-file-note
}

# Runs COMMAND... inside the build root, as the caller's own user, with this
# checkout at /src, a fresh /tmp and a clean environment.
in_build_root() {
  buildroot run "$@"
}

# Builds PRESET in the build root as build_preset does on the host (the same
# arguments); ensure_build_root must have run.
root_build() {
  in_build_root /bin/bash -c 'source scripts/lib/common.sh && build_preset "$@"' bash "$@"
}

# The shipped Linux launchers, built in the root into build/linux-release
# (x86-64) and build/linux-arm64-release (aarch64), each held to what lets
# every Linux of its machine start it: static, with no loader and no library
# of the system's, and built for the machine its archive is for.
release_build_linux() {
  root_build linux-release
  root_build linux-arm64-release launcher
  in_build_root python3 scripts/lib/static_binary.py build/linux-release/launcher launcher-linux.tar.gz || exit 1
  in_build_root python3 scripts/lib/static_binary.py build/linux-arm64-release/launcher \
    launcher-linux-arm64.tar.gz || exit 1
}

# The operator's address check that packaging runs, built in the root into
# build/tools-release with the root's own C library and ICU; it never ships.
release_build_tools() {
  root_build tools-release check_address
}
