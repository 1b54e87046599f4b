#!/bin/bash
# The front end in a real terminal (tmux, 80 x 25): CPU used and wake-ups while it idles at the main
# screen for 10 s (goals: under 0.005 s, fewer than 2 wake-ups a second), and the bytes it writes to
# the terminal per move of the selection (goal: under 600). Usage: bench/idle_cpu.sh DIST_DIR [IDLE_SECONDS]
set -euo pipefail
DIST=$(cd "${1:?usage: $0 DIST_DIR [IDLE_SECONDS]}" && pwd)
IDLE=${2:-10}

TMP=$(mktemp -d /tmp/muvo-bench.XXXXXX)
SOCK="$TMP/tmux.sock"
trap 'tmux -S "$SOCK" kill-server 2>/dev/null || true; rm -rf "$TMP"' EXIT
mkdir -p "$TMP/prog" "$TMP/c/DOCS"
cp "$DIST/muvo" "$TMP/prog/"
[ -f "$DIST/MUVO.HLP" ] && cp "$DIST/MUVO.HLP" "$TMP/prog/"
seq 1 500 | sed 's/$/ a line of the text view\r/' > "$TMP/c/DOCS/README.TXT"
{
    printf 'Duke_path=C:\\DUKE3D\\DUKE3D.EXE\r\nBuild_path=C:\\DUKE3D\\BUILD.EXE\r\nSelected=14\r\n'
    printf 'View_path_1=C:\\DOCS\\README.TXT\r\n'
    for m in $(seq 1 40); do
        printf 'Map_path_%d=C:\\GAMES\\DUKE3D\\MAPS\\MAP%02d.MAP\r\nMap_skill_%d=%d\r\n' "$m" "$m" "$m" $((m % 5))
        [ $((m % 2)) -eq 0 ] && printf 'Map_con_%d=C:\\MODS\\GAME%02d.CON\r\n' "$m" "$m"
    done
} > "$TMP/prog/MUVO.DAT"

tmux -S "$SOCK" -f /dev/null new-session -d -x 80 -y 25 -s bench \
    "env TERM=tmux-256color MUVO_DRIVES='C=$TMP/c;P=$TMP/prog' bash --norc --noprofile"
tmux -S "$SOCK" set -g status off
tmux -S "$SOCK" set -g escape-time 0
sleep 0.3
tmux -S "$SOCK" send-keys -t bench "$TMP/prog/muvo" Enter

wait_for() {
    for _ in $(seq 1 100); do
        tmux -S "$SOCK" capture-pane -p -t bench | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    echo "the screen never showed: $1" >&2
    exit 1
}
wait_for "A-F2:Quick run"
wait_gone() {
    for _ in $(seq 1 100); do
        tmux -S "$SOCK" capture-pane -p -t bench | grep -qF -- "$1" || return 0
        sleep 0.1
    done
    echo "the screen kept showing: $1" >&2
    exit 1
}

shell_pid=$(tmux -S "$SOCK" list-panes -t bench -F '#{pane_pid}')
pid=$(pgrep -P "$shell_pid" | head -1)
if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != muvo ]; then
    echo "cannot find the front end's process" >&2
    exit 1
fi
# CPU time in nanoseconds (the scheduler's count, finer than clock ticks).
cpu_ns() { awk '{ print $1 }' "/proc/$pid/schedstat"; }
# Every time the process went to sleep and was woken again (the scheduler's count of its switches).
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$pid/status"; }

# CPU and wake-ups while the program waits for a key for SECONDS; MAX_CPU is the goal for the CPU.
idle_at() {
    local what=$1 seconds=$2 max_cpu=${3:-} before after woke_before woke_after cpu rate result
    before=$(cpu_ns)
    woke_before=$(switches)
    sleep "$seconds"
    after=$(cpu_ns)
    woke_after=$(switches)
    cpu=$(awk -v ns=$((after - before)) 'BEGIN { printf "%.4f", ns / 1e9 }')
    rate=$(awk -v n=$((woke_after - woke_before)) -v s="$seconds" 'BEGIN { printf "%.1f", n / s }')
    result=ok
    awk -v r="$rate" 'BEGIN { exit !(r < 2) }' || result=MISSED
    [ -n "$max_cpu" ] && { awk -v c="$cpu" -v m="$max_cpu" 'BEGIN { exit !(c < m) }' || result=MISSED; }
    printf 'idle %2s s %-16s %s s CPU, %s wake-ups a second  %s\n' "$seconds" "$what:" "$cpu" "$rate" "$result"
}

sleep 1  # let the start-up settle
echo "goals: at the main screen under 0.005 s CPU in 10 s; everywhere fewer than 2 wake-ups a second"
idle_at "main screen" "$IDLE" "$(awk -v s="$IDLE" 'BEGIN { print 0.005 * s / 10 }')"
# The other places that wait for a key: each is opened, measured for a while, and left with Esc.
SHORT=$(( IDLE > 3 ? 3 : IDLE ))
for place in "F1| Main screen |help" "F12| Setup |setup form" "M-F2| Quick run |file picker" \
             "S-F1|DOCS\\README.TXT|text view"; do
    IFS='|' read -r key shows what <<< "$place"
    tmux -S "$SOCK" send-keys -t bench "$key"
    wait_for "$shows"
    sleep 0.3
    idle_at "$what" "$SHORT"
    tmux -S "$SOCK" send-keys -t bench Escape
    wait_gone "$shows"
done

# Bytes per move: everything the program writes to its terminal while the selection moves.
out="$TMP/pane.out"
: > "$out"
tmux -S "$SOCK" pipe-pane -o -t bench "cat >> '$out'"
sleep 0.3
measure() {
    local key=$1 count=$2 start total=0
    for _ in $(seq 1 "$count"); do
        start=$(stat -c %s "$out")
        tmux -S "$SOCK" send-keys -t bench "$key"
        sleep 0.25
        total=$((total + $(stat -c %s "$out") - start))
    done
    echo $((total / count))
}
down=$(measure Down 5)
up=$(measure Up 5)
pgdn=$(measure NPage 2)
echo "bytes per move of the selection: Down ${down}, Up ${up} (goal < 600); page change ${pgdn}"
tmux -S "$SOCK" pipe-pane -t bench
tmux -S "$SOCK" send-keys -t bench M-x
