#!/bin/sh
# A program of the suite as the launcher's tests see it: it writes how it was
# started to $LAUNCHER_WORK/NAME.PID.report (its directory, its environment,
# whether the display and the audio daemon it was given answer, and the
# process ids of the private servers: the X server that logs into $TMPDIR,
# the audio daemon behind $PULSE_SERVER), then, with LAUNCHER_HOLD_PROGRAM set, waits until
# $LAUNCHER_WORK/close shows (xharness close-all makes it), and ends with the
# status $LAUNCHER_STATUS (0 when unset).
work=${LAUNCHER_WORK:?}
# Nothing is written to the terminal, which is closed here: its end is then
# the launcher's own, also when this program is left running.
exec >/dev/null 2>&1
name=$(basename "$0")
bin=$(cd "$(dirname "$0")" && pwd)
report=$work/$name.$$.report

{
  echo "pid=$$"
  echo "cwd=$(pwd)"
  if [ -w "$bin" ]; then echo "bin=writable"; else echo "bin=read-only"; fi
  if "$bin/../tools/display_probe"; then echo "display=answers"; else echo "display=none"; fi
  # The X servers whose log is in $TMPDIR: the launcher's private one.
  for process in /proc/[0-9]*; do
    [ "$(cat "$process/comm" 2>/dev/null)" = Xvfb ] || continue
    case "$(readlink "$process/fd/1" 2>/dev/null)" in
      "${TMPDIR:-/tmp}"/*) echo "xvfb=${process#/proc/}" ;;
    esac
  done
  if pactl info >/dev/null 2>&1; then echo "audio=answers"; else echo "audio=none"; fi
  case "${PULSE_SERVER:-}" in
    unix:*/native) socket=${PULSE_SERVER#unix:}; echo "pulseaudio=$(cat "${socket%/native}/pid" 2>/dev/null)" ;;
  esac
  env | sed 's/^/env /'
} >"$report.part"
mv "$report.part" "$report"

if [ -n "${LAUNCHER_HOLD_PROGRAM:-}" ]; then
  i=0
  while [ ! -e "$work/close" ] && [ $i -lt 2400 ]; do
    sleep 0.05
    i=$((i + 1))
  done
fi
exit "${LAUNCHER_STATUS:-0}"
