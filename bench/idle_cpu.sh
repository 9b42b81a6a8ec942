#!/usr/bin/env bash
# Processor use of the running demo with its window shown and minimised, side by side:
# under a private Xvfb with openbox it answers the prompts, then REPEAT times measures the
# process's CPU use over SECONDS seconds shown, minimises the window, measures again and
# restores it. CPU use is user + system time over wall time (100 % = one core busy).
#   bash bench/idle_cpu.sh build/bin [REPEAT] [SECONDS]
BIN=$(cd "${1:?usage: idle_cpu.sh BIN-FOLDER [REPEAT] [SECONDS]}" && pwd)
REPEAT=${2:-5}
MEASURE=${3:-3}
TEST_SECONDS=$((60 + REPEAT * (2 * MEASURE + 4)))
source "$(dirname "$0")/../tests/program/lib.bash"

# CPU use, in percent of one core, of the program over $MEASURE seconds.
cpu_percent() {
    python3 - "$PROGRAM_PID" "$MEASURE" <<'PY'
import os, sys, time
pid, seconds = sys.argv[1], float(sys.argv[2])
def ticks():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])
before, start = ticks(), time.monotonic()
time.sleep(seconds)
print(round(100.0 * (ticks() - before) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start)))
PY
}

start_xvfb
start_window_manager
start_program
demo=$(accept_until_demo_window)
focus_window "$demo"
sleep 1
shown=() minimised=()
for i in $(seq 1 "$REPEAT"); do
    shown+=("$(cpu_percent)")
    xdotool windowminimize --sync "$demo"
    sleep 0.5
    minimised+=("$(cpu_percent)")
    timeout 10 xdotool windowactivate --sync "$demo" || fail "the window did not come back"
    wait_viewable "$demo"
    sleep 0.5
    echo "repetition $i: shown ${shown[-1]} %, minimised ${minimised[-1]} %"
done
range() { printf '%s\n' "$@" | sort -n | sed -n '1p;$p' | paste -sd- -; }
echo "shown: $(range "${shown[@]}") %, minimised: $(range "${minimised[@]}") % (of one core, $REPEAT repetitions of $MEASURE s)"
hold_in_window "$demo" Escape 0.5
expect_closing_note "$demo"
