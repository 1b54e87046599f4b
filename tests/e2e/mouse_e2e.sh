#!/bin/bash
# The mouse in a real terminal: reporting on while the program runs and off after it, clicks on the
# key bar, a slot and a form field, and what a terminal sends unasked or in floods.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
flags() { tmux -S "$E2E_SOCK" display -p -t e2e 'any=#{mouse_any_flag} sgr=#{mouse_sgr_flag}'; }
cursor_row() { tmux -S "$E2E_SOCK" display -p -t e2e '#{cursor_y}'; }
# A left click (press and release) at a 1-based column and row, as xterm reports it.
click() { e2e_keys -l $'\e[<0;'"$1;$2M"$'\e[<0;'"$1;$2m"; }
# Two presses at once: the second is a double click.
double_click() { tmux -S "$E2E_SOCK" send-keys -t e2e -l $'\e[<0;'"$1;$2M"$'\e[<0;'"$1;$2m"$'\e[<0;'"$1;$2M"$'\e[<0;'"$1;$2m"; sleep 0.4; }

e2e_write_dat "Enter_func=3" "Selected=0" "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "Build_path=C:\\DUKE3D\\BUILD.EXE" \
    "Map_con_4=C:\\MOD\\FOUR.CON"
e2e_start "$MUVO; echo rc=\$?"
tmux -S "$E2E_SOCK" set -g mouse on
e2e_expect "A-F2:Quick run" "the main screen, with no warning about the mouse"
if e2e_screen | grep -q "Mouse driver not loaded"; then e2e_fail "the mouse counts as missing"; fi
if [ "$(flags)" = "any=1 sgr=1" ]; then e2e_pass "mouse reporting is on (SGR)"; else e2e_fail "mouse reporting is on: $(flags)"; fi

click 65 17  # "F12:System setup"
e2e_expect "Auto run:" "a click on F12:System setup opens the setup form"
click 40 20  # the data of "Duke path:" (screen row 19)
if [ "$(cursor_row)" = 19 ]; then e2e_pass "a click on a form field moves there"; else e2e_fail "the cursor is on row $(cursor_row), not 19"; fi
click 40 20  # the current path field: its picker
e2e_expect "═ Duke path: ═" "a click on the current path field opens its picker"
e2e_keys Escape
e2e_keys Escape
e2e_expect "A-F2:Quick run" "back on the main screen"

double_click 20 6  # slot 3; Enter is the map setup here
e2e_expect "Setup for map 3" "a double click on slot 3 runs what Enter runs"
e2e_keys Escape
e2e_expect "A-F2:Quick run" "back again"

# A flood of motion reports, clicks outside the screen and on nothing, and a report cut in two:
# no stray key, and the keys after them all arrive.
for chunk in $(seq 1 15); do
    flood=""
    for i in $(seq 1 100); do flood+=$'\e[<35;'"$((i % 200 + 1));$((chunk % 70 + 1))M"; done
    tmux -S "$E2E_SOCK" send-keys -t e2e -l "$flood"
done
tmux -S "$E2E_SOCK" send-keys -t e2e -l $'\e[<0;300;90M\e[<0;300;90m\e[<0;1;1M\e[<0;1;1m\e[<0;4'
tmux -S "$E2E_SOCK" send-keys -t e2e -l $'0;5M\e[<0;40;5m'  # the rest: a click on slot 2
e2e_keys Down
e2e_keys Down
e2e_expect "FOUR.CON    ║" "after the flood a split click and two Downs select slot 4"
e2e_keys M-x
e2e_expect_left "Alt-X leaves"
if [ "$(flags)" = "any=0 sgr=0" ]; then e2e_pass "leaving turns mouse reporting off"; else e2e_fail "mouse modes left on: $(flags)"; fi

# A signal ends the program: the modes are undone too.
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "A-F2:Quick run" "started again"
pane_shell=$(tmux -S "$E2E_SOCK" display -p -t e2e '#{pane_pid}')
kill -TERM $(pgrep -P "$pane_shell" -x muvo) || true
e2e_wait_for "rc=" 5 || true
if [ "$(flags)" = "any=0 sgr=0" ]; then e2e_pass "a signal turns mouse reporting off"; else e2e_fail "mouse modes left on after a signal: $(flags)"; fi

# A terminal without mouse reporting: nothing is turned on, the editor's warning is shown, and
# reports it sends unasked do nothing.
e2e_write_dat "Build_path=C:\\DUKE3D\\BUILD.EXE" "Selected=0"
E2E_TERM=vt220 e2e_start "$MUVO; echo rc=\$?"
e2e_expect "Mouse driver not loaded" "without mouse reporting the editor's warning is shown"
if [ "$(flags)" = "any=0 sgr=0" ]; then e2e_pass "no mouse mode on a terminal without one"; else e2e_fail "mouse modes: $(flags)"; fi
e2e_keys Escape
click 65 17
e2e_keys Down
if e2e_screen | grep -q "Auto run:"; then e2e_fail "an unasked click acted"; else e2e_pass "an unasked click does nothing"; fi
e2e_keys M-x
e2e_expect_left "Alt-X leaves the vt220"

echo "passed $E2E_PASSES, failed $E2E_FAILS"
[ "$E2E_FAILS" -eq 0 ]
