#!/usr/bin/env bash
# The README's show command hands its arguments to the show unchanged, one word each: what
# `run-show.sh ARGS` prints and its status are the show's own for ARGS. run-show.sh runs as
# it is from a folder of its own, with no packages to install, cmake a no-op and build/intro-show
# the show built here; SDL may look for X alone and no X display is named, so an argument
# lost would start the show, which would stop at once for want of a display.
#   test_run_show.sh SOURCE_DIR INTRO
set -uo pipefail
source_dir=$(realpath "${1:?usage: test_run_show.sh SOURCE_DIR INTRO}")
intro=$(realpath "${2:?usage: test_run_show.sh SOURCE_DIR INTRO}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset DISPLAY
export SDL_VIDEODRIVER=x11
failures=0
check() {  # ok? what
  if [ "$1" = 0 ]; then echo "ok   $2"; else echo "FAIL $2"; failures=$((failures + 1)); fi
}

mkdir -p "$scratch/repo/scripts" "$scratch/repo/build" "$scratch/bin"
cp "$source_dir/scripts/run-show.sh" "$source_dir/scripts/lib.sh" "$scratch/repo/scripts/"
echo "show:" >"$scratch/repo/scripts/packages.txt"
ln -s "$intro" "$scratch/repo/build/intro-show"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
chmod +x "$scratch/bin/cmake"

# One case a line, its words separated by '|' (so that a word may hold a space).
while IFS='|' read -r -a args; do
  want_status=0
  want=$("$intro" "${args[@]}" 2>&1 </dev/null) || want_status=$?
  status=0
  got=$(PATH=$scratch/bin:$PATH bash "$scratch/repo/scripts/run-show.sh" "${args[@]}" 2>&1 </dev/null) ||
    status=$?
  [ "$status" = "$want_status" ] && [ "$got" = "$want" ]
  check $? "run-show.sh ${args[*]}: status $status (the show's $want_status), $(head -1 <<<"$got")"
done <<'EOF_CASES'
--version
--help
--window|--frobnicate
--display|1 2
EOF_CASES

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
