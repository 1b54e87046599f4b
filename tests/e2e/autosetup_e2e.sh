#!/usr/bin/env bash
# The automatic first setup end to end: muvo finds no MUVO.DAT, the user answers Y, MUVOINIT.PGM
# searches the drives and writes the file, and muvo loads it, backs up the game's standard files
# and lists the maps found.
source "$(dirname "$0")/lib.sh"
e2e_setup

GAME="$E2E_C/GAMES/DUKE3D"
mkdir -p "$GAME" "$E2E_C/MAPS/PACK"
printf 'MZgame' > "$GAME/DUKE3D.EXE"
printf 'MZbuild' > "$GAME/BUILD.EXE"
truncate -s 26000000 "$GAME/DUKE3D.GRP"
for f in DUKE.RTS GAME.CON DEFS.CON USER.CON DEMO1.DMO; do printf 'standard %s\r\n' "$f" > "$GAME/$f"; done
printf '\007\000\000\000hollow' > "$E2E_C/MAPS/HOLLOW.MAP"
printf '\006\000\000\000old' > "$E2E_C/MAPS/OLDFMT.MAP"
printf '\007\000\000\000city' > "$E2E_C/MAPS/PACK/CITY.MAP"
printf 'define' > "$E2E_C/MAPS/PACK/CITY.CON"
(cd "$E2E_C/MAPS/PACK" && zip -q -X ../CITYPACK.ZIP CITY.MAP CITY.CON) && rm -rf "$E2E_C/MAPS/PACK"

e2e_start "$E2E_PROG/muvo"
e2e_expect "Do automatic setup (Y/N) ?>Y" "the automatic setup is offered"
e2e_keys y
e2e_expect "HOLLOW.MAP" "the main screen lists the map found" 30
e2e_expect "CITYPACK.ZIP" "the main screen lists the package found"
if e2e_screen | grep -qF "OLDFMT.MAP"; then e2e_fail "a map of another format is not listed"; else e2e_pass "a map of another format is not listed"; fi

DAT="$E2E_PROG/MUVO.DAT"
e2e_expect_file "$DAT" '^Duke_path=C:\\GAMES\\DUKE3D\\DUKE3D\.EXE'$'\r''$' "the game is recorded"
e2e_expect_file "$DAT" '^Build_path=C:\\GAMES\\DUKE3D\\BUILD\.EXE'$'\r''$' "the map editor is recorded"
e2e_expect_file "$DAT" '^Backup_path=C:\\GAMES\\DUKE3D\\duke_bak'$'\r''$' "the backup path lies beside the editor"
for f in DUKE.RTS GAME.CON DEFS.CON USER.CON DEMO1.DMO; do
    if cmp -s "$GAME/$f" "$GAME/DUKE_BAK/$f"; then e2e_pass "$f is backed up"; else e2e_fail "$f is backed up"; fi
done

# A second start of the setup program only says that it ran before.
e2e_keys M-x
sleep 0.5
e2e_keys "clear; '$E2E_PROG/MUVOINIT.PGM'; echo exit=\$?" Enter
e2e_expect "Can only be run once, delete MUVO.DAT to run again" "a second setup run refuses"
e2e_expect "exit=0" "and ends with exit code 0"

# Run by hand from a directory on no drive, the setup program gives it a letter and writes its
# MUVO.DAT there, not on drive C.
e2e_keys "clear; LONE=\$(mktemp -d '$E2E_TMP/lone.XXXXXX'); cp '$E2E_PROG/MUVOINIT.PGM' \$LONE/; (cd / && MUVO_DRIVES='C=$E2E_C' \$LONE/MUVOINIT.PGM); echo exit2=\$?; ls \$LONE" Enter
e2e_expect "exit2=0" "the setup program from a directory on no drive ends"
lone=$(ls -d "$E2E_TMP"/lone.* | head -1)
if [ -f "$lone/MUVO.DAT" ]; then e2e_pass "it writes MUVO.DAT beside itself"; else e2e_fail "no MUVO.DAT beside it"; fi
if [ ! -e "$E2E_C/MUVO.DAT" ]; then e2e_pass "and none into the root of drive C"; else e2e_fail "MUVO.DAT written to drive C"; fi

e2e_finish
