#!/usr/bin/env bash
# The installed layout: cmake --install into a prefix, settings per user, help found from the
# program's own place.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
e2e_setup

BUILD=$(cd "$E2E_DIST/.." && pwd)
PREFIX="$E2E_TMP/prefix"
if cmake --install "$BUILD" --prefix "$PREFIX" >"$E2E_TMP/install.log" 2>&1; then
    e2e_pass "cmake --install succeeds"
else
    e2e_fail "cmake --install succeeds"
    cat "$E2E_TMP/install.log"
fi
for f in bin/muvo lib/muvora/MUVOINIT.PGM share/muvora/MUVO.HLP share/man/man1/muvo.1 share/doc/muvora/README.md; do
    if [ -f "$PREFIX/$f" ]; then e2e_pass "installs $f"; else e2e_fail "installs $f"; fi
done

CONFIG="$E2E_TMP/config"
version=$(XDG_CONFIG_HOME="$CONFIG" "$PREFIX/bin/muvo" --version </dev/null)
if grep -qF "Settings: $CONFIG/muvora/MUVO.DAT" <<<"$version"; then
    e2e_pass "the installed --version names the per-user settings"
else
    e2e_fail "the installed --version names the per-user settings: $version"
fi
if [ ! -e "$CONFIG" ]; then e2e_pass "--version makes no directory"; else e2e_fail "--version makes no directory"; fi

E2E_ENV="XDG_CONFIG_HOME='$CONFIG'"
e2e_start "'$PREFIX/bin/muvo'; echo rc=\$?"
e2e_expect "Do automatic setup (Y/N) ?>Y" "the first start offers the setup"
e2e_expect "Searches C: ($E2E_C)" "the offer names the drives it searches"
e2e_keys n
e2e_keys F1
e2e_expect "The list shows ten of the 40 map slots" "F1 finds the installed help"
e2e_keys Escape
e2e_keys Down
e2e_keys M-x
e2e_expect "rc=0" "leaves"
e2e_expect_file "$CONFIG/muvora/MUVO.DAT" $'^Selected=1\r$' "the settings are saved per user"
if [ "$(stat -c %a "$CONFIG/muvora")" = 700 ] && [ "$(stat -c %a "$CONFIG/muvora/MUVO.DAT")" = 600 ]; then
    e2e_pass "private modes"
else
    e2e_fail "private modes"
fi
if [ -z "$(find "$PREFIX" -name MUVO.DAT)" ]; then e2e_pass "nothing written under the prefix"; else e2e_fail "MUVO.DAT under the prefix"; fi

# With MUVO_DRIVES unset new settings get C: = the home directory and record it; an old file
# without the record keeps C: = /.
HOMEDIR="$E2E_TMP/home"
mkdir -p "$HOMEDIR"
drives=$(env -u MUVO_DRIVES HOME="$HOMEDIR" XDG_CONFIG_HOME="$CONFIG" "$PREFIX/bin/muvo" --version </dev/null)
if grep -qF "Drives: C: (/)" <<<"$drives"; then e2e_pass "a file without the record keeps C: = /"; else e2e_fail "old file: $drives"; fi
rm -rf "$CONFIG"
drives=$(env -u MUVO_DRIVES HOME="$HOMEDIR" XDG_CONFIG_HOME="$CONFIG" "$PREFIX/bin/muvo" --version </dev/null)
if grep -qF "Drives: C: ($HOMEDIR)" <<<"$drives"; then e2e_pass "new settings get C: = home"; else e2e_fail "new: $drives"; fi
MUVO_DRIVES=""  # empty is unset
E2E_ENV="HOME='$HOMEDIR' XDG_CONFIG_HOME='$CONFIG'"
e2e_start "'$PREFIX/bin/muvo'; echo rc=\$?"
e2e_expect "Searches C: ($HOMEDIR)" "without MUVO_DRIVES the setup would search the home directory"
e2e_keys n
e2e_keys Down
e2e_keys M-x
e2e_expect "rc=0" "leaves"
e2e_expect_file "$CONFIG/muvora/MUVO.DAT" "^Default_drives=C=$HOMEDIR"$'\r$' "the default drive table is recorded"

e2e_finish
