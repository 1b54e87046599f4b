#!/bin/bash
# Playing for real: a DOS game and map editor inside DOSBox (headless), a source port with its own
# switches, and F4 without an editor.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
TESTPROG=${MUVO_DOS_TESTPROG:?the DOS test program}
mkdir -p "$E2E_TMP/home" "$E2E_C/DUKE3D" "$E2E_C/BUILD" "$E2E_C/PORT" "$E2E_C/MAPS" "$E2E_C/BACKUP"
E2E_ENV="SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='$E2E_TMP/home'"
cp "$TESTPROG" "$E2E_C/DUKE3D/TESTPROG.COM"
for f in DUKE.RTS GAME.CON DEFS.CON USER.CON; do echo "$f" > "$E2E_C/DUKE3D/$f"; done
cp "$TESTPROG" "$E2E_C/BUILD/TESTPROG.COM"
printf '\007\000\000\000map' > "$E2E_C/MAPS/MYMAP.MAP"
# A CON file that would leave a trace if it were ever executed.
printf '#!/bin/sh\ntouch "%s"\n' "$E2E_TMP/PWNED" > "$E2E_C/MAPS/MY.CON"
chmod 755 "$E2E_C/MAPS/MY.CON"
# A stand-in source port: records its arguments, one a line.
cat > "$E2E_C/PORT/eduke32" <<EOS
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done > '$E2E_TMP/port.txt'
EOS
chmod 755 "$E2E_C/PORT/eduke32"

# The settings of map slot 1, its map and CON file in DOS directory $1.
slot_in() {
    slot_settings=("Selected=0" "Pause_after=0" "Backup_path=C:\\BACKUP"
        "Map_path_1=$1\\MYMAP.MAP" "Map_con_1=$1\\MY.CON" "Map_episode_1=1" "Map_level_1=3" "Map_mp_1=2")
}
slot_in 'C:\MAPS'

# F2, then the command tail the DOS test program recorded in host file $1 must be $2.
f2_tail_is() {
    e2e_keys F2
    for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
    e2e_expect "F1:Help" "back on the main screen after DOSBox"
    local tail
    tail=$(head -1 "$1" 2>/dev/null | tr -d "\r" || true)
    if [ "$tail" = "TAIL[$2]" ]; then e2e_pass "$3"; else e2e_fail "F2 tail: $tail"; fi
}

# --- F2: the DOS game inside DOSBox gets exactly the game's command line. ---
e2e_write_dat "Duke_path=C:\\DUKE3D\\TESTPROG.COM" "Build_path=C:\\BUILD\\TESTPROG.COM" "${slot_settings[@]}"
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "F1:Help" "the main screen is up"
f2_tail_is "$E2E_C/DUKE3D/TESTOUT.TXT" " -map MYMAP.MAP /xC:\\MAPS\\MY.CON /v1 /l03 /c2" \
    "F2 runs the DOS game in DOSBox with the game's command line"

# --- F3: the DOS editor receives the stuffed Enter. ---
e2e_keys F3
for _ in $(seq 100); do [ -s "$E2E_C/BUILD/TESTOUT.TXT" ] && break; sleep 0.1; done
e2e_expect "F1:Help" "back on the main screen after the editor"
e2e_expect_file "$E2E_C/BUILD/TESTOUT.TXT" '^KEYS:1C0D [^0-9A-F]*$' "F3 finds one Enter, with its scan code, waiting in the keyboard buffer"
e2e_expect_file "$E2E_C/BUILD/TESTOUT.TXT" 'TAIL\[ C:\\MAPS\\MYMAP\.MAP\]' "F3 hands the editor the map"
e2e_keys F10
e2e_expect "MUVO TEST MARKER" "F10 shows the screen the DOS program left"
e2e_keys Space

# --- F4 with no Ascii editor path runs nothing. ---
e2e_keys F4
e2e_expect " Run failed due to: Bad command or file name" "F4 without an editor says Bad command or file name"
e2e_keys Enter
e2e_expect "F1:Help" "the main screen is back"
if [ ! -e "$E2E_TMP/PWNED" ]; then e2e_pass "the CON file was not executed"; else e2e_fail "the CON file ran"; fi
if [ -z "$(ls -A "$E2E_TMP/home")" ]; then e2e_pass "DOSBox left HOME empty"; else e2e_fail "HOME: $(ls -A "$E2E_TMP/home")"; fi
e2e_keys M-x
e2e_expect "rc=0" "leaves"

# --- F2 with a source port: its own switches, host paths. ---
e2e_write_dat "Duke_path=C:\\PORT\\EDUKE32" "${slot_settings[@]}"
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "F1:Help" "the main screen is up with the port"
e2e_keys F2
for _ in $(seq 50); do [ -s "$E2E_TMP/port.txt" ] && break; sleep 0.1; done
expected="-map
$E2E_C/PORT/MYMAP.MAP
-x
$E2E_C/MAPS/MY.CON
-v1
-l03
-c2"
# Then the map's saves folder, where EDuke32 writes its saves.
if [ "$(head -n 7 "$E2E_TMP/port.txt" 2>/dev/null)" = "$expected" ] &&
   [ "$(sed -n 8p "$E2E_TMP/port.txt")" = "-game_dir" ] && sed -n 9p "$E2E_TMP/port.txt" | grep -q '/SAVES/MYMAP\.'; then
    e2e_pass "the port gets - switches and host paths"
else
    e2e_fail "port args: $(tr '\n' ' ' < "$E2E_TMP/port.txt" 2>/dev/null)"
fi
e2e_keys M-x
e2e_expect "rc=0" "leaves again"

# --- F2 with the game and the map in long-named directories: DOSBox reaches them through letters
# of their own (Y is the private directory, X the game's, W the maps'). ---
mkdir -p "$E2E_C/Duke Nukem 3D" "$E2E_C/My Maps"
cp "$TESTPROG" "$E2E_C/Duke Nukem 3D/TESTPROG.COM"
for f in DUKE.RTS GAME.CON DEFS.CON USER.CON; do echo "$f" > "$E2E_C/Duke Nukem 3D/$f"; done
cp "$E2E_C/MAPS/MYMAP.MAP" "$E2E_C/MAPS/MY.CON" "$E2E_C/My Maps/"
slot_in "C:\\$(e2e_alias 'My Maps')"
e2e_write_dat "Duke_path=C:\\$(e2e_alias 'Duke Nukem 3D')\\TESTPROG.COM" "${slot_settings[@]}"
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "F1:Help" "the main screen is up with the game in a long-named directory"
f2_tail_is "$E2E_C/Duke Nukem 3D/TESTOUT.TXT" " -map MYMAP.MAP /xW:\\MY.CON /v1 /l03 /c2" \
    "F2 runs the game in its long-named directory, the CON through a letter of its own"
e2e_keys M-x
e2e_expect "rc=0" "leaves the third time"

e2e_finish
