#!/usr/bin/env bash
# Builds the Debian package and an installed tree, and checks both: the files in place, the
# declared dependencies, the desktop entry, the icons, the manual pages and the installed
# intro-capture at work, and lintian on the package; that no Debian package holds a file
# of it or a command or manual page of its names (apt-file); and, for a native build, the
# package installed by apt on a fresh Debian with the standard packages, where man opens
# its page (debootstrap and chroot: root, through sudo otherwise, and the network).
# Exits non-zero on the first failure.
# Usage: check-install.sh [TOOLCHAIN]   (from anywhere; builds in build-install/, or with a
#   cross toolchain file such as cmake/toolchain-aarch64-linux-gnu.cmake in
#   build-install-aarch64-linux-gnu/, running the programs through its emulator)
#   INTRO_INSTALL_RELEASE=trixie installs on that Debian release instead of this machine's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-install
toolchain=()
if [ $# -gt 0 ]; then
  toolchain=("-DCMAKE_TOOLCHAIN_FILE=$(realpath "$1")")
  build=$root/build-install-$(basename "$1" .cmake | sed 's/^toolchain-//')
fi
cd "$root"
jobs=2

source scripts/lib.sh

step "Packages"
need_packages show package

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "Release build"
# Without the tests and benchmarks, so that the one build is what gets installed.
cmake --preset package -B "$build" "${toolchain[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
version=$(project_version)
read -r -a emulator <<<"$(emulator_of "$build")"

icon_sizes=(32 48 64 128 256)
expected=(
  usr/bin/intro-show
  usr/bin/intro-capture
  usr/share/applications/intro-show.desktop
  usr/share/doc/intro-show/changelog.gz
  usr/share/man/man1/intro-capture.1.gz
  usr/share/man/man6/intro-show.6.gz
  usr/share/doc/intro-show/copyright
)
for size in "${icon_sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/intro-show.png")
done

step "Debian package"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
echo "$deb"

contents=$(dpkg-deb -c "$deb")
listing=$(awk '{print $NF}' <<<"$contents" | sed 's|^\./||')
for path in "${expected[@]}"; do
  grep -qx "$path" <<<"$listing" || fail "$path missing from $deb"
done
for path in usr/bin/intro-show usr/bin/intro-capture; do
  grep -q -- "^-rwxr-xr-x .* \./$path\$" <<<"$contents" || fail "$path is not executable in $deb"
done

# Debian's place for the licences: plain text, not compressed, readable by all.
grep -q -- "^-rw-r--r-- .* \./usr/share/doc/intro-show/copyright\$" <<<"$contents" ||
  fail "usr/share/doc/intro-show/copyright is not a plain file of mode 0644 in $deb"

for field in Package Version Architecture Maintainer Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "$deb has no $field"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
echo "Architecture: $(dpkg-deb -f "$deb" Architecture)"
# The libraries the programs link and nothing else; the glyphs and the tune are built in.
# A name with t64 after it is the same library under Debian 13's name for its 64-bit time_t
# build (libpng16-16t64).
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//; s/t64$//' | grep .)
for needed in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed"
done
while read -r name; do
  case "$name" in
    libc6 | libgcc-s1 | libstdc++6 | libsdl2-2.0-0 | libpng16-16) ;;
    *) fail "unexpected dependency $name" ;;
  esac
done <<<"$names"

# lintian, with no error or warning (informational notes pass).
lintian --fail-on error,warning "$deb" || fail "lintian finds fault with $deb"

dpkg-deb -x "$deb" "$work/deb"
desktop-file-validate "$work/deb/usr/share/applications/intro-show.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=intro-show' "$work/deb/usr/share/applications/intro-show.desktop" ||
  fail "desktop entry does not run intro-show"
grep -qx 'Icon=intro-show' "$work/deb/usr/share/applications/intro-show.desktop" ||
  fail "desktop entry does not name the icon"
# From the menu, the way to watch without a sound device.
grep -qx 'Exec=intro-show --mute' "$work/deb/usr/share/applications/intro-show.desktop" &&
  grep -qx 'Name=Play without sound' "$work/deb/usr/share/applications/intro-show.desktop" ||
  fail "desktop entry has no action to play without sound"
head -1 "$work/deb/usr/share/doc/intro-show/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in Debian's machine-readable format"
for license in Expat OFL-1.1; do
  grep -qx "License: $license" "$work/deb/usr/share/doc/intro-show/copyright" ||
    fail "the copyright file lacks $license"
done

step "Installed tree"
DESTDIR="$work/tree" cmake --install "$build" --prefix /usr >/dev/null
tree=$work/tree
for path in "${expected[@]}"; do
  [ -f "$tree/$path" ] || fail "$path not installed"
done
# Everything installed is accounted for, in the tree as in the package.
installed=$(cd "$tree" && find . -type f | sed 's|^\./||' | sort)
packaged=$(cd "$work/deb" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$(printf '%s\n' "${expected[@]}" | sort)" ] || fail "installed files differ from the expected: $installed"
[ "$installed" = "$packaged" ] || fail "package and installed tree differ"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_word() { od -An -tu1 -j"$2" -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}'; }
for size in "${icon_sizes[@]}"; do
  icon=$tree/usr/share/icons/hicolor/${size}x${size}/apps/intro-show.png
  [ "$(od -An -c -j1 -N3 "$icon" | tr -d ' ')" = PNG ] || fail "$icon is not a PNG"
  [ "$(png_word "$icon" 16)x$(png_word "$icon" 20)" = "${size}x${size}" ] || fail "$icon is not ${size}x${size}"
done

changelog=$tree/usr/share/doc/intro-show/changelog.gz
gzip -t "$changelog" || fail "$changelog is not gzip"
zcat "$changelog" | head -1 | grep -q "^intro-show ($version) " || fail "the changelog's latest entry is not for $version"

# Each program's manual page: gzip, the version in its header, readable by man, the same
# options as the program's --help, and --version printing the same version.
check_manual() {
  local program=$1 page=$2 title=$3 section=$4
  gzip -t "$page" || fail "$page is not gzip"
  zcat "$page" | grep -q "^\.TH $title $section .*intro $version" || fail "manual page header lacks version $version"
  if command -v man >/dev/null; then
    man -l "$page" >/dev/null 2>&1 || fail "man cannot show $page"
  fi
  local help_options page_options
  help_options=$("${emulator[@]}" "$tree/usr/bin/$program" --help | grep -o -- '--[a-z-]*' | sort -u)
  page_options=$(zcat "$page" | sed -n 's/^\.BI\{0,1\} \(\\-\\-[a-z\\-]*\).*/\1/p' | sed 's/\\-/-/g' | sort -u)
  [ "$help_options" = "$page_options" ] || fail "$program --help and its manual page list different options:
$(diff <(echo "$help_options") <(echo "$page_options") || true)"
  [ "$("${emulator[@]}" "$tree/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version does not print $version"
}
check_manual intro-capture "$tree/usr/share/man/man1/intro-capture.1.gz" INTRO-CAPTURE 1
check_manual intro-show "$tree/usr/share/man/man6/intro-show.6.gz" INTRO-SHOW 6
capture() { "${emulator[@]}" "$tree/usr/bin/intro-capture" "$@"; }

mkdir "$work/frames"
capture --frames 70 --png-dir "$work/frames" || fail "installed intro-capture failed"
count=$(find "$work/frames" -name 'frame-*.png' | wc -l)
[ "$count" -eq 70 ] || fail "installed intro-capture wrote $count frames, not 70"

step "Nothing of another Debian package"
# Every file of the package, where no other package of this release has one: dpkg would
# refuse to overwrite it. /usr/bin and /usr/lib are also the merged /bin and /lib, which
# the package lists may still name. Nor may another package's command or manual page, in
# any section or language, take a name of ours: man would open that page instead.
# apt-file knows this release's files when it finds apt-get's own.
indexed() { apt-file search -F /usr/bin/apt-get 2>/dev/null | grep -q '^apt: '; }
if ! indexed; then
  say "apt-file update"
  # Whether it failed is told by the lists it left, below.
  "${sudo[@]}" apt-file update >"$work/apt-file.log" 2>&1 || true
fi
owned=$(grep '^[-l]' <<<"$contents" | awk '{print $6}' | sed 's|^\./|/|')
programs=$(sed -n 's|^/usr/bin/||p' <<<"$owned" | paste -sd '|')
if ! indexed; then
  # A mirror in the middle of its sync serves file lists that its release file does not
  # vouch for, and apt refuses them: no answer is not a pass, so say so.
  say "NOT RUN: apt-file has no list of this release's files (apt-file update said: $(grep '^E:' "$work/apt-file.log" | head -1))"
else
  merged=$(sed -n 's#^/usr/\(bin\|sbin\|lib\)/#/\1/#p' <<<"$owned")
  clashes=$(apt-file search -F -f <(printf '%s\n' "$owned" "$merged" | grep .) 2>&1) || true
  commands=$(apt-file search -x "/(s?bin|games)/($programs)\$|/man/([^/]+/)?man[^/]+/($programs)\\.[^/]+\$" 2>&1) ||
    true
  [ -z "$clashes$commands" ] || fail "the package's names are taken in Debian:
$clashes${commands:+
}$commands"
  say "no other package holds any of its $(wc -l <<<"$owned") files, nor a command or manual page named ${programs//|/ or }"
fi

if [ ${#toolchain[@]} -gt 0 ]; then
  say "NOT RUN for a cross build: installing on a Debian with the standard packages (native only)"
else
  step "Installed on a Debian with the standard packages"
  # A fresh Debian of this machine's release, or of INTRO_INSTALL_RELEASE (trixie, say),
  # made by debootstrap and kept as a tarball in the build folder, with what every
  # installation has, manpages and man-db among it; apt installs the package there as a
  # user would, with the libraries it declares.
  release=${INTRO_INSTALL_RELEASE:-$(. /etc/os-release && echo "$VERSION_CODENAME")}
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 2>/dev/null |
    awk '$2 !~ /-/ {print $1; exit}')
  base=$build/debian-$release-standard.tar
  archives=$build/debian-$release-archives
  system=$work/system
  mkdir -p "$system" "$archives"
  umount_system() { "${sudo[@]}" umount "$system/proc" 2>/dev/null || true; }
  # Never removed through a mount.
  trap 'umount_system; grep -q " $system/" /proc/mounts || "${sudo[@]}" rm -rf "$work"' EXIT
  if [ ! -f "$base" ]; then
    say "debootstrap $release from ${mirror:-the default mirror}"
    "${sudo[@]}" debootstrap --variant=minbase --include=manpages,man-db "$release" "$system" \
      ${mirror:+"$mirror"} >"$work/debootstrap.log" 2>&1 || fail "debootstrap failed: $(tail -5 "$work/debootstrap.log")"
    "${sudo[@]}" tar -C "$system" -cf "$base.new" . && "${sudo[@]}" mv "$base.new" "$base"
  else
    "${sudo[@]}" tar -C "$system" -xf "$base"
  fi
  "${sudo[@]}" cp /etc/resolv.conf "$system/etc/resolv.conf"
  "${sudo[@]}" cp "$deb" "$system/tmp/"
  # The libraries fetched by an earlier run, so that only what changed comes again.
  find "$archives" -name '*.deb' -exec "${sudo[@]}" cp {} "$system/var/cache/apt/archives/" \;
  "${sudo[@]}" mount -t proc proc "$system/proc"
  in_system() {
    "${sudo[@]}" chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C \
      DEBIAN_FRONTEND=noninteractive "$@"
  }
  in_system dpkg-query -W -f='${Package} ${Version}\n' manpages man-db
  in_system apt-get update -qq >"$work/apt.log" 2>&1 || fail "apt-get update failed: $(tail -5 "$work/apt.log")"
  in_system apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
    fail "apt-get install of $(basename "$deb") failed on a Debian with the standard packages:
$(grep -E '^(E|dpkg):|overwrite' "$work/apt.log" | grep -v 'Can not write log' || tail -5 "$work/apt.log")"
  find "$system/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp {} "$archives/" \;
  in_system dpkg-query -W -f='${Package} ${Version} ${db:Status-Abbrev}\n' intro-show
  page=$(in_system man -w intro-show) || fail "man -w intro-show finds no page"
  echo "man -w intro-show: $page"
  [ "$page" = /usr/share/man/man6/intro-show.6.gz ] || fail "man intro-show opens $page, not the package's page"
  name=$(in_system man intro-show 2>/dev/null | sed -n '/^NAME/{n;p;q}' | sed 's/^ *//')
  echo "man intro-show, NAME: $name"
  [[ $name == "intro-show - "* ]] || fail "man intro-show does not show the package's page: $name"
  [ "$(in_system intro-show --version)" = "intro-show $version" ] || fail "the installed intro-show does not run"
  umount_system
fi

echo
echo "Install checks passed: $deb"
