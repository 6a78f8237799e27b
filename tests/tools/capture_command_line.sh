#!/usr/bin/env bash
# intro-capture as its users run it: the README's examples as written, every option that
# --help lists, both forms of an option's value and the arguments refused, the video with
# its sound, output folders and files, outputs that clash, a full disk, bad modules, an
# encoder that dies or never reads, and signals. Run by CTest:
#   capture_command_line.sh INTRO_CAPTURE SOURCE_DIR
set -euo pipefail
capture=$(realpath "$1")
source_dir=$(realpath "$2")
# The test command installs ffmpeg: without it the --video checks would not run.
command -v ffmpeg >/dev/null || { echo "FAILED: ffmpeg is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir tmp
export TMPDIR=$work/tmp

fail() {
  printf 'FAILED: %s\n' "$*" >&2
  exit 1
}
frames_in() { find "$1" -name 'frame-*.png' 2>/dev/null | wc -l; }
# PNG colour type: 2 for RGB, 3 for indexed.
png_type() { od -An -tu1 -j25 -N1 "$1" | tr -d ' '; }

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
# NAME|WHO|ARGUMENTS: refused at once; the frames asked for go under early/, clash/ or
# sticky/, where none may appear. WHO is "other" for a run as another user than the owner
# of what is in the way.
while IFS='|' read -r name who arguments; do
  if [ "$who" = other ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
      echo "($name: needs root and setpriv to run as another user: not tried)"
      continue
    fi
    chmod 755 "$work"
    launcher=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # A root folder closed to other users (a bare chroot's, say) keeps them from the program.
    if ! "${launcher[@]}" "$capture" --version >/dev/null 2>&1; then
      echo "($name: user 65534 cannot run $capture here: not tried)"
      launcher=()
      continue
    fi
  fi
  # shellcheck disable=SC2086 # the arguments are words
  refuses "$name" --frames 20 $arguments
  launcher=()
done <<'CASES'
png-dir under a file|me|--png-dir plain-file/sub
dump-tables under a file|me|--dump-tables plain-file/sub
wav in a missing folder|me|--png-dir early --wav missing/x.wav
wav onto a folder|me|--png-dir early --wav new
video in a missing folder|me|--png-dir early --video missing/x.mp4
wav and video of one name|me|--png-dir early --wav same.out --video ./same.out
wav and video, one file by two names|me|--png-dir early --wav plain.wav --video hard-link.mp4
wav where the frames' folder goes|me|--png-dir clash/frames --wav clash/frames
video where a folder above the frames goes|me|--png-dir clash/a/b --video clash/a
wav at a frame's name|me|--png-dir clash --wav clash/frame-000001.png
video at a frame's name, through a link|me|--png-dir clash --every 5 --video clash-link/frame-000011.png
wav over another user's file in a sticky folder|other|--png-dir sticky/early --wav sticky/f.wav
CASES
[ -z "$(find early clash sticky -name 'frame-*' 2>/dev/null)" ] && [ ! -e clash/frames ] && [ ! -e clash/a ] ||
  fail "an output that cannot be written was found only after the run: $(find early clash sticky)"

echo "== what stands at an output's name and is not a regular file is refused and kept"
ln -s /proc/self/fd/1 to-stdout
mkfifo out-fifo
in_the_way=(to-stdout out-fifo)
if mknod full-device c 1 7 2>/dev/null; then in_the_way+=(full-device); fi
for out in "${in_the_way[@]}"; do
  for option in --wav --video; do
    refuses "$option onto $out" --frames 20 $option "$out"
    grep -q "not a regular file" err.txt || fail "$option onto $out: $(cat err.txt)"
  done
done
[ -L to-stdout ] && [ -p out-fifo ] || fail "a link or a FIFO in the way was removed"
[ ! -e full-device ] || [ -c full-device ] || fail "a device node in the way was removed"

echo "== a link or a FIFO planted at a frame's or a table's name is replaced, never written through"
mkdir planted
echo precious >precious.txt
ln -s "$work/precious.txt" planted/frame-000001.png
"$capture" --frames 2 --png-dir planted
[ "$(cat precious.txt)" = precious ] || fail "the planted link's target was overwritten"
[ ! -L planted/frame-000001.png ] && [ "$(png_type planted/frame-000001.png)" = 2 ] ||
  fail "the planted link did not give way to the frame"
[ -z "$(ls -A planted | grep -v '^frame-00000[12].png$')" ] || fail "beside the frames: $(ls -A planted)"
mkdir planted-tables
ln -s "$work/precious.txt" planted-tables/ball_sprite.bin
mkfifo planted-tables/tunnel_angle.bin
timeout 30 "$capture" --dump-tables planted-tables || fail "--dump-tables over a link and a FIFO ended with $?"
[ "$(cat precious.txt)" = precious ] || fail "the link planted at a table wrote through to its target"
for table in ball_sprite.bin tunnel_angle.bin; do
  [ -f planted-tables/$table ] && [ ! -L planted-tables/$table ] && cmp -s planted-tables/$table tables/a/b/$table ||
    fail "what was planted at $table did not give way to the table"
done
[ "$(ls -A planted-tables | wc -l)" -eq 11 ] || fail "beside the tables: $(ls -A planted-tables)"

echo "== a full disk: one line and status 1, no partial file, an older file kept"
mkdir small
if mount -t tmpfs -o size=48k tmpfs small 2>/dev/null; then
  trap 'umount "$work/small"; rm -rf "$work"' EXIT
else
  echo "(no small file system can be mounted here: a file size limit stands in for it)"
  launcher=(bash -c 'ulimit -f 8; trap "" XFSZ; exec "$0" "$@"')
fi
echo older >small/sound.wav
refuses "--wav on a full disk" --frames 350 --wav small/sound.wav
[ "$(cat small/sound.wav)" = older ] || fail "a failed --wav changed the older file"
refuses "--png-dir on a full disk" --frames 40 --png-dir small/frames
for frame in small/frames/*.png; do
  [ -e "$frame" ] || continue
  tail -c 8 "$frame" | grep -q IEND || fail "$frame was left cut short"
done
[ -z "$(ls -A small/frames | grep '^\.')" ] || fail "a full disk left temporary frames: $(ls -A small/frames)"
rm -rf small/frames
refuses "--dump-tables on a full disk" --dump-tables small/tables
for table in small/tables/*; do
  [ -e "$table" ] || continue
  cmp -s "$table" "tables/a/b/${table##*/}" || fail "$table was left cut short"
done
[ "$(ls -A small)" = "$(printf 'sound.wav\ntables')" ] && [ -z "$(ls -A small/tables | grep '^\.')" ] ||
  fail "a full disk left temporary files: $(ls -AR small)"
launcher=()

echo "== bad modules: one line and status 1, at once"
mkdir a-folder
mkfifo a-fifo
truncate -s 5M too-large.mod
: >empty.mod
head -c 2000 "$source_dir/assets/tune.mod" >truncated.mod
head -c 4000 /dev/urandom >random.bin
cp "$source_dir/assets/tune.mod" no-signature.mod
printf 'M.X.' | dd of=no-signature.mod bs=1 seek=1080 conv=notrunc status=none
for module in a-folder /dev/zero a-fifo too-large.mod empty.mod missing.mod truncated.mod \
  random.bin no-signature.mod; do
  refuses "--module $module" --frames 1 --module "$module" --wav silence.wav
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
printf '#!/bin/sh\nexit 3\n' >fake/ffmpeg
chmod +x fake/ffmpeg
PATH=$work/fake:$PATH refuses "ffmpeg dies at once" --frames 500 --video died.mp4
printf '#!/bin/sh\nhead -c 1000000 >/dev/null\n' >fake/ffmpeg
PATH=$work/fake:$PATH refuses "ffmpeg dies after a few frames" --frames 500 --video died.mp4
[ ! -e died.mp4 ] && [ -z "$(ls tmp)" ] || fail "a dead encoder left files behind"
# The pictures pass; the muxer, which adds the sound, fails after writing its output.
printf '#!/bin/sh\ncase "$*" in *"-c:v copy"*) for a; do out=${a#file:}; done; echo cut >"$out"; exit 1;; esac\ncat >/dev/null\n' >fake/ffmpeg
mkdir kept
echo older >kept/keep.mp4
PATH=$work/fake:$PATH refuses "the muxer fails" --frames 20 --video kept/keep.mp4
[ "$(cat kept/keep.mp4)" = older ] && [ "$(ls -A kept)" = keep.mp4 ] && [ -z "$(ls tmp)" ] ||
  fail "a failed muxer touched the older video or left files: $(ls -A kept tmp)"

echo "== --video: an interrupt stops the encoder and removes its files"
set -m  # a background job of its own, which takes SIGINT as a terminal's Ctrl+C does
"$capture" --video interrupted.mp4 &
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
[ -z "$(ls tmp)" ] && [ ! -e interrupted.mp4 ] || fail "an interrupt left files behind"
! pgrep -f -- "$work/tmp" >/dev/null || fail "the encoder still runs after an interrupt"

echo "== --video: one signal ends the capture at once, even with an encoder that never reads"
printf '#!/bin/sh\necho $$ >"%s/encoder.pid"\nexec sleep 1000\n' "$work" >fake/ffmpeg
for signal in INT TERM HUP; do
  rm -f encoder.pid
  set -m
  PATH=$work/fake:$PATH "$capture" --video stuck.mp4 2>/dev/null &
  pid=$!
  set +m
  for _ in $(seq 100); do
    [ -s encoder.pid ] && break
    sleep 0.1
  done
  [ -s encoder.pid ] || fail "the encoder that never reads did not start"
  sleep 1  # long enough for the pipe to fill
  kill -$signal $pid
  # A second to end, and as much again for a busy machine.
  for _ in $(seq 20); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then
    kill -KILL $pid "$(cat encoder.pid)"
    fail "SIG$signal: one signal did not end a capture whose encoder never reads"
  fi
  status=0
  wait $pid || status=$?
  [ "$status" -eq $((128 + $(kill -l $signal))) ] || fail "status $status after SIG$signal"
  ! kill -0 "$(cat encoder.pid)" 2>/dev/null || fail "SIG$signal left the encoder running"
  [ -z "$(ls tmp)" ] && [ ! -e stuck.mp4 ] || fail "SIG$signal left files behind: $(ls tmp)"
done

echo "== --video: an interrupt while the sound is added leaves the older video as it was"
printf '#!/bin/sh\ncase "$*" in *"-c:v copy"*) touch "%s/muxing"; exec sleep 60;; esac\ncat >/dev/null\n' "$work" >fake/ffmpeg
set -m
PATH=$work/fake:$PATH "$capture" --frames 20 --video kept/keep.mp4 2>/dev/null &
pid=$!
set +m
for _ in $(seq 300); do
  [ -e muxing ] && break
  sleep 0.1
done
[ -e muxing ] || fail "the muxer did not start"
kill -INT $pid
status=0
wait $pid || status=$?
[ "$status" -eq 130 ] || fail "status $status after an interrupt while muxing, not 130"
[ "$(cat kept/keep.mp4)" = older ] && [ "$(ls -A kept)" = keep.mp4 ] && [ -z "$(ls tmp)" ] ||
  fail "an interrupt while muxing touched the older video or left files: $(ls -A kept tmp)"

echo "== --video without ffmpeg: a clear error"
mkdir no-commands
launcher=(env PATH=$work/no-commands)
refuses "no ffmpeg" --frames 1 --video show.mp4
grep -q "needs the ffmpeg command" err.txt || fail "without ffmpeg it said: $(cat err.txt)"
launcher=()

echo "all intro-capture command-line checks passed"
