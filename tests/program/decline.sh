# Declining at the prompt: Enter answers No, the farewell note follows, the program ends
# with exit code 0 without a demo window and without opening a data file.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb
start_program --trace

prompt=$(wait_window "Внимание")
screenshot prompt "$prompt"
wait_focus "$prompt"
xdotool key Return
wait_window_gone "$prompt" "Внимание"

farewell=$(wait_window "Information")
[ -z "$(window_id "Vornek[software]")" ] || fail "the demo window exists after declining"
wait_focus "$farewell"
xdotool key Return
wait_window_gone "$farewell" "Information"

expect_exit_code 0
[ -z "$(window_id "Vornek[software]")" ] || fail "the demo window was created"
expect_not_opened "skelet.3DS"
expect_not_opened "1.bmp"
# No OpenGL context means the GL driver was never loaded.
expect_not_opened "_dri.so"
expect_not_opened "libGLX_mesa"
echo "PASS"
