#!/usr/bin/env bash
# Installs what is missing of the named package groups (scripts/packages.txt) on Debian 12 or 13.
# Usage: install-deps.sh GROUP...   e.g. `install-deps.sh show` for building and running the show
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[ $# -gt 0 ] || set -- show
need_packages "$@"
