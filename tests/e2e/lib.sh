# Shared by the end-to-end tests: the built programs in a real terminal (tmux), keys with send-keys,
# the screen with capture-pane. Source it; call e2e_setup first.
set -euo pipefail

E2E_DIST=${1:?usage: $0 DIST_DIR}
E2E_FAILS=0
E2E_PASSES=0

# A private tmux server, a copy of the program directory and a drive C for the test's files.
e2e_setup() {
    E2E_TMP=$(mktemp -d /tmp/muvo-e2e.XXXXXX)
    E2E_SOCK="$E2E_TMP/tmux.sock"
    E2E_PROG="$E2E_TMP/prog"
    E2E_C="$E2E_TMP/c"
    mkdir -p "$E2E_PROG" "$E2E_C"
    cp "$E2E_DIST"/muvo "$E2E_PROG"/
    [ -f "$E2E_DIST/MUVOINIT.PGM" ] && cp "$E2E_DIST/MUVOINIT.PGM" "$E2E_PROG"/
    [ -f "$E2E_DIST/MUVO.HLP" ] && cp "$E2E_DIST/MUVO.HLP" "$E2E_PROG"/
    export MUVO_DRIVES="C=$E2E_C;P=$E2E_PROG"
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    tmux -S "$E2E_SOCK" kill-server 2>/dev/null || true
    rm -rf "$E2E_TMP"
}

# Starts a command in a fresh 80 x 25 (or given size) tmux window; the shell stays after it ends.
# The old server is gone before the next one starts on the same socket: a new session sent to a
# dying server dies with it.
e2e_start() {
    local cmd=$1 cols=${2:-80} rows=${3:-25} i=0
    tmux -S "$E2E_SOCK" kill-server 2>/dev/null || true
    while [ -S "$E2E_SOCK" ] && [ $i -lt 50 ]; do sleep 0.05; i=$((i + 1)); done
    tmux -S "$E2E_SOCK" -f /dev/null new-session -d -x "$cols" -y "$rows" -s e2e \
        "env TERM=${E2E_TERM:-tmux-256color} MUVO_DRIVES='$MUVO_DRIVES' ${E2E_ENV:-} bash --norc --noprofile"
    tmux -S "$E2E_SOCK" set -g status off
    tmux -S "$E2E_SOCK" set -g escape-time 0
    sleep 0.2
    tmux -S "$E2E_SOCK" send-keys -t e2e "cd '$E2E_C' && $cmd" Enter
}

# Writes the program's MUVO.DAT from the arguments, one line each, with the file's CR LF line ends.
e2e_write_dat() { printf '%s\r\n' "$@" > "$E2E_PROG/MUVO.DAT"; }

e2e_keys() { tmux -S "$E2E_SOCK" send-keys -t e2e "$@"; sleep "${E2E_KEY_DELAY:-0.3}"; }
e2e_screen() { tmux -S "$E2E_SOCK" capture-pane -p -t e2e; }

# Waits until the screen shows the text (a fixed string), at most $2 seconds.
e2e_wait_for() {
    local text=$1 limit=${2:-10} i=0
    while [ $i -lt $((limit * 10)) ]; do
        if e2e_screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# Every file of a directory with a checksum of its content, in name order.
e2e_state_of() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r md5sum); }

e2e_pass() { E2E_PASSES=$((E2E_PASSES + 1)); echo "ok: $1"; }
e2e_fail() {
    E2E_FAILS=$((E2E_FAILS + 1))
    echo "FAIL: $1"
    echo "---- screen ----"
    e2e_screen || true
    echo "----------------"
}

# Checks that the screen shows a text within a few seconds.
e2e_expect() {
    local text=$1 what=${2:-shows "$1"}
    if e2e_wait_for "$text" "${3:-10}"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}

# The banner's first words on a line of its own and the exit code the command line echoes: the
# program has left with 0 and the shell has the terminal.
e2e_expect_left() {
    if e2e_wait_for "Muvora  Ver." 5 && e2e_wait_for "rc=0" 5; then e2e_pass "$1"; else e2e_fail "$1"; fi
}

e2e_expect_file() {
    local file=$1 pattern=$2 what=${3:-"$1 holds $2"}
    if [ -f "$file" ] && grep -qE -- "$pattern" "$file"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}

e2e_finish() {
    echo "$E2E_PASSES passed, $E2E_FAILS failed"
    [ "$E2E_FAILS" -eq 0 ]
}

# The 8.3 alias the platform shows for a long host name (README, "Drives"): the first three
# characters of the name without blanks and leading dots, "~", four hex digits of the name's FNV-1a
# hash folded to 16 bits, and the first three characters after the last dot. Names here are plain
# ASCII, so DOS's invalid characters need no mapping.
e2e_alias() {
    python3 - "$1" <<'PY'
import sys
name = sys.argv[1]
h = 2166136261
for c in name.encode():
    h = ((h ^ c) * 16777619) & 0xffffffff
h = (h >> 16) ^ (h & 0xffff)
s = name.replace(" ", "").lstrip(".")
base, dot, ext = s.rpartition(".") if "." in s else (s, "", "")
alias = base.upper()[:3] + "~%04X" % h
print(alias + ("." + ext.upper()[:3] if ext else ""))
PY
}
