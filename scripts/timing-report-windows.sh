#!/usr/bin/env bash
# The timing report of intro-show.exe under Wine, on an idle machine, in a private virtual X
# display: a whole show of intro-show.exe --window --stats on a 1280x720 screen, then whole shows
# on the desktop (the way taken where the 320x200 mode is refused) at 1280x720 and
# 1920x1080, where "showing a frame" is the cost of widening and drawing it at that size.
# Without sound (--mute), so that no sound server is needed. Wine's exclusive mode keeps no
# figures, so the desktop runs use the checks' build that refuses every display mode.
# Usage: timing-report-windows.sh   (brings build-win64 up to date first)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib.sh

need_packages show windows
cmake --preset windows-mingw64 >/dev/null
cmake --build --preset windows-mingw64 --target intro-show intro-refused-display

work=$(mktemp -d /tmp/intro-wine-timing.XXXXXX)
cleanup() {
  set +e
  [ -d "${WINEPREFIX:-}" ] && timeout 20 wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME"

# One whole show in a fresh prefix whose virtual desktop is the screen's size.
whole_show() {  # title size exe args...
  local title=$1 size=$2
  shift 2
  step "$title"
  cat >"$work/run.sh" <<'INNER'
set -e
size=$1
shift
rm -rf "$WINEPREFIX"
timeout 300 wine wineboot -i >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$size" /f >/dev/null 2>&1
timeout 60 wineserver -w || true
timeout 300 wine "$@"
INNER
  say "before: $(uptime)"
  xvfb-run -a -s "-screen 0 ${size}x24" bash "$work/run.sh" "$size" "$@" | tr -d '\r' ||
    fail "$title failed"
  say "after: $(uptime)"
}

whole_show "intro-show.exe --window at 1280x720" 1280x720 "$root/build-win64/intro-show.exe" --window --mute --stats
whole_show "on the whole desktop at 1280x720" 1280x720 "$root/build-win64/intro-refused-display.exe" --mute --stats
whole_show "on the whole desktop at 1920x1080" 1920x1080 "$root/build-win64/intro-refused-display.exe" --mute --stats
