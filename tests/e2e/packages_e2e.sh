#!/bin/bash
# Zip packages in a real terminal, made with the real zip and unpacked with the real unzip: what the
# game finds beside it while it runs and what is left afterwards, a file conflict cancelled, a
# package without a map, and the quick run playing a map and putting it into a slot.
source "$(dirname "$0")/lib.sh"
e2e_setup

DAT="$E2E_PROG/MUVO.DAT"
MUVO="$E2E_PROG/muvo"
GAME="$E2E_C/DUKE3D"
RECORD="$E2E_C/record.txt"

wait_for_record() {
    for _ in $(seq 100); do grep -q '^end$' "$RECORD" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}

# The stand-in game: its arguments, then every file beside it with its first line, while it runs.
mkdir -p "$GAME" "$E2E_C/DUKE_BAK" "$E2E_C/MAPS" "$E2E_C/SRC"
cat > "$GAME/DUKE3D.EXE" <<EOF
#!/bin/sh
{
  printf 'args:%s\n' "\$*"
  for f in *; do [ -f "\$f" ] && printf 'file:%s=%s\n' "\$f" "\$(head -n 1 "\$f")"; done
  echo end
} > '$RECORD'
EOF
chmod 755 "$GAME/DUKE3D.EXE"
for f in DUKE.RTS GAME.CON DEFS.CON USER.CON; do echo "standard $f" > "$GAME/$f"; done
echo "the game's own art" > "$GAME/TILES000.ART"

# Package 1: a map, a USER.CON type file under another name, art and a text.
( cd "$E2E_C/SRC" && rm -rf ./* &&
  echo "package map" > MYMAP.MAP &&
  printf '// Duke Nukem 3D USER.CON file\ndefine X 1\n' > MYMAP.CON &&
  echo "package art" > TILES014.ART &&
  echo "read me" > README.TXT &&
  zip -q "$E2E_C/MAPS/PACK1.ZIP" MYMAP.MAP MYMAP.CON TILES014.ART README.TXT )
# Package 2: a map and art that the game directory already has.
( cd "$E2E_C/SRC" && rm -rf ./* &&
  echo "second map" > SECOND.MAP && echo "package art 0" > TILES000.ART &&
  zip -q "$E2E_C/MAPS/PACK2.ZIP" SECOND.MAP TILES000.ART )
# Package 3: sounds and music, no map.
( cd "$E2E_C/SRC" && rm -rf ./* &&
  echo "boom" > BOOM.VOC && echo "song" > SONG.MID &&
  zip -q "$E2E_C/MAPS/PACK3.ZIP" BOOM.VOC SONG.MID )
echo "quick map" > "$E2E_C/MAPS/QUICK.MAP"

e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "Backup_path=C:\\DUKE_BAK" "DefPath=C:\\MAPS" \
    "Pause_after=0" "Auto_build=0" "Auto_run=0" "Selected=0" \
    "Map_path_1=C:\\MAPS\\PACK1.ZIP" "Map_path_2=C:\\MAPS\\PACK2.ZIP" "Map_path_3=C:\\MAPS\\PACK3.ZIP"

e2e_start "$MUVO; echo rc=\$?"
e2e_expect "F1:Help" "the main screen is up"

# --- F2 on package 1. ---
e2e_keys F2
if wait_for_record; then e2e_pass "the game ran"; else e2e_fail "the game ran"; fi
e2e_expect "F1:Help" "back on the main screen after the game"
e2e_expect_file "$RECORD" '^args:-map MYMAP\.MAP$' "the game plays the installed map"
e2e_expect_file "$RECORD" '^file:USER\.CON=// Duke Nukem 3D USER\.CON file$' "the package's user CON file is the game's USER.CON"
e2e_expect_file "$RECORD" '^file:TILES014\.ART=package art$' "the art is beside the game"
e2e_expect_file "$RECORD" '^file:MYMAP\.MAP=package map$' "the map is beside the game"
if grep -q '^file:README.TXT' "$RECORD"; then e2e_fail "README.TXT is not installed"; else e2e_pass "README.TXT is not installed"; fi
if [ "$(cat "$GAME/USER.CON")" = "standard USER.CON" ]; then e2e_pass "USER.CON is back from the backup"; else
    e2e_fail "USER.CON is back from the backup: $(cat "$GAME/USER.CON")"; fi
if [ ! -e "$GAME/MYMAP.MAP" ] && [ ! -e "$GAME/TILES014.ART" ] && [ ! -e "$GAME/TEMP.\$\$\$" ]; then
    e2e_pass "the map, the art and the temporary directory are gone"
else
    e2e_fail "left in the game directory: $(ls "$GAME")"
fi
if [ -f "$E2E_C/DUKE_BAK/USER.CON" ]; then e2e_pass "the game's files were backed up first"; else e2e_fail "no backup"; fi

# --- F2 on package 2: the conflict is asked about and Esc leaves everything as it was. ---
rm -f "$RECORD"
before=$(e2e_state_of "$GAME")
e2e_keys Down
e2e_keys F2
e2e_expect "File conflict" "the conflict window opens"
e2e_expect "TILES000.ART" "naming the file in the way"
e2e_expect "Overwrite this file (Y/N) ?>Y" "asking about one file"
e2e_keys Escape
e2e_expect "F1:Help" "Esc goes back to the main screen"
sleep 0.3
if [ "$(e2e_state_of "$GAME")" = "$before" ]; then e2e_pass "the game directory is untouched"; else
    e2e_fail "the game directory changed: $(diff <(echo "$before") <(e2e_state_of "$GAME"))"; fi
if [ ! -e "$RECORD" ]; then e2e_pass "the game did not run"; else e2e_fail "the game ran after Esc"; fi

# --- F2 on package 3: both questions; the default at the first, Esc at the second. ---
e2e_keys Down
e2e_keys F2
e2e_expect "No .MAP found, run DUKE anyway (Y/N) ?>N" "a package without a map asks whether to run anyway"
e2e_keys Enter
e2e_expect "Keep DUKE stuff (Y/N) ?>Y" "then whether to keep its files"
if [ -f "$GAME/BOOM.VOC" ]; then e2e_pass "the sounds are installed while it asks"; else e2e_fail "the sounds are installed while it asks"; fi
e2e_keys Escape
e2e_expect "F1:Help" "back on the main screen"
sleep 0.3
if [ ! -e "$GAME/BOOM.VOC" ] && [ ! -e "$GAME/SONG.MID" ]; then e2e_pass "Esc takes the sounds away"; else
    e2e_fail "Esc takes the sounds away: $(ls "$GAME")"; fi
if [ ! -e "$RECORD" ]; then e2e_pass "the game did not run without a map"; else e2e_fail "the game ran"; fi

# --- Alt-F2: play a map from the quick run, then put it into the selected slot. ---
e2e_keys Down  # slot 4
e2e_keys M-F2
e2e_expect "Quick run" "the quick run picker opens"
e2e_expect "F2:Run  F3:View text  F11:Setup  CR:Copy to ##  ESC:Back  ALT-x:Drive x" "with its hint"
e2e_expect "C:\\MAPS\\*.*" "in the default directory"
e2e_keys q
e2e_keys F2
if wait_for_record; then e2e_pass "F2 in the quick run plays"; else e2e_fail "F2 in the quick run plays"; fi
e2e_expect_file "$RECORD" '^args:-map QUICK\.MAP$' "the picked map is played from the game directory"
e2e_expect_file "$RECORD" '^file:QUICK\.MAP=quick map$' "installed beside the game"
e2e_expect "Quick run" "back in the picker after the game"
if [ ! -e "$GAME/QUICK.MAP" ]; then e2e_pass "the installed copy is gone"; else e2e_fail "the installed copy is gone"; fi
e2e_keys Enter
e2e_expect "Setup 4 with QUICK.MAP (Y/N) ?>Y" "Enter on the map offers it to the selected slot"
e2e_keys Enter
e2e_expect "F1:Help" "back on the main screen"
e2e_expect "QUICK.MAP" "slot 4 shows the map"
e2e_keys M-x
e2e_expect "rc=0" "leaves"
e2e_expect_file "$DAT" $'^Map_path_4=C:\\\\MAPS\\\\QUICK\\.MAP\r$' "MUVO.DAT keeps the map in slot 4"
e2e_expect_file "$DAT" $'^quick_Map_path_12=C:\\\\MAPS\\\\QUICK\\.MAP\r$' "and the quick run remembers it"

e2e_finish
