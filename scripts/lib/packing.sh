# shellcheck shell=bash disable=SC2154 # work, out, stage, key, icon: scripts/package's
# Packing for scripts/package, once the launchers are built: the archives
# with their notices, the SPDX document and the build record, made in the
# build root in the work folder (pack), then copied with their .sha256 to
# where the operator asked (deliver), and what to keep is said (keep_line).
# Uses the command's work, out, stage, key and icon, and the product's
# identity (identity.env).

# Packs launcher.exe from the work folder and the Linux launchers from
# build/linux-release and build/linux-arm64-release, each with the address
# and its notices.
pack() {
  # Each archive carries the notices that the C runtime linked into its
  # launcher asks for, made from the root's own licence files.
  mkdir -p "$work/windows" "$work/linux" "$work/linux-arm64"
  in_build_root python3 scripts/lib/third_party.py launcher.zip "$work/windows/LICENSES.txt"
  in_build_root python3 scripts/lib/third_party.py launcher-linux.tar.gz "$work/linux/LICENSES.txt"
  in_build_root python3 scripts/lib/third_party.py launcher-linux-arm64.tar.gz "$work/linux-arm64/LICENSES.txt"
  # Packed in the root too: the archives' compression is its zlib's.
  in_build_root python3 scripts/lib/reproducible_zip.py "$work/launcher.zip" "$work/launcher.exe" \
    "$work/server_address.txt" "$work/windows/LICENSES.txt"
  in_build_root python3 scripts/lib/reproducible_tar.py "$work/launcher-linux.tar.gz" build/linux-release/launcher \
    "$work/server_address.txt" "$work/linux/LICENSES.txt"
  in_build_root python3 scripts/lib/reproducible_tar.py "$work/launcher-linux-arm64.tar.gz" \
    build/linux-arm64-release/launcher "$work/server_address.txt" "$work/linux-arm64/LICENSES.txt"
  # What the archives hold and which packages, at which versions, each
  # launcher links: from the archives and the root's dpkg.
  in_build_root python3 scripts/lib/spdx_document.py "$work/launcher.spdx.json" "$LAUNCHER_PRODUCT" \
    "$LAUNCHER_VERSION" "$work/launcher.zip" "$work/launcher-linux.tar.gz" "$work/launcher-linux-arm64.tar.gz"
  # What the archives were built from, beside them: the root file, the
  # signer (sign left its chain, leaf first, in the stage folder) and an
  # operator's icon among it.
  local record=()
  [ -z "$key" ] || record+=(--signer "$stage/chain.pem")
  [ -z "$icon" ] || record+=(--icon "$work/icon.png")
  buildroot buildinfo "$work/launcher.buildinfo" "$LAUNCHER_PRODUCT" "$LAUNCHER_VERSION" "${record[@]}" \
    "$work/launcher.zip" "$work/launcher-linux.tar.gz" "$work/launcher-linux-arm64.tar.gz" "$work/launcher.spdx.json" \
    "$work/launcher.exe" \
    build/linux-release/launcher
}

# Copies what pack made into out (made absolute here), each archive with its
# .sha256 beside it.
deliver() {
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  local name
  for name in launcher.zip launcher-linux.tar.gz launcher-linux-arm64.tar.gz launcher.buildinfo launcher.spdx.json; do
    cp "$work/$name" "$out/$name"
  done
  for name in launcher.zip launcher-linux.tar.gz launcher-linux-arm64.tar.gz; do
    (cd "$out" && sha256sum "$name" > "$name.sha256")
  done
}

# The one line that says what to keep, beside what is published, so that
# the release can be remade exactly later: the root file it was built in,
# an operator's icon, and the commit, as the build record names them.
keep_line() {
  local buildinfo="$out/launcher.buildinfo" root_file commit icon_sha
  root_file=$(sed -n 's/^Build-Root-File-Sha256: //p' "$buildinfo")
  commit=$(sed -n 's/^Git-Commit: //p' "$buildinfo")
  local keeping="the root file (scripts/build-root --export FILE, sha256 $root_file)"
  if [ -n "$icon" ]; then
    icon_sha=$(sed -n 's/^Icon: sha256 //p' "$buildinfo")
    keeping+=", your icon $icon (sha256 $icon_sha)"
  fi
  case $commit in
    unknown) keeping+=", and this tree: it is not a git checkout" ;;
    *" (with uncommitted changes)") keeping+=", and your changes to commit ${commit%% *}: commit them (a remake starts from a commit)" ;;
    *) keeping+=", commit $commit" ;;
  esac
  echo "keep:    $keeping; with launcher.buildinfo they remake this release (docs/operators.md)"
}
