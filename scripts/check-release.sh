#!/usr/bin/env bash
# Checks the downloads that make-release.sh wrote: the checksums, each archive's members
# (names, nothing missing, nothing extra, all in one folder named after the archive, no
# absolute paths, sane modes and owners, the 400 KB that intro-show.exe may take), the
# version in each, and with --run that they work as downloaded: the source tarball unpacked
# outside the repository builds and passes its unit tests, the web zip unpacked and served
# plays in headless Chromium, the 64-bit Windows zip unpacked runs its intro-show.exe under Wine.
#
# Usage: scripts/check-release.sh [DIR] [--run NAME[,NAME...]]
#   DIR     the release folder (default release/); it may hold only some of the downloads
#   --run   some of: source web windows (each only when its file is in DIR)
#   A value may also follow '=' (--run=NAMES), and must when it begins with '-'.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib.sh"
source "$root/scripts/release_args.sh"

folder=$root/release
run=()
release_args "folder run" "$@"
cd "$root"  # only now: relative paths in the arguments are the caller's
dir=$folder
for name in "${run[@]}"; do
  [[ " source web windows " == *" $name "* ]] || fail "unknown --run '$name'; choose from: source web windows"
done
running() { [[ " ${run[*]} " == *" $1 "* ]]; }
export LC_ALL=C

need_packages package release
version=$(project_version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "Files and checksums in $dir"
[ -f "$dir/SHA256SUMS" ] || fail "no SHA256SUMS in $dir"
names=()
for name in "${release_downloads[@]}"; do names+=("$(release_file "$name" "$version")"); done
summed=$(awk '{print $2}' "$dir/SHA256SUMS" | sort)
present=$(cd "$dir" && find . -mindepth 1 | sed 's|^\./||' | grep -vx SHA256SUMS | sort)
[ "$summed" = "$present" ] || fail "SHA256SUMS does not list exactly the files beside it"
for file in $present; do
  [[ " ${names[*]} " == *" $file "* ]] || fail "$file is not a download of release $version"
done
(cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "checksums do not match"
say "$(wc -w <<<"$present") downloads: $(tr '\n' ' ' <<<"$present")"
has() { [ -f "$dir/$1" ]; }

# A listing's paths are relative, below the given top, without "..".
relative_paths() {  # what top paths...
  local what=$1 top=$2 path
  shift 2
  for path in "$@"; do
    case "$path" in
      /* | ../* | */../* | */.. | ..) fail "$what has the unsafe path $path" ;;
    esac
    [[ "$path" == "$top"* ]] || fail "$what has $path outside $top"
  done
}

# The members of a zip, in order, each with the mode it unpacks with: the folder named after
# the zip, then the files given, inside it.
check_zip() {  # zip expected "mode name"...
  local zip=$1 top member
  shift
  top=$(basename "$zip" .zip)
  local listing expected=("drwxr-xr-x $top/")
  for member in "$@"; do expected+=("${member% *} $top/${member##* }"); done
  listing=$(zipinfo "$dir/$zip" | sed '1,2d; $d' | awk '{print $1, $NF}')
  expected=$(printf '%s\n' "${expected[@]}")
  [ "$listing" = "$expected" ] || fail "$zip holds other members than expected:
$(diff <(echo "$expected") <(echo "$listing") || true)"
  mapfile -t paths < <(zipinfo -1 "$dir/$zip")
  relative_paths "$zip" "$top/" "${paths[@]}"
  unzip -tq "$dir/$zip" >/dev/null || fail "$zip does not unpack"
}

for arch in x86 x64; do
  zip=intro-show-$version-windows-$arch.zip
  has "$zip" || continue
  step "$zip"
  need_packages windows
  check_zip "$zip" "-rwxr-xr-x intro-show.exe" "-rw-r--r-- README.txt" "-rw-r--r-- LICENSE.txt"
  mkdir "$work/$arch"
  unzip -q "$dir/$zip" -d "$work/$arch"
  unpacked=$work/$arch/${zip%.zip}
  machine=$(file -b "$unpacked/intro-show.exe")
  case $arch in
    x86) [[ $machine == "PE32 executable (GUI) Intel 80386"* ]] || fail "$zip's intro-show.exe is $machine" ;;
    x64) [[ $machine == "PE32+ executable (GUI) x86-64"* ]] || fail "$zip's intro-show.exe is $machine" ;;
  esac
  grep -q "^intro $version for Windows" "$unpacked/README.txt" || fail "$zip's README.txt is not for $version"
  # Both texts with Windows' line ends, which every editor there shows.
  for text in README.txt LICENSE.txt; do
    ! grep -q $'[^\r]$\|^$' "$unpacked/$text" || fail "$zip's $text has lines that do not end in CR LF"
  done
  tr -d '\r' <"$unpacked/LICENSE.txt" | cmp -s - LICENSE || fail "$zip's LICENSE.txt is not the project's"
  check_version_resource "$unpacked/intro-show.exe" "$version"
  case $arch in
    x86) check_exe_size "$unpacked/intro-show.exe" i686-w64-mingw32-strip ;;
    x64) check_exe_size "$unpacked/intro-show.exe" x86_64-w64-mingw32-strip ;;
  esac
done

web=intro-$version-web.zip
if has "$web"; then
  step "$web"
  check_zip "$web" "-rw-r--r-- index.html"
  mkdir "$work/web"
  unzip -q "$dir/$web" -d "$work/web"
  grep -q "<meta name=\"version\" content=\"$version\">" "$work/web/${web%.zip}/index.html" ||
    fail "$web's page does not carry version $version"
fi

tarball=intro-$version.tar.gz
if has "$tarball"; then
  step "$tarball"
  listing=$(tar -tvzf "$dir/$tarball" --numeric-owner)
  mapfile -t paths < <(tar -tzf "$dir/$tarball")
  relative_paths "$tarball" "intro-$version/" "${paths[@]}"
  # Folders 0755, files 0644 or 0755 (scripts), owned by root; links are not expected.
  bad=$(awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ || $2 != "0/0"' <<<"$listing")
  [ -z "$bad" ] || fail "$tarball has members of odd type, mode or owner:
$bad"
  # Exactly the files of the commit it names: nothing generated, nothing left out.
  # (git reads only the first block, so gzip may end on a broken pipe.)
  commit=$({ gzip -dc "$dir/$tarball" 2>/dev/null || true; } | git get-tar-commit-id) ||
    fail "$tarball names no commit"
  files=$(grep -v '/$' <<<"$(printf '%s\n' "${paths[@]}")" | sed "s|^intro-$version/||" | sort)
  committed=$(git ls-tree -r --name-only "$commit" | sort)
  [ "$files" = "$committed" ] || fail "$tarball holds other files than commit $commit:
$(diff <(echo "$committed") <(echo "$files") | head -20 || true)"
  say "$(wc -l <<<"$files") files of commit $commit"
fi

for arch in amd64 arm64; do
  deb=intro-show_${version}_$arch.deb
  has "$deb" || continue
  step "$deb"
  [ "$(dpkg-deb -f "$dir/$deb" Version)" = "$version" ] || fail "$deb is not version $version"
  [ "$(dpkg-deb -f "$dir/$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
  listing=$(dpkg-deb -c "$dir/$deb")
  mapfile -t paths < <(awk '{print $NF}' <<<"$listing")
  relative_paths "$deb" "./" "${paths[@]}"
  bad=$(awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ || $2 != "root/root"' <<<"$listing")
  [ -z "$bad" ] || fail "$deb has members of odd type, mode or owner:
$bad"
  for path in ./usr/bin/intro-show ./usr/bin/intro-capture ./usr/share/doc/intro-show/copyright; do
    grep -q " $path\$" <<<"$listing" || fail "$deb lacks $path"
  done
done

if running source && has "$tarball"; then
  step "The source tarball, unpacked outside the repository, builds and passes its unit tests"
  need_packages show test
  tar -C "$work" -xzf "$dir/$tarball"
  # Every test, the command-line one too (it needs ffmpeg, of the test packages); a tree that
  # builds no tests fails rather than passing on nothing.
  (cd "$work/intro-$version" && cmake --preset release >/dev/null && cmake --build --preset release &&
    cd build && ctest --output-on-failure --no-tests=error -j2) ||
    fail "the unpacked source does not build or pass its unit tests"
fi
if running web && has "$web"; then
  step "The unpacked web zip plays in headless Chromium"
  bash scripts/check-web.sh --page "$work/web/${web%.zip}"
fi
if running windows && has "intro-show-$version-windows-x64.zip"; then
  step "The unpacked 64-bit Windows zip plays under Wine"
  INTRO_WINDOWS_EXE=$work/x64/intro-show-$version-windows-x64/intro-show.exe bash scripts/check-windows.sh
fi
say "check-release: all passed"
