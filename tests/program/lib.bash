# Helpers for the whole-program tests: a private X server, finding windows by their
# UTF-8 titles, pressing keys and buttons in them, and screenshots.
# Sourced by the test scripts; BIN must be set to the folder that holds Project1.

set -euo pipefail
# A failing command inside $(...) fails the script too, and no failure goes without a word.
shopt -s inherit_errexit
set -E
trap 'fail "line $LINENO: \"$BASH_COMMAND\" failed"' ERR

WORK=$(mktemp -d)
PROGRAM_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The leak check of sanitizer builds, as the test programs have it (tests/support/SanitizerDefaults.cpp).
LEAK_CHECK_OPTIONS="use_tls=0:suppressions=$PROGRAM_TESTS/../support/lsan.supp"
XVFB_PID=""
WM_PID=""
PROGRAM_PID=""
# Every wait gives up after WAIT_SECONDS, and the whole test after TEST_SECONDS, saying what
# it waited for, before the test runner's own timeout would end it without a word.
WAIT_SECONDS=${WAIT_SECONDS:-20}
TEST_SECONDS=${TEST_SECONDS:-60}

cleanup() {
    if [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
        kill "$PROGRAM_PID" 2>/dev/null || true
    fi
    if [ -n "$WM_PID" ]; then
        kill "$WM_PID" 2>/dev/null || true
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$WORK/program.log" ]; then
        echo "program output:" >&2
        cat "$WORK/program.log" >&2
    fi
    if [ -n "${DISPLAY:-}" ]; then
        echo "windows on screen:" >&2
        xwininfo -root -tree 2>/dev/null | grep '"' >&2 || true
    fi
    exit 1
}

# Fails once the whole test has taken TEST_SECONDS; $1 says what it was waiting for.
check_test_time() {
    [ "$SECONDS" -lt "$TEST_SECONDS" ] || fail "the test ran out of its $TEST_SECONDS s waiting for $1"
}

# Fails unless $1 is a window id: X tools given an empty id wait for a click instead.
require_window_id() {
    [[ "${1:-}" =~ ^0x[0-9a-fA-F]+$ ]] || fail "no window id (got \"${1:-}\") in ${FUNCNAME[1]}"
}

# Starts Xvfb on a display number it picks itself, with a screen of $1 (1280x1024x24 when
# not given), and exports DISPLAY.
start_xvfb() {
    for tool in Xvfb xdotool xwininfo xwd convert python3 strace; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
    done
    # -noreset: the server keeps its state when its last client leaves, as a desktop's does.
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 1 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(head -n1 "$WORK/display")"
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# Starts openbox on the test's display and waits until it manages windows.
start_window_manager() {
    command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup.sh installs it)"
    openbox >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    local i
    for i in $(seq 1 $((WAIT_SECONDS * 10))); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep "window id" >/dev/null && return 0
        kill -0 "$WM_PID" 2>/dev/null || fail "openbox ended: $(cat "$WORK/openbox.log")"
        check_test_time "openbox to start"
        sleep 0.1
    done
    fail "openbox did not start"
}

# Starts the demo in its own folder, with the data files when the build can make them.
# With --trace it runs under strace, which lists the files it opens in $WORK/openat.log.
# A sanitizer build checks for leaks too, with the suppressions of the test programs (the
# X, SDL and D-Bus libraries keep allocations to the end), except under strace, where the
# leak check cannot run.
start_program() {
    mkdir -p "$WORK/run"
    if [ -x "$BIN/make-data" ]; then
        "$BIN/make-data" "$WORK/run" >/dev/null
    fi
    local trace=() leaks=1
    if [ "${1:-}" = "--trace" ]; then
        trace=(strace -f -qq -e trace=openat -o "$WORK/openat.log")
        leaks=0
    fi
    (cd "$WORK/run" && exec env LANG=ru_RU.UTF-8 LANGUAGE=ru ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=$leaks}" \
        LSAN_OPTIONS="$LEAK_CHECK_OPTIONS" "${trace[@]}" "$BIN/Project1") \
        >"$WORK/program.log" 2>&1 &
    PROGRAM_PID=$!
}

# Starts one message box of flags $1 with caption $2 and text $3 (message-box-probe) in a
# Russian locale; the environment variables in the further arguments are added.
start_box() {
    (exec env LANG=ru_RU.UTF-8 LSAN_OPTIONS="$LEAK_CHECK_OPTIONS" "${@:4}" \
        "$BIN/message-box-probe" "$1" "$2" "$3") >"$WORK/program.log" 2>&1 &
    PROGRAM_PID=$!
}

# Waits until window $1 has the keyboard focus, which it took itself.
wait_focus() {
    local id i focus=0
    require_window_id "$1"
    id=$(printf '0x%x' "$1")
    for i in $(seq 1 $((WAIT_SECONDS * 10))); do
        focus=$(printf '0x%x' "$(xdotool getwindowfocus 2>/dev/null || echo 0)")
        [ "$focus" = "$id" ] && return 0
        check_test_time "window $id to take the keyboard"
        sleep 0.1
    done
    fail "window $id never took the keyboard focus (it is at $focus)"
}

# Fails unless message box $1 shows the icon theme's picture $2 (dialog-question, ...): the
# theme's 48-pixel picture over the box's background is looked for in the box's top left.
expect_icon() {
    local id=$1 name=$2 file background score="" i
    require_window_id "$id"
    file=$(find /usr/share/icons/Adwaita/48x48 -name "$name.png" | head -n1)
    [ -n "$file" ] || fail "the icon theme has no $name (scripts/setup.sh installs adwaita-icon-theme)"
    for i in $(seq 1 $((WAIT_SECONDS * 2))); do
        xwd -id "$id" -silent | convert xwd:- -crop 160x140+0+0 +repage "$WORK/icon-box.png"
        background=$(convert "$WORK/icon-box.png" -format '%[pixel:p{2,2}]' info:)
        convert -size 48x48 "xc:$background" "$file" -composite "$WORK/icon-theme.png"
        # compare ends with 1 when the pictures differ at all.
        score=$(compare -metric RMSE -subimage-search "$WORK/icon-box.png" "$WORK/icon-theme.png" null: 2>&1 |
                sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' || true)
        python3 -c "import sys; sys.exit(0 if float('${score:-1}') < 0.01 else 1)" && return 0
        check_test_time "box $id to show $name"
        sleep 0.5
    done
    fail "box $id does not show $name (difference ${score:-unknown})"
}

# Waits for the program to end and checks its exit code.
expect_exit_code() {
    local expected=$1 i
    for i in $(seq 1 $((WAIT_SECONDS * 10))); do
        kill -0 "$PROGRAM_PID" 2>/dev/null || break
        check_test_time "the program to end"
        sleep 0.1
    done
    kill -0 "$PROGRAM_PID" 2>/dev/null && fail "the program did not end"
    local code=0
    wait "$PROGRAM_PID" || code=$?
    PROGRAM_PID=""
    [ "$code" -eq "$expected" ] || fail "exit code $code, expected $expected; output: $(cat "$WORK/program.log")"
}

# The tree of windows on screen. xwininfo fails when a window goes while it walks the tree
# (a window manager makes and drops frames all the time), so it is asked again.
window_tree() {
    local i tree
    for i in $(seq 1 20); do
        tree=$(xwininfo -root -tree 2>/dev/null) && printf '%s\n' "$tree" && return 0
        sleep 0.05
    done
    fail "xwininfo could not list the windows"
}

# Id of the top-level window titled exactly $1, or nothing. Every reader of a pipe here
# reads to its end: under pipefail a writer that loses its reader fails the pipe.
window_id() {
    window_tree | awk -v title="\"$1\"" 'index($0, title) && !found { print $1; found = 1 }'
}

# Waits for a window titled $1 (other than $2, when given) and prints its id.
wait_window() {
    local title=$1 other=${2:-} i id
    for i in $(seq 1 $((WAIT_SECONDS * 10))); do
        id=$(window_id "$title")
        if [ -n "$id" ] && [ "$id" != "$other" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended while waiting for \"$title\""
        check_test_time "a window \"$title\""
        sleep 0.1
    done
    fail "no window \"$title\" appeared"
}

# Waits until window $1 titled $2 is gone (X may give its id to the next window at once).
wait_window_gone() {
    local id=$1 title=$2 i
    require_window_id "$id"
    for i in $(seq 1 $((WAIT_SECONDS * 10))); do
        window_tree | grep -F "\"$title\"" | grep "^ *$id " >/dev/null || return 0
        check_test_time "window $id \"$title\" to go"
        sleep 0.1
    done
    fail "window $id \"$title\" did not go away"
}

# "x y width height" of window $1 on the screen.
window_geometry() {
    require_window_id "$1"
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# Waits until window $1 is on screen: it exists hidden before the form is shown.
wait_viewable() {
    local i
    require_window_id "$1"
    for i in $(seq 1 $((WAIT_SECONDS * 10))); do
        xwininfo -id "$1" | grep "Map State: IsViewable" >/dev/null && return 0
        check_test_time "window $1 to show"
        sleep 0.1
    done
    fail "window $1 was never shown"
}

# Without a window manager the keyboard goes to the window under the pointer, or to the
# one the program focused: move the pointer into window $1 and focus it. A window that is
# not on screen yet cannot take the focus, so wait for it first.
focus_window() {
    local id=$1 x y w h
    require_window_id "$id"
    wait_viewable "$id"
    read -r x y w h < <(window_geometry "$id")
    xdotool mousemove $((x + w / 2)) $((y + h / 3))
    give_focus "$id"
    sleep 0.2
}

# Gives window $1 the keyboard focus once it is on screen, leaving the pointer where it is.
give_focus() {
    require_window_id "$1"
    wait_viewable "$1"
    timeout 10 xdotool windowfocus --sync "$1" || fail "window $1 did not take the focus"
}

# Presses and releases key $2 in window $1 (for message boxes, which act on key messages).
press_in_window() {
    focus_window "$1"
    xdotool key "$2"
}

# Holds key $2 down in window $1 for $3 seconds: the demo polls its keys at its steps, and a
# tap between two slow steps is never seen.
hold_in_window() {
    focus_window "$1"
    xdotool keydown "$2"
    sleep "$3"
    xdotool keyup "$2"
}

# Asks window $1 to close the way a window manager's close button does: the ICCCM
# WM_DELETE_WINDOW client message (xdotool's windowclose would destroy the window instead).
send_close_request() {
    require_window_id "$1"
    python3 - "$1" <<'PY'
import ctypes, sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1], 0)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("XSendEvent failed")
x11.XFlush(display)
x11.XCloseDisplay(display)
PY
}

# Saves a picture of window $2 as $SCREENSHOT_DIR/$1.png when SCREENSHOT_DIR is set.
screenshot() {
    [ -n "${SCREENSHOT_DIR:-}" ] || return 0
    mkdir -p "$SCREENSHOT_DIR"
    wait_viewable "$2"
    sleep 0.3
    xwd -id "$2" -silent | convert xwd:- "$SCREENSHOT_DIR/$1.png"
}

# Saves a picture of window $1 as $WORK/$2.png once what was done to it has settled (and
# as a screenshot when asked for).
capture() {
    wait_viewable "$1"
    sleep 0.7
    xwd -id "$1" -silent | convert xwd:- "$WORK/$2.png"
    screenshot "$2" "$1"
}

# Fails when the program opened a file whose name contains $1.
expect_not_opened() {
    if grep -F "$1" "$WORK/openat.log" >/dev/null; then
        fail "the program opened $1: $(grep -F "$1" "$WORK/openat.log" | head -n3)"
    fi
}

# Answers Yes at the prompt and OK at the help text, then waits for the demo window and
# checks where it is and how large its client area is; prints the window's id.
accept_until_demo_window() {
    local prompt help demo
    prompt=$(wait_window "Внимание")
    # The prompt takes the keyboard itself, with No focused: Tab moves to Yes, Space presses it.
    wait_focus "$prompt"
    expect_icon "$prompt" dialog-question
    xdotool key Tab space
    wait_window_gone "$prompt" "Внимание"
    help=$(wait_window "Information")
    screenshot help "$help"
    [ -z "$(window_id "Vornek[software]")" ] || fail "the demo window exists before the help text is answered"
    wait_focus "$help"
    expect_icon "$help" dialog-information
    xdotool key Return
    wait_window_gone "$help" "Information"
    demo=$(wait_window "Vornek[software]")
    # A window manager places the window itself, under its title bar.
    local geometry expected="224 240 862 608"
    geometry=$(window_geometry "$demo")
    if [ -n "$WM_PID" ]; then
        geometry=${geometry#* * }
        expected="862 608"
    fi
    [ "$geometry" = "$expected" ] || fail "demo window at/size $geometry, expected $expected"
    echo "$demo"
}

# Fails unless box $1 belongs to window $2 and is centred on it (within a pixel, or where
# the screen's edge stops it).
expect_owned_by() {
    local box=$1 owner=$2 transient bx by bw bh ox oy ow oh
    require_window_id "$box"
    require_window_id "$owner"
    transient=$(xprop -id "$box" WM_TRANSIENT_FOR | awk '{ print $NF }')
    [ "$(printf '0x%x' "$transient")" = "$(printf '0x%x' "$owner")" ] || fail "box $box is transient for \"$transient\", not for $owner"
    read -r bx by bw bh < <(window_geometry "$box")
    read -r ox oy ow oh < <(window_geometry "$owner")
    local dx=$(((2 * bx + bw) - (2 * ox + ow))) dy=$(((2 * by + bh) - (2 * oy + oh)))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "box $box at $bx $by $bw $bh is not centred on $ox $oy $ow $oh"
}

# Waits for the closing note, checks that the demo window is still there and owns it, that
# the note took the keyboard, answers it with Enter (with --click: a click on its OK button,
# the width of the box at its foot) and expects exit code 0.
expect_closing_note() {
    local demo=$1 note x y w h
    note=$(wait_window "Information")
    [ "$(window_id "Vornek[software]")" = "$demo" ] || fail "the demo window went before the closing note"
    screenshot closing "$note"
    expect_owned_by "$note" "$demo"
    if [ -n "$WM_PID" ]; then
        # The window manager keeps the system-modal note above the others and modal to its owner.
        local state
        state=$(xprop -id "$note" _NET_WM_STATE)
        [[ "$state" == *_NET_WM_STATE_ABOVE* && "$state" == *_NET_WM_STATE_MODAL* ]] ||
            fail "the closing note is not kept above as a modal box: $state"
    fi
    wait_focus "$note"
    if [ "${2:-}" = --click ]; then
        read -r x y w h < <(window_geometry "$note")
        xdotool mousemove $((x + w / 2)) $((y + h - 15)) click 1
    else
        xdotool key Return
    fi
    wait_window_gone "$note" "Information"
    expect_exit_code 0
}
