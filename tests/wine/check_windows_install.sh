#!/usr/bin/env bash
# check_windows_install.sh PROGRAMS_TXT WINDOWS_DIR SYSTEM32 - the installed
# Windows build runs on Windows as it stands: every program of the list is
# there as NAME.exe, a window program in the GUI subsystem (no console
# window behind it) and a console program in the console one; every DLL
# that a program or a DLL beside it imports is either beside it in bin/ or
# one that Windows itself has (Wine's system32 stands in for its list); and
# every program and DLL is stripped; and licenses/ beside bin/ holds the
# licence text of every DLL there.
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

# Which texts in licenses/ cover which DLLs: a DLL's name pattern, the
# licence file (its names, "|" between them) and a phrase the licence holds.
# A DLL matches every line whose pattern it fits, and must match one.
licence_table='csfml-*.dll|CSFML.md CSFML.txt|Permission is granted to anyone to use this software
csfml-*.dll|SFML.md|Permission is granted to anyone to use this software
sfml-*.dll|SFML.md|Permission is granted to anyone to use this software
openal32.dll|OpenAL-Soft.txt|GNU LIBRARY GENERAL PUBLIC LICENSE
openal32.dll|OpenAL-Soft.txt|https://github.com/kcat/openal-soft
libstdc++-6.dll|GCC-runtime.txt|GCC RUNTIME LIBRARY EXCEPTION
libgcc_s_seh-1.dll|GCC-runtime.txt|GCC RUNTIME LIBRARY EXCEPTION
libstdc++-6.dll|GCC-runtime.txt|GNU GENERAL PUBLIC LICENSE
libgcc_s_seh-1.dll|GCC-runtime.txt|GNU GENERAL PUBLIC LICENSE
libwinpthread-1.dll|winpthreads.txt|Permission is hereby granted'
for file in "$dist"/bin/*.dll; do
  dll=$(basename "$file" | lower) covered=""
  while IFS='|' read -r pattern names phrase; do
    # shellcheck disable=SC2053  # the pattern is a glob
    [[ "$dll" == $pattern ]] || continue
    covered=1 found=""
    for name in $names; do [ -f "$dist/licenses/$name" ] && found=$dist/licenses/$name; done
    if [ -z "$found" ]; then
      fail "bin/$dll ships without its licence: no licenses/${names// / or licenses/}"
    elif ! grep -qF "$phrase" "$found"; then
      fail "licenses/${found##*/}, the licence of bin/$dll, does not hold \"$phrase\""
    fi
  done <<<"$licence_table"
  [ -n "$covered" ] || fail "bin/$dll ships with no licence this check knows of"
done
[ "$failed" -eq 0 ] && echo "the Windows build's $count programs, their subsystems and every DLL they need are installed, stripped, with their licences"
exit "$failed"
