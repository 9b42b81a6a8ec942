# In the demo window the mouse turns the view and a held W walks: moving the mouse a few
# times turns the camera from the stored view (the floor under the black background) to
# the row of primitives, and holding W brings them nearer, so each picture differs from
# the one before and the row is lit above the floor's far edge after the walk (the
# headless frame tests check the shapes themselves). A held Escape then closes the window
# with the closing note and exit code 0.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

# Number of pixels of picture $1 that are not black in its middle: from 20% to 80% of its
# width and from 45% to 57% of its height, above the floor's far edge where the row stands.
lit_pixels() {
    local w h
    read -r w h < <(identify -format '%w %h' "$WORK/$1.png")
    convert "$WORK/$1.png" -crop "$((w * 6 / 10))x$((h * 12 / 100))+$((w * 2 / 10))+$((h * 45 / 100))" +repage \
        -fill white +opaque black -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}

# Number of pixels in which pictures $1 and $2 differ.
differing_pixels() {
    compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true
}

# Holds key $1 down for $2 seconds: the demo polls its keys at every step.
hold_key() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}

start_xvfb
start_program
demo=$(accept_until_demo_window)
# Keys go to the focused window.
give_focus "$demo"
capture "$demo" start
[ "$(lit_pixels start)" = "0" ] || fail "the stored view shows something above the floor's far edge"

# Mouse look follows the mouse's own motion (0.16 degrees per pixel): ten moves of
# (59, 8) turn the view about 94 degrees right and 13 down.
for i in $(seq 1 10); do
    xdotool mousemove_relative 59 8
    sleep 0.2
done
capture "$demo" looked
[ "$(differing_pixels start looked)" -gt 0 ] || fail "the view did not change when the mouse moved"

hold_key w 1.5
capture "$demo" walked
[ "$(differing_pixels looked walked)" -gt 0 ] || fail "the view did not change while W was held"
[ "$(lit_pixels walked)" -gt 1000 ] || fail "the row is not in view after the walk"

hold_key Escape 0.3
expect_closing_note "$demo"
echo "PASS"
