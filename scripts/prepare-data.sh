#!/usr/bin/env bash
# Writes the demo's data files (the floor picture and the skeleton model) into the given folder.
set -euo pipefail
# A folder given on the command line is taken relative to the caller's folder.
out=${1:-}
[ -n "$out" ] && out=$(realpath -m -- "$out")
cd "$(dirname "$0")/.."
out=${out:-build/data}
mkdir -p "$out"
if [ -x build/bin/make-data ]; then
  build/bin/make-data "$out"
fi
