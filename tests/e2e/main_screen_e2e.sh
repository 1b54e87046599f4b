#!/bin/bash
# The front end from its start to its end in a real terminal: the automatic setup prompt, the main
# screen and its page keys, leaving with and without a changed selection, and terminals it cannot use.
source "$(dirname "$0")/lib.sh"
e2e_setup

DAT="$E2E_PROG/MUVO.DAT"
MUVO="$E2E_PROG/muvo"

# --- No MUVO.DAT: the prompt on the framed screen, N, then the main screen. ---
rm -f "$E2E_PROG/MUVOINIT.PGM"
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "Do automatic setup (Y/N) ?>Y" "the automatic setup is offered"
screen=$(e2e_screen)
if [[ $(sed -n 1p <<<"$screen") == ╔═* && $(sed -n 25p <<<"$screen") == ╚═*╝ &&
      $(sed -n 2p <<<"$screen") == "║ Muvora  Ver."* && $(sed -n 3p <<<"$screen") == ║───*║ ]]; then
    e2e_pass "the prompt sits on the framed screen"
else
    e2e_fail "the prompt sits on the framed screen"
fi
e2e_keys n
e2e_expect " Press F12 to setup DUKE and BUILD path" "N leads to the main screen with the hint"
e2e_expect "F1:Help            F2:Play            F3:Edit map        F4:Edit con" "the key bar is shown"
if [ -f "$E2E_PROG/MUVO.HLP" ]; then
    e2e_keys F1
    e2e_expect "The list shows ten of the 40 map slots" "F1 opens the main screen's help"
    e2e_keys Escape
    e2e_expect "A-F2:Quick run" "the main screen is back after the help"
fi
e2e_keys M-x
e2e_expect_left "Alt-X leaves and the banner is on the shell"
if [ ! -e "$DAT" ]; then e2e_pass "leaving without a change writes no MUVO.DAT"; else e2e_fail "no MUVO.DAT"; fi
if e2e_screen | grep -q "Do automatic setup"; then e2e_fail "the screen is cleared on leaving"; else e2e_pass "the screen is cleared on leaving"; fi

# --- A moved selection is saved. ---
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "Do automatic setup (Y/N) ?>Y" "offered again"
e2e_keys Escape  # Esc answers no
e2e_expect " Press F12 to setup DUKE and BUILD path" "Esc leads to the main screen"
e2e_keys Down
e2e_keys M-x
e2e_expect_left "leaves after Down"
e2e_expect_file "$DAT" $'^Selected=1\r$' "Down then Alt-X saves Selected=1"

# --- The final save fails: the reason is printed after the banner. ---
rm -f "$DAT"
mkdir "$DAT"  # a directory where MUVO.DAT belongs: it can be neither read nor replaced
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "MUVO.DAT there is a directory" "a directory for MUVO.DAT is named at the start"
if e2e_screen | grep -q "Do automatic setup"; then e2e_fail "no setup whose findings would be lost"; else e2e_pass "no setup whose findings would be lost"; fi
e2e_keys Escape
e2e_keys Down
e2e_keys M-x
e2e_expect_left "leaves although the save fails"
e2e_expect "Settings not saved: " "the failed final save is reported on the shell"
screen=$(e2e_screen)
if [[ $(grep -n "Muvora  Ver." <<<"$screen" | cut -d: -f1) -lt $(grep -n "Settings not saved" <<<"$screen" | cut -d: -f1) ]]; then
    e2e_pass "after the banner"
else
    e2e_fail "after the banner"
fi
rmdir "$DAT"

# --- Slots on several pages: the page keys as tabled. ---
e2e_write_dat "Duke_path=C:\\DUKE3D\\DUKE3D.EXE" "Build_path=C:\\DUKE3D\\BUILD.EXE" "Selected=37" \
    "Map_path_31=C:\\MAPS\\FIRST.MAP" "Map_episode_38=2" "Map_level_38=5" "Map_con_40=C:\\MOD\\GAME.CON" \
    "Map_path_28=C:\\MAPS\\PACK.ZIP" "Map_nomonsters_28=1" "Map_skill_28=4"
sp() { printf '%*s' "$1" ''; }
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "38: Episode 2 level  5" "slot 38 is listed on its page"
e2e_expect "║ 31: FIRST.MAP$(sp 7)C:\\MAPS\\" "the page starts with slot 31"
e2e_expect "║ 40: Con file GAME.CON" "the page ends with slot 40"
e2e_expect "║ E2  L05  Mon.$(sp 10)Solo$(sp 50)║" "the status line shows slot 38's options"
e2e_keys NPage  # on the last page: nothing
e2e_expect "║ E2  L05  Mon." "PgDn on the last page keeps slot 38"
e2e_keys PPage
e2e_expect "║ 21: " "PgUp shows the page of slot 28"
e2e_expect "F3:View text file" "slot 28 holds a package"
e2e_expect "║$(sp 10)NoM.$(sp 8)Solo    Skill 4" "the status line shows slot 28"
e2e_keys NPage
e2e_expect "║ E2  L05  Mon." "PgDn goes back to slot 38"
e2e_keys 0
e2e_expect "║$(sp 10)Mon.$(sp 10)Solo$(sp 38)GAME.CON" "0 selects slot 40"
e2e_keys 1
e2e_expect "║$(sp 10)Mon.$(sp 10)Solo$(sp 38)$(sp 12)║" "1 selects slot 31"
e2e_keys End  # a key without an action
e2e_keys M-0
e2e_expect "║ Press F11 to setup .MAP file" "Alt-0 selects the empty slot 1"
e2e_keys Up
e2e_expect "║$(sp 10)Mon.$(sp 10)Solo$(sp 38)GAME.CON" "Up from slot 1 wraps to slot 40"
e2e_keys M-q
e2e_expect_left "Alt-Q leaves"
e2e_expect_file "$DAT" $'^Selected=39\r$' "the selection is saved"
e2e_expect_file "$DAT" $'^Map_skill_28=4\r$' "the slots are written back"

# --- Paths of 87 characters everywhere and values at the edges of their ranges. ---
long=$(printf 'C:\\%s\\%s' "$(printf 'A%.0s' {1..71})" "LONGNAME.MAP")  # 87 characters
lines=("Duke_path=$long" "Build_path=$long" "Edit_path=$long" "Backup_path=$long" "DefPath=$long"
       "Search_string=$long" "Selected=39" "Auto_speed=50" "n_backup=99" "days_backup=500" "Enter_func=3"
       "Pause_after=2" "Many_lines=1" "Colors=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")
for u in 1 2 3 4; do lines+=("User_${u}_Path=$long" "User_${u}_Name=ABCDEFGHIJKLMNO" "User_${u}_Start_dir=10"); done
for v in $(seq 1 12); do lines+=("View_path_$v=$long" "View_pos_$v=65535" "View_bookmark_10_$v=65535"); done
for m in $(seq 31 40); do
    lines+=("Map_path_$m=$long" "Map_group_$m=$long" "Map_con_$m=$long" "Map_episode_$m=3" "Map_level_$m=20"
            "Map_players_$m=8" "Map_skill_$m=4" "Map_respawn_$m=4" "Map_mp_$m=3" "Map_demo_$m=1"
            "Map_nomonsters_$m=1" "Map_pgm_Path_$m=$long")
done
e2e_write_dat "${lines[@]}"
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "40: LONGNAME.MAP" "a MUVO.DAT at the edges of every range starts"
screen=$(e2e_screen)
bad=0
for row in $(seq 1 25); do
    line=$(sed -n "${row}p" <<<"$screen")
    [ "${#line}" -eq 80 ] || bad=1
    [[ $row -eq 1 || $row -eq 25 || $line == ║*║ ]] || bad=1
done
if [ $bad -eq 0 ]; then e2e_pass "long paths stay inside the frame"; else e2e_fail "long paths stay inside the frame"; fi
e2e_expect "║ E3  L20  NoM.  Demo  8 F.MP  Skill 4  Respawn All   LONGNAME.MAP  LONGNAME.MA║" "its status line, cut at the frame"
e2e_expect "S-F12:LONGNAME.MAP" "a view label of full width"
e2e_keys M-F10
e2e_expect_left "Alt-F10 leaves"

# --- Automatic setup: a setup program that fails, keys typed meanwhile, one that succeeds. ---
rm -f "$DAT"
printf '#!/bin/sh\nsleep 1.5\nexit 1\n' > "$E2E_PROG/MUVOINIT.PGM"
chmod +x "$E2E_PROG/MUVOINIT.PGM"
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "Do automatic setup (Y/N) ?>Y" "offered with a setup program present"
E2E_KEY_DELAY=0.1 e2e_keys Enter  # the default: yes
# Were it seen, this Esc would close the box that follows at once.
E2E_KEY_DELAY=0.1 e2e_keys Escape
e2e_expect "Auto setup failed" "a failing setup program is reported" 8
sleep 0.5
e2e_expect "*** Error ***" "as an error, still waiting after the keys typed during the setup"
e2e_keys Escape
e2e_expect " Press F12 to setup DUKE and BUILD path" "the front end runs on its defaults"
e2e_keys M-x
e2e_expect_left "leaves after the failed setup"
if [ ! -e "$DAT" ]; then e2e_pass "nothing saved after the failed setup"; else e2e_fail "nothing saved after the failed setup"; fi

cat > "$E2E_PROG/MUVOINIT.PGM" <<'EOF'
#!/bin/sh
cd "$(dirname "$0")" && printf 'Duke_path=C:\\D\\DUKE3D.EXE\r\nBuild_path=C:\\D\\BUILD.EXE\r\nMap_path_1=C:\\D\\E1L1.MAP\r\n' > MUVO.DAT
EOF
e2e_start "$MUVO; echo rc=\$?"
e2e_expect "Do automatic setup (Y/N) ?>Y" "offered once more"
e2e_keys y
e2e_expect "  1: E1L1.MAP        C:\\D\\" "after a successful setup its MUVO.DAT is loaded"
e2e_keys M-x
e2e_expect_left "leaves after the successful setup"

# --- A terminal without mouse reporting warns once the editor is configured. ---
E2E_TERM=vt100 e2e_start "$MUVO; echo rc=\$?"
e2e_expect "Mouse driver not loaded" "no mouse on a vt100"
e2e_keys Escape
e2e_expect "  1: E1L1.MAP" "the main screen after the warning"
e2e_keys Down
if e2e_screen | grep -q "Mouse driver"; then e2e_fail "the warning comes once"; else e2e_pass "the warning comes once"; fi
e2e_keys M-x
e2e_expect_left "leaves the vt100"

# --- Terminals it cannot use. ---
E2E_TERM=dumb e2e_start "$MUVO; echo rc=\$?"
e2e_expect "cannot run in this terminal" "TERM=dumb says why it cannot run" 5
e2e_expect "rc=1" "and ends with a failure code" 5
e2e_start "env -u TERM $MUVO; echo rc=\$?"
e2e_expect "TERM is not set" "an unset TERM says why" 5

e2e_finish
