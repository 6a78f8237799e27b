#!/usr/bin/env bash
# Cross-builds everything for 64-bit ARM Linux (the show with SDL2, intro-capture, the
# tests and benchmarks) with Debian's cross compiler and multiarch libraries, runs the unit
# tests under qemu, checks that intro-capture's tables, frames of all three scenes and sound
# are byte for byte those of the native build, then builds and checks the arm64 package.
#
# Usage: scripts/check-arm64.sh   (builds in build-arm64/ and build-install-aarch64-linux-gnu/)
# The captures it compares are kept in build-arm64/compare/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
toolchain=cmake/toolchain-aarch64-linux-gnu.cmake
out="$root/build-arm64/compare"

source "$root/scripts/lib.sh"

step "Packages"
need_packages show package arm64

step "Cross build"
cmake --preset arm64 >/dev/null
cmake --build --preset arm64
for program in intro-show intro-capture; do
  file -b "build-arm64/$program" | grep -q "ARM aarch64" || fail "build-arm64/$program is not an arm64 program"
done

step "Unit tests under qemu"
(cd build-arm64 && ctest --output-on-failure --no-tests=error -j2) || fail "unit tests under qemu"

step "The same tables, frames and sound as the native build"
cmake --preset release >/dev/null
cmake --build --preset release --target intro-capture
read -r -a emulator <<<"$(emulator_of build-arm64)"
[ ${#emulator[@]} -gt 0 ] || fail "the arm64 build names no emulator"
rm -rf "$out"
capture() {  # name arguments...: both builds' intro-capture, each into a folder of its own
  local name=$1
  shift
  mkdir -p "$out/native/$name" "$out/arm64/$name"
  (cd "$out/native/$name" && "$root/build/intro-capture" "$@") >/dev/null ||
    fail "native intro-capture $*"
  (cd "$out/arm64/$name" && "${emulator[@]}" "$root/build-arm64/intro-capture" "$@") >/dev/null ||
    fail "arm64 intro-capture $*"
}
capture tables --dump-tables .
# The whole show as it plays by itself: every 10th frame of the three scenes and all of
# its sound, from the first tone to the silence after the music stops.
capture show --seed 1 --png-dir . --every 10 --wav show.wav
# 30 s with Escape in frames 700 and 1400: every scene entered by key, with its sound.
capture escapes --seed 7 --frames 2100 --png-dir . --every 10 --escape-at 700,1400 --wav escapes.wav
for file in tables/colour_table.bin show/frame-005131.png show/show.wav \
    escapes/frame-002091.png escapes/escapes.wav; do
  [ -s "$out/native/$file" ] || fail "the native capture wrote no $file"
done
diff -r "$out/native" "$out/arm64" || fail "arm64 and native captures differ"
say "all $(find "$out/native" -type f | wc -l) files identical"

step "Debian package for arm64"
bash scripts/check-install.sh "$toolchain"
debs=(build-install-aarch64-linux-gnu/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single arm64 package: ${debs[*]}"
[ "$(dpkg-deb -f "${debs[0]}" Architecture)" = arm64 ] || fail "${debs[0]} is not for arm64"
# Its dependencies resolve among Debian's arm64 packages (a simulated install).
apt-get install -s -qq "./${debs[0]}" >/dev/null || fail "apt cannot resolve the dependencies of ${debs[0]}"

say "check-arm64: all passed"
