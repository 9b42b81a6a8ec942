#!/usr/bin/env bash
# Runs every benchmark in rotating rounds and prints one table: work, anchor, median ratio,
# range, target and whether it holds (see bench.py). Builds the benchmarks first.
#   scripts/bench.sh [--rounds N] [--min-time SECONDS] [--only REGEX]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j"$(nproc)" >/dev/null
exec python3 scripts/bench.py --bin build/bin "$@"
