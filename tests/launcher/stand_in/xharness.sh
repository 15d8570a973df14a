#!/bin/sh
# xharness as the launcher's tests see it: "shot FILE" writes FILE,
# "close-all" asks the program to end (program.sh waits for
# $LAUNCHER_WORK/close).
case "$1" in
  shot) echo "a screenshot" >"$2" ;;
  close-all) touch "${LAUNCHER_WORK:?}/close" ;;
  *) exit 2 ;;
esac
