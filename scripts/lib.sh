# Shared by the scripts: sourced, never run. Gives step, say, fail, need_packages,
# release_build and project_version.
# shellcheck shell=bash
scripts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script_name=$(basename "$0" .sh)

step() { printf '\n=== %s ===\n' "$*"; }
say() { printf '== %s\n' "$*"; }
fail() {
  printf '%s: %s\n' "$script_name" "$*" >&2
  exit 1
}

# The packages of the named groups of scripts/packages.txt.
packages_of() {
  local group
  for group in "$@"; do
    grep -q "^$group:" "$scripts_dir/packages.txt" || fail "no package group '$group'"
    sed -n "s/^$group: *//p" "$scripts_dir/packages.txt"
  done | tr ' ' '\n' | grep . | sort -u
}

# Installs whatever of the named groups is missing, through sudo when not root. An entry
# PACKAGE/COMMAND counts as present when COMMAND is on the PATH from another source; an
# entry PACKAGE:ARCH is the package built for another architecture (multiarch), which dpkg
# is told to accept first.
need_packages() {
  local p arch missing=() foreign=() sudo=()
  for p in $(packages_of "$@"); do
    if [[ $p == */* ]]; then
      command -v "${p#*/}" >/dev/null && continue
      p=${p%/*}
    fi
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
    missing+=("$p")
    [[ $p == *:* ]] && foreign+=("${p#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for arch in $(printf '%s\n' "${foreign[@]}" | sort -u); do
    [ "$arch" = "$(dpkg --print-architecture)" ] && continue
    dpkg --print-foreign-architectures | grep -qx "$arch" && continue
    say "adding the architecture $arch"
    "${sudo[@]}" dpkg --add-architecture "$arch"
  done
  say "installing: ${missing[*]}"
  # Only the package lists: apt-file's lists of files (from the package check) are not needed
  # to install, and a mirror in the middle of its sync that serves them wrong fails the update.
  "${sudo[@]}" apt-get update -qq -o Acquire::IndexTargets::deb::Contents-deb::DefaultEnabled=false
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures BUILD_DIR with the release preset (its folder build/ unless another is named)
# and brings the named targets there up to date.
release_build() {  # build-dir targets...
  local dir=$1
  shift
  cmake -S "$scripts_dir/.." --preset release -B "$dir" >/dev/null
  cmake --build "$dir" -j2 --target "$@"
}

# The version that the project() of CMakeLists.txt declares, in the work tree or at COMMIT.
project_version_sed='s/^project(intro VERSION \([0-9][0-9.]*\)[ )].*/\1/p'
project_version() {  # [COMMIT]
  local version
  if [ $# -gt 0 ]; then
    version=$(git -C "$scripts_dir/.." show "$1:CMakeLists.txt" | sed -n "$project_version_sed")
  else
    version=$(sed -n "$project_version_sed" "$scripts_dir/../CMakeLists.txt")
  fi
  [ -n "$version" ] || fail "no version in the project() of CMakeLists.txt${1:+ at $1}"
  echo "$version"
}

# The command line that runs a cross build's programs on this machine, as its CMake cache
# names it (CMAKE_CROSSCOMPILING_EMULATOR); nothing for a native build.
emulator_of() {
  sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$1/CMakeCache.txt" | tr ';' ' '
}

# Fails unless the Windows executable's version resource gives the version as its file and
# product version, in numbers and in words, with a description and the licence.
check_version_resource() {  # exe version
  local resource
  resource=$(mktemp)
  wrestool -x --raw --type=16 "$1" >"$resource" 2>/dev/null
  python3 "$scripts_dir/version_resource.py" "$resource" "$2" ||
    { rm -f "$resource"; fail "the version resource of $1 is wrong"; }
  rm -f "$resource"
}

# Fails when the Windows executable, stripped as the release links it, is over 400 KB: the
# show and its backend are far smaller, and a program that grows past it carries a library
# it never runs (as the C++ streams and locales once were).
windows_exe_limit=400000
check_exe_size() {  # exe strip-command
  local stripped size
  stripped=$(mktemp)
  "$2" -o "$stripped" "$1" || { rm -f "$stripped"; fail "cannot strip $1"; }
  size=$(stat -c %s "$stripped")
  rm -f "$stripped"
  [ "$size" -le "$windows_exe_limit" ] ||
    fail "$1 is $size bytes stripped, over the $windows_exe_limit it may take: see what it links with -Wl,-Map"
  say "$(basename "$(dirname "$1")")/$(basename "$1"): $size bytes stripped (at most $windows_exe_limit)"
}
