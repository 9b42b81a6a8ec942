# Under a window manager, what is done to the demo window leaves the view where it was:
# moving it, resizing it and sizing it back, minimising and restoring it, covering it with
# another window and uncovering it. Mouse look turns the view only by the mouse's own
# motion, so a real move still turns it afterwards. While minimised or covered the demo
# renders no frame: Mesa's rendering threads then get no processor time.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

# Saves a picture of window $1 as $WORK/$2.png once two pictures taken in turn agree: the
# demo has caught up with what was done to it (its first steps are slow).
capture_steady() {
    local i
    capture "$1" "$2"
    for i in $(seq 1 20); do
        mv "$WORK/$2.png" "$WORK/$2-before.png"
        capture "$1" "$2"
        [ "$(compare -metric AE -fuzz 2% "$WORK/$2-before.png" "$WORK/$2.png" null: 2>&1 || true)" -le 524 ] && return 0
        check_test_time "a steady view"
    done
    fail "the view never settled for \"$2\""
}

# Fails unless picture $2 shows the same view as $1: at most 0.1 % of the pixels differ by
# more than a little; $3 says after what.
expect_same_view() {
    local differ
    differ=$(compare -metric AE -fuzz 2% "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true)
    [ "$differ" -le 524 ] || fail "after $3 the view changed: $differ pixels differ"
}

# Processor time, in clock ticks, that the program's llvmpipe threads have used so far.
render_thread_ticks() {
    local total=0 task
    for task in /proc/"$PROGRAM_PID"/task/*; do
        if [[ "$(cat "$task/comm" 2>/dev/null || true)" == llvmpipe-* ]]; then
            read -r -a fields < <(sed 's/.*) //' "$task/stat")
            total=$((total + fields[11] + fields[12]))
        fi
    done
    echo "$total"
}

# Ticks the render threads gain over $1 seconds.
render_ticks_over() {
    local before
    before=$(render_thread_ticks)
    sleep "$1"
    echo $(($(render_thread_ticks) - before))
}

start_xvfb
start_window_manager
start_program
demo=$(accept_until_demo_window)
# openbox gives the new window the focus; the pointer stays where it is.
give_focus "$demo"
capture_steady "$demo" start

read -r x y w h < <(window_geometry "$demo")
xdotool windowmove "$demo" $((x + 100)) $((y + 50))
capture_steady "$demo" moved
[ "$(window_geometry "$demo")" != "$x $y $w $h" ] || fail "the window did not move"
expect_same_view start moved "a move"

xdotool windowsize "$demo" $((w + 200)) $((h + 100))
sleep 0.7
xdotool windowsize "$demo" "$w" "$h"
capture_steady "$demo" resized
expect_same_view start resized "a resize and back"

shown=$(render_ticks_over 1.5)
xdotool windowminimize --sync "$demo"
sleep 0.5
minimised=$(render_ticks_over 1.5)
echo "llvmpipe ticks in 1.5 s: shown $shown, minimised $minimised"
if [ "$shown" -gt 0 ]; then
    [ "$minimised" -le 2 ] || fail "the demo went on rendering while minimised ($minimised ticks, $shown shown)"
fi
timeout 10 xdotool windowactivate --sync "$demo" || fail "the window did not come back"
wait_viewable "$demo"
capture_steady "$demo" restored
expect_same_view start restored "minimise and restore"

# A window over the whole screen covers the demo's; the demo paints again when it goes.
xmessage -geometry 1280x1024+0+0 "covering" >"$WORK/xmessage.log" 2>&1 &
COVER_PID=$!
cover=$(wait_window xmessage)
wait_viewable "$cover"
sleep 0.5
covered=$(render_ticks_over 1.5)
echo "llvmpipe ticks in 1.5 s: covered $covered"
if [ "$shown" -gt 0 ]; then
    [ "$covered" -le 2 ] || fail "the demo went on rendering while covered ($covered ticks, $shown shown)"
fi
kill "$COVER_PID"
wait_window_gone "$cover" xmessage
give_focus "$demo"
uncovered=$(render_ticks_over 1.5)
[ "$uncovered" -gt 2 ] || [ "$shown" -eq 0 ] || fail "the demo did not render again once uncovered ($uncovered ticks)"
capture_steady "$demo" uncovered
expect_same_view start uncovered "covering and uncovering"

# The first real move after all that turns the view by its own amount only.
xdotool mousemove_relative 40 0
capture "$demo" looked
differ=$(compare -metric AE -fuzz 2% "$WORK/start.png" "$WORK/looked.png" null: 2>&1 || true)
[ "$differ" -gt 1000 ] || fail "a mouse move did not turn the view ($differ pixels differ)"

hold_in_window "$demo" Escape 0.5
expect_closing_note "$demo"
echo "PASS"
