#!/usr/bin/env bash
# The include check on small trees: each case writes a few sources, then the check must pass or
# name the fault.
set -uo pipefail
check=$1
failures=0

# case NAME EXPECTED-STATUS EXPECTED-LINE FILE=INCLUDES... (includes separated by commas)
case_of() {
  local name=$1 status=$2 line=$3
  shift 3
  local root
  root=$(mktemp -d)
  for entry in "$@"; do
    local file=${entry%%=*} includes=${entry#*=}
    mkdir -p "$root/$(dirname "$file")"
    : >"$root/$file"
    IFS=, read -ra list <<<"$includes"
    for inc in "${list[@]}"; do
      [ -n "$inc" ] && echo "#include \"$inc\"" >>"$root/$file"
    done
  done
  local out rc
  out=$(python3 "$check" "$root")
  rc=$?
  rm -rf "$root"
  if [ "$rc" != "$status" ] || ! grep -qxF -- "$line" <<<"$out"$'\n'; then
    echo "FAIL $name: status $rc, output:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

case_of "downwards and own header" 0 "" \
  "frontend/a.cpp=frontend/a.h,forms/w.h,platform/p.h" "forms/w.cpp=forms/w.h,files/f.h,screen/s.h" \
  "files/f.cpp=datafile/d.h" "setup/m.cpp=frontend/../platform/p.h"
case_of "a folder above" 1 "platform/p.cpp:2: includes screen/s.h, a folder above platform/" \
  "platform/p.cpp=platform/p.h,screen/s.h"
case_of "a folder beside" 1 "files/f.cpp:1: includes screen/s.h, a folder beside files/" \
  "files/f.cpp=screen/s.h"
case_of "the front end from the setup program" 1 "setup/m.cpp:1: includes frontend/a.h, a folder beside setup/" \
  "setup/m.cpp=frontend/a.h"
case_of "the setup program from the archive reader" 1 "files/archive.cpp:2: includes setup/fnamecmp.h, a folder above files/" \
  "files/archive.cpp=files/zip_directory.h,setup/fnamecmp.h" "setup/classify.cpp=files/archive.h"
case_of "outside the program" 1 "forms/w.cpp:1: includes tests/unit/x.h, which is not a folder of the program" \
  "forms/w.cpp=tests/unit/x.h"
case_of "two modules" 1 "modules include each other: frontend/a, frontend/b" \
  "frontend/a.cpp=frontend/a.h,frontend/b.h" "frontend/b.h=frontend/a.h"
case_of "a circle through a third" 1 "modules include each other: screen/a, screen/b, screen/c" \
  "screen/a.cpp=screen/b.h" "screen/b.cpp=screen/c.h" "screen/c.h=screen/a.h" "screen/d.cpp=screen/a.h"


# A library that links a folder beside its own.
root=$(mktemp -d)
mkdir -p "$root/screen" "$root/files"
printf '# comment\nmuvo_folder_library(screen files platform)\n' >"$root/screen/CMakeLists.txt"
printf 'muvo_folder_library(files datafile platform)\n' >"$root/files/CMakeLists.txt"
out=$(python3 "$check" "$root")
if [ $? != 1 ] || [ "$out" != "screen/CMakeLists.txt: screen links files, not below screen/" ]; then
  echo "FAIL link line: $out"
  failures=$((failures + 1))
fi
rm -rf "$root"

[ "$failures" -eq 0 ] || exit 1
echo "all cases passed"
