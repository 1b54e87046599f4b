#!/bin/bash
# The text viewer and the help viewer in a real terminal: a file view on Shift-F1 with its heading,
# a search that marks lines, a bookmark kept from one opening to the next and in MUVO.DAT, the
# 50-line mode, and F1 on the main screen with a reference followed and the way back.
source "$(dirname "$0")/lib.sh"
e2e_setup

DAT="$E2E_PROG/MUVO.DAT"
MUVO="$E2E_PROG/muvo"

# Row n of the screen (1 = the top line), as tmux shows it, with or without its colours.
row() { e2e_screen | sed -n "${1}p"; }
row_sgr() { tmux -S "$E2E_SOCK" capture-pane -e -p -t e2e | sed -n "${1}p"; }

expect_row() {
    local n=$1 text=$2 what=$3 i=0
    while [ $i -lt 50 ]; do
        if [[ $(row "$n") == "$text"* ]]; then e2e_pass "$what"; return; fi
        sleep 0.1
        i=$((i + 1))
    done
    e2e_fail "$what (row $n: $(row "$n"))"
}

# A text of 200 lines; a few of them hold the word the search looks for.
mkdir -p "$E2E_C/DOCS"
for n in $(seq 1 200); do
    case $n in
        30) echo "set level 3" ;;
        60) echo "levels" ;;
        90) echo "one level" ;;
        *) echo "line $n" ;;
    esac
done | sed 's/$/\r/' > "$E2E_C/DOCS/README.TXT"

e2e_write_dat "View_path_1=C:\\DOCS\\README.TXT" "Search_string="
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "S-F1:README.TXT" "the view is on the key bar"

# --- Shift-F1: heading, text, search. ---
e2e_keys S-F1
expect_row 3 "║ C:\\DOCS\\README.TXT " "Shift-F1 shows the heading with the view's path"
expect_row 4 "║line 1 " "and the text from its first line"
expect_row 24 "║line 21 " "down to the last text row"
e2e_keys M-f
e2e_expect "Search string" "Alt-F opens the search form"
e2e_expect "?>" "with its prompt"
e2e_keys _level_
e2e_keys Enter
expect_row 4 "║set level 3 " "the search moves to the first marked line"
# "levels" (line 60) is no match, "one level" (line 90) is.
marked=$(row_sgr 4 | sed 's/set level 3.*//')
plain=$(row_sgr 5 | sed 's/line 31.*//')
if [ -n "$marked" ] && [ "$marked" != "$plain" ]; then e2e_pass "the marked line has its own colour"; else
    e2e_fail "the marked line has its own colour"; fi
e2e_keys M-n
expect_row 4 "║one level " "Alt-N goes to the next marked line"
e2e_keys BSpace
expect_row 4 "║set level 3 " "Backspace goes back"

# --- A bookmark kept from one opening to the next. ---
e2e_keys M-3
e2e_keys Escape
e2e_expect "S-F1:README.TXT" "Esc leaves the view"
e2e_keys S-F1
expect_row 4 "║set level 3 " "the view opens where it was left"
e2e_keys C-End
expect_row 4 "║line 200 " "Ctrl-End shows the last line at the top"
e2e_keys 3
expect_row 4 "║set level 3 " "digit 3 recalls the bookmark"
e2e_keys Escape
e2e_keys M-x
e2e_expect_left "Alt-X leaves"
e2e_expect_file "$DAT" $'^View_pos_1=30\r$' "the position is in MUVO.DAT"
e2e_expect_file "$DAT" $'^View_bookmark_4_1=30\r$' "the bookmark of digit 3 is in MUVO.DAT"
e2e_expect_file "$DAT" $'^Search_string=_level_\r$' "the search string is in MUVO.DAT"

# --- The 50-line mode, where the terminal has the lines. ---
sed -i -e 's/^Many_lines=.*/Many_lines=1\r/' -e 's/^Search_string=.*/Search_string=\r/' "$DAT"
e2e_expect_file "$DAT" $'^Many_lines=1\r$' "(MUVO.DAT now asks for many lines)"
e2e_start "$MUVO; echo rc=\$?" 80 50
e2e_expect "S-F1:README.TXT" "the main screen in a terminal of 50 lines"
e2e_keys S-F1
expect_row 4 "║set level 3 " "the view opens at its position"
expect_row 49 "║line 75 " "on 46 text rows"
expect_row 50 "╚═" "inside the main frame over 50 lines"
e2e_keys Escape
expect_row 37 "╚═" "back to 25 lines, in the middle of the terminal"
e2e_keys M-x
e2e_expect_left "leaves after the 50-line view"

# --- F1 on the main screen, a reference followed, and back. ---
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "S-F1:README.TXT" "the main screen again"
e2e_keys F1
e2e_expect " Main screen " "F1 opens the main screen's topic"
e2e_expect "Play and edit   Map setup" "with its references"
e2e_keys Enter
e2e_expect " Play and edit " "Enter follows the selected reference"
e2e_expect "Last entry   " "which leads back"
e2e_keys Enter
e2e_expect " Main screen " "Last entry goes back"
e2e_keys Escape
if e2e_screen | grep -q "Play and edit   Map setup"; then e2e_fail "Esc closes the help"; else
    e2e_pass "Esc closes the help"; fi
e2e_keys M-x
e2e_expect_left "leaves after the help"

e2e_finish
