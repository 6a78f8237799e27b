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

# Fails unless the Windows executable's version resource gives the version as its file and
# product version, in numbers and in words, with a description and the licence.
check_version_resource() {  # exe version
  local resource
  resource=$(mktemp)
  wrestool -x --raw --type=16 "$1" >"$resource" 2>/dev/null
  python3 - "$resource" "$2" <<'PYTHON' || { rm -f "$resource"; fail "the version resource of $1 is wrong"; }
import struct, sys
data, version = open(sys.argv[1], "rb").read(), sys.argv[2]
def entries(at, end):  # (key, value bytes, text?) of each node below, depth first
    while at + 6 <= end:
        length, value_length, text = struct.unpack_from("<HHH", data, at)
        if length == 0:
            return
        key_end = data.index(b"\0\0", at + 6)
        while (key_end - at) % 2:
            key_end = data.index(b"\0\0", key_end + 1)
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        size = value_length * 2 if text else value_length
        yield key, data[value_at:value_at + size], text
        yield from entries((value_at + size + 3) & ~3, at + length)
        at = (at + length + 3) & ~3
found = list(entries(0, len(data)))
if not found or found[0][0] != "VS_VERSION_INFO":
    sys.exit("no VS_VERSION_INFO")
fixed = struct.unpack_from("<13I", found[0][1])
numbers = [int(n) for n in version.split(".")] + [0]
wanted = (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3])
strings = {key: value.decode("utf-16-le").rstrip("\0") for key, value, text in found if text}
problems = [what for what, good in {
    "signature": fixed[0] == 0xFEEF04BD,
    "file version numbers": fixed[2:4] == wanted,
    "product version numbers": fixed[4:6] == wanted,
    "FileVersion": strings.get("FileVersion") == version,
    "ProductVersion": strings.get("ProductVersion") == version,
    "FileDescription": bool(strings.get("FileDescription")),
    "LegalCopyright names the licence": "MIT License" in strings.get("LegalCopyright", ""),
}.items() if not good]
if problems:
    print("version resource: wrong", ", ".join(problems), "in", strings)
sys.exit(1 if problems else 0)
PYTHON
  rm -f "$resource"
}
