#!/usr/bin/env bash
# Checks intro-show as a viewer runs it, in a private virtual X display: --help, --version
# (also when they cannot be written, and --stats into a full or closed output), bad arguments and
# no display at all or one that cannot be opened; the one line said without a sound device,
# and the message box beside it where standard error is not a terminal (Play without sound,
# Quit, and the ending signals); --window at 640x480 with Alt+Enter to the whole
# screen and back, and made larger than the screen; the whole screen by default, with the
# program's icon; --display; --loop through two rounds to a close (Alt+F4, Ctrl+C in the
# window, an interrupt); --mute and --stats; the renderer chosen where OpenGL is drawn on
# the CPU; no home to write in, and a full runtime folder; a sound device that stops in the
# middle of the show. The small file systems these fill are mounted as root (through sudo
# otherwise).
# Exits non-zero on the first failure. The message box's picture is left in $INTRO_SHOTS
# when that is set.
# Usage: check-viewer.sh [BUILD_DIR]   (default build/; builds intro-show there first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source scripts/lib.sh

step "Packages"
need_packages show viewer

step "Build"
release_build "$build" intro-show
intro=$(cd "$build" && pwd)/intro-show
version=$(project_version)
work=$(mktemp -d)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
mounted=()
cleanup() {
  local folder
  for folder in "${mounted[@]}"; do "${sudo[@]}" umount "$folder"; done
  rm -rf "$work"
}
trap cleanup EXIT
# FOLDER SIZE: a file system of its own, of that size, private to this user.
small_file_system() {
  mkdir "$1"
  "${sudo[@]}" mount -t tmpfs -o "size=$2,mode=700,uid=$(id -u),gid=$(id -g)" tmpfs "$1" ||
    fail "cannot mount a file system of $2 at $1"
  mounted+=("$1")
}

step "Options"
"$intro" --help >"$work/help" || fail "--help failed"
grep -q -- '--window' "$work/help" || fail "--help lacks --window"
[ "$("$intro" --version)" = "intro-show $version" ] || fail "--version does not print intro-show $version"
# EXPECTED ARGUMENTS...: refused with status 2, this reason and the usage on standard
# error, before anything opens.
refused_argument() {
  local expected=$1 status=0
  shift
  "$intro" "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "$*: status $status, not 2"
  [ ! -s "$work/out" ] || fail "$*: printed on standard output"
  [ "$(head -1 "$work/err")" = "intro-show: $expected" ] || fail "$*: said $(head -1 "$work/err")"
  [ "$(sed -n 2p "$work/err")" = "usage: intro-show [options]" ] || fail "$*: no usage after the reason"
}
refused_argument "unknown option --no-such-option" --no-such-option
refused_argument "unknown option --frames" --mute --frames 10
refused_argument "unexpected value for --window: yes" --window=yes
refused_argument "unexpected argument show.mod" show.mod
refused_argument "bad value for --display: 0" --display 0
refused_argument "missing value for --display" --display
for option in --help --version; do
  status=0
  "$intro" $option >/dev/full 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] && grep -qx "intro-show: write error: .*" "$work/err" ||
    fail "$option >/dev/full: status $status: $(cat "$work/err")"
done
status=0
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20 "$intro" --mute >"$work/out" 2>"$work/err" ||
  status=$?
[ "$status" -eq 1 ] || fail "without a display the status was $status, not 1"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^intro-show: ' "$work/err" ||
  fail "without a display it said: $(cat "$work/err")"
# A display that cannot be opened is named; where none is named, how to name one. (No X
# server answers at :59 here: the virtual ones start at :99.)
while IFS='|' read -r display said; do
  status=0 where=(-u DISPLAY)
  [ -z "$display" ] || where=(DISPLAY="$display")
  env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${where[@]}" XDG_RUNTIME_DIR="$work" \
    timeout 20 "$intro" --mute >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "intro-show: $said" ] ||
    fail "DISPLAY=${display:-(unset)}: status $status: $(cat "$work/err")"
done <<'ROWS'
:59|Cannot open the display named by DISPLAY=:59
bogus:0|Cannot open the display named by DISPLAY=bogus:0
|No display found: set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER
ROWS
# Without a display to show a box on, nothing waits: the line, status 0.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=no-such-driver \
  timeout 20 "$intro" >"$work/out" 2>"$work/err" </dev/null || status=$?
[ "$status" -eq 0 ] && [ "$(cat "$work/err")" = "no sound device; run with --mute to watch without sound" ] ||
  fail "without a display nor a sound device: status $status: $(cat "$work/err")"

step "In a virtual display"
# The disk sound driver's file fills one about 3 s in; the other is full from the start.
small_file_system "$work/small" 64k
small_file_system "$work/full" 16k
head -c 1M /dev/zero >"$work/full/filler" 2>/dev/null || true
# Runs inside xvfb-run: every check of a real window.
cat >"$work/in-display.sh" <<'INNER'
set -euo pipefail
intro=$1 work=$2 shots=${4:-}
source "$3"  # scripts/lib.sh, for fail
script_name=check-viewer
unset SDL_RENDER_DRIVER  # the presenter's own choice, but where a check names one
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
size() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "${WIDTH}x$HEIGHT"; }
window_of() { timeout 20 xdotool search --sync --onlyvisible --name '^Desktop Window$' | head -1; }
# Expects the window's size to become $2 within a few seconds.
expect_size() {
  local i
  for i in $(seq 50); do
    [ "$(size "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "window is $(size "$1"), not $2 ($3)"
}
escape_to_the_end() {
  local i
  for i in 1 2 3; do
    xdotool key Escape
    sleep 0.5
  done
}

# Without a sound device: one line on standard error, and where that is not a terminal
# (started from a menu) a message box, which waits for the viewer and offers to play
# without sound or to quit (status 0).
no_sound="no sound device; run with --mute to watch without sound"
# The box is found by its title; xdotool does not read the title as SDL sets it.
box_of() { xwininfo -root -tree | awk '$2 == "\"intro-show\":" {print $1; exit}'; }
wait_for_box() {  # what
  box=
  for _ in $(seq 100); do
    box=$(box_of)
    [ -n "$box" ] && return 0
    sleep 0.2
  done
  fail "without a sound device no message box appeared ($1): $(cat "$work/err")"
}
# Clicks the box's button at the left (Quit) or the right (Play without sound).
click_in_box() {  # left|right
  eval "$(xdotool getwindowgeometry --shell "$box")"
  local x=$((WIDTH / 4))
  [ "$1" = right ] && x=$((WIDTH * 3 / 4))
  xdotool mousemove --window "$box" "$x" $((HEIGHT - 20)) click 1
}
# Play without sound: the show as with --mute, to its end and its report.
SDL_AUDIODRIVER=no-such-driver timeout -k 5 90 "$intro" --stats >"$work/stats-box" 2>"$work/err" &
pid=$!
wait_for_box "to play"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program did not wait for the box to be closed"
import -window "$box" "$work/no-sound-box.png" || fail "no picture of the message box"
if [ -n "$shots" ]; then cp "$work/no-sound-box.png" "$shots/linux-no-sound-box.png"; fi
click_in_box right
window=$(window_of) || fail "Play without sound: no window appeared: $(cat "$work/err")"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "Play without sound: the show ended at once: $(cat "$work/err")"
[ -z "$(box_of)" ] || fail "Play without sound: a box is still there"
escape_to_the_end
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "Play without sound: status $status: $(cat "$work/err")"
[ "$(cat "$work/err")" = "$no_sound" ] || fail "Play without sound: it said: $(cat "$work/err")"
frames=$(sed -n 's/^  frames shown *//p' "$work/stats-box")
[ "${frames:-0}" -gt 70 ] || fail "Play without sound: no show reported: $(cat "$work/stats-box")"
# Quit: at once, status 0, no report.
SDL_AUDIODRIVER=no-such-driver timeout -k 5 60 "$intro" --stats >"$work/out" 2>"$work/err" &
pid=$!
wait_for_box "to quit"
sleep 1
click_in_box left
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "without a sound device, Quit: status $status"
[ "$(cat "$work/err")" = "$no_sound" ] || fail "without a sound device it said: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "Quit printed a report: $(cat "$work/out")"
# An ending signal closes the box as Quit does, although nobody clicks.
for signal in TERM HUP INT; do
  SDL_AUDIODRIVER=no-such-driver timeout -k 5 30 "$intro" 2>"$work/err" </dev/null &
  pid=$!
  wait_for_box "SIG$signal"
  sleep 1
  kill -s "$signal" "$(pgrep -P "$pid")"
  for _ in $(seq 50); do
    [ -z "$(box_of)" ] && break
    sleep 0.1
  done
  [ -z "$(box_of)" ] || fail "SIG$signal left the box open"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "SIG$signal with the box open: status $status"
  [ "$(cat "$work/err")" = "$no_sound" ] || fail "SIG$signal with the box open: it said: $(cat "$work/err")"
done
# In a terminal: the line alone, at once (a box would wait until the timeout).
status=0
SDL_AUDIODRIVER=no-such-driver timeout 20 script -qec "$intro" /dev/null >"$work/out" || status=$?
[ "$status" -eq 0 ] || fail "in a terminal without a sound device the status was $status"
[ "$(tr -d '\r' <"$work/out")" = "$no_sound" ] ||
  fail "in a terminal without a sound device it said: $(cat "$work/out")"
[ -z "$(box_of)" ] || fail "a message box was left open"

# A monitor that is not there: the number there are, status 2, nothing opened.
status=0
timeout 20 "$intro" --display 2 --mute >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && [ "$(cat "$work/err")" = "intro-show: --display 2: no such monitor (there is 1)" ] ||
  fail "--display 2 of 1: status $status: $(cat "$work/err")"

# A 640x480 window, Alt+Enter to the whole screen and back, Escape to the end.
timeout 60 "$intro" --window --mute --stats >"$work/stats" 2>"$work/err" &
pid=$!
window=$(window_of) || fail "no window appeared"
expect_size "$window" 640x480 "--window"
xdotool key alt+Return
expect_size "$window" "${screen_width}x$screen_height" "Alt+Enter in a window"
xdotool key alt+Return
expect_size "$window" 640x480 "Alt+Enter on the whole screen"
# Made larger than the screen (nothing on a bare X server stops that): brought back within
# it, not drawn at that size.
xdotool windowsize "$window" 16000 16000
expect_size "$window" "${screen_width}x$screen_height" "a window made 16000x16000"
escape_to_the_end
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "intro-show --window --mute --stats ended with $status: $(cat "$work/err")"
for row in "screen" "frames drawn" "frames shown" "frames skipped" "frames late (> 2 ms)" \
  "show's length" "sound underruns" "sound lost" "drawing a frame" "showing a frame"; do
  grep -q "^  $row " "$work/stats" || fail "--stats lacks '$row': $(cat "$work/stats")"
done
frames=$(sed -n 's/^  frames shown *//p' "$work/stats")
[ "$frames" -gt 70 ] || fail "only $frames frames shown"
# A virtual display draws OpenGL on the CPU: SDL's software renderer takes its place.
grep -q "^  screen  *software, widened on the CPU" "$work/stats" ||
  fail "OpenGL drawn on the CPU was not replaced: $(cat "$work/stats")"

# --no-vsync: paced by the clock, said so in the report. A renderer named in
# SDL_RENDER_DRIVER is kept, and OpenGL on the CPU widens there too. No home to write in
# (nor a runtime folder): the module file goes to a temporary folder.
mkdir -m 0700 "$work/tmp"
env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME HOME="$work/no-such/home" TMPDIR="$work/tmp" \
  SDL_RENDER_DRIVER=opengl timeout 60 "$intro" --window --mute --no-vsync --stats \
  >"$work/stats-no-vsync" 2>"$work/err" &
pid=$!
window=$(window_of) || fail "no window appeared with --no-vsync"
sleep 1
escape_to_the_end
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "intro-show --no-vsync ended with $status: $(cat "$work/err")"
grep -q "^  screen .*paced by the clock" "$work/stats-no-vsync" ||
  fail "--no-vsync is not paced by the clock: $(cat "$work/stats-no-vsync")"
grep -q "^  screen  *opengl, widened on the CPU" "$work/stats-no-vsync" ||
  fail "SDL_RENDER_DRIVER=opengl was not kept: $(cat "$work/stats-no-vsync")"
[ -f "$work"/tmp/intro-??????/aa.mod ] || fail "no module file in the temporary folder"

# A report that cannot be written: status 1 and a line, as for --help. A closed output
# is one too, and never taken by the display's connection (which hung the show for good).
for output in /dev/full closed; do
  if [ "$output" = closed ]; then
    timeout -k 5 60 "$intro" --window --mute --stats >&- 2>"$work/err" &
  else
    timeout -k 5 60 "$intro" --window --mute --stats >"$output" 2>"$work/err" &
  fi
  pid=$!
  window_of >/dev/null || fail "no window appeared with --stats, output $output"
  sleep 1
  escape_to_the_end
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 1 ] && grep -qx "intro-show: write error: .*" "$work/err" ||
    fail "--stats, output $output: status $status: $(cat "$work/err")"
done
grep -qx "intro-show: write error: Bad file descriptor" "$work/err" ||
  fail "--stats >&- said: $(cat "$work/err")"
# Nor does a closed standard error take the line said without a sound device; the box,
# shown as for any standard error that is not a terminal, is closed first.
status=0
SDL_AUDIODRIVER=no-such-driver timeout -k 5 20 "$intro" 2>&- &
pid=$!
box=
for _ in $(seq 100); do
  box=$(box_of)
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || fail "without a sound device and standard error closed, no message box appeared"
xdotool windowfocus "$box"
xdotool key Escape
wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "without a sound device, standard error closed: status $status"

# The whole screen by default, with the disk driver standing in for a sound card.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" timeout 60 "$intro" 2>"$work/err" &
pid=$!
window=$(window_of) || fail "no window appeared"
expect_size "$window" "${screen_width}x$screen_height" "the default"
# The program's icon, 64x64, for the window manager: opaque in the middle.
icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON) || fail "cannot read the window's icon"
python3 - "$icon" <<'PY' || fail "the window carries no 64x64 icon: ${icon:0:200}"
import sys
values = [int(v) for v in sys.argv[1].split("=", 1)[1].split(",")]
assert values[:2] == [64, 64] and len(values) == 2 + 64 * 64, values[:4]
assert values[2 + 32 * 64 + 32] >> 24 == 0xFF
PY
sleep 1
escape_to_the_end
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "intro-show ended with $status: $(cat "$work/err")"
[ -s "$work/sound.raw" ] || fail "intro-show played no sound"

# A sound device that stops in the middle: the disk driver's file fills its 64 KB file
# system about 3 s in. The show goes on to its end, says so once, and its report counts
# the sound not played.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/small/sound.raw" timeout 60 "$intro" --window \
  --stats >"$work/stats-lost" 2>"$work/err" &
pid=$!
window_of >/dev/null || fail "no window appeared with a sound device that stops"
for _ in $(seq 100); do
  grep -q '^intro-show: ' "$work/err" && break
  sleep 0.1
done
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the show ended when its sound device stopped: $(cat "$work/err")"
escape_to_the_end
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "with a sound device that stops the status was $status: $(cat "$work/err")"
[ "$(grep -c '^intro-show: ' "$work/err")" -eq 1 ] &&
  grep -qx 'intro-show: the sound device stopped at 0:0[1-5]; the show goes on without sound' "$work/err" ||
  fail "a sound device that stopped was said as: $(cat "$work/err")"
grep -qE '^  sound lost +[1-9][0-9]*\.[0-9]+ s not played: the device stopped at 0:0[1-5]$' \
  "$work/stats-lost" || fail "the report does not count the sound lost: $(cat "$work/stats-lost")"

# A runtime folder whose file system is full: the module file goes to the cache instead,
# and nothing of it is left in the full one.
XDG_RUNTIME_DIR="$work/full" XDG_CACHE_HOME="$work/cache" timeout 60 "$intro" --window --mute \
  2>"$work/err" &
pid=$!
window_of >/dev/null || fail "with a full runtime folder no window appeared: $(cat "$work/err")"
sleep 1
escape_to_the_end
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "with a full runtime folder the status was $status: $(cat "$work/err")"
[ -f "$work"/cache/intro/intro-??????/aa.mod ] || fail "no module file in the cache"
[ "$(ls -A "$work/full")" = filler ] || fail "left in the full runtime folder: $(ls -A "$work/full")"

# --loop on monitor 1: Escape through the last scene begins the show again (its report
# says the round ended), in a window still there; Alt+F4 ends it with status 0, as do
# Ctrl+C pressed in the window and an interrupt.
for close in alt+F4 ctrl+c interrupt; do
  timeout 120 "$intro" --loop --display 1 --mute --stats >"$work/loop" 2>"$work/err" &
  pid=$!
  window=$(window_of) || fail "--loop: no window appeared"
  expect_size "$window" "${screen_width}x$screen_height" "--display 1"
  sleep 1
  escape_to_the_end
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "--loop ended with the show: $(cat "$work/err")"
  [ "$(grep -c '^timing report' "$work/loop")" -eq 1 ] || fail "--loop: the first round did not end"
  window=$(window_of) || fail "--loop: no window for the second round"
  sleep 1
  if [ "$close" = interrupt ]; then kill -INT "$pid"; else xdotool key "$close"; fi
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "--loop still runs 5 s after $close"
  fi
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "--loop ended by $close with $status: $(cat "$work/err")"
  [ "$(grep -c '^timing report' "$work/loop")" -eq 2 ] || fail "--loop: $close did not end the second round"
done
INNER
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/in-display.sh" "$intro" "$work" "$PWD/scripts/lib.sh" \
  "${INTRO_SHOTS:-}"
cat "$work/stats"

echo
echo "Viewer checks passed."
