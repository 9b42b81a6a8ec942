#!/usr/bin/env bash
# Sets everything up, builds, runs every test, then builds the tests again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/prepare-data.sh build/data
(cd build && ctest --output-on-failure -j"$(nproc)")

echo "== sanitizer pass =="
BUILD_DIR=build-asan bash scripts/setup.sh -DCMAKE_BUILD_TYPE=Debug -DSCENE_SANITIZE=ON -DSCENE_BUILD_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j"$(nproc)")
