# Where GTK cannot open the display (here: told to use Wayland, which is not there) the box
# is SDL's own, and it answers as before.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

start_xvfb
start_box 0x1040 "Information" "SDL" GDK_BACKEND=wayland
box=$(wait_window "Information")
# GTK's windows carry the program's class; SDL's box has none.
if xprop -id "$box" WM_CLASS | grep message-box-probe >/dev/null; then
    fail "the box is GTK's"
fi
press_in_window "$box" Return
expect_exit_code 0
grep -qx "answer=1" "$WORK/program.log" || fail "answer: $(cat "$WORK/program.log")"
echo "PASS"
