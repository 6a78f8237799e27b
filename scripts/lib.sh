# Shared by the scripts: sourced, never run. Gives step, say, fail and need_packages.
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
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The command line that runs a cross build's programs on this machine, as its CMake cache
# names it (CMAKE_CROSSCOMPILING_EMULATOR); nothing for a native build.
emulator_of() {
  sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$1/CMakeCache.txt" | tr ';' ' '
}
