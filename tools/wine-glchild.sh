#!/usr/bin/env bash
# wine-glchild.sh - builds tools/wine-glchild.cpp for Windows x64 and runs it
# under Wine on a private virtual display: does OpenGL drawn into a child
# window (as in winhost's views) reach the screen under this Wine?
#
#   tools/wine-glchild.sh [DIR]
#
# DIR (default: a temporary folder, removed afterwards) holds the program, the
# display's files and a Wine prefix of its own, made on the first run and
# reused after it. Prints the program's report and ends with its status:
# 0 both pictures on screen, 1 the child's picture rendered but not shown,
# 2 set-up failed, 77 the cross compiler or Wine is not installed.
#
# Under Debian 12's Wine (8.0~repack-4) the answer is 1: its X11 driver gives
# a child window's device context no X drawable (the report shows 0x0), so
# the copy of the child's OpenGL picture to the screen goes nowhere, while
# the childless top-level window shows its picture. Under Debian 13's Wine
# (10.0~repack-6) it is 0: the child gets an X drawable of its own, and both
# pictures show (the tests under Wine check winhost's views on screen there).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
CXX=x86_64-w64-mingw32-g++-posix
for program in "$CXX" wine wineboot wineserver; do
    command -v "$program" >/dev/null || { echo "skipped: $program is not installed" >&2; exit 77; }
done

keep=""
if [ $# -ge 1 ]; then
    dir=$1 keep=1
    mkdir -p "$dir"
else
    dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-glchild.XXXXXX")
fi
dir=$(cd "$dir" && pwd)
export WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# shellcheck source=session.sh
. "$root/tools/session.sh"
finish() {
    wineserver -k 2>/dev/null          # this prefix's server and programs only
    session_stop display "$dir"
    [ -n "$keep" ] || rm -rf "$dir"
}
trap finish EXIT

# Statically linked: the program needs no DLL beside it.
"$CXX" -std=c++17 -O2 -Wall -Wextra -static -o "$dir/wine-glchild.exe" "$root/tools/wine-glchild.cpp" \
    -lopengl32 -lgdi32 || exit 2

session_start display "$dir" || exit $?
session_load display "$dir" || exit 2

if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i >"$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log" >&2; exit 2; }
    # NOTE: with no window manager on the display, unmanaged windows (Wine
    # draws their frames) end at once; managed ones wait for the manager.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
fi

# Wine's console output ends its lines with CR LF.
wine "$dir/wine-glchild.exe" </dev/null 2>/dev/null | tr -d '\r'
exit "${PIPESTATUS[0]}"
