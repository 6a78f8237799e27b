#!/usr/bin/env bash
# Makes the README's pictures from intro-capture, so that anyone can make them again: one
# frame of each scene as a 640x480 window shows it, and a spectrogram of the tune.
# Together they stay under 200 KB. The same tools give the same bytes.
# Usage: make-pictures.sh [OUT_DIR [BUILD_DIR [SOURCES_DIR]]]   (defaults docs/ and build/;
#   with SOURCES_DIR, the frames and the sound that the pictures are made from are kept there)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
build=${2:-build}
sources=${3:-}
source scripts/lib.sh

need_packages show pictures
release_build "$build" intro-capture
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Frames 501, 2201 and 4301 of the show with seed 0: the ball cube over the tunnel with the
# first greeting, the metaballs under a message, the emblem over the banner.
"$build/intro-capture" --png-dir "$work" --every 100 --wav "$work/tune.wav"
# ImageMagick 7 (Debian 13) is `magick`, whose `convert` knows only the options of 6.
if command -v magick >/dev/null; then magick=(magick); else magick=(convert); fi
frames=(000501 002201 004301)
scene=1
for frame in "${frames[@]}"; do
  # The viewer's widening: 4:3, whole factors nearest (2 and 3 for 640x480), then linear
  # to the size; tests/tools/test_four_by_three.cpp holds these sizes to backends/widening. 256 colours keep the files small without a visible change; no time
  # stamps, so the same frame gives the same bytes.
  "${magick[@]}" "$work/frame-$frame.png" -sample '640x600!' -interpolate bilinear \
    -interpolative-resize '640x480!' -strip "$work/scene$scene.png"
  pngquant --force --nofs --speed 1 256 --output "$out/scene$scene.png" "$work/scene$scene.png"
  scene=$((scene + 1))
done

# The whole show's sound: the tune until the last scene stops it.
sox "$work/tune.wav" -n spectrogram -x 720 -y 257 -z 80 -t "The tune as the show plays it" \
  -c "intro-capture --wav, sox spectrogram" -o "$work/spectrogram.png"
pngquant --force --nofs --speed 1 32 --output "$out/spectrogram.png" "$work/spectrogram.png"
optipng -quiet -o5 -strip all "$out"/scene{1,2,3}.png "$out/spectrogram.png"
if [ -n "$sources" ]; then
  mkdir -p "$sources"
  for frame in "${frames[@]}"; do cp "$work/frame-$frame.png" "$sources/"; done
  cp "$work/tune.wav" "$sources/"
fi

total=$(cat "$out"/scene{1,2,3}.png "$out/spectrogram.png" | wc -c)
ls -l "$out"/scene{1,2,3}.png "$out/spectrogram.png"
say "together $total bytes"
[ "$total" -lt 204800 ] || fail "the pictures take $total bytes, more than 200 KB"
