#!/usr/bin/env bash
# intro-capture as its users run it: the README's examples as written, every option that
# --help lists, both forms of an option's value and the arguments refused, the video with
# its sound, output folders and files, outputs that clash, a full disk, bad modules, an
# encoder that dies or never reads, signals, and the line that says what was written. Run
# by CTest:
#   capture_command_line.sh INTRO_CAPTURE SOURCE_DIR
# A check that cannot run here (it needs root, a bind mount, strace) is not a pass: when
# every other one passed, the script ends with status 77, which CTest reports as a skip.
set -euo pipefail
capture=$(realpath "$1")
source_dir=$(realpath "$2")
# The test command installs ffmpeg: without it the --video checks would not run.
command -v ffmpeg >/dev/null || { echo "FAILED: ffmpeg is not installed" >&2; exit 1; }
work=$(mktemp -d)
mounts=()  # unmounted before the work folder is removed
cleanup() {
  for mount in "${mounts[@]}"; do umount "$mount"; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir tmp
export TMPDIR=$work/tmp

fail() {
  printf 'FAILED: %s\n' "$*" >&2
  exit 1
}
not_tried=()
# NAME WHY: a check that cannot run here.
skip() {
  echo "($1: NOT TRIED: $2)"
  not_tried+=("$1")
}
# No core files from the signals that would dump one.
ulimit -c 0
frames_in() { find "$1" -name 'frame-*.png' 2>/dev/null | wc -l; }
# PNG colour type: 2 for RGB, 3 for indexed.
png_type() { od -An -tu1 -j25 -N1 "$1" | tr -d ' '; }

# NAME: runs what follows through $launcher as user 65534, when this user is root and that
# one can reach the program; false, having said why, when not.
as_other_user() {
  if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    skip "$1" "needs root and setpriv to run as another user"
    return 1
  fi
  chmod 755 "$work"
  launcher=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # A root folder closed to other users (a bare chroot's, say) keeps them from the program.
  if ! "${launcher[@]}" "$capture" --version >/dev/null 2>&1; then
    skip "$1" "user 65534 cannot run $capture here"
    launcher=()
    return 1
  fi
}

# PID [OTHER]: true when PID ends within two seconds, one to end and as much again for a
# busy machine; false, having killed PID and OTHER, when it does not.
ends_soon() {
  for _ in $(seq 20); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$@" 2>/dev/null
  return 1
}

# NAME ARGUMENTS...: intro-capture must refuse at once, with status 1 and one line. It runs
# through $launcher, when one is set.
launcher=()
refuses() {
  local name=$1 status=0
  shift
  timeout 30 "${launcher[@]}" "$capture" "$@" 2>err.txt >/dev/null || status=$?
  [ "$status" -eq 1 ] || fail "$name: status $status, not 1"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: not one line: $(cat err.txt)"
  printf '%s: %s\n' "$name" "$(cat err.txt)"
}

echo "== every option of --help is tried below, and --help lists every one tried"
tried="--close-at --dump-tables --escape-at --every --frames --help --module --png-dir --refresh
  --seed --version --video --wav"
help=$("$capture" --help) || fail "--help ended with $?"
listed=$({ grep -o -- '--[a-z-]*' <<<"$help" || true; } | sort -u | xargs)
[ "$listed" = "$(echo $tried)" ] || fail "--help lists: $listed; the checks here try: $(echo $tried)"
"$capture" --version | grep -q '^intro-capture [0-9]' || fail "--version"

echo "== both long forms; a bad argument is status 2, its reason and the usage, and nothing run"
# EXPECTED ARGUMENTS...
refused_argument() {
  local expected=$1 status=0
  shift
  "$capture" "$@" >out.txt 2>err.txt || status=$?
  [ "$status" -eq 2 ] || fail "$*: status $status, not 2"
  [ ! -s out.txt ] || fail "$*: wrote on standard output"
  [ "$(head -1 err.txt)" = "intro-capture: $expected" ] || fail "$*: said $(head -1 err.txt)"
  [ "$(sed -n 2p err.txt)" = "usage: intro-capture [options]" ] || fail "$*: no usage after the reason"
  printf '%s: %s\n' "$*" "$expected"
}
refused_argument "missing value for --wav" --frames 1 --wav --frames 2
[ ! -e ./--frames ] || fail "--wav --frames wrote a file named --frames"
refused_argument "missing value for --png-dir" --png-dir
refused_argument "unknown option --window" --window
refused_argument "unknown option --frame" --frame 1
refused_argument "unexpected value for --help: yes" --help=yes
refused_argument "unexpected argument frames" frames
refused_argument "bad value for --frames: 18446744073709551616" --frames=18446744073709551616
refused_argument "bad value for --refresh: 1001" --refresh 1001
refused_argument "--dump-tables writes only the tables and cannot be combined with --png-dir" \
  --dump-tables t --wav x.wav --video y.mp4 --png-dir p
refused_argument "--dump-tables writes only the tables and cannot be combined with --seed" \
  --dump-tables t --seed 3
refused_argument "--every needs --png-dir, whose frames it picks" --frames 20 --every 5 --wav x.wav
refused_argument "--video show.gif: the name must end in .mp4 or .mkv" --frames 20 --video show.gif
[ -z "$(ls -A | grep -vx 'tmp\|out.txt\|err.txt')" ] || fail "a refused command line left files: $(ls -A)"
"$capture" --frames=3 --every=2 --png-dir=equals --wav=--frames
[ "$(cd equals && echo *)" = "frame-000001.png frame-000003.png" ] || fail "--name=value"
[ -s ./--frames ] || fail "--wav=--frames did not write the file it names"
rm -- ./--frames

if [ -w /dev/full ]; then
  echo "== --help and --version that cannot be written: status 1 and a line"
  for option in --help --version; do
    status=0
    "$capture" $option >/dev/full 2>err.txt || status=$?
    [ "$status" -eq 1 ] || fail "$option >/dev/full: status $status, not 1"
    grep -qx "intro-capture: write error: .*" err.txt || fail "$option >/dev/full said: $(cat err.txt)"
  done
fi

echo "== the README's intro-capture examples, as written"
mkdir readme readme/build
ln -s "$capture" readme/build/intro-capture
examples=$(sed -n '/^## intro-capture/,/^## /p' "$source_dir/README.md" |
  sed -n '/^```sh/,/^```/p' | grep -v '^```' | grep -v '^#' || true)
[ -n "$examples" ] || fail "no examples found in the README"
while IFS= read -r example; do
  echo "\$ $example"
  (cd readme && timeout 600 bash -c "$example") || fail "README example: $example"
done <<<"$examples"
[ -z "$(ls tmp)" ] || fail "the README's examples left temporary files: $(ls tmp)"

echo "== output folders are made before the run; output files are checked before it"
"$capture" --frames 3 --png-dir new/sub
[ "$(frames_in new/sub)" -eq 3 ] || fail "--png-dir new/sub: $(frames_in new/sub) frames, not 3"
"$capture" --dump-tables tables/a/b
[ "$(ls tables/a/b | wc -l)" -eq 11 ] || fail "--dump-tables tables/a/b"
touch plain-file plain.wav
ln plain.wav hard-link.mp4
mkdir clash
ln -s clash clash-link
# Another user's file in a sticky folder, which this user could write but not replace.
mkdir -m 1777 sticky
echo older >sticky/f.wav
chmod 666 sticky/f.wav
cp "$source_dir/assets/tune.mod" song.mod
cp song.mod song.mp4
mkdir tune-frames
cp song.mod tune-frames/frame-000002.png
# One folder by two names, when a bind mount can be made.
mkdir bound-a bound-b
if mount --bind bound-a bound-b 2>/dev/null; then mounts+=("$work/bound-b"); fi
too_long=$(printf 'x%.0s' $(seq 256)).wav
refuses "dump-tables under a file" --dump-tables plain-file/sub
# NAME|WHO|ARGUMENTS: refused at once; the frames asked for go under early/, clash/,
# sticky/ or bound-a/, where none may appear. WHO is "other" for a run as another user than
# the owner of what is in the way, "bound" for a row that needs the bind mount.
while IFS='|' read -r name who arguments; do
  if [ "$who" = other ] && ! as_other_user "$name"; then continue; fi
  if [ "$who" = bound ] && [ ${#mounts[@]} -eq 0 ]; then
    skip "$name" "no bind mount can be made here"
    continue
  fi
  # shellcheck disable=SC2086 # the arguments are words
  refuses "$name" --frames 20 $arguments
  launcher=()
done <<CASES
png-dir under a file|me|--png-dir plain-file/sub
wav in a folder that cannot be made|me|--png-dir early --wav plain-file/x.wav
wav onto a folder|me|--png-dir early --wav new
video in a folder that cannot be made|me|--png-dir early --video plain-file/sub/x.mp4
wav of a name too long for its folder|me|--png-dir early --wav $too_long
wav and video of one name|me|--png-dir early --wav same.mp4 --video ./same.mp4
wav and video, one file by two names|me|--png-dir early --wav plain.wav --video hard-link.mp4
wav and video, one new name through a bind mount|bound|--png-dir early --wav bound-a/out.mp4 --video bound-b/out.mp4
wav where the frames' folder goes|me|--png-dir clash/frames --wav clash/frames
wav where the frames' folder goes, through a bind mount|bound|--png-dir bound-b/new --wav bound-a/new
video where a folder above the frames goes|me|--png-dir clash/a.mp4/b --video clash/a.mp4
wav at a frame's name|me|--png-dir clash --wav clash/frame-000001.png
wav at the last frame's name|me|--png-dir clash --wav clash/frame-000020.png
wav at a frame's name, through a link|me|--png-dir clash --every 5 --wav clash-link/frame-000011.png
wav onto the module|me|--png-dir early --module song.mod --wav song.mod
video onto the module, by another spelling|me|--png-dir early --module song.mp4 --video ./song.mp4
a frame onto the module|me|--png-dir tune-frames --module tune-frames/frame-000002.png
wav over another user's file in a sticky folder|other|--png-dir sticky/early --wav sticky/f.wav
CASES
[ -z "$(find early clash sticky bound-a -name 'frame-*' 2>/dev/null)" ] && [ ! -e clash/frames ] &&
  [ ! -e clash/a.mp4 ] && [ ! -e bound-a/new ] || fail "an output that cannot be written was found only after the run: $(find early clash sticky bound-a)"
cmp -s song.mod "$source_dir/assets/tune.mod" && cmp -s song.mp4 song.mod && cmp -s tune-frames/frame-000002.png song.mod &&
  [ "$(ls -A tune-frames)" = frame-000002.png ] || fail "a module was written over"

echo "== a user's own file in a sticky folder is replaced"
if as_other_user "own file in a sticky folder"; then
  echo older >sticky/own.wav
  chown 65534:65534 sticky/own.wav
  "${launcher[@]}" "$capture" --frames 20 --wav sticky/own.wav || fail "over its own file in a sticky folder: status $?"
  [ "$(head -c 4 sticky/own.wav)" = RIFF ] || fail "its own file in a sticky folder was not replaced"
  launcher=()
fi

echo "== what stands at any output's name and is not a regular file is refused and kept, before a file is written"
ln -s /proc/self/fd/1 to-stdout.mp4
mkfifo out-fifo.mp4
mkdir folder.mp4
in_the_way=(to-stdout.mp4 out-fifo.mp4 folder.mp4)
if mknod full-device.mp4 c 1 7 2>/dev/null; then in_the_way+=(full-device.mp4); fi
mkdir way
# ARGUMENTS|NAME: what is in the way goes to NAME, a later frame or table than the first.
while IFS='|' read -r arguments name; do
  for out in "${in_the_way[@]}"; do
    mv "$out" "$name"
    # shellcheck disable=SC2086 # the arguments are words
    refuses "$out at $name" $arguments
    grep -qF "cannot write $name: " err.txt || fail "$out at $name: $(cat err.txt)"
    [ "$(ls -A way)" = "${name#way/}" ] || fail "$out at $name: written beside it: $(ls -A way)"
    mv "$name" "$out"
  done
done <<WAY
--frames 20 --wav way/out.wav|way/out.wav
--frames 20 --video way/out.mp4|way/out.mp4
--frames 20 --png-dir way --wav way.wav|way/frame-000015.png
--png-dir way --every 7|way/frame-000015.png
--dump-tables way|way/scene_palette.bin
WAY
[ -L to-stdout.mp4 ] && [ -p out-fifo.mp4 ] && [ -d folder.mp4 ] && [ ! -e way.wav ] ||
  fail "what was in the way was removed, or a WAV written"
[ ! -e full-device.mp4 ] || [ -c full-device.mp4 ] || fail "a device node in the way was removed"
# Every file is made afresh beside its name, never opened where something already stands.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  # The leak checker of a sanitizer build cannot run under a tracer.
  traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    strace -f -qq -e trace=open,openat,creat)
  "${traced[@]}" -o created.txt "$capture" --frames 3 --png-dir excl --wav excl.wav
  "${traced[@]}" -o created-tables.txt "$capture" --dump-tables excl-tables
  [ "$(cat created.txt created-tables.txt | grep -c 'O_CREAT.*O_EXCL')" -eq 15 ] &&
    ! cat created.txt created-tables.txt | grep 'O_CREAT' | grep -qv O_EXCL ||
    fail "an output not created exclusively: $(grep O_CREAT created.txt created-tables.txt)"
else
  skip "outputs created exclusively" "strace cannot trace here"
fi
# Only the names the run writes count: frame 15 is not among 1, 4, 7 and 10.
mkdir way/frame-000015.png
"$capture" --frames 10 --every 3 --png-dir way || fail "a folder at a frame's name that is not written stopped the run"
[ "$(frames_in way)" -eq 5 ] || fail "--frames 10 --every 3 beside a folder at frame 15: $(ls -A way)"

echo "== a full disk: one line and status 1, no partial file, an older file kept"
mkdir small
if mount -t tmpfs -o size=48k tmpfs small 2>/dev/null; then
  mounts+=("$work/small")
else
  echo "(no small file system can be mounted here: a file size limit stands in for it)"
  launcher=(bash -c 'ulimit -f 8; trap "" XFSZ; exec "$0" "$@"')
fi
echo older >small/sound.wav
refuses "--wav on a full disk" --frames 350 --wav small/sound.wav
[ "$(cat small/sound.wav)" = older ] || fail "a failed --wav changed the older file"
# The frames and the tables that fitted are not put in place either: all or none.
refuses "--png-dir on a full disk" --frames 40 --png-dir small/frames
[ -z "$(ls -A small/frames)" ] || fail "a full disk left frames: $(ls -A small/frames)"
rm -rf small/frames
refuses "--dump-tables on a full disk" --dump-tables small/tables
[ "$(ls -A small)" = "$(printf 'sound.wav\ntables')" ] && [ -z "$(ls -A small/tables)" ] ||
  fail "a full disk left tables or temporary files: $(ls -AR small)"
# A file size limit is a write error as a full disk is, not the end by SIGXFSZ.
launcher=(bash -c 'ulimit -f 100; exec "$0" "$@"')
mkdir limited
refuses "--wav past a file size limit" --frames 350 --wav limited/sound.wav
grep -q "File too large" err.txt || fail "past a file size limit it said: $(cat err.txt)"
[ -z "$(ls -A limited)" ] || fail "a file size limit left files: $(ls -A limited)"
launcher=()

echo "== bad modules: one line and status 1, at once"
mkdir a-folder
mkfifo a-fifo
truncate -s 5M too-large.mod
# One byte over the largest module the player reads: 1084 + 256 * 64 * 8 * 4 + 31 * 65535 * 2.
truncate -s 4588543 too-large-by-one.mod
: >empty.mod
head -c 2000 "$source_dir/assets/tune.mod" >truncated.mod
head -c 4000 /dev/urandom >random.bin
cp "$source_dir/assets/tune.mod" no-signature.mod
printf 'M.X.' | dd of=no-signature.mod bs=1 seek=1080 conv=notrunc status=none
for module in a-folder /dev/zero a-fifo too-large.mod too-large-by-one.mod empty.mod missing.mod \
  truncated.mod random.bin no-signature.mod; do
  refuses "--module $module" --frames 1 --module "$module" --wav silence.wav
  case $module in too-large*) grep -q "too large" err.txt || fail "--module $module: $(cat err.txt)" ;; esac
done
[ ! -e silence.wav ] || fail "a refused module still gave a WAV"
cp "$source_dir/assets/tune.mod" copy.mod
"$capture" --frames 70 --module copy.mod --wav module.wav
"$capture" --frames 70 --wav tune.wav
cmp module.wav tune.wav || fail "--module with the tune's own bytes plays other sound"

echo "== frames, every, escape-at, close-at, seed, refresh"
"$capture" --frames 5 --every 2 --png-dir every
[ "$(cd every && echo *)" = "frame-000001.png frame-000003.png frame-000005.png" ] || fail "--every 2"
"$capture" --frames 2 --escape-at 1 --png-dir escape
[ "$(png_type escape/frame-000001.png)" = 2 ] && [ "$(png_type escape/frame-000002.png)" = 3 ] ||
  fail "--escape-at 1: frame 1 in scene 1 (RGB), frame 2 in scene 2 (indexed)"
"$capture" --close-at 5 --png-dir close
[ "$(frames_in close)" -eq 5 ] || fail "--close-at 5: $(frames_in close) frames"
for run in 1 2 1-again; do "$capture" --frames 3 --escape-at 1 --seed ${run%-again} --png-dir seed-$run; done
status=0
cmp -s seed-1/frame-000003.png seed-2/frame-000003.png || status=$?
[ "$status" -eq 1 ] || fail "--seed 1 and 2 place the blobs alike"
cmp seed-1/frame-000003.png seed-1-again/frame-000003.png || fail "--seed 1 twice differs"
# One second at any refresh rate is the same 21 whole buffers of sound.
for rate in 1 35 1000; do
  "$capture" --refresh $rate --frames $rate --wav refresh-$rate.wav
  [ "$(stat -c %s refresh-$rate.wav)" -eq $((44 + 21 * 1024)) ] || fail "--refresh $rate: sound length"
done

echo "== --video: 70 frames a second, the frames asked for, sound, nothing left behind"
mkdir video
echo older >video/show.mp4
timeout 300 "$capture" --frames 210 --video video/show.mp4 || fail "--video ended with $?"
[ "$(ls -A video)" = show.mp4 ] || fail "beside the video: $(ls -A video)"
[ -z "$(ls tmp)" ] || fail "--video left temporary files: $(ls tmp)"
streams=$(ffprobe -v error -count_frames -show_entries \
  stream=codec_type,width,height,r_frame_rate,nb_read_frames -of compact=p=0:nk=1 video/show.mp4)
echo "$streams"
grep -qx 'video|1280|960|70/1|210' <<<"$streams" || fail "video stream: $streams"
grep -q '^audio|' <<<"$streams" || fail "no sound stream"

echo "== --video: an encoder that dies ends the capture with one line"
mkdir fake
printf '#!/bin/sh\necho "its own reason" >&2\nexit 3\n' >fake/ffmpeg
chmod +x fake/ffmpeg
PATH=$work/fake:$PATH refuses "ffmpeg dies at once" --frames 500 --video died.mp4
grep -qx "intro-capture: the ffmpeg command .*: its own reason" err.txt || fail "ffmpeg died at once, and it said: $(cat err.txt)"
printf '#!/bin/sh\nhead -c 1000000 >/dev/null\n' >fake/ffmpeg
PATH=$work/fake:$PATH refuses "ffmpeg dies after a few frames" --frames 500 --video died.mp4
[ ! -e died.mp4 ] && [ -z "$(ls tmp)" ] || fail "a dead encoder left files behind"
# The pictures pass; the muxer, which adds the sound, fails after writing its output.
printf '#!/bin/sh\ncase "$*" in *"-c:v copy"*) for a; do out=${a#file:}; done; echo cut >"$out"; exit 1;; esac\ncat >/dev/null\n' >fake/ffmpeg
# The outputs finished before, the sound and the frames, keep their older files too.
mkdir kept
for file in keep.mp4 keep.wav frame-000001.png; do echo older >kept/$file; done
kept_outputs="--png-dir kept --wav kept/keep.wav --video kept/keep.mp4"
# KEPT: true when the older files are there as they were and nothing else.
kept_as_they_were() {
  [ "$(ls -A kept | xargs)" = "frame-000001.png keep.mp4 keep.wav" ] && [ -z "$(ls tmp)" ] &&
    [ "$(cat kept/keep.mp4 kept/keep.wav kept/frame-000001.png | uniq)" = older ]
}
# shellcheck disable=SC2086 # the arguments are words
PATH=$work/fake:$PATH refuses "the muxer fails" --frames 20 $kept_outputs
kept_as_they_were || fail "a failed muxer touched an older output or left files: $(ls -A kept tmp)"

echo "== --video: an interrupt stops the encoder, removes its files and says only that it was interrupted"
set -m  # a background job of its own, which takes SIGINT as a terminal's Ctrl+C does
"$capture" --png-dir interrupted --wav interrupted.wav --video interrupted.mp4 2>interrupted.txt &
pid=$!
set +m
for _ in $(seq 600); do
  [ -n "$(find tmp -name pictures.mp4)" ] && break
  sleep 0.1
done
[ -n "$(find tmp -name pictures.mp4)" ] || fail "the encoder did not start"
sleep 0.5
kill -INT $pid
status=0
timeout 30 tail --pid=$pid -f /dev/null || fail "no end after an interrupt"
wait $pid || status=$?
[ "$status" -eq 130 ] || fail "status $status after an interrupt, not 130"
[ -z "$(ls tmp)" ] && [ ! -e interrupted.mp4 ] && [ ! -e interrupted.wav ] && [ -z "$(ls -A interrupted)" ] ||
  fail "an interrupt left files behind: $(ls -A tmp interrupted)"
! pgrep -f -- "$work/tmp" >/dev/null || fail "the encoder still runs after an interrupt"
[ "$(cat interrupted.txt)" = "intro-capture: interrupted" ] || fail "after an interrupt it said: $(cat interrupted.txt)"

echo "== every signal that ends a process ends the capture at once and cleanly, even with an encoder that never reads"
# What the encoder says is not shown when the capture stops it: only the capture's own line.
printf '#!/bin/sh\necho $$ >"%s/encoder.pid"\necho "its own words" >&2\nexec sleep 1000\n' "$work" >fake/ffmpeg
# A signal the caller ignores, as nohup does SIGHUP, stays ignored: the capture goes on
# until a SIGTERM.
for signal in INT TERM HUP QUIT ALRM USR1 USR2 VTALRM PROF XCPU IO STKFLT PWR RTMIN RTMAX ignored-HUP; do
  rm -f encoder.pid
  set -m
  if [ "$signal" = ignored-HUP ]; then
    (trap '' HUP && PATH=$work/fake:$PATH exec "$capture" --png-dir stuck --wav stuck.wav --video stuck.mp4 2>stuck.txt) &
  else
    PATH=$work/fake:$PATH "$capture" --png-dir stuck --wav stuck.wav --video stuck.mp4 2>stuck.txt &
  fi
  pid=$!
  set +m
  for _ in $(seq 100); do
    [ -s encoder.pid ] && break
    sleep 0.1
  done
  [ -s encoder.pid ] || fail "the encoder that never reads did not start"
  sleep 1  # long enough for the pipe to fill
  if [ "$signal" = ignored-HUP ]; then
    kill -HUP $pid
    sleep 0.5
    kill -0 $pid 2>/dev/null || fail "a SIGHUP that the caller ignores ended the capture"
    signal=TERM
  fi
  kill -$signal $pid
  ends_soon $pid "$(cat encoder.pid)" || fail "SIG$signal: one signal did not end a capture whose encoder never reads"
  status=0
  wait $pid || status=$?
  [ "$status" -eq $((128 + $(kill -l $signal))) ] || fail "status $status after SIG$signal"
  ! kill -0 "$(cat encoder.pid)" 2>/dev/null || fail "SIG$signal left the encoder running"
  [ -z "$(ls tmp)" ] && [ ! -e stuck.mp4 ] && [ ! -e stuck.wav ] && [ -z "$(ls -A stuck)" ] ||
    fail "SIG$signal left files behind: $(ls -A tmp stuck)"
  [ "$(cat stuck.txt)" = "intro-capture: interrupted" ] || fail "after SIG$signal it said: $(cat stuck.txt)"
done

echo "== --video: an interrupt while the sound is added leaves the older video as it was"
printf '#!/bin/sh\ncase "$*" in *"-c:v copy"*) echo $$ >"%s/muxing"; exec sleep 60;; esac\ncat >/dev/null\n' "$work" >fake/ffmpeg
set -m
# shellcheck disable=SC2086 # the arguments are words
PATH=$work/fake:$PATH "$capture" --frames 20 $kept_outputs 2>/dev/null &
pid=$!
set +m
for _ in $(seq 300); do
  [ -s muxing ] && break
  sleep 0.1
done
[ -s muxing ] || fail "the muxer did not start"
kill -INT $pid
ends_soon $pid "$(cat muxing)" || fail "an interrupt while muxing did not end the capture"
status=0
wait $pid || status=$?
[ "$status" -eq 130 ] || fail "status $status after an interrupt while muxing, not 130"
kept_as_they_were || fail "an interrupt while muxing touched an older output or left files: $(ls -A kept tmp)"

echo "== --video without ffmpeg: a clear error"
mkdir no-commands
launcher=(env PATH=$work/no-commands)
refuses "no ffmpeg" --frames 1 --video show.mp4
grep -q "needs the ffmpeg command" err.txt || fail "without ffmpeg it said: $(cat err.txt)"
launcher=()

echo "== one line on standard error says what was written, or that nothing was"
long_name=$(printf 'x%.0s' $(seq 250)).wav
# ARGUMENTS|THE LINE: missing folders are made for every output; a name whose temporary
# name would be too long is still written.
while IFS='|' read -r arguments expected; do
  # shellcheck disable=SC2086 # the arguments are words
  timeout 300 "$capture" $arguments >out.txt 2>err.txt || fail "$arguments: status $?: $(cat err.txt)"
  [ ! -s out.txt ] && [ "$(cat err.txt)" = "intro-capture: $expected" ] ||
    fail "$arguments said: $(cat out.txt err.txt)"
  printf '%s: %s\n' "$arguments" "$expected"
done <<MESSAGES
--frames 3|wrote nothing; --png-dir, --wav, --video or --dump-tables would write
--frames 5 --every 2 --png-dir said/frames --wav said/new/sound.wav|wrote 3 frames to said/frames and the sound to said/new/sound.wav
--frames 20 --png-dir said/one --every 30 --video said/mkv/show.mkv|wrote 1 frame to said/one and the video to said/mkv/show.mkv
--frames 20 --video said/mp4/show.MP4 --wav said/sound.wav|wrote the sound to said/sound.wav and the video to said/mp4/show.MP4
--frames 3 --wav said/$long_name|wrote the sound to said/$long_name
--dump-tables said/tables|wrote the tables to said/tables
MESSAGES
# Standard error closed by the time of that line: the files are written, the status stays 0.
status=0
"$capture" --frames 70 --wav said/piped.wav 2>&1 | true || status=$?
[ "$status" -eq 0 ] && [ -s said/piped.wav ] || fail "with standard error closed: status $status"
rm said/piped.wav
[ "$(cd said && echo frames/* new/* one/* tables/* | wc -w)" -eq 16 ] && [ -s "said/$long_name" ] ||
  fail "not all that was said to be written is there: $(ls -AR said)"
[ -z "$(find said tmp -name '.*')" ] || fail "temporary files left: $(find said tmp -name '.*')"
# The container by the name, around the same pictures and sound.
for video in mkv/show.mkv mp4/show.MP4; do
  ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 "said/$video"
  for stream in v:h264 a:adts; do
    ffmpeg -v error -i "said/$video" -map "0:${stream%:*}" -c copy -f "${stream#*:}" - | sha256sum
  done
done >probed.txt
[ "$(sed -n 1p probed.txt)" = "matroska,webm" ] && [ "$(sed -n 4p probed.txt)" = "mov,mp4,m4a,3gp,3g2,mj2" ] ||
  fail "containers: $(cat probed.txt)"
[ "$(sed -n 2,3p probed.txt)" = "$(sed -n 5,6p probed.txt)" ] || fail "the MKV and the MP4 hold other streams"

if [ ${#not_tried[@]} -ne 0 ]; then
  echo "every intro-capture command-line check tried passed; ${#not_tried[@]} not tried:"
  printf '  %s\n' "${not_tried[@]}"
  exit 77
fi
echo "all intro-capture command-line checks passed"
