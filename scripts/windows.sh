#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game for 64-bit Windows on Debian 12 and writes
# build-windows/wingless-VERSION-windows-x86_64.zip (installs what it needs with apt-get first).
#   1. the game library, Allegro 4.4.3.1, from Debian's source package: checked against its
#      known SHA-256 before anything of it is built, patched (dist/windows/allegro/*.patch),
#      built static with MinGW-w64 and kept in build-windows/allegro (built once);
#   2. the game cross-built against it in build-windows/game; the pictures, sounds and levels
#      are made there by the native tools, as for Linux;
#   3. the zip: wingless.exe, wingless-edit.exe, wingless-folder.exe, the content files, LICENSE, the copyright file and README.txt.
# Two runs on one commit give the same bytes.
# Usage: scripts/windows.sh [--tests] [--again]
#   --tests   also installs Wine and the window-test tools
#   --again   builds the game and the zip a second time from nothing, in build-windows/again/
#             (the tests compare the two zips)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-windows
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
  g++ make cmake pkg-config ca-certificates liballegro4-dev libpng-dev libx11-dev  # native tools
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix  # the cross compiler
  dpkg-dev zip git                                        # apt-get source, the zip, its date
)
test_packages=(wine wine64 xvfb xdotool x11-utils imagemagick python3 unzip)
again=0
for arg in "$@"; do
  case "$arg" in
    --tests) packages+=("${test_packages[@]}") ;;
    --again) again=1 ;;
    *) echo "usage: $0 [--tests] [--again]" >&2; exit 2 ;;
  esac
done

. "$top/scripts/apt.sh"
install_missing "${packages[@]}"

# ---- The library ---------------------------------------------------------------------------
allegro_tarball=allegro4.4_4.4.3.1.orig.tar.gz
allegro_sha256=ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4
allegro=$out/allegro

# Debian's source entries: the machine's own entry for bookworm main, as deb-src.
add_source_entry() {
  local list=/etc/apt/sources.list.d/wingless-allegro-src.sources
  if [ -f "$list" ] || grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local entry
  entry=$(awk -v RS= '/(^|\n)Types:[^\n]*deb([ \n]|$)/ && /Suites:[^\n]*[ \t]bookworm([ \t\n]|$)/ && /Components:[^\n]*main/' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 20 || true)
  if [ -n "$entry" ]; then
    local uris keyring
    uris=$(printf '%s\n' "$entry" | sed -n 's/^URIs: *//p' | head -n1)
    keyring=$(printf '%s\n' "$entry" | sed -n 's/^Signed-By: *//p' | head -n1)
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\n%s\n' "$uris" \
      "${keyring:+Signed-By: $keyring}" | "${sudo[@]}" tee "$list" >/dev/null
  else
    # One-line form: the deb line of bookworm main, as deb-src.
    local line
    line=$(grep -hE '^deb +(\[[^]]*\] +)?[^ ]+ +bookworm +.*\bmain\b' /etc/apt/sources.list 2>/dev/null | head -n1)
    if [ -z "$line" ]; then
      echo "no 'deb ... bookworm main' entry in the apt sources to take the source entry from" >&2
      exit 1
    fi
    list=/etc/apt/sources.list.d/wingless-allegro-src.list
    printf '%s\n' "${line/#deb /deb-src }" | "${sudo[@]}" tee "$list" >/dev/null
  fi
  apt update -q
}

fetch_allegro() {
  mkdir -p "$allegro/download"
  if [ ! -f "$allegro/download/$allegro_tarball" ]; then
    add_source_entry
    # Debian's own part of the source may not download; the upstream tarball is all we use.
    (cd "$allegro/download" && apt-get source --download-only allegro4.4) >"$allegro/download.log" 2>&1 || true
  fi
  if [ ! -f "$allegro/download/$allegro_tarball" ]; then
    cat "$allegro/download.log" >&2
    echo "could not download $allegro_tarball (apt-get source allegro4.4)" >&2
    exit 1
  fi
  if ! echo "$allegro_sha256  $allegro/download/$allegro_tarball" | sha256sum --check --quiet; then
    echo "$allegro_tarball does not have the expected SHA-256: not building it" >&2
    rm -f "$allegro/download/$allegro_tarball"
    exit 1
  fi
}

# What the built library depends on besides the tarball: the patches, the toolchain file and
# this script's build of it. A change to any of them builds it again.
allegro_recipe() {
  {
    echo "$allegro_sha256"
    cat "$top"/dist/windows/allegro/*.patch "$top/cmake/mingw-w64-x86_64.cmake"
    sed -n '/^build_allegro()/,/^}/p' "$0"
  } | sha256sum | cut -c1-16
}

build_allegro() {
  local src=$allegro/src build=$allegro/build prefix=$allegro/install
  rm -rf "$src" "$build" "$prefix"
  mkdir -p "$src"
  tar -xzf "$allegro/download/$allegro_tarball" -C "$src" --strip-components=1
  for p in "$top"/dist/windows/allegro/*.patch; do
    patch -d "$src" -p1 --quiet --no-backup-if-mismatch < "$p"
  done
  cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSHARED=OFF \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$src=allegro -w" \
    -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF \
    -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF >"$allegro/configure.log" 2>&1 || { tail -n 30 "$allegro/configure.log"; exit 1; }
  cmake --build "$build" -j "$jobs" >"$allegro/build.log" 2>&1 || { tail -n 30 "$allegro/build.log"; exit 1; }
  cmake --install "$build" >"$allegro/install.log" 2>&1 || { tail -n 30 "$allegro/install.log"; exit 1; }
}

recipe=$(allegro_recipe)
if [ "$(cat "$allegro/built" 2>/dev/null)" != "$recipe" ]; then
  echo "Building Allegro for Windows (once; a few minutes)"
  fetch_allegro
  build_allegro
  echo "$recipe" >"$allegro/built"
fi

# ---- The game ------------------------------------------------------------------------------
game=$out/game
zip_dir=$out
if [ $again -eq 1 ]; then
  zip_dir=$out/again
  game=$zip_dir/game
  rm -rf "$zip_dir"
fi
cmake -S "$top" -B "$game" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DWINGLESS_ALLEGRO_WINDOWS="$allegro/install" >/dev/null
cmake --build "$game" -j "$jobs"

# ---- The zip -------------------------------------------------------------------------------
version=$(sed -n '1s/^wingless (\([^)]*\)).*/\1/p' "$top/dist/changelog")
# Every file is dated by the last commit (by the changelog outside a git checkout).
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || true)}
if ! [[ $epoch =~ ^[0-9]+$ ]]; then epoch=$(dpkg-parsechangelog -l "$top/dist/changelog" -S Timestamp); fi
content=(datafile.dat goal.bmp sign.bmp textbox2.bmp instructions.bmp sounds.dat music.dat
  Level1.kmp Level2.kmp Level3.kmp Level4.kmp Level5.kmp Level6.kmp Level7.kmp Level8.kmp)
stage=$zip_dir/stage
rm -rf "$stage"
mkdir -p "$stage"
cp "$game/wingless.exe" "$game/wingless-edit.exe" "$game/wingless-folder.exe" "$stage/"
for f in "${content[@]}"; do cp "$game/native/content/$f" "$stage/"; done
# Text files with Windows' line ends.
sed 's/$/\r/' "$top/LICENSE" >"$stage/LICENSE.txt"
sed 's/$/\r/' "$top/dist/copyright" >"$stage/copyright.txt"
sed "s/@VERSION@/$version/; s/\$/\r/" "$top/dist/windows/README.txt" >"$stage/README.txt"
files=(wingless.exe wingless-edit.exe wingless-folder.exe README.txt LICENSE.txt copyright.txt "${content[@]}")
chmod 644 "$stage"/*
chmod 755 "$stage"/*.exe
touch -d "@$epoch" "$stage"/*
zip_file=$zip_dir/wingless-$version-windows-x86_64.zip
rm -f "$zip_file"
# -X: no owner or extra times; the names in a fixed order.
(cd "$stage" && TZ=UTC zip -X -q -9 "$zip_file" "${files[@]}")
echo "$zip_file"
