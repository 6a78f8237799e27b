#!/usr/bin/env bash
# Installs what is missing, builds the show and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
need_packages show
cmake --preset release
cmake --build --preset release --target intro-show intro-capture
exec build/intro-show "$@"
