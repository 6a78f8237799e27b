#!/usr/bin/env bash
# The release scripts' command lines and make-release's handling of its folders, on a tiny
# repository of their own that holds the scripts and a project() line (so it needs no build
# and no network): each script refuses what it does not take before any work, takes paths
# as the caller gives them, a partial run (--only) replaces only what it rebuilds in --out
# and sums every download there, a folder whose path the compilers' flags cannot carry is
# refused before any work, and check-reproducible --keep replaces only its own earlier files.
#   test_make_release.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "${1:?usage: test_make_release.sh SOURCE_DIR}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # ok? what
  if [ "$1" = 0 ]; then echo "ok   $2"; else echo "FAIL $2"; failures=$((failures + 1)); fi
}

# The repository: the scripts as they are, no packages to install, one commit.
repo=$scratch/repo
mkdir -p "$repo/scripts"
cp "$source_dir"/scripts/*.sh "$repo/scripts/"
cp "$source_dir/.gitignore" "$repo/"
for group in show test package release web arm64 windows reproducible; do
  echo "$group:"
done >"$repo/scripts/packages.txt"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(intro VERSION 9.8.7 LANGUAGES NONE)\n' >"$repo/CMakeLists.txt"
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" -c user.name=test -c user.email=test@localhost commit -q -m release
release() { bash "$repo/scripts/make-release.sh" "$@"; }

# ---- the command lines, shared by the three scripts -------------------------------------
# Run in the scratch folder (SCRATCH), which holds the repository and a file, a-file. A
# refusal is the first line of the output: nothing was done before it.
echo "not a folder" >"$scratch/a-file"
# script|arguments|status|what the first line of the output holds
while IFS='|' read -r script args want_status want_text; do
  read -r -a args <<<"${args//SCRATCH/$scratch}"
  status=0
  output=$(cd "$scratch" && bash "$repo/scripts/$script.sh" "${args[@]}" 2>&1 </dev/null) || status=$?
  [ "$status" = "$want_status" ] && [[ $(head -1 <<<"$output") == *"$want_text"* ]]
  check $? "$script ${args[*]}: status $status, $(head -1 <<<"$output")"
done <<'EOF'
make-release|--help|0|Builds the downloads of a release
check-release|--help|0|Checks the downloads that make-release.sh wrote
check-reproducible|-h|0|Builds the release twice
make-release|--frobnicate|1|make-release: unknown argument '--frobnicate'
make-release|--keep kept|1|make-release: unknown argument '--keep'
make-release|--only web,amd65|1|make-release: unknown download 'amd65'; choose from: amd64 arm64
check-reproducible|--only sauce|1|check-reproducible: unknown download 'sauce'
check-reproducible|--out elsewhere|1|check-reproducible: unknown argument '--out'
check-release|--commit HEAD|1|check-release: unknown argument '--commit'
check-release|--run source,wbe|1|check-release: unknown --run 'wbe'; choose from: source web windows
check-reproducible|stray|1|check-reproducible: unknown argument 'stray'
make-release|--out --only source|1|make-release: --out needs a folder before '--only'
make-release|--only source --out -x|1|make-release: --out needs a folder before '-x' (a value that begins with '-' goes as --out=VALUE)
check-reproducible|--keep|1|check-reproducible: --keep needs a folder
make-release|--only source --work w --out w/out|1|must be apart, not one inside the other
make-release|--only source --out o --work o/w|1|must be apart, not one inside the other
make-release|--only source --out SCRATCH/a-file|1|a-file is not a folder
make-release|--only source --out SCRATCH/repo/scripts|1|scripts is in the source tree, where git does not ignore it
check-reproducible|--only source --keep SCRATCH/repo|1|repo is in the source tree, where git does not ignore it
check-release|SCRATCH/repo SCRATCH|1|check-release: one folder only, not both
check-release|nowhere|1|check-release: no folder 'nowhere'
EOF

# ---- paths as given: relative to the caller's folder, after '=' when they begin with '-' ----
(cd "$scratch" && release --only source --out=-x) >"$scratch/log" 2>&1
[ -s "$scratch/-x/intro-9.8.7.tar.gz" ]
check $? "--out=-x is taken, in the caller's folder: $(tail -1 "$scratch/log")"

# ---- --only source into a folder that holds an earlier run's downloads ----------------
out=$scratch/out
mkdir "$out"
echo "an earlier package" >"$out/intro-show_9.8.7_amd64.deb"
echo "an earlier page" >"$out/intro-9.8.7-web.zip"
echo "an earlier source" >"$out/intro-9.8.7.tar.gz"
echo "stale sums" >"$out/SHA256SUMS"
status=0
release --only source --out "$out" >"$scratch/log" 2>&1 || status=$?
check "$status" "--only source into a folder with earlier downloads succeeds"
[ "$(cat "$out/intro-show_9.8.7_amd64.deb" 2>/dev/null)" = "an earlier package" ] &&
  [ "$(cat "$out/intro-9.8.7-web.zip" 2>/dev/null)" = "an earlier page" ]
check $? "--only source keeps the package and the page it did not rebuild"
gzip -t "$out/intro-9.8.7.tar.gz" 2>/dev/null
check $? "--only source replaces the source tarball"
listed=$(awk '{print $2}' "$out/SHA256SUMS" | tr '\n' ' ')
[ "$listed" = "intro-9.8.7-web.zip intro-9.8.7.tar.gz intro-show_9.8.7_amd64.deb " ] &&
  (cd "$out" && sha256sum --quiet -c SHA256SUMS)
check $? "SHA256SUMS sums every download in the folder, old and new: $listed"

# ---- folders with a blank in their path -----------------------------------------------
# A compiled download passes the work folder to the compilers inside one flag, which a
# blank would split: such a folder is refused in one line before anything is done. The
# source alone compiles nothing and takes it.
spaced=$scratch/with\ space
mkdir "$spaced"
while IFS='|' read -r what tmpdir wants_ok args; do
  read -r -a args <<<"$args"
  args=("${args[@]//WORK/$spaced/work}")
  rm -rf "$spaced/work" "$scratch/out2"
  status=0
  TMPDIR=$tmpdir release "${args[@]}" --out "$scratch/out2" >"$scratch/log" 2>&1 || status=$?
  if [ "$wants_ok" = yes ]; then
    [ "$status" = 0 ] && [ -s "$scratch/out2/intro-9.8.7.tar.gz" ]
    check $? "$what is taken"
  else
    [ "$status" != 0 ] && [ "$(wc -l <"$scratch/log")" = 1 ] &&
      grep -q "blank" "$scratch/log" && [ ! -e "$spaced/work" ] && [ ! -e "$scratch/out2" ]
    check $? "$what is refused in one line before any work: $(tr "\n" " " <"$scratch/log" | head -c 300)"
  fi
done <<EOF
--work with a blank, --only web|$scratch|no|--only web --work WORK
--work with a blank, all downloads|$scratch|no|--work WORK
TMPDIR with a blank, --only amd64|$spaced|no|--only amd64
--work with a blank, --only source|$scratch|yes|--only source --work WORK
TMPDIR with a blank, --only source|$spaced|yes|--only source
EOF

# ---- check-reproducible --keep: its own earlier files are replaced, nothing else ----------
# As CI runs it: a folder of the source tree that git ignores, named relative to it.
kept=$repo/build-release
reproducible() { (cd "$repo" && bash scripts/check-reproducible.sh --only source --keep build-release) >"$scratch/log" 2>&1; }
both_kept() { [ -s "$kept/first/intro-9.8.7.tar.gz" ] && [ -s "$kept/second/intro-9.8.7.tar.gz" ]; }
reproducible && both_kept
check $? "check-reproducible --keep into a new folder keeps both builds: $(tail -1 "$scratch/log")"
reproducible && both_kept
check $? "check-reproducible --keep replaces what its earlier run left there: $(tail -1 "$scratch/log")"
cp -a "$kept" "$scratch/kept-earlier"
# Each refused in one line before any work, and nothing deleted.
# what is there|after an earlier run?|the file put there (appended to, when it is one of the run's)
while IFS='|' read -r what earlier file; do
  rm -rf "$kept"
  if [ "$earlier" = yes ]; then cp -a "$scratch/kept-earlier" "$kept"; fi
  mkdir -p "$(dirname "$kept/$file")"
  echo precious >>"$kept/$file"
  status=0
  reproducible || status=$?
  [ "$status" != 0 ] && [ "$(wc -l <"$scratch/log")" = 1 ] && grep -q precious "$kept/$file" &&
    { [ "$earlier" = no ] || both_kept; }
  check $? "check-reproducible --keep with $what is refused, nothing deleted: $(head -1 "$scratch/log")"
done <<'EOF'
another's file in first, no earlier run|no|first/photos/a.txt
a file named second|no|second
another's file beside an earlier run's|yes|second/notes.txt
an earlier run's file changed since|yes|first/SHA256SUMS
EOF

[ "$failures" = 0 ] && echo "make-release: all checks passed" || echo "make-release: $failures check(s) failed"
[ "$failures" = 0 ]
