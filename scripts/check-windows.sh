#!/usr/bin/env bash
# Builds the two Windows executables with MinGW-w64 and checks them under Wine: the unit
# tests of both (the 32-bit ones in Wine's 32-bit half, from Debian's i386 multiarch), and
# with the 64-bit one a smoke run of the whole show (screenshots of the three scenes with
# their texts, Escape three times, exit status 0, the recorded sound against the headless
# capture), Alt+F4, --loop through two rounds, the path without a sound device (a message
# box that plays the show without sound or quits, also when closed by WM_CLOSE) and a
# timing report that cannot be written. Then, on a 16:9 screen, the ways that
# change no display mode: --help, --version and a bad argument (a message box; also one
# beyond the code page); --window, Alt+Enter to the whole screen (a 4:3 picture between
# black bars) and back, with the texts of scenes 1 and 2 and a timing report; and the show
# over the whole desktop where the display mode is refused
# (intro-refused-display.exe, built for this check only).
#
# Usage: scripts/check-windows.sh            (INTRO_WINE_RUNS=N repeats the smoke run;
#   INTRO_WINDOWS_EXE=PATH runs that 64-bit intro-show.exe instead of the one built here)
# Screenshots and the recorded sound are kept in build-win64/wine-check/.
# A kernel that runs no 32-bit x86 program cannot run 32-bit Wine: there the check fails,
# unless INTRO_WITHOUT_WIN32_TESTS=1 says to go on without the 32-bit unit tests.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
runs=${INTRO_WINE_RUNS:-1}
show_exe=$(realpath -m "${INTRO_WINDOWS_EXE:-$root/build-win64/intro-show.exe}")
out="$root/build-win64/wine-check"

source "$root/scripts/lib.sh"

# The builds and their inspection first; then the rest again inside a private virtual X
# display, as the other checks get theirs (a 16:9 screen, for the window and the bars).
if [ "${1:-}" != --in-display ]; then
  # --- packages -----------------------------------------------------------------------------
  need_packages show windows

  # Debian's 32-bit Wine takes over the wine command, so it is installed only where the kernel
  # runs 32-bit x86 programs (some turn that off): elsewhere it would stop the 64-bit one too.
  runs_32bit_programs() {
    local probe
    probe=$(mktemp -d)
    printf '.globl _start\n_start: movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$probe/exit.s"
    as --32 -o "$probe/exit.o" "$probe/exit.s" && ld -m elf_i386 -o "$probe/exit" "$probe/exit.o" &&
      "$probe/exit" 2>/dev/null
    local status=$?
    rm -rf "$probe"
    return $status
  }
  win32_tests=yes
  if runs_32bit_programs; then
    need_packages windows32
  elif [ "${INTRO_WITHOUT_WIN32_TESTS:-}" = 1 ]; then
    win32_tests=no
    say "NOT RUN: the 32-bit unit tests (this kernel runs no 32-bit x86 program)"
  else
    fail "this kernel runs no 32-bit x86 program, so 32-bit Wine cannot run the 32-bit unit tests" \
      "(INTRO_WITHOUT_WIN32_TESTS=1 goes on without them)"
  fi

  # --- builds -------------------------------------------------------------------------------
  build() {  # preset targets...
    local preset=$1
    shift
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target "$@"
  }
  say "building the 32-bit intro-show.exe and its unit tests"
  build windows-mingw32 intro-show test_display test_effects test_music test_win32
  say "building the 64-bit intro-show.exe and its unit tests"
  build windows-mingw64 intro-show intro-refused-display test_display test_effects test_music test_win32
  say "building the headless capture for the reference sound"
  build release intro-capture

  # Each executable stands alone: only system DLLs, the right machine, the tune and the icon
  # inside, and no more than 400 KB.
  inspect() {  # exe objdump magic strip
    local exe=$1 objdump=$2 magic=$3 headers sections dlls
    headers=$("$objdump" -p "$exe") || fail "cannot read $exe"
    sections=$("$objdump" -h "$exe") || fail "cannot read $exe"
    grep -q "^Magic.*($magic)" <<<"$headers" || fail "$exe is not $magic"
    dlls=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$headers" | sort | tr '\n' ' ')
    [ "$dlls" = "GDI32.DLL KERNEL32.DLL MSVCRT.DLL SHELL32.DLL USER32.DLL WINMM.DLL " ] ||
      fail "$exe imports more than the system's DLLs: $dlls"
    grep -q '\.rsrc' <<<"$sections" || fail "$exe has no resources"
    # The emblem as the icon group MAINICON, the very icon the build drew.
    local ico extracted
    ico=$(dirname "$exe")/generated/intro.ico
    wrestool -l "$exe" | grep -q -- "--type=14 --name='MAINICON'" || fail "$exe has no icon group MAINICON"
    extracted=$(mktemp)
    wrestool -x --type=14 --name=MAINICON "$exe" >"$extracted"
    cmp -s -n "$(stat -c %s "$ico")" "$extracted" "$ico" || { rm -f "$extracted"; fail "the icon in $exe is not $ico"; }
    rm -f "$extracted"
    check_version_resource "$exe" "$(project_version)"
    check_exe_size "$exe" "$4"
  }
  inspect build-win32/intro-show.exe i686-w64-mingw32-objdump PE32 i686-w64-mingw32-strip
  inspect build-win64/intro-show.exe x86_64-w64-mingw32-objdump PE32+ x86_64-w64-mingw32-strip

  INTRO_WIN32_TESTS=$win32_tests exec xvfb-run -a -s "-screen 0 1280x720x24" \
    bash "${BASH_SOURCE[0]}" --in-display
fi
win32_tests=${INTRO_WIN32_TESTS:-no}

# --- a private Wine and sound server --------------------------------------------------
work=$(mktemp -d /tmp/intro-wine.XXXXXX)
pids=()
cleanup() {
  set +e
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then timeout 20 wineserver -k 2>/dev/null; fi
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" WINEPREFIX="$work/prefix"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME" "$out"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_RUNTIME_PATH

timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "no X display (run outside xvfb-run?)"

pulse_pid=
start_pulse() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=nullsink rate=22050 channels=1 format=u8" \
    >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  pids+=("$pulse_pid")
  for _ in $(seq 1 50); do
    timeout 5 pactl info >/dev/null 2>&1 && break
    sleep 0.2
  done
  timeout 5 pactl set-default-sink nullsink >/dev/null 2>&1 || fail "PulseAudio did not start"
}
stop_pulse() {
  [ -n "$pulse_pid" ] || return 0
  kill "$pulse_pid" 2>/dev/null || true
  for _ in $(seq 1 25); do kill -0 "$pulse_pid" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$pulse_pid" 2>/dev/null || true
  wait "$pulse_pid" 2>/dev/null || true
  pulse_pid=
}

# A fresh prefix for each run, set up for the 320x200 mode and the sound server, with a
# virtual desktop of the given size (640x480 unless said).
new_prefix() {  # [desktop size]
  local size=${1:-640x480}
  timeout 20 wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  timeout 300 wine wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed"
  local key
  for key in \
      "HKCU\\Software\\Wine\\Explorer /v Desktop /d Default" \
      "HKCU\\Software\\Wine\\Explorer\\Desktops /v Default /d $size" \
      "HKCU\\Software\\Wine\\Direct3D /v renderer /d no3d" \
      "HKCU\\Software\\Wine\\Drivers /v Audio /d pulse"; do
    # shellcheck disable=SC2086
    timeout 60 wine reg add $key /f >/dev/null 2>&1 || fail "wine reg add $key"
  done
  timeout 60 wineserver -w || true
}

# The one module file in a show's own folder in the user's temporary directory, as Wine's
# %TEMP% names it (the first one there, or the pattern where there is none).
temp_module() {
  local temp modules
  temp=$(timeout 60 wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r') || fail "no %TEMP% in Wine"
  modules=("$(timeout 60 winepath -u "$temp" 2>/dev/null)"/intro-????????/aa.mod)
  [ "${#modules[@]}" -eq 1 ] || fail "more than one module file: ${modules[*]}"
  echo "${modules[0]}"
}

# Mean red, green, blue (0..1) and the share of black pixels of a screenshot.
picture_stats() {
  convert "$1" -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b] ' info:
  convert "$1" -fill white +opaque black -fill black -opaque black -negate \
    -format '%[fx:mean]' info:
}

shoot() {  # name
  # The 320x200 mode fills the top left corner of Wine's virtual desktop.
  timeout 20 import -window root -crop 320x200+0+0 +repage "$out/$1.png" || fail "screenshot $1"
}

press_escape() {
  timeout 10 xdotool key Escape || fail "xdotool could not press Escape"
}

# WM_CLOSE to intro-show.exe's top-level windows, as a task manager's "end task" sends it (Wine's
# taskkill without /f), the program found by the prefix's own debugger.
close_by_wm_close() {
  local id
  id=$(timeout 30 wine winedbg --command "info proc" 2>/dev/null | tr -d '\r' |
    awk "/'intro-show.exe'/ {print \$1; exit}")
  [ -n "$id" ] || fail "winedbg finds no intro-show.exe"
  timeout 30 wine taskkill /pid $((16#$id)) >/dev/null 2>&1 || fail "taskkill /pid $((16#$id)) failed"
}

# --- unit tests under Wine ----------------------------------------------------------------
say "unit tests under Wine, 64-bit and 32-bit"
new_prefix
start_pulse  # the wave-out tests need a device
(cd "$root/build-win64" && timeout 900 ctest --output-on-failure --no-tests=error) ||
  fail "64-bit unit tests under Wine"
if [ "$win32_tests" = yes ]; then
  (cd "$root/build-win32" && timeout 900 ctest --output-on-failure --no-tests=error) ||
    fail "32-bit unit tests under Wine"
fi
stop_pulse

# --- smoke runs ---------------------------------------------------------------------------
reference="$work/reference.wav"
timeout 300 "$root/build/intro-capture" --frames 1400 --wav "$reference" --seed 1 >/dev/null ||
  fail "headless capture"

smoke_run() {  # number
  local run=$1 intro_pid parec_pid status
  say "smoke run $run of $runs"
  new_prefix
  start_pulse
  parec -d nullsink.monitor --rate=22050 --channels=1 --format=u8 --file-format=wav \
    "$work/played.wav" >"$work/parec.log" 2>&1 &
  parec_pid=$!
  pids+=("$parec_pid")

  timeout 120 wine "$show_exe" >"$work/intro.log" 2>&1 &
  intro_pid=$!
  pids+=("$intro_pid")
  sleep 12
  kill -0 "$intro_pid" 2>/dev/null || fail "intro-show.exe ended before scene 1 was seen"
  shoot scene1
  # More of scenes 1 and 2 for their texts, which are not in every frame.
  for k in 1 2 3; do sleep 1; shoot scene1-text-$k; done
  press_escape
  sleep 3
  shoot scene2
  for k in 1 2 3; do sleep 0.5; shoot scene2-text-$k; done
  press_escape
  sleep 3
  shoot scene3
  press_escape
  status=0
  for _ in $(seq 1 100); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$intro_pid" 2>/dev/null && fail "intro-show.exe still runs after the third Escape"
  wait "$intro_pid" || status=$?
  [ "$status" -eq 0 ] || fail "intro-show.exe ended with status $status"
  sleep 0.5
  kill "$parec_pid" 2>/dev/null || true
  wait "$parec_pid" 2>/dev/null || true
  stop_pulse
  cp "$work/played.wav" "$out/played.wav"

  local module
  module=$(temp_module)
  cmp -s "$module" "$root/assets/tune.mod" || fail "the module file is not in the temporary directory"

  # Scene 1: the tunnel and the balls in many colours; scene 2: the blue relief;
  # scene 3: dots on black. Each differs from the one before.
  read -r r1 g1 b1 black1 <<<"$(picture_stats "$out/scene1.png")"
  read -r r2 g2 b2 black2 <<<"$(picture_stats "$out/scene2.png")"
  read -r r3 g3 b3 black3 <<<"$(picture_stats "$out/scene3.png")"
  colours1=$(convert "$out/scene1.png" -format '%k' info:)
  say "scene 1: $colours1 colours, rgb $r1 $g1 $b1, black $black1"
  say "scene 2: rgb $r2 $g2 $b2, black $black2"
  say "scene 3: rgb $r3 $g3 $b3, black $black3"
  python3 "$root/scripts/windows_check.py" scenes "$colours1" "$r1" "$g1" "$b1" "$black1" \
    "$r2" "$g2" "$b2" "$black2" "$r3" "$g3" "$b3" "$black3" ||
    fail "the screenshots do not show the three scenes"

  # The texts that GDI draws: scene 1's scroll text along the bottom rows and a scene 2
  # message through the middle, each in one shot of the scene at least (the scroll text has
  # gaps between its texts; a message is cut away at its end). Glyph strokes are thin lines,
  # pixels far brighter or darker than both neighbours across or down, which neither the
  # tunnel nor the relief draws: many in the rows of the text, hardly any near the top.
  python3 "$root/scripts/windows_check.py" texts "$out" || fail "the screenshots do not show the texts"

  # The sound: after aligning the start, at least 3 s equal to the headless capture's bytes
  # once the first 1.5 s (when a slow start may drop a buffer) are past. A later dropout
  # shifts the rest; the comparison then aligns again and reports it.
  python3 "$root/scripts/windows_check.py" sound "$reference" "$work/played.wav" ||
    fail "the recorded sound is not the tune"
}

for run in $(seq 1 "$runs"); do smoke_run "$run"; done

# --- the system's close command -----------------------------------------------------------
say "Alt+F4: the window's destruction ends the show with status 0 and deletes the module file"
new_prefix
start_pulse
timeout 60 wine "$show_exe" >"$work/intro-close.log" 2>&1 &
intro_pid=$!
pids+=("$intro_pid")
sleep 5
kill -0 "$intro_pid" 2>/dev/null || fail "intro-show.exe ended before Alt+F4"
module=$(temp_module)
[ -f "$module" ] || fail "no module file while the show runs"
timeout 10 xdotool key alt+F4 || fail "xdotool could not press Alt+F4"
for _ in $(seq 1 100); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$intro_pid" 2>/dev/null && fail "intro-show.exe still runs after Alt+F4"
status=0
wait "$intro_pid" || status=$?
[ "$status" -eq 0 ] || fail "after Alt+F4 intro-show.exe ended with status $status"
[ -e "$module" ] && fail "the window's destruction left the module file"
[ -e "$(dirname "$module")" ] && fail "the window's destruction left the module file's folder"
stop_pulse

# --- --loop -------------------------------------------------------------------------------
say "--loop: Escape through the last scene begins the show again; Alt+F4 ends it with status 0"
new_prefix
start_pulse
timeout 120 wine "$show_exe" --loop >"$work/intro-loop.log" 2>&1 &
intro_pid=$!
pids+=("$intro_pid")
sleep 8
kill -0 "$intro_pid" 2>/dev/null || fail "intro-show.exe --loop ended before the first round was seen"
for _ in 1 2 3; do press_escape; sleep 1; done
sleep 6
kill -0 "$intro_pid" 2>/dev/null || fail "intro-show.exe --loop ended with the show: $(cat "$work/intro-loop.log")"
shoot loop-round2
module=$(temp_module)
[ -f "$module" ] || fail "no module file in the second round"
timeout 10 xdotool key alt+F4 || fail "xdotool could not press Alt+F4"
for _ in $(seq 1 100); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$intro_pid" 2>/dev/null && fail "intro-show.exe --loop still runs after Alt+F4"
status=0
wait "$intro_pid" || status=$?
[ "$status" -eq 0 ] || fail "intro-show.exe --loop ended with status $status after Alt+F4"
[ -e "$module" ] && fail "Alt+F4 in the second round left the module file"
# The second round is the show from its start: scene 1 again.
read -r r g b black <<<"$(picture_stats "$out/loop-round2.png")"
colours=$(convert "$out/loop-round2.png" -format '%k' info:)
say "second round: $colours colours, rgb $r $g $b, black $black"
[ "$colours" -gt 100 ] || fail "the second round does not show scene 1 (only $colours colours)"
stop_pulse

# --- no sound device ----------------------------------------------------------------------
say "no sound device: a box says so and offers to play without sound (Return) or to quit (Escape, or the box closed by WM_CLOSE), status 0; its report into a full or closed output is an error"
new_prefix
rm -f "$(temp_module)"
# Expects the box, and takes its picture.
box_waits() {  # log picture
  sleep 8
  kill -0 "$intro_pid" 2>/dev/null || fail "without sound intro-show.exe ended without waiting for a box: $(cat "$1")"
  [ -z "$2" ] || timeout 20 import -window root "$out/$2.png" || fail "screenshot of the box"
}
# Play without sound: the show as with --mute, from scene 1 to its end.
timeout 150 wine "$show_exe" --stats >"$work/intro-muted.log" 2>"$work/intro-muted.err" &
intro_pid=$!
pids+=("$intro_pid")
box_waits "$work/intro-muted.err" no-sound-box
timeout 10 xdotool key Return || fail "xdotool could not press Return"
sleep 8
kill -0 "$intro_pid" 2>/dev/null || fail "Play without sound: intro-show.exe ended: $(cat "$work/intro-muted.err")"
shoot muted-scene1
for _ in 1 2 3; do press_escape; sleep 1; done
status=0
for _ in $(seq 1 100); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.2; done
wait "$intro_pid" || status=$?
[ "$status" -eq 0 ] || fail "Play without sound: status $status"
colours=$(convert "$out/muted-scene1.png" -format '%k' info:)
[ "$colours" -gt 100 ] || fail "Play without sound does not show scene 1 (only $colours colours)"
[ "$(grep -c -- '--mute' "$work/intro-muted.err")" -eq 1 ] ||
  fail "Play without sound: it said: $(cat "$work/intro-muted.err")"
[ "$(grep -c '^timing report' "$work/intro-muted.log")" -eq 1 ] ||
  fail "Play without sound: not one timing report: $(cat "$work/intro-muted.log")"
# Quit, by Escape or by WM_CLOSE as a task manager's "end task" sends it: at once, status 0.
for close in Escape WM_CLOSE; do
  began=$SECONDS
  timeout 60 wine "$show_exe" >"$work/intro-silent.log" 2>&1 &
  intro_pid=$!
  pids+=("$intro_pid")
  box_waits "$work/intro-silent.log" ""
  if [ "$close" = Escape ]; then
    timeout 10 xdotool key Escape || fail "xdotool could not press Escape"
  else
    close_by_wm_close
  fi
  status=0
  for _ in $(seq 1 100); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.2; done
  wait "$intro_pid" || status=$?
  [ "$status" -eq 0 ] || fail "without sound, $close: status $status"
  [ $((SECONDS - began)) -lt 40 ] || fail "without sound, $close: intro-show.exe took $((SECONDS - began)) s to end"
  grep -q -- '--mute' "$work/intro-silent.log" || fail "without sound intro-show.exe said: $(cat "$work/intro-silent.log")"
done
cmp -s "$(temp_module)" "$root/assets/tune.mod" || fail "without sound the module file was not left"
# Its timing report into a full or closed output: status 1 and a line, as for --help.
for output in /dev/full closed; do
  status=0
  if [ "$output" = closed ]; then
    timeout 60 wine "$show_exe" --stats >&- 2>"$work/stats.err" &
  else
    timeout 60 wine "$show_exe" --stats >"$output" 2>"$work/stats.err" &
  fi
  intro_pid=$!
  pids+=("$intro_pid")
  sleep 8
  timeout 10 xdotool key Escape || fail "xdotool could not press Escape"  # Quit, in the box
  wait "$intro_pid" || status=$?
  [ "$status" -eq 1 ] && grep -q "^intro-show: write error: " "$work/stats.err" ||
    fail "intro-show.exe --stats, output $output: status $status: $(cat "$work/stats.err")"
done

# --- the viewer's command line -----------------------------------------------------------
say "--help and --version print into the console; a bad argument, given in any script, shows the usage and ends with 2"
new_prefix 1280x720
help=$(timeout 60 wine "$show_exe" --help 2>"$work/help.err") || fail "intro-show.exe --help failed"
grep -q '^usage: intro-show \[options\]' <<<"$help" && grep -q -- '--window' <<<"$help" ||
  fail "intro-show.exe --help printed: $help"
version=$(timeout 60 wine "$show_exe" --version 2>"$work/version.err") || fail "intro-show.exe --version failed"
[[ "$version" == "intro-show "[0-9]* ]] || fail "intro-show.exe --version printed: $version"
timeout 60 wine "$show_exe" --bogus >"$work/bogus.out" 2>"$work/bogus.err" &
intro_pid=$!
pids+=("$intro_pid")
sleep 6
# The message box (what was wrong, and where the options are), closed as a viewer would.
timeout 20 import -window root "$out/bad-argument-box.png" || fail "screenshot of the box"
timeout 10 xdotool key Return || fail "xdotool could not press Return"
status=0
wait "$intro_pid" || status=$?
[ "$status" -eq 2 ] || fail "intro-show.exe --bogus ended with status $status, not 2"
grep -q 'unknown option --bogus' "$work/bogus.err" || fail "intro-show.exe --bogus said: $(cat "$work/bogus.err")"
# Arguments beyond the code page are read and echoed as given.
LC_ALL=C.UTF-8 timeout 60 wine "$show_exe" --window=ü€😀 >"$work/unicode.out" 2>"$work/unicode.err" &
intro_pid=$!
pids+=("$intro_pid")
sleep 6
timeout 10 xdotool key Return || fail "xdotool could not press Return"
status=0
wait "$intro_pid" || status=$?
[ "$status" -eq 2 ] || fail "intro-show.exe --window=ü€😀 ended with status $status, not 2"
tr -d '\r' <"$work/unicode.err" | grep -qx 'intro-show: unexpected value for --window: ü€😀' ||
  fail "intro-show.exe --window=ü€😀 said: $(head -1 "$work/unicode.err")"
# A 30,000-character argument: the box quotes its start only and stays within the screen,
# where its second line shows. Closed by WM_CLOSE, as a task manager's "end task" does.
long=$(head -c 30000 /dev/zero | tr '\0' x)
timeout 60 wine "$show_exe" "--$long" >"$work/long.out" 2>"$work/long.err" &
intro_pid=$!
pids+=("$intro_pid")
sleep 6
timeout 20 import -window root "$out/long-argument-box.png" || fail "screenshot of the box"
# The box is what differs from the desktop's colour.
IFS='x+' read -r box_width _ box_x _ <<<"$(convert "$out/long-argument-box.png" -fuzz 5% \
  -format '%@' info:)"
say "the box for a 30,000-character argument: $box_width pixels wide, from x=$box_x"
[ "$box_x" -gt 0 ] && [ $((box_x + box_width)) -lt 1280 ] ||
  fail "the box for a 30,000-character argument runs off the screen (${box_width} pixels from x=$box_x)"
close_by_wm_close
status=0
for _ in $(seq 1 100); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.2; done
wait "$intro_pid" || status=$?
[ "$status" -eq 2 ] || fail "intro-show.exe --$long: WM_CLOSE: status $status, not 2"

# --- a window and the whole screen, no display mode changed ------------------------------
shoot_screen() {  # name
  timeout 20 import -window root "$out/$1.png" || fail "screenshot $1"
}
shots() {  # prefix count pause
  local k
  for k in $(seq 1 "$2"); do shoot_screen "$1-$k"; sleep "$3"; done
}
shown() {  # whole|window scene prefix
  python3 "$root/scripts/windows_check.py" shown "$1" "$2" "$out/$3"-*.png ||
    fail "the shots $3-* do not show scene $2 in the $1 way"
}
ends_with_a_report() {  # pid log
  local status=0
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$1" 2>/dev/null && fail "intro-show.exe still runs after the third Escape"
  wait "$1" || status=$?
  [ "$status" -eq 0 ] || fail "intro-show.exe ended with status $status"
  grep -Eq '^  frames shown +[1-9]' "$2" && grep -Eq '^  frames skipped +[0-9]' "$2" &&
    grep -Eq '^  frames late \(> 2 ms\) +[0-9]' "$2" || fail "no timing report: $(cat "$2")"
}

say "--window on a 16:9 screen: a 4:3 window; Alt+Enter the whole screen, 960x720 between bars, and back"
start_pulse
timeout 150 wine "$show_exe" --window --stats >"$work/intro-window.log" 2>&1 &
intro_pid=$!
pids+=("$intro_pid")
sleep 10
kill -0 "$intro_pid" 2>/dev/null || fail "intro-show.exe --window ended before scene 1 was seen"
shots window-scene1 5 0.6
timeout 10 xdotool key alt+Return || fail "xdotool could not press Alt+Enter"
sleep 3
# Scene 1's texts pause for up to 4 s (about 15.5 to 19 s in): these shots span longer.
shots whole-scene1 10 0.6
press_escape
sleep 3
shots whole-scene2 3 0.5
timeout 10 xdotool key alt+Return || fail "xdotool could not press Alt+Enter"
sleep 3
shots window-scene2 3 0.5
press_escape
sleep 2
press_escape
ends_with_a_report "$intro_pid" "$work/intro-window.log"
stop_pulse
shown window 1 window-scene1
shown whole 1 whole-scene1
shown whole 2 whole-scene2
shown window 2 window-scene2
cp "$work/intro-window.log" "$out/window-stats.txt"

say "a refused display mode: the show goes on over the whole desktop, with its timing report"
new_prefix 1280x720
start_pulse
timeout 150 wine "$root/build-win64/intro-refused-display.exe" --stats >"$work/intro-refused.log" 2>&1 &
intro_pid=$!
pids+=("$intro_pid")
sleep 10
kill -0 "$intro_pid" 2>/dev/null || fail "with its display mode refused intro-show.exe ended before scene 1"
shots refused-scene1 5 0.6
press_escape
sleep 3
shots refused-scene2 3 0.5
press_escape
sleep 2
press_escape
ends_with_a_report "$intro_pid" "$work/intro-refused.log"
stop_pulse
shown whole 1 refused-scene1
shown whole 2 refused-scene2
cp "$work/intro-refused.log" "$out/refused-stats.txt"

say "check-windows: all passed"
