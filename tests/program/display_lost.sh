# When the display goes away under the running demo the program ends instead of
# waiting on a connection that is gone.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb
start_program
accept_until_demo_window >/dev/null
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=""
unset DISPLAY
# Xlib ends the program with exit code 1 when it loses its display.
expect_exit_code 1
echo "PASS"
