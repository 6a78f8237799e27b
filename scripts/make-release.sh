#!/usr/bin/env bash
# Builds the downloads of a release from a commit (HEAD), the same bytes each time from
# the same commit (whatever the folder, clock, user, locale, umask or file order):
#   intro-show_VERSION_amd64.deb, ..._arm64.deb              Debian packages
#   intro-show-VERSION-windows-x86.zip, ...-windows-x64.zip  intro-show.exe, README.txt, LICENSE.txt
#   intro-VERSION-web.zip                                    index.html, the page in one file
#                                                            (each zip in a folder of its name)
#   intro-VERSION.tar.gz                                     the committed source
#   SHA256SUMS                                               over all of them in --out
# Uncommitted changes are not in it. Installs what it needs first.
#
# Usage: scripts/make-release.sh [--commit REV] [--out DIR] [--work DIR] [--only NAME[,NAME...]]
#   --commit REV the commit or tag to build (default HEAD)
#   --out DIR    where the files go (default release/); the downloads built replace those
#                of an earlier run, the others there are kept and summed with them; in
#                the source tree only where git ignores it, and apart from --work
#   --work DIR   build there (made; must be empty or missing) and keep it, instead of a
#                temporary folder (under TMPDIR); no blanks in its path, unless only the
#                source is built
#   --only ...   some of: amd64 arm64 windows-x86 windows-x64 web source (default: all)
#   A value may also follow '=' (--out=DIR), and must when it begins with '-'.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib.sh"
source "$root/scripts/release_args.sh"

out=$root/release
work=
only=("${release_downloads[@]}")
revision=HEAD
release_args "commit out work only" "$@"
cd "$root"  # only now: relative paths in the arguments are the caller's
wanted() { [[ " ${only[*]} " == *" $1 "* ]]; }
# The compilers get the work folder inside one flag (below), which a blank would split.
if [ "${only[*]}" != source ]; then
  if [ -n "$work" ]; then folder=$work option=--work; else folder=${TMPDIR:-/tmp} option=TMPDIR; fi
  [[ $folder != *[[:space:]]* ]] ||
    fail "the work folder '$folder' has a blank in its path, which the build cannot take: choose another $option"
fi

# Sorting and the tools' messages the same in every locale; and, as Debian's own package
# builds do, umask 022, without which cpack gives the package's folders the builder's modes.
export LC_ALL=C
umask 0022
# Each step says how long it took.
lap_start=$SECONDS
lap() {
  say "$1: $((SECONDS - lap_start)) s"
  lap_start=$SECONDS
}

step "Packages"
groups=(show package release)
wanted web && groups+=(web)
wanted arm64 && groups+=(arm64)
need_packages "${groups[@]}"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

commit=$(git rev-parse --verify "$revision^{commit}") || fail "no commit $revision"
version=$(project_version "$commit")
[ "$revision" != HEAD ] || [ -z "$(git status --porcelain --untracked-files=no)" ] ||
  say "uncommitted changes are left out: the release is built from $commit"
# Every time stamp that reaches a download is the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
say "intro $version from $commit ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T UTC'))"

if [ -n "$work" ]; then
  [ ! -e "$work" ] || [ -z "$(ls -A "$work")" ] || fail "$work is not empty"
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$out"
staging=$work/out
mkdir "$staging"

step "Source"
# tar.umask: files 0644 and folders 0755 whatever the committer's umask; gzip -n keeps no
# name or time of its own.
tarball=intro-$version.tar.gz
git -c tar.umask=0022 archive --format=tar --prefix="intro-$version/" "$commit" |
  gzip -9 -n >"$staging/$tarball"
[ -s "$staging/$tarball" ] || fail "git archive wrote nothing"
# Everything is built from the tarball, so a download holds nothing that is not committed.
tar -C "$work" -xzf "$staging/$tarball"
src=$work/intro-$version
lap "$tarball"

# The build folder's path reaches the programs only through file names, which the prefix
# map cuts to the part below the work folder.
map="-ffile-prefix-map=$work/="
configure() {  # [emcmake] name cmake-arguments...: configures the build folder build-NAME
  local wrapper=()
  [ "$1" = emcmake ] && { wrapper=(emcmake); shift; }
  local name=$1
  shift
  "${wrapper[@]}" cmake -S "$src" --preset package -B "$work/build-$name" \
    "-DCMAKE_C_FLAGS=$map" "-DCMAKE_CXX_FLAGS=$map" "$@" >/dev/null
}

# A zip that unpacks into one folder named after it (as people expect of a download, rather
# than loose files among their own): the folder, then the named files of the folder given,
# in the order given, with fixed times and modes and no owners (-X).
make_zip() {  # zip folder files...
  local zip=$1 folder=$2 file top
  shift 2
  top=$(basename "$zip" .zip)
  mkdir "$work/$top"
  chmod 0755 "$work/$top"
  local members=("$top/")
  for file in "$@"; do
    cp "$folder/$file" "$work/$top/"
    # Executable when unpacked on a Unix: the Windows programs only.
    if [[ $file == *.exe ]]; then chmod 0755 "$work/$top/$file"; else chmod 0644 "$work/$top/$file"; fi
    touch -d "@$SOURCE_DATE_EPOCH" "$work/$top/$file"
    members+=("$top/$file")
  done
  touch -d "@$SOURCE_DATE_EPOCH" "$work/$top"
  rm -f "$zip"
  # A zip's times are local times: UTC, as the time stamps above.
  (cd "$work" && TZ=UTC zip -X -9 -q "$zip" "${members[@]}")
  rm -rf "${work:?}/$top"
}

# cpack counts the folders' own sizes, which differ from one file system to another, into
# Installed-Size: the package is packed again with the size as dpkg-gencontrol reckons it
# (each file's KiB rounded up, 1 for every other entry). dpkg-deb takes its times from
# SOURCE_DATE_EPOCH.
fix_installed_size() {  # deb
  local deb=$1 tree=$work/deb-tree size
  rm -rf "$tree"
  dpkg-deb -R "$deb" "$tree"
  size=$(cd "$tree" && find . -mindepth 1 -path ./DEBIAN -prune -o -printf '%y %s\n' |
    awk '$1 == "f" {kib += int(($2 + 1023) / 1024); next} {kib += 1} END {print kib}')
  sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tree/DEBIAN/control"
  dpkg-deb --root-owner-group -Zgzip --build "$tree" "$deb" >/dev/null
  rm -rf "$tree"
}

deb() {  # arch cmake-arguments...
  local arch=$1 name=deb-$1
  shift
  step "Debian package for $arch"
  configure "$name" "$@"
  cmake --build "$work/build-$name" -j2
  (cd "$work/build-$name" && cpack -G DEB >/dev/null)
  local package="$work/build-$name/intro-show_${version}_$arch.deb"
  [ -f "$package" ] || fail "cpack made no $(basename "$package")"
  fix_installed_size "$package"
  cp "$package" "$staging/"
  lap "$(basename "$package")"
}
wanted amd64 && deb amd64
wanted arm64 && deb arm64 "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchain-aarch64-linux-gnu.cmake"

windows() {  # arch toolchain
  local arch=$1 name=windows-$1 folder
  step "Windows $arch"
  configure "$name" "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/$2" -DINTRO_WINDOWS_TESTS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS=-s
  cmake --build "$work/build-$name" -j2 --target intro-show
  folder=$work/zip-$name
  mkdir "$folder"
  cp "$work/build-$name/intro-show.exe" "$folder/"
  # Windows' own line ends, so that every editor shows the texts.
  sed "s/@VERSION@/$version/g; s/\$/\r/" "$src/dist/README-windows.txt" >"$folder/README.txt"
  sed 's/$/\r/' "$src/LICENSE" >"$folder/LICENSE.txt"
  make_zip "$staging/intro-show-$version-$name.zip" "$folder" intro-show.exe README.txt LICENSE.txt
  lap "intro-show-$version-$name.zip"
}
wanted windows-x86 && windows x86 toolchain-mingw32.cmake
wanted windows-x64 && windows x64 toolchain-mingw64.cmake

if wanted web; then
  step "Web page"
  configure emcmake web
  cmake --build "$work/build-web" -j2 --target intro_web
  make_zip "$staging/intro-$version-web.zip" "$work/build-web" index.html
  lap "intro-$version-web.zip"
fi

wanted source || rm "$staging/$tarball"

step "Checksums"
# What was built replaces its earlier self; the other downloads of this version in --out,
# from an earlier run, stay and are summed with it.
for file in "$staging"/*; do
  mv -f "$file" "$out/"
done
summed=()
for name in "${release_downloads[@]}"; do
  file=$(release_file "$name" "$version")
  [ -f "$out/$file" ] && summed+=("$file")
done
mapfile -t summed < <(printf '%s\n' "${summed[@]}" | sort)
(cd "$out" && sha256sum -- "${summed[@]}" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS && cat SHA256SUMS)
say "release $version in $out"
