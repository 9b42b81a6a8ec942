# Under a window manager the prompt and the help text take the keyboard themselves, and the
# closing note belongs to the demo window, is centred on it and takes the keyboard from it.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb
start_window_manager
start_program
demo=$(accept_until_demo_window)
hold_in_window "$demo" Escape 0.5
expect_closing_note "$demo"
echo "PASS"
