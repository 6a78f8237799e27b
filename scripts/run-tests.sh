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
# The frames and the sound that they are made from are the same on every release; what the
# image tools make of them is not: docs/*.png themselves on Debian 12, the pictures that
# scripts/pictures.sha256 records on Debian 13.
pictures=$(mktemp -d)
record=$PWD/scripts/pictures.sha256
bash scripts/make-pictures.sh "$pictures/made" build "$pictures/sources"
(cd "$pictures" && grep '  sources/' "$record" | sha256sum --check --quiet) ||
  fail "intro-capture no longer makes the frames and the sound that the README's pictures show"
release=$(. /etc/os-release && echo "${ID:-} ${VERSION_ID:-}")
case $release in
  "debian 12")
    for picture in scene1 scene2 scene3 spectrogram; do
      cmp "$pictures/made/$picture.png" "docs/$picture.png" ||
        fail "docs/$picture.png differs from what make-pictures.sh makes"
    done
    ;;
  "debian 13")
    (cd "$pictures" && grep '  debian13/' "$record" | sed 's|  debian13/|  made/|' | sha256sum --check --quiet) ||
      fail "make-pictures.sh makes other pictures than Debian 13's tools made from the same frames and sound (scripts/pictures.sha256): the tools changed"
    ;;
  *) fail "the pictures' bytes are recorded for Debian 12 and 13, not for $release (their frames and sound match)" ;;
esac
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
