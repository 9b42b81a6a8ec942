# Escape in the demo window closes it the same way: closing note, then exit code 0. The note
# comes up while mouse look holds the pointer, and still answers a click.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb
start_program
demo=$(accept_until_demo_window)
hold_in_window "$demo" Escape 0.5
expect_closing_note "$demo" --click
echo "PASS"
