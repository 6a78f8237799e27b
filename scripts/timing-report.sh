#!/usr/bin/env bash
# Shows whether the 70 Hz count and the ring of sound buffers hold up: two whole shows of
# intro-show --stats on the whole screen of a private 1024x768 virtual X display (no GPU), with
# SDL's disk driver as the sound card, one on an idle machine and one with both cores kept
# busy. Each report gives the frames drawn, shown, skipped and late, the show's length
# against its 73.4 s, the underruns and the times to draw and show a frame; the load
# average before each tells how idle the machine really was. First, the machine's own floor:
# how often a program that does nothing but sleep to the same schedule wakes late.
# Usage: timing-report.sh [BUILD_DIR]   (default build/; brings intro-show there up to date first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source scripts/lib.sh

need_packages show viewer timing
# Always the incremental build: a report on an old binary would measure old code.
release_build "$build" intro-show
intro=$(cd "$build" && pwd)/intro-show

busy=()
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_busy EXIT

whole_show() {
  step "$1"
  say "before: $(uptime)"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    xvfb-run -a -s "-screen 0 1024x768x24" "$intro" --stats || fail "intro-show failed"
  say "after: $(uptime)"
}

step "The floor: a program that only sleeps to the same 70 Hz schedule, as long as the show"
python3 scripts/sleep_floor.py

whole_show "A whole show, otherwise idle"
yes >/dev/null &
busy+=($!)
yes >/dev/null &
busy+=($!)
whole_show "A whole show with both cores busy (two 'yes > /dev/null')"
