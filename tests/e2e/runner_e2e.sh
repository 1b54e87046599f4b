#!/bin/bash
# The program runner in a real terminal: a user program on F6 with its argument template and
# stuffed keys, the screen it left on F10, and the runs that cannot start.
source "$(dirname "$0")/lib.sh"
e2e_setup

MUVO="$E2E_PROG/muvo"
RECORD="$E2E_C/record.txt"

# The stand-in program: where it ran, its arguments, the line it was typed, then a screen of its own.
mkdir -p "$E2E_C/TOOLS" "$E2E_C/MAPS"
cat > "$E2E_C/TOOLS/REC.SH" <<EOF
#!/bin/sh
pwd > '$RECORD'
for a in "\$@"; do printf 'arg:%s\n' "\$a" >> '$RECORD'; done
read -r line
printf 'input:%s\n' "\$line" >> '$RECORD'
echo 'REC SCREEN LEFT HERE'
EOF
chmod 755 "$E2E_C/TOOLS/REC.SH"
# A program that prints thousands of lines at once and then waits: its output reaches the terminal
# in few frames, but all of it, the last line too, while it waits.
cat > "$E2E_C/TOOLS/MANY.SH" <<EOF
#!/bin/sh
seq -f 'printed line %g' 5000
read -r line
EOF
chmod 755 "$E2E_C/TOOLS/MANY.SH"
echo map > "$E2E_C/MAPS/MYMAP.MAP"

# F7's template makes the command one character longer than the interpreter takes: the program
# path (15), a blank, and 108 letters.
long=$(printf 'a%.0s' $(seq 108))
e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "Pause_after=0" "Selected=0" \
    "Map_path_1=C:\\MAPS\\MYMAP.MAP" \
    "User_1_Path=C:\\TOOLS\\REC.SH" "User_1_Args=-x <MAP NAME> <DUKE DRIVE>" \
    "User_1_Stuff='hello there' ENTER" "User_1_Start_dir=3" "User_1_Pause_after=0" \
    "User_2_Path=C:\\TOOLS\\REC.SH" "User_2_Args=$long" "User_2_Pause_after=0" \
    "User_3_Path=C:\\TOOLS\\MANY.SH" "User_3_Pause_after=0"

# --- F6: arguments, start directory and typed keys reach the program; F10 shows what it left. ---
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "F1:Help" "the main screen is up"
e2e_keys F6
for _ in $(seq 50); do grep -q '^input:' "$RECORD" 2>/dev/null && break; sleep 0.1; done
if [ "$(cat "$RECORD" 2>/dev/null)" = "$E2E_C/MAPS
arg:-x
arg:MYMAP.MAP
arg:C
input:hello there" ]; then
    e2e_pass "F6 runs the program in the map's directory with its expanded arguments and stuffed keys"
else
    e2e_fail "F6 record: $(cat "$RECORD" 2>/dev/null)"
fi
e2e_expect "F1:Help" "the main screen comes back without a pause"
if e2e_screen | grep -qF "REC SCREEN LEFT HERE"; then e2e_fail "the program's screen is gone"; else e2e_pass "the program's screen is gone"; fi
e2e_keys F10
e2e_expect "REC SCREEN LEFT HERE" "F10 shows the screen the program left"
e2e_expect "C:\\TOOLS\\REC.SH -x MYMAP.MAP C" "with the command line on top"
e2e_keys Space
e2e_expect "F1:Help" "a key brings the main screen back"

# --- Output of many lines at once: the screen ends on its last lines while the program waits. ---
e2e_keys F8
e2e_expect "printed line 5000" "the last of 5000 lines is on the terminal while the program waits"
if e2e_screen | grep -qF "printed line 4999"; then e2e_pass "the line before it too"; else e2e_fail "printed line 4999 missing"; fi
e2e_keys Enter
e2e_expect "F1:Help" "the main screen comes back when the program ends"

# --- A command one character too long is refused, and waits for a key. ---
rm -f "$RECORD"
e2e_keys F7
e2e_expect " Run failed due to: Arg list too big" "a 124-character command shows Arg list too big"
e2e_keys Enter
e2e_expect "F1:Help" "a key after the failure brings the main screen back"
if [ ! -e "$RECORD" ]; then e2e_pass "the refused command ran nothing"; else e2e_fail "the refused command ran"; fi
e2e_keys M-x
e2e_expect "rc=0" "leaves"

# --- Without an interpreter every run fails with the system's message (same shell, COMSPEC empty). ---
e2e_keys "COMSPEC= '$MUVO'; echo rc2=\$?" Enter
e2e_expect "F1:Help" "the main screen is up with COMSPEC empty"
e2e_keys F6
e2e_expect " Run failed due to: No such file or directory" "COMSPEC= makes the run fail"
e2e_keys Escape
e2e_expect "F1:Help" "back on the main screen"
e2e_keys F10
e2e_expect "C:\\TOOLS\\REC.SH -x MYMAP.MAP C" "F10 shows the failed run's screen"
e2e_keys Escape
e2e_keys M-x
e2e_expect "rc2=0" "leaves again"
if [ ! -e "$RECORD" ]; then e2e_pass "nothing ran without an interpreter"; else e2e_fail "a program ran without an interpreter"; fi

e2e_finish
