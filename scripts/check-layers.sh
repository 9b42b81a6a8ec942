#!/usr/bin/env bash
# Checks that every include points down the layers, Framework < Base < core < Platform <
# programs, that only Source/Platform/ names SDL or GTK, and that the core's include cycles
# are the allowed ones: see check-layers.py, which does the work.
# Usage: check-layers.sh [root]   (default: the repository this script is in)
set -euo pipefail
exec python3 "$(dirname "$0")/check-layers.py" "$@"
