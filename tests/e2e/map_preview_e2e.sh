#!/bin/bash
# The map preview in a real terminal: Ctrl-P on slots holding a map, a package and a text file
# named like a map, and on a map in the quick run.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
REAL="${MUVO_SOURCE_DIR:?}/tests/fixtures/real/map"
mkdir -p "$E2E_C/MAPS" "$E2E_C/DUKE3D" "$E2E_TMP/pack"
cp "$REAL/LordMisfit_NR-IotDM_E1L8.MAP" "$E2E_C/MAPS/E1L8.MAP"
cp "$REAL/Ohmo_ShootMapping_TestMap.1.map" "$E2E_C/MAPS/TEXT.MAP"
cp "$REAL/LordMisfit_NR-IotDM_externalmaps_hub3.map" "$E2E_TMP/pack/HUB3.MAP"
echo "read me" > "$E2E_TMP/pack/README.TXT"
(cd "$E2E_TMP/pack" && zip -q "$E2E_C/MAPS/HUB.ZIP" README.TXT HUB3.MAP)
echo "MZ" > "$E2E_C/DUKE3D/DUKE3D.EXE"
# The game's art holds tiles 0..99; the map uses 34 tiles, 7 of them above 99.
printf '\x01\x00\x00\x00\x64\x00\x00\x00\x00\x00\x00\x00\x63\x00\x00\x00' > "$E2E_C/DUKE3D/TILES000.ART"
e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "DefPath=C:\\MAPS" "Selected=0" \
    "Map_path_1=C:\\MAPS\\E1L8.MAP" "Map_path_2=C:\\MAPS\\HUB.ZIP" "Map_path_3=C:\\MAPS\\TEXT.MAP"
before=$(cd "$E2E_C" && find . -type f -exec md5sum {} + | sort)

e2e_start "$MUVO; echo rc=\$?"
e2e_expect "Ctrl-P:Map preview" "the key bar names the preview key"

e2e_keys C-p
e2e_expect "Version 7  Sectors 8  Walls 100  Sprites 37  Size 37248 x 38272" "Ctrl-P on a slot shows the facts line"
e2e_expect "Tiles 34  needs art of its own: 7 tiles" "and the art the map needs"
# A UTF-8 terminal shows the walls in braille dots; + zooms in, 0 shows the whole map again.
braille() { e2e_screen | grep -oP '[\x{2801}-\x{28FF}]' | wc -l; }
whole=$(braille)
if [ "$whole" -gt 0 ]; then e2e_pass "the walls are drawn in braille"; else e2e_fail "the walls are drawn in braille"; fi
e2e_keys +
sleep 0.3
zoomed=$(braille)
if [ "$zoomed" -ne "$whole" ]; then e2e_pass "+ zooms in"; else e2e_fail "+ zooms in ($whole cells both times)"; fi
e2e_keys 0
sleep 0.3
if [ "$(braille)" -eq "$whole" ]; then e2e_pass "0 shows the whole map"; else e2e_fail "0 shows the whole map"; fi
# Rooms on other floors sit on other backgrounds inside the drawing (lines 2-19): black and red are
# entries 16 and 124 of 256.
shaded=$(tmux -S "$E2E_SOCK" capture-pane -e -p -t e2e -S 2 -E 19 | grep -c -e '48;5;124m' -e '48;5;16m' || true)
if [ "$shaded" -gt 0 ]; then e2e_pass "sectors are shaded by floor"; else e2e_fail "sectors are shaded by floor"; fi
# Drags: button-event tracking only while the preview is open; the map follows the pointer and
# comes back when the pointer does.
drags() { tmux -S "$E2E_SOCK" display -p -t e2e '#{mouse_button_flag}'; }
if [ "$(drags)" = 1 ]; then e2e_pass "the preview asks for drags"; else e2e_fail "the preview asks for drags"; fi
drawn=$(e2e_screen)
e2e_keys -l $'\e[<0;30;8M'
e2e_keys -l $'\e[<32;40;10M'
e2e_keys -l $'\e[<0;40;10m'
moved=$(e2e_screen)
if [ "$moved" != "$drawn" ]; then e2e_pass "a drag moves the map"; else e2e_fail "a drag moves the map"; fi
e2e_expect "Version 7  Sectors 8  Walls 100" "and the preview stays open"
e2e_keys -l $'\e[<0;40;10M'
e2e_keys -l $'\e[<32;30;8M'
e2e_keys -l $'\e[<0;30;8m'
if [ "$(e2e_screen)" = "$drawn" ]; then e2e_pass "and back"; else e2e_fail "a drag back restores the view"; fi
e2e_keys x
e2e_expect "A-F2:Quick run" "any key closes the preview"
if [ "$(drags)" = 0 ]; then e2e_pass "drags are no longer asked for"; else e2e_fail "drags still reported"; fi

e2e_keys Down
e2e_keys C-p
e2e_expect "HUB.ZIP: HUB3.MAP" "a package shows its first map"
e2e_expect "Version 7  Sectors 9  Walls 49  Sprites 21" "with its facts"
e2e_keys Escape

e2e_keys Down
e2e_keys C-p
e2e_expect "This file cannot be shown:" "a text file named .MAP is refused"
e2e_expect "not a map file (version " "with the reason"
e2e_keys Escape
e2e_expect "A-F2:Quick run" "back on the main screen"

e2e_keys M-F2
e2e_expect "Ctrl-P:Preview" "the quick run's frame names the preview key"
e2e_keys E
e2e_keys C-p
e2e_expect "Version 7  Sectors 8  Walls 100  Sprites 37" "Ctrl-P in the quick run previews the map under the bar"
e2e_keys Escape
e2e_expect "Ctrl-P:Preview" "the quick run is back"
e2e_keys Escape
e2e_keys M-x
e2e_expect_left "leaves"

# A 200 x 60 terminal: the preview takes all of it, frame on the edges and walls past column 80;
# closed, the main screen is centred again.
e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "Selected=0" "Map_path_1=C:\\MAPS\\E1L8.MAP"
e2e_start "$MUVO; echo rc=\$?" 200 60
e2e_expect "Ctrl-P:Map preview" "the main screen at 200 x 60"
e2e_keys C-p
e2e_expect "Version 7  Sectors 8  Walls 100  Sprites 37" "the preview at 200 x 60"
bottom=$(e2e_screen | sed -n 60p)
if [ "$bottom" = "╚$(printf '═%.0s' $(seq 1 198))╝" ]; then
    e2e_pass "its frame spans the 200 columns"
else
    e2e_fail "its frame spans the 200 columns (row 60: $bottom)"
fi
top=$(e2e_screen | sed -n 1p)
top_width=$(printf '%s' "$top" | python3 -c 'import sys; print(len(sys.stdin.buffer.read().decode()))')
if [ "${top:0:2}" = "╔═" ] && [ "$top_width" = 200 ]; then
    e2e_pass "and its top edge is the first row (nothing of the main screen above it)"
else
    e2e_fail "its top edge is the first row (row 1: $top)"
fi
wide=$(e2e_screen | sed -n 3,54p | cut -c 81- | grep -oP '[\x{2801}-\x{28FF}]' | wc -l)
if [ "$wide" -gt 0 ]; then e2e_pass "walls are drawn past column 80"; else e2e_fail "walls are drawn past column 80"; fi
whole=$(braille)
e2e_keys -l $'\e[<64;170;30M'  # the wheel, far right of the 80 columns
if [ "$(braille)" -ne "$whole" ]; then e2e_pass "the wheel at column 170 zooms"; else e2e_fail "the wheel at column 170 zooms"; fi
e2e_keys Escape
e2e_expect "A-F2:Quick run" "the main screen is back"
if e2e_screen | sed -n 18p | grep -qP '^ {60}╔═'; then
    e2e_pass "centred in 200 x 60"
else
    e2e_fail "centred in 200 x 60"
fi
e2e_keys M-x
e2e_expect_left "leaves the 200 x 60 terminal"

after=$(cd "$E2E_C" && find . -type f -exec md5sum {} + | sort)
if [ "$before" = "$after" ]; then e2e_pass "nothing was written on drive C"; else e2e_fail "drive C changed"; fi
e2e_finish
