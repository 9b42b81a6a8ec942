# The window examples: turning-cube shows its cube, turns the view with the mouse and ends
# with Escape; show-3ds shows a 3DS file, ends with Escape, and ends with exit code 1 and
# the loader's message for a file it cannot read.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

# Starts example $1 with the remaining arguments in $WORK, with the leak check of a
# sanitizer build as start_program has it.
start_example() {
    local example=$1
    shift
    (cd "$WORK" && exec env ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
        LSAN_OPTIONS="$LEAK_CHECK_OPTIONS" "$BIN/$example" "$@") \
        >"$WORK/program.log" 2>&1 &
    PROGRAM_PID=$!
}

# "count x" of the pixels of window $1 that differ from its corner: how many, and the mean
# column of them.
drawn_pixels() {
    local width
    width=$(xwininfo -id "$1" | awk '/Width:/ { print $NF }')
    xwd -id "$1" -silent | convert xwd:- -depth 8 "rgb:$WORK/window.rgb"
    python3 - "$WORK/window.rgb" "$width" <<'PY'
import sys

pixels = open(sys.argv[1], "rb").read()
width = int(sys.argv[2])
background = pixels[0:3]
count = total = 0
for i in range(0, len(pixels), 3):
    if pixels[i:i + 3] != background:
        count += 1
        total += (i // 3) % width
print(count, total // max(count, 1))
PY
}

start_xvfb
"$BIN/make-data" "$WORK" >/dev/null

start_example turning-cube
cube=$(wait_window "Turning cube")
wait_viewable "$cube"
timeout 10 xdotool windowfocus --sync "$cube" || fail "turning-cube did not take the focus"
sleep 0.5
read -r count before < <(drawn_pixels "$cube")
[ "$count" -gt 2000 ] || fail "turning-cube drew $count pixels"
# Mouse look follows the mouse's own motion: moving it left turns the camera left, so the
# cube moves to the right.
for i in $(seq 1 5); do
    xdotool mousemove_relative -- -30 0
    sleep 0.1
done
sleep 0.3
read -r count after < <(drawn_pixels "$cube")
[ "$after" -gt $((before + 40)) ] || fail "mouse look did not turn the view (cube at x $before, then $after)"
hold_in_window "$cube" Escape 0.5
expect_exit_code 0

start_example show-3ds "$WORK/skelet.3DS"
model=$(wait_window "$WORK/skelet.3DS")
focus_window "$model"
read -r count column < <(drawn_pixels "$model")
[ "$count" -gt 2000 ] || fail "show-3ds drew $count pixels of the skeleton"
hold_in_window "$model" Escape 0.5
expect_exit_code 0

start_example show-3ds "$WORK/none.3ds"
expect_exit_code 1
grep -qF "$WORK/none.3ds" "$WORK/program.log" || fail "show-3ds did not name the file: $(cat "$WORK/program.log")"
echo "PASS"
