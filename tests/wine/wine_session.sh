#!/usr/bin/env bash
# wine_session.sh - the Wine that runs the Windows build for the tests: a
# prefix of its own in the Windows build tree and a persistent wineserver,
# started as a CTest fixture as tools/session.sh starts the display and the
# audio daemon.
#
#   tests/wine/wine_session.sh start DIR PREFIX WINDOWS_BIN   (after the display fixture: DIR/display.env)
#   tests/wine/wine_session.sh stop  DIR PREFIX
#
# start writes DIR/wine.env (WINEPREFIX and Wine's quiet settings, read by
# the tests through DEMO_SESSION_NEEDS=wine), or SKIP=reason with status 77
# when Wine or the Windows build is not there. stop ends the wineserver and
# with it every Wine process of the prefix. The prefix is made once (Wine's
# first start takes a quarter of a minute) and reused until this script
# changes.
#
# NOTE: Wine's sockets are made by the wineserver, so the server is started
# here, inside the network namespace the tests run in, and not reused from
# an earlier run outside it: start first ends one that is left.
set -uo pipefail
SKIP=77
say() { printf 'wine session: %s\n' "$*" >&2; }

action=${1:-} dir=${2:-} prefix=${3:-}
[ -n "$dir" ] && [ -n "$prefix" ] || { echo "usage: $0 start DIR PREFIX WINDOWS_BIN | stop DIR PREFIX" >&2; exit 2; }

# Quiet Wine: no debug channels, and no offer to install Mono or Gecko.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

stop() {
  if [ -d "$prefix" ] && command -v wineserver >/dev/null; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
  rm -f "$dir/wine.env"
}

# Makes the prefix: Wine's own fonts copied in (Debian's Wine does not load
# them from its share folder, and captions show boxes), and the X11 driver's
# windows unmanaged: with no window manager on the display, every window
# Wine destroys would otherwise wait two seconds for a withdrawal that never
# comes. Wine then draws the caption and frame itself.
make_prefix() {
  rm -rf "$prefix" "$prefix.ready"
  mkdir -p "$(dirname "$prefix")"
  env -u DISPLAY wineboot -i >"$dir/wineboot.log" 2>&1 || { say "wineboot failed: $(tail -3 "$dir/wineboot.log")"; return 1; }
  cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null
  env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    { say "the X11 driver's setting could not be written"; return 1; }
  # The system colour of index 0 (COLOR_SCROLLBAR, winhost's background) as
  # Windows' default scheme has it, 200 200 200; Wine's light theme, which
  # wineboot turns on, makes it white.
  env -u DISPLAY wine reg add 'HKCU\Control Panel\Colors' /v Scrollbar /d "200 200 200" /f >/dev/null 2>&1 ||
    { say "the colour setting could not be written"; return 1; }
  wineserver -w
  touch "$prefix.ready"
}

case "$action" in
  start)
    bin=${4:-}
    mkdir -p "$dir"
    stop
    if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
      echo "SKIP=Wine is not installed (Debian: wine64 wine fonts-wine; ./demo test windows installs it)" >"$dir/wine.env"
      say "Wine is not installed: the tests under Wine are skipped"
      exit $SKIP
    fi
    if [ ! -f "$bin/circle.exe" ]; then
      echo "SKIP=no Windows build in $bin (./demo build windows makes it)" >"$dir/wine.env"
      say "no Windows build in $bin: the tests under Wine are skipped"
      exit $SKIP
    fi
    # Made anew when this script, which says how, has changed since.
    [ "$prefix.ready" -nt "${BASH_SOURCE[0]}" ] || make_prefix || exit 1
    # A persistent server, so that each program starts in about a second;
    # setsid and closed descriptors: it outlives this script and holds none
    # of ctest's pipes. The first program starts Wine's own services and
    # its desktop, which stays on the display it finds: the private one
    # (the display fixture's), or the first window program's OpenGL fails.
    setsid wineserver -p </dev/null >/dev/null 2>&1
    display=$(sed -n 's/^DISPLAY=//p' "$dir/display.env" 2>/dev/null)
    [ -n "$display" ] || { say "no private display in $dir/display.env"; stop; exit 1; }
    DISPLAY=$display setsid wine cmd /c exit </dev/null >/dev/null 2>&1 || { say "wine does not start a program"; stop; exit 1; }
    printf 'WINEPREFIX=%s\nWINEDEBUG=-all\nWINEDLLOVERRIDES=mscoree,mshtml=\n' "$prefix" >"$dir/wine.env"
    ;;
  stop) stop ;;
  *) echo "usage: $0 start DIR PREFIX WINDOWS_BIN | stop DIR PREFIX" >&2; exit 2 ;;
esac
