# A viewer without a window renders without a display and without any call to ask for that:
# the off-screen example, run with DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER unset, writes
# its lit cube. The demo's own rule for its window stays (no_display.sh).
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
(cd "$WORK" && exec env ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    LSAN_OPTIONS="$LEAK_CHECK_OPTIONS" "$BIN/offscreen-cube" cube.png) \
    >"$WORK/program.log" 2>&1 || fail "offscreen-cube ended with exit code $?"
[ -s "$WORK/cube.png" ] || fail "no cube.png"
brightest=$(convert "$WORK/cube.png" -format '%[fx:int(255*maxima.r)]' info:)
[ "$brightest" -ge 128 ] || fail "the picture shows no lit cube (brightest red $brightest)"
echo "PASS"
