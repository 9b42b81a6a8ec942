# The model viewer's window on a real 3DS file from Debian's assimp-testmodels: the title
# names the file, its triangles and a measured frame rate; dragging with the left button,
# turning the wheel and F each change the picture; Escape ends the program with exit code 0.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

MODEL=/usr/share/assimp/models/3DS/fels.3ds
[ -f "$MODEL" ] || fail "$MODEL is missing (scripts/setup.sh installs assimp-testmodels)"

start_xvfb
(exec env ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" "$BIN/model-viewer" "$MODEL" --size 320x240) \
    >"$WORK/program.log" 2>&1 &
PROGRAM_PID=$!

# The viewer's title once it shows a frame rate above zero.
viewer_title() {
    xwininfo -root -tree 2>/dev/null | grep -o '"fels.3ds - 768 triangles - [0-9.]* fps"' | grep -v ' 0.0 fps' |
        head -n1 || true
}
title=""
for i in $(seq 1 $((WAIT_SECONDS * 10))); do
    title=$(viewer_title)
    [ -n "$title" ] && break
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the viewer ended: $(cat "$WORK/program.log")"
    sleep 0.1
done
[ -n "$title" ] || fail "no viewer window with a frame rate in its title"
id=$(xwininfo -root -tree | grep -F "$title" | awk '{ print $1; exit }')
focus_window "$id"

# Saves the window's picture as $WORK/$1.png once the viewer has drawn what came before.
shot() {
    sleep 0.5
    xwd -id "$id" -silent | convert xwd:- "$WORK/$1.png"
}
# Fails unless pictures $1 and $2 differ in at least 100 pixels.
expect_change() {
    local changed
    changed=$(compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true)
    [ "${changed%% *}" -ge 100 ] 2>/dev/null || fail "$3: only ${changed} pixels changed"
}

read -r x y w h < <(window_geometry "$id")
shot start
xdotool mousemove $((x + w / 2)) $((y + h / 2)) mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove $((x + w / 2 + 15 * step)) $((y + h / 2 + 5 * step))
    sleep 0.05
done
xdotool mouseup 1
shot orbited
expect_change start orbited "dragging did not orbit"
xdotool click 4 click 4
shot zoomed
expect_change orbited zoomed "the wheel did not zoom"
xdotool key f
shot wireframe
expect_change zoomed wireframe "F did not switch to wireframe"
xdotool key Escape
expect_exit_code 0
echo "PASS"
