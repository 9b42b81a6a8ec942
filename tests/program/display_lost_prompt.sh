# When the display goes away while the start-up prompt is up, the program ends with exit
# code 1 and says so on standard error instead of waiting in the box.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb
start_program
prompt=$(wait_window "Внимание")
wait_focus "$prompt"
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=""
unset DISPLAY
expect_exit_code 1
grep -q "lost the connection to display" "$WORK/program.log" ||
    fail "nothing on standard error about the display: $(cat "$WORK/program.log")"
echo "PASS"
