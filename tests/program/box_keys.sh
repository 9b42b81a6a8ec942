# Message boxes answered from the keyboard and the window's close button without a window
# manager: each box takes the keyboard itself, shows the theme's icon for its flags, ignores
# Escape and closing when it has no Cancel button or lone OK, and leaves the process's
# numbers as they were under a Russian locale.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/box_cases.bash"

start_xvfb
run_cases

# The headless frame tool prints its timings with a decimal point under the same locale.
mkdir -p "$WORK/frames"
"$BIN/make-data" "$WORK/frames" >/dev/null
timings=$(cd "$WORK/frames" && LANG=ru_RU.UTF-8 LSAN_OPTIONS="$LEAK_CHECK_OPTIONS" \
    "$BIN/render-frames" --frames 2 --size 64x64 | tail -n1)
echo "$timings" | grep -E '^frames=2 median_ms=[0-9]+\.[0-9]{3} min_ms=[0-9]+\.[0-9]{3} max_ms=[0-9.]+ fps=[0-9]+\.[0-9]$' >/dev/null ||
    fail "render-frames printed \"$timings\""
echo "PASS"
