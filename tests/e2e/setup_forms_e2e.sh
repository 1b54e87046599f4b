#!/bin/bash
# The setup forms in a real terminal: the system setup on F12 with its prompts, a number refused out
# of its range and kept in MUVO.DAT after Esc, the game's path chosen in the picker and a wildcard
# refused, and the map setup on F11 and on Enter changing the slot's line on the main screen.
source "$(dirname "$0")/lib.sh"
e2e_setup

DAT="$E2E_PROG/MUVO.DAT"
MUVO="$E2E_PROG/muvo"

# Presses a key n times.
press() {
    local key=$1 n=$2 i
    for ((i = 0; i < n; i++)); do E2E_KEY_DELAY=0.05 e2e_keys "$key"; done
    sleep 0.3
}

mkdir -p "$E2E_C/DUKE3D"
printf 'MZ' > "$E2E_C/DUKE3D/DUKE3D.EXE"
printf 'text' > "$E2E_C/DUKE3D/README.TXT"
e2e_write_dat "Auto_speed=10" "Selected=0"

e2e_start "$MUVO; echo rc=\$?"
e2e_expect " Press F12 to setup DUKE and BUILD path" "the main screen"

# --- F12: the form and its prompts. ---
e2e_keys F12
e2e_expect "═ Setup ═" "F12 opens the system setup"
screen=$(e2e_screen)
missing=""
for p in "Auto run:" "Auto edit/build:" "Auto speed:" "Pause before run:" "Pause after run:" "Enter function:" \
         "Default path:" "Backup path:" "Backup copies:" "Backup days:" "User program F6:" "User program F7:" \
         "User program F8:" "User program F9:" "File views:" "Colors" "Duke path:" "Ascii editor path:"; do
    grep -qF -- "$p" <<<"$screen" || missing="$missing [$p]"
done
if [ -z "$missing" ]; then e2e_pass "the first 18 prompts show"; else e2e_fail "prompts missing:$missing"; fi
press Down 18
e2e_expect "Build path:" "the 19th prompt scrolls into view"
press Up 18

# --- Auto speed: 0 and 51 refused, 25 kept after Esc. ---
press Down 2
e2e_keys 0 Enter
e2e_expect "Value out of range (1..50)" "0 is refused with the range"
e2e_keys Escape
e2e_keys 5 1 Enter
e2e_expect "Value out of range (1..50)" "51 is refused with the range"
e2e_keys Escape
e2e_keys 2 5
e2e_keys Escape
e2e_expect " Press F12 to setup DUKE and BUILD path" "Esc leaves the form"
e2e_expect_file "$DAT" $'^Auto_speed=25\r$' "the new speed is in MUVO.DAT at once"

# --- Duke path: chosen in the picker, a wildcard refused. ---
e2e_keys F12
e2e_expect "Auto speed:" "the form again"
e2e_expect "Auto speed:            25" "with the new speed"
press Down 16
e2e_keys -l 'C:\DUKE3D\X'
e2e_keys Enter
e2e_expect "DUKE3D.EXE" "Enter opens the picker in the typed directory"
if e2e_screen | grep -qF "README.TXT"; then e2e_fail "the picker lists programs only"
else e2e_pass "the picker lists programs only"; fi
e2e_keys End
e2e_keys Enter
e2e_expect 'Duke path:         C:\DUKE3D\DUKE3D.EXE' "the chosen file is in the field"
e2e_keys -l 'C:\DUKE3D\*.EXE'
e2e_keys Escape
e2e_expect " Press F12 to setup DUKE and BUILD path" "Esc leaves the form (the editor is not set yet)"
e2e_expect_file "$DAT" $'^Duke_path=C:\\\\DUKE3D\\\\DUKE3D.EXE\r$' \
    "the wildcard was refused, the chosen path saved"
e2e_keys F12
e2e_expect 'Duke path:         C:\DUKE3D\DUKE3D.EXE' "the form shows the kept path"
e2e_keys Escape

# --- F11 and Enter open the map setup of the selected slot. ---
e2e_keys F11
e2e_expect "Setup for map 1" "F11 opens the map setup of slot 1"
e2e_keys 2 Enter
e2e_keys 5 Escape
e2e_expect "  1: Episode 2 level  5" "the slot's line shows the change"
e2e_expect_file "$DAT" $'^Map_episode_1=2\r$' "the slot is saved"
e2e_keys Down
e2e_keys F12
e2e_expect "Enter function:" "the system setup once more"
press Down 5
e2e_keys s Escape
e2e_keys Enter
e2e_expect "Setup for map 2" "Enter with Enter function Setup opens the map setup of slot 2"
e2e_keys 1 Escape
e2e_expect "  2: Episode 1 level  0" "slot 2 changed"
e2e_keys M-x
if e2e_wait_for "rc=0" 5; then e2e_pass "leaves"; else e2e_fail "leaves"; fi
e2e_expect_file "$DAT" $'^Enter_func=3\r$' "the Enter function is saved"

e2e_finish
