#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a Release build, a Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer, a ThreadSanitizer build for the
# two-thread paths, short runs of the fuzzers, the installed program and its package, and
# the web page in a real browser.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
need_packages show test package web viewer pictures

# Each build with its tests is a workflow of CMakePresets.json: configure, build, test.
step "Release build"
cmake --workflow --preset release

step "Debug build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan

step "ThreadSanitizer build: the tests labelled threads"
cmake --workflow --preset tsan

step "Fuzzers (short runs)"
cmake --workflow --preset fuzz
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
python3 fuzz/make_seeds.py "$corpus/seeds"
cp -r "$corpus/seeds" "$corpus/play"
build-fuzz/fuzz_load_module -runs=100000 -seed=1 -max_len=70000 "$corpus/seeds"
build-fuzz/fuzz_play_module -runs=1000 -seed=1 -max_len=70000 "$corpus/play"

step "intro-show as a viewer runs it, in a virtual display"
bash scripts/check-viewer.sh build

step "The README's pictures come out the same"
pictures=$(mktemp -d)
bash scripts/make-pictures.sh "$pictures" build
for picture in scene1 scene2 scene3 spectrogram; do
  cmp "$pictures/$picture.png" "docs/$picture.png" || fail "docs/$picture.png differs from what make-pictures.sh makes"
done
rm -rf "$pictures"

step "Install rules and Debian package"
bash scripts/check-install.sh

step "The show in a web page, in headless Chromium"
bash scripts/check-web.sh

step "Tune rebuilds byte for byte"
python3 assets/compose_tune.py "$corpus/tune.mod"
cmp "$corpus/tune.mod" assets/tune.mod

echo
echo "All tests passed."
