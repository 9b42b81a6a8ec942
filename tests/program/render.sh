# The demo window's viewer paints its whole client area as soon as the window is shown,
# and paints again what another window uncovers; Escape then ends the program as usual.
# The stored view is the textured floor under the black background; the root window is
# made white, so that whatever the viewer leaves unpainted shows white through the window.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

# Runs X calls from python; $1 is the python code, which finds the display in `display`
# and the library in `x11`.
x11_do() {
    python3 - "${@:2}" <<PY
import ctypes, sys, time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XWhitePixel.restype = ctypes.c_ulong
x11.XWhitePixel.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
root = x11.XDefaultRootWindow(display)
white = x11.XWhitePixel(display, 0)
$1
x11.XSync(display, 0)
x11.XCloseDisplay(display)
PY
}

root_white() {
    x11_do 'x11.XSetWindowBackground(display, root, white); x11.XClearWindow(display, root)'
}

# Shows a white window at x y with size w h on top of everything for a moment, then takes
# it away.
cover_for_a_moment() {
    x11_do '
x, y, w, h = (int(v) for v in sys.argv[1:5])
cover = x11.XCreateSimpleWindow(display, root, x, y, w, h, 0, white, white)
x11.XMapRaised(display, cover)
x11.XSync(display, 0)
time.sleep(0.5)
x11.XDestroyWindow(display, cover)' "$@"
}

# Fails when picture $1 has white pixels (the root showing through) or is not the stored
# view: black at the top, the lit floor at the bottom; $2 says when.
expect_painted() {
    local picture="$WORK/$1.png" when=$2 white top bottom
    white=$(convert "$picture" -fill black +opaque white -colorspace gray -format '%[fx:round(mean*w*h)]' info:)
    [ "$white" = "0" ] || fail "$when: $white pixels show the root window through"
    top=$(convert "$picture" -crop 100%x10%+0+0 -colorspace gray -format '%[fx:maxima]' info:)
    bottom=$(convert "$picture" -gravity south -crop 100%x10%+0+0 -colorspace gray -format '%[fx:mean]' info:)
    [ "$top" = "0" ] || fail "$when: the top of the view is not the black background"
    python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.05 else 1)" "$bottom" ||
        fail "$when: the floor is not lit at the bottom of the view (mean $bottom)"
}

start_xvfb
start_program
# Once the program is connected: the server resets the root when its last client leaves.
wait_window "Внимание" >/dev/null
root_white
demo=$(accept_until_demo_window)
wait_viewable "$demo"
sleep 1
screenshot demo "$demo"
capture "$demo" start
expect_painted start "at start"

read -r x y w h < <(window_geometry "$demo")
cover_for_a_moment $((x + w / 4)) $((y + h / 4)) $((w / 2)) $((h / 2))
sleep 1
capture "$demo" uncovered
expect_painted uncovered "after being uncovered"
# The camera stands still: the same picture as before.
differ=$(compare -metric AE "$WORK/start.png" "$WORK/uncovered.png" null: 2>&1 || true)
[ "$differ" = "0" ] || fail "after being uncovered $differ pixels differ from the first picture"

hold_in_window "$demo" Escape 0.5
expect_closing_note "$demo"
echo "PASS"
