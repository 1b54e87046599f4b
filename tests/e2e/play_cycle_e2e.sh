#!/bin/bash
# The countdown between editor and game in a real terminal: a key typed while it runs stops the
# cycle at once, and the game does not start.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
RECORD="$E2E_C/record.txt"

# Stand-ins for the map editor and the game: each writes its name and leaves.
mkdir -p "$E2E_C/DUKE3D" "$E2E_C/MAPS"
for tool in BUILD DUKE3D; do
    printf '#!/bin/sh\necho %s >> '"'%s'"'\n' "$tool" "$RECORD" > "$E2E_C/DUKE3D/$tool.EXE"
    chmod 755 "$E2E_C/DUKE3D/$tool.EXE"
done
for f in DUKE.RTS GAME.CON DEFS.CON USER.CON; do echo "standard $f" > "$E2E_C/DUKE3D/$f"; done
mkdir -p "$E2E_C/DUKE_BAK"
echo map > "$E2E_C/MAPS/MYMAP.MAP"
e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "Build_path=C:\\DUKE3D\\BUILD.EXE" "Pause_after=0" \
    "Backup_path=C:\\DUKE_BAK" \
    "Auto_run=1" "Auto_speed=50" "Selected=0" "Map_path_1=C:\\MAPS\\MYMAP.MAP"

e2e_start "$MUVO; echo rc=\$?"
e2e_expect "F1:Help" "the main screen is up"
tmux -S "$E2E_SOCK" send-keys -t e2e F3
e2e_expect "Press ENTER to continue, any other key to stop" "after the editor the countdown runs"
tmux -S "$E2E_SOCK" send-keys -t e2e x
# The countdown lasts 5 s; the key must end it well before.
gone=no
for _ in $(seq 15); do
    if ! e2e_screen | grep -qF "Press ENTER to continue"; then gone=yes; break; fi
    sleep 0.1
done
if [ $gone = yes ]; then e2e_pass "a key stops the countdown at once"; else e2e_fail "a key stops the countdown at once"; fi
sleep 5
if [ "$(cat "$RECORD" 2>/dev/null)" = "BUILD" ]; then e2e_pass "the editor ran and the game did not"; else
    e2e_fail "programs run: $(cat "$RECORD" 2>/dev/null | tr '\n' ' ')"; fi
e2e_expect "F1:Help" "the main screen is back"
e2e_keys M-x
e2e_expect_left "leaves after the cycle"

e2e_finish
