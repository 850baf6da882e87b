# The build root: a Debian root, made from Debian's own packages, in which
# every shipped binary is built, whatever release the host runs. Its suite
# and the versions of the packages that decide the binaries' bytes are
# written down in toolchain.lock; the root is made once per machine, kept in
# $LAUNCHER_ROOTS (/var/cache/launcher-roots) where any checkout finds it,
# and checked against the lock at every use.
#
# mmdebstrap makes it: one program, in Debian 12 and 13 alike, that needs no
# second stage and checks what it downloads with Debian's keyring. Builds run
# in it under `unshare --mount` with a chroot: the bind mounts exist only in
# that namespace and vanish with it, even when a build is killed, and a user
# who is not root enters it with --map-root-user, no sudo needed. (A root is
# made by root: an operator who is not root is asked for sudo then, as for
# apt-get.) systemd-nspawn would need systemd running, which containers and
# many CI machines lack.

LAUNCHER_ROOTS=${LAUNCHER_ROOTS:-/var/cache/launcher-roots}
TOOLCHAIN_LOCK="$ROOT/toolchain.lock"
# Where the checkout appears inside a root: one fixed path, so that no
# checkout's own folder can reach a binary.
ROOT_SOURCE=/src

# A line of the lock: "suite NAME", "mirror URL" or "package=version".
lock_value() {
  sed -n "s/^$1 //p" "$TOOLCHAIN_LOCK"
}
locked_packages() {
  sed -n 's/^\([a-z0-9][a-z0-9.+-]*\)=.*/\1/p' "$TOOLCHAIN_LOCK"
}

# The root for SUITE ("bookworm" by default: the lock's).
root_folder() {
  echo "$LAUNCHER_ROOTS/${1:-$(lock_value suite)}-amd64"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Makes the root for SUITE in FOLDER with PACKAGES installed, afresh: into a
# folder beside it first, so that a run cut short leaves no root that looks
# made. A root counts as made once its marker is written, last.
make_root() {
  local suite=$1 folder=$2 mirror
  shift 2
  mirror=$(lock_value mirror)
  local security=${mirror%/debian}/debian-security
  ensure_packages_for root
  echo "making the $suite build root in $folder (once per machine; a minute or two)" >&2
  local fresh include=()
  fresh=$(as_root mktemp -d "$folder.new.XXXXXX")
  [ $# -eq 0 ] || include=(--include="$(IFS=,; echo "$*")")
  # /src is where a checkout is mounted.
  if ! quietly as_root mmdebstrap --mode=root --variant=apt --aptopt='APT::Install-Recommends "false"' \
      "${include[@]}" --customize-hook="mkdir -p \"\$1$ROOT_SOURCE\"" \
      "$suite" "$fresh" "deb $mirror $suite main" "deb $mirror $suite-updates main" \
      "deb $security $suite-security main"; then
    as_root rm -rf -- "$fresh"
    echo "scripts/${0##*/}: could not make the $suite build root (see mmdebstrap's output above)" >&2
    exit 1
  fi
  as_root rm -rf -- "$folder"
  as_root mv -- "$fresh" "$folder"
  as_root touch "$folder/.launcher-root"
}

# Whether FOLDER holds a whole, undamaged root with PACKAGES: made to the
# end (its marker), and every file of those packages as dpkg installed it.
root_intact() {
  local folder=$1
  shift
  [ -f "$folder/.launcher-root" ] || return 1
  [ -z "$(dpkg --root="$folder" --verify "$@" 2>&1)" ]
}

# Makes the root for SUITE in FOLDER with PACKAGES unless it is there and
# intact; a half-made or damaged one is made afresh. Two runs take turns.
ensure_root() {
  local suite=$1 folder=$2
  shift 2
  [ -d "$LAUNCHER_ROOTS" ] || as_root mkdir -p "$LAUNCHER_ROOTS"
  (
    flock 9
    if [ -e "$folder" ] && ! root_intact "$folder" "$@"; then
      echo "the $suite build root in $folder is damaged or half made; making it afresh" >&2
    fi
    root_intact "$folder" "$@" || make_root "$suite" "$folder" "$@"
  ) 9<"$LAUNCHER_ROOTS"
}

# The locked packages' versions in the root in FOLDER, "package=version" a line.
root_versions() {
  dpkg-query --admindir="$1/var/lib/dpkg" -W -f='${Package}=${Version}\n' $(locked_packages) 2>/dev/null
}

# Makes sure the root for the lock's suite is there and whole (not its versions).
ensure_locked_root() {
  ensure_root "$(lock_value suite)" "$(root_folder)" $(locked_packages) $(lock_value also)
}

# Says what differs between toolchain.lock and the root in FOLDER, one line
# a package; nothing when they agree.
toolchain_drift() {
  local folder=$1
  local installed
  installed=$(root_versions "$folder")
  local line name want have
  while IFS= read -r line; do
    name=${line%%=*}
    want=${line#*=}
    have=$(sed -n "s/^$name=//p" <<<"$installed")
    [ "$have" = "$want" ] || echo "  $name: toolchain.lock has $want, the root has ${have:-nothing}"
  done < <(grep -E '^[a-z0-9][a-z0-9.+-]*=' "$TOOLCHAIN_LOCK")
}

# Makes sure the build root for the lock's suite is there, whole and with
# exactly the locked versions. A difference stops the run: the archives are
# promised to be the same whoever builds them, and a newer compiler (a
# Debian point release) would quietly break that promise.
ensure_build_root() {
  local folder
  folder=$(root_folder)
  ensure_locked_root
  local drift
  drift=$(toolchain_drift "$folder")
  [ -z "$drift" ] && return 0
  cat >&2 <<EOF
scripts/${0##*/}: the build root's toolchain is not the one toolchain.lock names:
$drift
Binaries built with it may differ from those built elsewhere from this commit.
If Debian has moved on, take the new versions with 'scripts/build-root --write-lock'
and commit toolchain.lock (a release built before and one after may then differ).
EOF
  exit 1
}

# Runs COMMAND... inside the build root, as the caller's own user, with this
# checkout at /src, a fresh /tmp and a clean environment.
in_build_root() {
  local folder userns=()
  folder=$(root_folder)
  [ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
  unshare "${userns[@]}" --mount --fork -- /bin/bash -c '
    set -e
    folder=$1 source=$2 checkout=$3
    shift 3
    mount --make-rprivate /
    mount --rbind /dev "$folder/dev"
    mount --rbind /proc "$folder/proc"
    mount -t tmpfs tmpfs "$folder/tmp"
    mount --bind "$checkout" "$folder$source"
    cd "$folder$source"
    exec chroot "$folder" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8 \
      /bin/bash -c "cd $source && exec \"\$@\"" bash "$@"
  ' bash "$folder" "$ROOT_SOURCE" "$ROOT" "$@"
}

# Builds PRESET in the build root as build_preset does on the host (the same
# arguments); ensure_build_root must have run.
root_build() {
  in_build_root /bin/bash -c 'source scripts/lib/common.sh && build_preset "$@"' bash "$@"
}

# The shipped Linux launcher and the operator's address check, built in the
# root into build/tools (TARGETS, or all), and the launcher held to the
# glibc floor.
release_build_linux() {
  root_build tools "$@"
  in_build_root /bin/bash -c 'source build/tools/identity.env &&
    exec python3 scripts/lib/glibc_floor.py build/tools/launcher "$LAUNCHER_GLIBC_FLOOR"' || exit 1
}
