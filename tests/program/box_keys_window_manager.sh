# The message-box cases of box_keys.sh under a window manager.
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/box_cases.bash"

start_xvfb
start_window_manager
run_cases
echo "PASS"
