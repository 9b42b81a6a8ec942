# When the display goes away while the start-up prompt is up, the program ends with exit
# code 1 and says so on standard error instead of waiting in the box; so does SDL's box,
# where GTK cannot start (here: told to use Wayland, which is not there).
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

lose_display() {
    kill "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
    unset DISPLAY
}

start_xvfb
start_program
prompt=$(wait_window "Внимание")
wait_focus "$prompt"
lose_display
expect_exit_code 1
grep "lost the connection to display" "$WORK/program.log" >/dev/null ||
    fail "the demo's GTK prompt: nothing on standard error about the display: $(cat "$WORK/program.log")"

start_xvfb
start_box 0x1124 "Внимание" "SDL" GDK_BACKEND=wayland
wait_window "Внимание" >/dev/null
lose_display
expect_exit_code 1
grep "X connection to .* broken" "$WORK/program.log" >/dev/null ||
    fail "SDL's box: nothing on standard error about the display: $(cat "$WORK/program.log")"
echo "PASS"
