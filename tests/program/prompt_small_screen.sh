# On a 1024 x 600 screen the 42-line prompt scrolls inside its box: the whole box, buttons
# included, is on the screen, and Enter still answers No.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb 1024x600x24
start_program
prompt=$(wait_window "Внимание")
wait_focus "$prompt"
read -r x y w h < <(window_geometry "$prompt")
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 600 ] ||
    fail "the prompt at $x $y $w $h leaves the 1024 x 600 screen"
screenshot prompt-small "$prompt"
xdotool key Return
wait_window_gone "$prompt" "Внимание"
farewell=$(wait_window "Information")
wait_focus "$farewell"
xdotool key Return
expect_exit_code 0
echo "PASS"
