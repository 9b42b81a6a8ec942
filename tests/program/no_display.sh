# Without a display that answers, the demo says so and ends with exit code 1 at once, with
# DISPLAY unset and with DISPLAY naming a server that is not there, instead of running on
# where nobody can see it.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

# A display number no server listens on.
absent=99
while [ -e "/tmp/.X11-unix/X$absent" ] || [ -e "/tmp/.X$absent-lock" ]; do
    absent=$((absent + 1))
done

for display in "" ":$absent"; do
    if [ -n "$display" ]; then
        export DISPLAY=$display
        expected="cannot open display \"$display\": "
    else
        unset DISPLAY
        expected="cannot open display (DISPLAY is not set): "
    fi
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
    start_program
    WAIT_SECONDS=10 expect_exit_code 1
    grep -qF "$expected" "$WORK/program.log" || fail "no \"$expected\" line for DISPLAY=\"$display\""
done
echo "PASS"
