# The message-box cases that box_keys.sh runs without a window manager and
# box_keys_window_manager.sh with one; sourced after lib.bash.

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
