#!/bin/bash
# Resizes in a real terminal: the main screen stays 80 x 25 in the middle; the quick run, the help, a
# text view, the map library and the map preview take the new height while they are open and keep
# their bar, top line or view; a form from a tall quick run sits in its middle; under 80 x 25 a
# notice until the terminal is large enough again.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
REAL="${MUVO_SOURCE_DIR:?}/tests/fixtures/real/map"
mkdir -p "$E2E_C/MAPS" "$E2E_C/DUKE3D" "$E2E_C/DOCS"
cp "$REAL/LordMisfit_NR-IotDM_E1L8.MAP" "$E2E_C/MAPS/E1L8.MAP"
for n in $(seq 10 79); do echo x > "$E2E_C/MAPS/M$n.MAP"; done
echo "MZ" > "$E2E_C/DUKE3D/DUKE3D.EXE"
for n in $(seq 1 200); do echo "line $n"; done | sed 's/$/\r/' > "$E2E_C/DOCS/README.TXT"
e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "DefPath=C:\\MAPS" "Selected=0" "Map_path_1=C:\\MAPS\\E1L8.MAP" \
    "View_path_1=C:\\DOCS\\README.TXT" "Search_string="

resize() { tmux -S "$E2E_SOCK" resize-window -t e2e -x "$1" -y "$2"; sleep 0.4; }
# The number of the first screen line (1 = the top) that holds the text; 0 when none does.
line_of() { e2e_screen | grep -nF -- "$1" | head -1 | cut -d: -f1 || true; }
lines_shown() { e2e_screen | wc -l; }
last_line_of() { e2e_screen | grep -nF -- "$1" | tail -1 | cut -d: -f1 || true; }
# Waits until the text is on line n (its first line, or with "last" its last).
expect_line() {
    local n=$1 text=$2 what=$3 which=${4:-first} i=0
    while [ $i -lt 50 ]; do
        if [ "$(${which}_line_of "$text")" = "$n" ]; then e2e_pass "$what"; return; fi
        sleep 0.1
        i=$((i + 1))
    done
    e2e_fail "$what (\"$text\" on line $(${which}_line_of "$text"), not $n)"
}
first_line_of() { line_of "$1"; }
# Waits until the lowest frame line (the preview's bottom edge) is n characters wide.
frame_width() {
    e2e_screen | grep -F "╚" | tail -1 | python3 -c 'import sys; print(len(sys.stdin.buffer.read().decode().rstrip()))'
}
expect_width() {
    local n=$1 what=$2 i=0
    while [ $i -lt 50 ]; do
        if [ "$(frame_width)" = "$n" ]; then e2e_pass "$what"; return; fi
        sleep 0.1
        i=$((i + 1))
    done
    e2e_fail "$what (the frame is $(frame_width) wide)"
}

e2e_start "$MUVO; echo rc=\$?"
e2e_expect "A-F2:Quick run" "the main screen at 80 x 25"
expect_line 1 "╔═══" "its frame at the top"
resize 120 40
expect_line 8 "          ╔═══" "resized to 120 x 40 it is centred"
expect_line 30 "A-F2:Quick run" "with its key bar"

# --- The quick run: the new height, the hint on the last row, the bar on its file. ---
e2e_keys M-F2
expect_line 40 "F2:Run  F3:View text" "the quick run takes the 40 lines, the hint on the last"
e2e_keys Down Down Down
resize 100 60
expect_line 60 "F2:Run  F3:View text" "resized to 60 lines the hint is on the new last row"
if [ "$(e2e_screen | grep -cF 'F2:Run  F3:View text')" = 1 ]; then e2e_pass "and nowhere else"; else e2e_fail "and nowhere else"; fi
expect_line 58 "C:\\MAPS\\*.*" "the path line just above the frame's end"
e2e_keys F11
expect_line 25 "Quick run setup" "a form from the tall quick run sits in its middle"
e2e_keys Escape
resize 80 25
expect_line 25 "F2:Run  F3:View text" "back at 25 lines the hint is on row 25"
resize 70 20
e2e_expect "the program needs at least 80 x 25" "under 80 x 25 the notice"
resize 100 45
expect_line 45 "F2:Run  F3:View text" "large enough again, the quick run at 45 lines"
# The bar went from the parent three entries down and stayed there through it all: Enter offers that map.
e2e_keys Enter
e2e_expect "Setup 1 with M11.MAP (Y/N)" "the bar stayed on its file"
e2e_keys n
e2e_expect "A-F2:Quick run" "back on the main screen"

# --- The help: its text takes the new height (the window from row 6, 3 rows more than its text). ---
e2e_keys F1
expect_line 35 "╚" "the help over 45 lines" last
resize 100 60
expect_line 50 "╚" "resized to 60 lines its frame ends 15 rows lower" last
e2e_keys Escape

# --- A text view: the top line stays. ---
e2e_keys S-F1
expect_line 4 "line 1 " "the view starts at its first line"
e2e_keys PageDown
expect_line 4 "line 56 " "PgDn moves by a page of 55 lines"
resize 100 45
expect_line 4 "line 56 " "resized, the top line stays"
expect_line 44 "line 96 " "and the text fills the 45 lines"
e2e_keys Escape
e2e_expect "A-F2:Quick run" "the view closes to the main screen"

# --- The map preview: the view kept at the new height. ---
e2e_keys C-p
e2e_expect "Version 7  Sectors 8  Walls 100" "Ctrl-P shows the preview"
expect_line 43 "Version 7  Sectors 8" "its facts above the frame's end at 45 lines"
resize 100 30
expect_line 28 "Version 7  Sectors 8" "resized to 30 lines the facts move up"
expect_width 100 "the preview's frame spans the 100 columns"
resize 140 30
expect_width 140 "resized to 140 columns it spans them all"
e2e_keys x
e2e_expect "A-F2:Quick run" "any key still closes it"

# --- The map library: its key line on the new last row. ---
e2e_keys M-l
e2e_expect "Esc:Back" "the library opens"
expect_line 30 "Esc:Back" "its key line on the last row"
resize 100 50
expect_line 50 "Esc:Back" "resized, on the new last row"
e2e_keys Escape
e2e_expect "A-F2:Quick run" "the library closes"

e2e_keys M-x
e2e_expect_left "Alt-X leaves"
e2e_finish
