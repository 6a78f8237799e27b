#!/usr/bin/env bash
# Installs what building, running and testing the show need on Debian 12, once.
# Usage: install-deps.sh show|test
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libfreetype-dev libpng-dev fonts-dejavu-core)
if [ "${1:-show}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev python3)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
