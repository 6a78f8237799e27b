#!/usr/bin/env bash
# Installs what is missing, builds the show and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
need_packages show
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target intro intro-capture
exec build/intro
