#!/bin/bash
# Nothing of the user's is lost however the front end ends: the terminal closed at the main screen,
# the front end killed while the game runs a package, the terminal closed while the game runs, and
# a program directory that no drive covers.
source "$(dirname "$0")/lib.sh"
e2e_setup

DAT="$E2E_PROG/MUVO.DAT"
MUVO="$E2E_PROG/muvo"
GAME="$E2E_C/DUKE3D"
PID="$E2E_C/muvo.pid"
GAME_PID="$E2E_C/game.pid"

# The front end started so that its process id is known (the inner shell becomes it), with the
# terminal's modes taken before and after by a plain sh: bash would restore them itself after a
# program that a signal ended.
start_muvo() {
    rm -f "$PID" "$E2E_C/stty.after"
    cat > "$E2E_C/run.sh" <<EOF
stty -g > '$E2E_C/stty.before'
sh -c 'echo \$\$ > "$PID"; exec "$MUVO"'
echo rc=\$?
stty -g > '$E2E_C/stty.after'
EOF
    e2e_start "sh '$E2E_C/run.sh'"
}
muvo_pid() { cat "$PID"; }

wait_for_file() {
    for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
    return 1
}

# The terminal is back in the modes it had before the front end started.
expect_modes_restored() {
    if wait_for_file "$E2E_C/stty.after" && cmp -s "$E2E_C/stty.before" "$E2E_C/stty.after"; then
        e2e_pass "$1"
    else
        e2e_fail "$1"
    fi
}

# Ends the stand-in game if a test left it running (by the id it wrote itself).
end_game() {
    if [ -s "$GAME_PID" ]; then kill "$(cat "$GAME_PID")" 2>/dev/null || true; fi
    rm -f "$GAME_PID"
}
trap 'end_game; e2e_cleanup' EXIT

# The stand-in game: what lies beside it, then it waits to be told to end (and says so).
mkdir -p "$GAME" "$E2E_C/DUKE_BAK" "$E2E_C/MAPS" "$E2E_C/SRC"
cat > "$GAME/DUKE3D.EXE" <<EOF
#!/bin/sh
echo \$\$ > '$GAME_PID'
for f in *; do [ -f "\$f" ] && printf '%s=%s\n' "\$f" "\$(head -n 1 "\$f")"; done > '$E2E_C/seen.txt'
sleep 30 &
s=\$!
trap 'echo told > "$E2E_C/told"; kill \$s; exit 0' HUP TERM INT
wait \$s
EOF
chmod 755 "$GAME/DUKE3D.EXE"
for f in DUKE.RTS GAME.CON DEFS.CON USER.CON; do echo "standard $f" > "$GAME/$f"; done
echo "the user's own E1L8" > "$GAME/E1L8.MAP"
echo "the game's own art" > "$GAME/TILES000.ART"

# A package with a map of the name the user's own map has, a USER.CON type file and art.
( cd "$E2E_C/SRC" &&
  echo "package E1L8" > E1L8.MAP &&
  printf '// Duke Nukem 3D USER.CON file\ndefine X 1\n' > MYMAP.CON &&
  echo "package art" > TILES014.ART &&
  zip -q "$E2E_C/MAPS/PACK.ZIP" E1L8.MAP MYMAP.CON TILES014.ART )
echo "plain map" > "$E2E_C/MAPS/PLAIN.MAP"

e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "Backup_path=C:\\DUKE_BAK" "DefPath=C:\\MAPS" \
    "Pause_after=0" "Auto_build=0" "Auto_run=0" "Selected=0" \
    "Map_path_1=C:\\MAPS\\PACK.ZIP" "Map_path_2=C:\\MAPS\\PLAIN.MAP"
dat_before=$(cat "$DAT")
game_before=$(e2e_state_of "$GAME")

# --- The terminal closes at the main screen after a changed selection. ---
start_muvo
e2e_expect "F1:Help" "the main screen is up"
e2e_keys Down
kill -HUP "$(muvo_pid)"
e2e_expect "rc=129" "SIGHUP ends the front end by that signal"
e2e_expect "Muvora  Ver." "with the banner on the shell"
e2e_expect_file "$DAT" $'^Selected=1\r$' "the changed selection is saved"
expect_modes_restored "the terminal modes are restored"
printf '%s\n' "$dat_before" > "$DAT"

# --- The front end killed while the game plays a package, the user's E1L8.MAP overwritten by
# agreement: the next start puts everything back. ---
start_muvo
e2e_expect "F1:Help" "the main screen is up again"
e2e_keys F2
e2e_expect "Overwrite this file (Y/N) ?>Y" "the user's own map is in the way"
e2e_keys y
if wait_for_file "$GAME_PID"; then e2e_pass "the game runs the package"; else e2e_fail "the game runs the package"; fi
e2e_expect_file "$E2E_C/seen.txt" '^E1L8\.MAP=package E1L8$' "the package's map is beside the game"
e2e_expect_file "$E2E_C/seen.txt" '^USER\.CON=// Duke Nukem 3D USER\.CON file$' "the package's USER.CON is the game's"
kill -KILL "$(muvo_pid)"
e2e_expect "rc=137" "the front end is killed"
end_game
if [ -e "$E2E_PROG/MUVOPLAY.JNL" ]; then e2e_pass "the play journal is left behind"; else e2e_fail "the play journal is left behind"; fi
if [ "$(head -n 1 "$GAME/E1L8.MAP")" = "package E1L8" ]; then e2e_pass "the game directory holds the package";
else e2e_fail "the game directory holds the package"; fi

start_muvo
e2e_expect "Play ended early, undone:" "the next start says that the play was undone"
e2e_expect "E1L8.MAP" "naming the user's map as put back"
e2e_expect "USER.CON" "and USER.CON"
e2e_keys Escape
e2e_expect "F1:Help" "one box, then the main screen"
if e2e_screen | grep -qF "Play ended early"; then e2e_fail "the box is shown once"; else e2e_pass "the box is shown once"; fi
e2e_keys M-x
e2e_expect "rc=0" "leaves"
if [ "$(e2e_state_of "$GAME")" = "$game_before" ]; then e2e_pass "the game directory is byte for byte as before"; else
    e2e_fail "the game directory is byte for byte as before: $(diff <(echo "$game_before") <(e2e_state_of "$GAME"))"; fi
if [ ! -e "$GAME/TEMP.\$\$\$" ] && [ ! -e "$E2E_PROG/MUVOPLAY.JNL" ]; then
    e2e_pass "no temporary directory and no journal are left"
else
    e2e_fail "left: $(ls -a "$GAME" "$E2E_PROG")"
fi

# --- The terminal closes while the game plays: the game is told, the play undone, the settings
# saved. ---
rm -f "$E2E_C/told" "$E2E_C/seen.txt"
printf '%s\n' "$dat_before" > "$DAT"
start_muvo
e2e_expect "F1:Help" "the main screen is up for a play"
e2e_keys Down
e2e_keys F2
if wait_for_file "$GAME_PID"; then e2e_pass "the game runs the map"; else e2e_fail "the game runs the map"; fi
e2e_expect_file "$E2E_C/seen.txt" '^PLAIN\.MAP=plain map$' "the map is beside the game"
kill -HUP "$(muvo_pid)"
e2e_expect "rc=129" "SIGHUP during the play ends the front end"
if wait_for_file "$E2E_C/told"; then e2e_pass "the game was told to end"; else e2e_fail "the game was told to end"; fi
e2e_expect_file "$DAT" $'^Selected=1\r$' "the changed selection is saved"
expect_modes_restored "the terminal modes are restored after a play"
if [ "$(e2e_state_of "$GAME")" = "$game_before" ] && [ ! -e "$E2E_PROG/MUVOPLAY.JNL" ]; then
    e2e_pass "the play is undone and its journal finished"
else
    e2e_fail "the play is undone: $(diff <(echo "$game_before") <(e2e_state_of "$GAME")) $(ls "$E2E_PROG")"
fi
end_game

# --- The terminal closes while a DOS program runs inside DOSBox: DOSBox is told to end. ---
# A stand-in DOSBox (MUVO_DOSBOX) that waits to be told, as the game above does.
mkdir -p "$E2E_C/TOOLS"
printf 'MZ' > "$E2E_C/TOOLS/TOOL.COM"
cat > "$E2E_C/fakebox" <<EOF
#!/bin/sh
echo \$\$ > '$GAME_PID'
sleep 30 &
s=\$!
trap 'echo told > "$E2E_C/told"; kill \$s; exit 0' HUP TERM INT
wait \$s
EOF
chmod 755 "$E2E_C/fakebox"
rm -f "$E2E_C/told"
printf '%s\n' "$dat_before" "User_1_Path=C:\\TOOLS\\TOOL.COM" "User_1_Pause_after=0" | sed 's/\r*$/\r/' > "$DAT"
E2E_ENV="MUVO_DOSBOX='$E2E_C/fakebox' SDL_VIDEODRIVER=dummy" start_muvo
e2e_expect "F1:Help" "the main screen is up for a DOS program"
e2e_keys F6
if wait_for_file "$GAME_PID"; then e2e_pass "DOSBox runs the DOS program"; else e2e_fail "DOSBox runs the DOS program"; fi
kill -HUP "$(muvo_pid)"
e2e_expect "rc=129" "SIGHUP while DOSBox runs ends the front end"
if wait_for_file "$E2E_C/told"; then e2e_pass "DOSBox was told to end"; else e2e_fail "DOSBox was told to end"; fi
expect_modes_restored "the terminal modes are restored after DOSBox"
end_game

# --- A program directory that no drive covers gets a drive of its own. ---
ELSEWHERE="$E2E_TMP/elsewhere"
mkdir -p "$ELSEWHERE"
cp "$E2E_PROG/muvo" "$ELSEWHERE/"
[ -f "$E2E_PROG/MUVO.HLP" ] && cp "$E2E_PROG/MUVO.HLP" "$ELSEWHERE/"
printf '%s\n' "$dat_before" > "$ELSEWHERE/MUVO.DAT"
MUVO_DRIVES="C=$E2E_C"
rm -f "$E2E_C/MUVO.DAT"
e2e_start "'$ELSEWHERE/muvo'; echo rc=\$?"
e2e_expect "F1:Help" "the front end runs from outside every drive"
if [ -f "$ELSEWHERE/MUVO.HLP" ]; then
    e2e_keys F1
    e2e_expect "The list shows ten of the 40 map slots" "F1 finds the help beside the program"
    e2e_keys Escape
    e2e_expect "A-F2:Quick run" "the main screen is back after the help"
fi
e2e_keys Down
e2e_keys M-x
e2e_expect "rc=0" "leaves"
if e2e_screen | grep -q "on no drive"; then e2e_fail "a normal start prints nothing about drives"; else e2e_pass "a normal start prints nothing about drives"; fi
if MUVO_DRIVES="C=$E2E_C" "$ELSEWHERE/muvo" --version </dev/null | grep -qF "Drive given to a folder of the program: Z: ($ELSEWHERE)"; then
    e2e_pass "--version names the drive the program's folder gets"
else
    e2e_fail "--version names the drive the program's folder gets"
fi
e2e_expect_file "$ELSEWHERE/MUVO.DAT" $'^Selected=1\r$' "MUVO.DAT is written beside the program"
if [ ! -e "$E2E_C/MUVO.DAT" ]; then e2e_pass "and not at C:\\"; else e2e_fail "MUVO.DAT at C:\\"; fi

e2e_finish
