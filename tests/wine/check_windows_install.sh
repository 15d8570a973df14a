#!/usr/bin/env bash
# check_windows_install.sh PROGRAMS_TXT WINDOWS_DIR SYSTEM32 - the installed
# Windows build runs on Windows as it stands: every program of the list is
# there as NAME.exe, a window program in the GUI subsystem (no console
# window behind it) and a console program in the console one; every DLL
# that a program or a DLL beside it imports is either beside it in bin/ or
# one that Windows itself has (Wine's system32 stands in for its list); and
# every program and DLL is stripped.
set -uo pipefail
list=$1 dist=$2 system32=$3
objdump=x86_64-w64-mingw32-objdump
fail() { echo "Windows install check: $*" >&2; failed=1; }
failed=0

command -v "$objdump" >/dev/null || { echo "$objdump is not installed (./demo build windows installs it)"; exit 77; }
[ -d "$dist/bin" ] || { echo "no Windows build in $dist (./demo build windows makes it)"; exit 77; }
[ -d "$system32" ] || { echo "no Wine prefix with $system32"; exit 77; }

lower() { tr '[:upper:]' '[:lower:]'; }
count=0
while IFS='|' read -r type name _ kind _; do
  [ "$type" = program ] || continue
  count=$((count + 1))
  exe=$dist/bin/$name.exe
  [ -f "$exe" ] || { fail "bin/$name.exe is not installed"; continue; }
  subsystem=$("$objdump" -p "$exe" | awk '/^Subsystem/ { print $2 }')
  want=00000003 what=console
  [ "$kind" = window ] && want=00000002 what=GUI
  [ "$subsystem" = "$want" ] || fail "bin/$name.exe is not in the $what subsystem (Subsystem $subsystem)"
done <"$list"
[ "$count" -gt 0 ] || fail "no programs in $list"

# The imports of everything in bin/, each looked for beside it or in system32.
for file in "$dist"/bin/*.exe "$dist"/bin/*.dll; do
  for dll in $("$objdump" -p "$file" | awk '/DLL Name:/ { print $3 }' | lower); do
    [ -n "$(find "$dist/bin" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
    [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
    fail "bin/${file##*/} needs $dll, which is neither in bin/ nor a DLL of Windows"
  done
  "$objdump" -h "$file" | grep -q '\.debug_' && fail "bin/${file##*/} is not stripped"
done
[ -d "$dist/resources" ] || fail "no resources/ beside bin/"
[ "$failed" -eq 0 ] && echo "the Windows build's $count programs, their subsystems and every DLL they need are installed, stripped"
exit "$failed"
