#!/bin/bash
# The map library in a real terminal: Alt-L lists the maps and packages of the library folder with
# their release texts, typing filters, Ctrl-R and a heading click sort, Ctrl-P previews, Enter plays
# through the stand-in game, F4 puts the map into a slot, and the index is cached beside MUVO.DAT.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
REAL="${MUVO_SOURCE_DIR:?}/tests/fixtures/real/map"
GAME="$E2E_C/DUKE3D"
RECORD="$E2E_TMP/record"
mkdir -p "$E2E_C/MAPS/sub" "$GAME" "$E2E_TMP/pack"
printf '#!/bin/sh\nprintf "args:%%s\\n" "$*" > %s\n' "'$RECORD'" > "$GAME/DUKE3D.EXE"
chmod 755 "$GAME/DUKE3D.EXE"
for f in DUKE.RTS GAME.CON DEFS.CON USER.CON; do echo "standard $f" > "$GAME/$f"; done
mkdir -p "$E2E_C/DUKE_BAK"
cp "$REAL/LordMisfit_NR-IotDM_E1L8.MAP" "$E2E_C/MAPS/my dx conam level.map"
printf 'Title       : Conam Level\r\nAuthor(s)   : Jane Mapper\r\n' > "$E2E_C/MAPS/my dx conam level.txt"
cp "$REAL/LordMisfit_NR-IotDM_externalmaps_hub3.map" "$E2E_TMP/pack/HUB3.MAP"
printf 'TITLE: Hub Three\nAUTHOR: Zed Builder\n' > "$E2E_TMP/pack/README.TXT"
(cd "$E2E_TMP/pack" && zip -q "$E2E_C/MAPS/sub/hub.zip" README.TXT HUB3.MAP)
e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "Backup_path=C:\\DUKE_BAK" "DefPath=C:\\MAPS" "Selected=0" \
    "Map_path_1=C:\\MAPS\\OLD.MAP" "Library_folders=C:\\MAPS"

e2e_start "$MUVO; echo rc=\$?"
e2e_expect "A-L:Map library" "the key bar names the library key"
e2e_keys M-l
e2e_expect "Map library   2 of 2" "Alt-L lists the map and the package"
e2e_expect "Conam Level / Jane" "title and author from the text beside the map"
e2e_expect "Hub Three / Zed Bu" "and from the release text inside the package"

e2e_keys z e d
e2e_expect "1 of 2   Find: zed_" "typing filters"
e2e_expect "hub.zip:HUB3.MAP" "on the author"
e2e_keys BSpace BSpace BSpace
e2e_expect "2 of 2" "Backspace takes the filter back"

first_row() { e2e_screen | sed -n 3p; }
# A left click (press and release) at a 1-based column and row, as xterm reports it.
click() { e2e_keys -l $'\e[<0;'"$1;$2M"$'\e[<0;'"$1;$2m"; }
before=$(first_row)
e2e_keys C-r
after=$(first_row)
if [ "$before" != "$after" ] && [[ $after == *"my dx conam"* ]]; then e2e_pass "Ctrl-R reverses the order"; else
    e2e_fail "Ctrl-R reverses the order ($before / $after)"; fi
# A click on the "Walls" heading (screen columns 49 to 53 of row 2) sorts by walls: the package's
# map has fewer. A second click reverses that order; Alt-5 is the same as a click.
e2e_keys C-r
click 50 2
if [[ $(first_row) == *"hub.zip"* ]]; then e2e_pass "a click on Walls puts the smaller map first"; else
    e2e_fail "click on Walls: $(first_row)"; fi
e2e_expect "Wall↑ Plays" "the heading marks the sorted column"
click 52 2
if [[ $(first_row) == *"my dx conam"* ]]; then e2e_pass "a second click on Walls reverses the order"; else
    e2e_fail "second click on Walls: $(first_row)"; fi
e2e_keys M-5
if [[ $(first_row) == *"hub.zip"* ]]; then e2e_pass "Alt-5 sorts as the click does"; else
    e2e_fail "Alt-5: $(first_row)"; fi
e2e_keys Home
e2e_keys C-p
e2e_expect "Version 7  Sectors 9  Walls 49" "Ctrl-P previews the map under the bar"
e2e_keys Escape

e2e_keys Enter
e2e_wait_for "Map library" 10 || true
if grep -q "HUB" "$RECORD" 2>/dev/null; then e2e_pass "Enter plays the package through the quick slot"; else
    e2e_fail "Enter plays: $(cat "$RECORD" 2>/dev/null)"; fi

e2e_keys End
e2e_keys F4
e2e_expect "Setup 2 with my dx conam level.map" "F4 offers the first empty slot"
e2e_keys Enter
e2e_keys Escape
e2e_expect "A-L:Map library" "Esc goes back to the main screen"
e2e_keys M-x
e2e_expect_left "leaves"
map_alias=$(e2e_alias "my dx conam level.map")
if grep -q "Map_path_2=C:\\\\MAPS\\\\$map_alias" "$E2E_PROG/MUVO.DAT"; then e2e_pass "the copy lands in MUVO.DAT"; else
    e2e_fail "slot 2 in MUVO.DAT: $(grep Map_path_2 "$E2E_PROG/MUVO.DAT")"; fi
if [ -s "$E2E_PROG/MUVOLIB.IDX" ]; then e2e_pass "the index is cached beside the settings"; else
    e2e_fail "no cache file"; fi
e2e_finish
