#!/bin/bash
# How the screen is sent to kinds of terminal: the PC's colours as 256-colour entries where the
# terminal has them, the bright colours as bright colours wherever the terminal shows them (plain
# TERM=xterm included), bold only on an 8-colour console.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
e2e_write_dat "Selected=0"
for term in xterm xterm-256color tmux-256color linux; do
    E2E_TERM=$term e2e_start "$MUVO; echo rc=\$?"
    e2e_expect "A-F2:Quick run" "$term: the main screen"
    # tmux shows what the program asked for; the frame is bright white on blue (0x1F).
    styled=$(tmux -S "$E2E_SOCK" capture-pane -p -e -t e2e | sed -n 1p)
    if [ "$term" = linux ]; then
        if [[ $styled == *$'\e[1m'* || $styled == *$'\e[1;'* ]]; then e2e_pass "$term: bold stands in for bright"
        else e2e_fail "$term: bold for bright: $(printf %q "$styled")"; fi
    elif [[ $term == *256color ]]; then
        # The PC's palette as the nearest 256-colour entries: bright white 231 on blue 19.
        if [[ $styled == *'38;5;231'* && $styled == *'48;5;19'* && $styled != *$'\e[1m'* ]]; then e2e_pass "$term: the PC's colours"
        else e2e_fail "$term: the PC's colours: $(printf %q "$styled")"; fi
    else
        if [[ $styled == *'97'* && $styled != *$'\e[1m'* && $styled != *$'\e[1;'* ]]; then e2e_pass "$term: bright white without bold"
        else e2e_fail "$term: bright white without bold: $(printf %q "$styled")"; fi
    fi
    e2e_keys M-x
    e2e_expect_left "$term: Alt-X leaves"
done

echo "passed $E2E_PASSES, failed $E2E_FAILS"
[ "$E2E_FAILS" -eq 0 ]
