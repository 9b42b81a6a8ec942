#!/usr/bin/env bash
# Sets everything up, builds, checks the layering, runs every test, checks the installed
# library from a program outside the tree, then builds the tests again with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs them too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-layers.sh
bash scripts/prepare-data.sh build/data
(cd build && ctest --output-on-failure -j"$(nproc)")

echo "== install and consume =="
bash scripts/check-install.sh build

echo "== API reference =="
cmake --build build --target docs

echo "== sanitizer pass =="
BUILD_DIR=build-asan bash scripts/setup.sh -DCMAKE_BUILD_TYPE=Debug -DSCENE_SANITIZE=ON -DSCENE_BUILD_BENCH=OFF -DSCENE_CHECK_GL_STATE=ON
(cd build-asan && ctest --output-on-failure -j"$(nproc)")
