# Escape in the demo window closes it the same way: closing note, then exit code 0.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb
start_program
demo=$(accept_until_demo_window)
press_in_window "$demo" Escape
expect_closing_note "$demo"
echo "PASS"
