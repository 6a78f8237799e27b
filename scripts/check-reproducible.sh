#!/usr/bin/env bash
# Builds the release twice from a commit (HEAD as it is when this starts) and checks that every file is the same,
# byte for byte. The second build runs in a folder of another path length (on a RAM disk
# where there is one), in another time zone (the other side of the date line), locale, umask
# and user name. On a difference it
# names the file and its first differing member, and shows diffoscope's report of it.
#
# Usage: scripts/check-reproducible.sh [--commit REV] [--only NAME[,NAME...]] [--keep DIR]
#   --commit the commit or tag to build (default HEAD)
#   --only   the downloads to build, as make-release.sh --only (default: all)
#   --keep   keep both builds' files in DIR/first and DIR/second (default: a temporary folder);
#            a later run replaces them only while they hold nothing but what an earlier
#            run left there, unchanged (it lists them in DIR/.check-reproducible), and
#            refuses to start otherwise
#   A value may also follow '=' (--keep=DIR), and must when it begins with '-'.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib.sh"
source "$root/scripts/release_args.sh"

only=("${release_downloads[@]}")
keep=
revision=HEAD
release_args "commit only keep" "$@"
cd "$root"  # only now: relative paths in the arguments are the caller's
only=(--only "$(IFS=,; echo "${only[*]}")")

# DIR/first and DIR/second are replaced only while they are missing, empty, or hold nothing
# but files an earlier run left there, unchanged, as the list it wrote beside them says.
kept_list=.check-reproducible
if [ -n "$keep" ]; then
  for build in first second; do
    folder=$keep/$build
    [ -e "$folder" ] || [ -L "$folder" ] || continue
    { [ -d "$folder" ] && [ ! -L "$folder" ]; } || fail "$folder is not a folder: move it, or choose another --keep"
    [ -n "$(ls -A "$folder")" ] || continue
    unlisted=$(cd "$keep" && LC_ALL=C comm -23 <(find "$build" -mindepth 1 | LC_ALL=C sort) \
      <(sed 's/^[0-9a-f]\{64\}  //' "$kept_list" 2>/dev/null | LC_ALL=C sort))
    [ -z "$unlisted" ] ||
      fail "$folder holds what no earlier run of this check left there ($(head -1 <<<"$unlisted")): move it, or choose another --keep"
    (cd "$keep" && grep "^[0-9a-f]\{64\}  $build/" "$kept_list" | sha256sum --quiet --status --ignore-missing -c) ||
      fail "$folder holds files changed since an earlier run of this check left them: move them, or choose another --keep"
  done
fi

need_packages release reproducible
commit=$(git rev-parse --verify "$revision^{commit}") || fail "no commit $revision"

base=$(mktemp -d)
# The second build on another file system where there is one (a RAM disk), whose folders
# list their files in another order and count other sizes.
other=$(mktemp -d -p /dev/shm 2>/dev/null) || other=$(mktemp -d)
trap 'rm -rf "$base" "$other"' EXIT
files=${keep:-$base}
rm -rf "$files/first" "$files/second" "$files/$kept_list"
# That list, for the next run.
record() { (cd "$files" && find "$1" -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum --) >>"$files/$kept_list"; }

step "First build"
(umask 0022 && TZ=Etc/GMT+12 LC_ALL=C.UTF-8 \
  bash scripts/make-release.sh --commit "$commit" "${only[@]}" --work "$base/1" --out "$files/first")
record first

step "Second build: another folder, file system, time zone, locale, umask and user"
(umask 0077 && TZ=Etc/GMT-14 LANG=fr_FR.UTF-8 LC_ALL= USER=another LOGNAME=another \
  bash scripts/make-release.sh --commit "$commit" "${only[@]}" --work "$other/a/much/longer/folder/for/the/second/build" \
  --out "$files/second")
record second

step "Comparison"
list() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
[ "$(list "$files/first")" = "$(list "$files/second")" ] ||
  fail "the builds wrote different files: $(diff <(list "$files/first") <(list "$files/second") | grep '^[<>]' | tr '\n' ' ')"
different=0
while read -r file; do
  if cmp -s "$files/first/$file" "$files/second/$file"; then
    printf '%-34s %9d bytes  identical\n' "$file" "$(stat -c %s "$files/first/$file")"
    continue
  fi
  different=$((different + 1))
  printf '%-34s DIFFERS: ' "$file"
  python3 scripts/release_diff.py "$files/first/$file" "$files/second/$file" || true
  if command -v diffoscope >/dev/null; then
    diffoscope --no-progress --text - "$files/first/$file" "$files/second/$file" 2>/dev/null | head -60 || true
  fi
done < <(list "$files/first")
[ "$different" -eq 0 ] || fail "$different of the files differ between the two builds"
say "check-reproducible: all $(list "$files/first" | wc -l) files identical"
