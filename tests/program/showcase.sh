# The showcase example renders its picture without a display: a good share of the picture is
# lit, the white title text fills the top-left corner, the light-blue clock text the
# bottom-right one, and a later --time shows a different picture (the scene has moved).
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

# Renders the showcase at time $1 into $WORK/$2.
render_showcase() {
    (cd "$WORK" && exec env ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
        LSAN_OPTIONS="$LEAK_CHECK_OPTIONS" \
        "$BIN/showcase" "$2" --size 640x360 --time "$1") \
        >"$WORK/program.log" 2>&1 || fail "showcase ended with exit code $?"
    [ -s "$WORK/$2" ] || fail "no $2"
}

render_showcase 1.5 late.png
render_showcase 0 early.png

convert "$WORK/late.png" -depth 8 "rgb:$WORK/late.rgb"
read -r lit title clock < <(python3 - "$WORK/late.rgb" 640 360 <<'PY'
import sys

pixels = open(sys.argv[1], "rb").read()
width, height = int(sys.argv[2]), int(sys.argv[3])
lit = title = clock = 0
for y in range(height):
    for x in range(width):
        r, g, b = pixels[3 * (y * width + x):3 * (y * width + x) + 3]
        lit += max(r, g, b) > 40
        # The title's white lines start at the top-left corner; the clock's light blue
        # (0.6, 0.85, 1) ends at the bottom-right one.
        if x < width // 2 and y < height // 7:
            title += min(r, g, b) > 200
        if x > width * 3 // 4 and y > height * 6 // 7:
            clock += b > 200 and g > 150 and r < 190 and r > 100
print(lit, title, clock)
PY
)
[ "$lit" -gt $((640 * 360 * 8 / 100)) ] || fail "only $lit of the picture's pixels are lit"
[ "$title" -gt 300 ] || fail "the top-left corner shows $title pixels of white text"
[ "$clock" -gt 80 ] || fail "the bottom-right corner shows $clock pixels of the clock text"

moved=$(compare -metric AE "$WORK/early.png" "$WORK/late.png" null: 2>&1 || true)
[ "${moved%% *}" -gt 2000 ] || fail "the pictures at 0 s and 1.5 s differ in only $moved pixels"
echo "PASS"
