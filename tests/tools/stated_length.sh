#!/usr/bin/env bash
# The show's length as the texts state it, against the show itself: every "N seconds" in
# the README, the manual page, the Windows README and the viewer's --help must be the
# length intro-capture plays, to a tenth of a second. Run by CTest:
#   stated_length.sh INTRO_CAPTURE SOURCE_DIR [VIEWER]   (VIEWER where it is built)
set -euo pipefail
capture=$(realpath "$1")
source_dir=$(realpath "$2")
viewer=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  printf 'FAILED: %s\n' "$*" >&2
  exit 1
}

# The whole show's sound: unsigned 8-bit mono at 22050 Hz, after a 44-byte header. The
# sound stops within one buffer (1050 samples, 1/21 s) of the last frame, so the show
# lasts from this long to 48 ms longer.
(cd "$work" && "$capture" --wav show.wav >/dev/null 2>&1) || fail "intro-capture --wav failed"
bytes=$(stat -c %s "$work/show.wav")
[ "$bytes" -gt 44 ] || fail "intro-capture played no sound"
sound_ms=$(((bytes - 44) * 1000 / 22050))
echo "the show plays $sound_ms ms of sound"

texts=("$source_dir/README.md" "$source_dir/dist/intro-show.6" "$source_dir/dist/README-windows.txt")
if [ -n "$viewer" ]; then
  "$viewer" --help >"$work/help.txt" || fail "$viewer --help failed"
  texts+=("$work/help.txt")
fi
for text in "${texts[@]}"; do
  stated=$(grep -oE '[0-9]+(\.[0-9]+)? seconds' "$text" | sed 's/ seconds//' || true)
  [ -n "$stated" ] || fail "$(basename "$text") states no length in seconds"
  for seconds in $stated; do
    # A tenth of a second either way of the show's own length.
    ms=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000 + 0.5 }')
    [ "$ms" -ge $((sound_ms - 50)) ] && [ "$ms" -le $((sound_ms + 48 + 50)) ] ||
      fail "$(basename "$text") says $seconds seconds; the show lasts $sound_ms to $((sound_ms + 48)) ms"
    echo "$(basename "$text"): $seconds seconds"
  done
done
echo "every stated length is the show's"
