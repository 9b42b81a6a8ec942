# Accepting at the prompt opens the demo window after the help text; its close button
# shows the closing note while the window is still on screen, then the program ends.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb
start_program
demo=$(accept_until_demo_window)
send_close_request "$demo"
expect_closing_note "$demo"
echo "PASS"
