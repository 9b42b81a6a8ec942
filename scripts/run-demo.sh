#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds, prepares the data files and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/prepare-data.sh build/data
cd build/data
exec ../bin/Project1
