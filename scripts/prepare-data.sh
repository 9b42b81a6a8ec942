#!/usr/bin/env bash
# Writes the demo's data files (the floor picture and the skeleton model) into the given folder.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/data}
mkdir -p "$out"
if [ -x build/bin/make-data ]; then
  build/bin/make-data "$out"
fi
