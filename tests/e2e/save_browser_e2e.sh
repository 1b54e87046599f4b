#!/bin/bash
# The save browser in a real terminal: Alt-S opens the map's vault, Enter starts the DOS game (the
# DOS test program under DOSBox) with the save's load switch, Del asks and deletes.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
TESTPROG=${MUVO_DOS_TESTPROG:?the DOS test program}
mkdir -p "$E2E_TMP/home" "$E2E_C/DUKE3D" "$E2E_C/MAPS" "$E2E_C/BACKUP"
E2E_ENV="SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='$E2E_TMP/home'"
cp "$TESTPROG" "$E2E_C/DUKE3D/TESTPROG.COM"
printf '\007\000\000\000map' > "$E2E_C/MAPS/MYMAP.MAP"
e2e_write_dat "Duke_path=C:\\DUKE3D\\TESTPROG.COM" "Selected=0" "Pause_after=0" "Backup_path=C:\\BACKUP" "Map_path_1=C:\\MAPS\\MYMAP.MAP"

wait_for_tail() {
    for _ in $(seq 100); do [ -s "$E2E_C/DUKE3D/TESTOUT.TXT" ] && break; sleep 0.1; done
    e2e_expect "$1" "back after DOSBox"
}

e2e_start "$MUVO; echo rc=\$?"
e2e_expect "A-S:Saved games" "the key bar names the browser"
# A first play makes the map's vault; a save is put in it as the game would have left it.
e2e_keys F2
wait_for_tail "A-S:Saved games"
vault=$(echo "$E2E_PROG"/SAVES/MYMAP.*)
if [ -d "$vault" ]; then e2e_pass "the play made the map's vault"; else e2e_fail "no vault: $vault"; fi
printf 'not the game state' > "$vault/GAME3.SAV"
rm -f "$E2E_C/DUKE3D/TESTOUT.TXT"

e2e_keys M-s
e2e_expect "GAME3.SAV" "Alt-S lists the vault's save"
e2e_expect "not a saved game" "a file that does not read says why"
e2e_keys Enter
wait_for_tail "GAME3.SAV"
tail=$(head -1 "$E2E_C/DUKE3D/TESTOUT.TXT" 2>/dev/null | tr -d "\r" || true)
case "$tail" in
*" /3]") e2e_pass "Enter ran the game with the load switch" ;;
*) e2e_fail "Enter ran: $tail" ;;
esac
if [ -f "$vault/GAME3.SAV" ] && [ ! -f "$E2E_C/DUKE3D/GAME3.SAV" ]; then
    e2e_pass "the save is back in its vault"
else
    e2e_fail "the save is not back in its vault"
fi

e2e_keys Delete
e2e_expect "Delete GAME3.SAV (Y/N)" "Del asks"
e2e_keys n
if [ -f "$vault/GAME3.SAV" ]; then e2e_pass "no keeps the save"; else e2e_fail "no deleted the save"; fi
e2e_keys Delete
e2e_keys y
e2e_expect "No saved games for this map yet" "yes deletes it"
if [ ! -f "$vault/GAME3.SAV" ]; then e2e_pass "the file is gone"; else e2e_fail "the file is still there"; fi
e2e_keys Escape
e2e_keys M-x
e2e_expect_left "leaves"
e2e_finish
