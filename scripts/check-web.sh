#!/usr/bin/env bash
# Builds the show's web page with emscripten and checks it in headless Chromium: the pace,
# the sound notifications, sound through a stall of the page and underruns counted through
# a longer one, a hidden page pausing, sound suspended from outside coming back on a click or
# key, the whole screen, Escape through the scenes, repeated escapes, bad parameters, a
# scene 1 screenshot, the first 200 frames against the native intro-capture; the page opened
# from the disk, sound without an AudioWorklet, the start and end cards on a desktop, a phone
# and at 320x200 (screenshots), the touch gestures, a fresh show after the end, and ?loop.
# Installs what it needs first. Exits non-zero on any failure.
# Usage: check-web.sh [--page DIR]   (from anywhere; builds in build-web/, and build/ for
#   intro-capture; --page checks the index.html in DIR, e.g. an unpacked download, instead)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size_limit=512000  # bytes of index.html, the page with its script and WebAssembly inside
gzip_limit=204800

source scripts/lib.sh

page=
if [ "${1:-}" = --page ]; then
  page=$(realpath "${2:?--page needs a folder}")
fi

step "Packages"
need_packages show web
# Debian's emscripten finds its JavaScript tools (acorn) only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

if [ -z "$page" ]; then
  step "Web build"
  emcmake cmake --preset web >/dev/null
  cmake --build --preset web
  page=$root/build-web
fi
[ -s "$page/index.html" ] || fail "$page/index.html was not built"
size=$(wc -c <"$page/index.html")
gzipped=$(gzip -9c "$page/index.html" | wc -c)
echo "page: $size bytes, $gzipped gzipped"
[ "$size" -le "$size_limit" ] || fail "the page is $size bytes, over $size_limit"
[ "$gzipped" -le "$gzip_limit" ] || fail "the page is $gzipped bytes gzipped, over $gzip_limit"

step "Native intro-capture"
cmake --preset release >/dev/null
cmake --build --preset release --target intro-capture

step "Browser test"
if [ ! -f web/node_modules/playwright-core/package.json ] ||
   [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
node web/test.mjs --build "$page" --capture "$root/build/intro-capture" --out "$root/build-web/test-output"
