# Message boxes answered from the keyboard and the window's close button, without and then
# with a window manager: each box takes the keyboard itself, shows the theme's icon for its
# flags, ignores Escape and closing when it has no Cancel button or lone OK, and leaves the
# process's numbers as they were under a Russian locale.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"

# One case: flags, icon, what to do (key names, or "close" for the close button), answer.
run_case() {
    local flags=$1 icon=$2 actions=$3 expected=$4 box action
    start_box "$flags" "Внимание" "Вопрос?"
    box=$(wait_window "Внимание")
    wait_focus "$box"
    expect_icon "$box" "$icon"
    for action in $actions; do
        if [ "$action" = close ]; then
            send_close_request "$box"
        else
            xdotool key "$action"
        fi
    done
    expect_exit_code 0
    grep -qx "answer=$expected" "$WORK/program.log" ||
        fail "flags $flags, \"$actions\": $(cat "$WORK/program.log"), expected answer=$expected"
    grep -qx "printed=2.500 parsed=2.500" "$WORK/program.log" || fail "numbers changed: $(cat "$WORK/program.log")"
    grep -qx "library=same" "$WORK/program.log" || fail "the material library changed: $(cat "$WORK/program.log")"
}

run_cases() {
    # The prompt's style: No is the default; Escape and closing do not answer, so the keys
    # after them decide.
    run_case 0x1124 dialog-question "Return" 7
    run_case 0x1124 dialog-question "Escape Tab space" 6
    run_case 0x1124 dialog-question "close Left Return" 6
    run_case 0x1124 dialog-question "Tab Tab Return" 7
    # A lone OK answers Escape and closing.
    run_case 0x1040 dialog-information "Escape" 1
    run_case 0x1040 dialog-information "close" 1
    run_case 0x30 dialog-warning "space" 1
    run_case 0x10 dialog-error "Return" 1
    # With Cancel, Escape answers Cancel.
    run_case 0x21 dialog-question "Escape" 2
}

start_xvfb
run_cases
start_window_manager
run_cases

# The headless frame tool prints its timings with a decimal point under the same locale.
mkdir -p "$WORK/frames"
"$BIN/make-data" "$WORK/frames" >/dev/null
timings=$(cd "$WORK/frames" && LANG=ru_RU.UTF-8 "$BIN/render-frames" --frames 2 --size 64x64 | tail -n1)
echo "$timings" | grep -Eq '^frames=2 median_ms=[0-9]+\.[0-9]{3} min_ms=[0-9]+\.[0-9]{3} max_ms=[0-9.]+ fps=[0-9]+\.[0-9]$' ||
    fail "render-frames printed \"$timings\""
echo "PASS"
