#!/usr/bin/env bash
# session.sh - a private virtual display (Xvfb) and a private audio daemon
# (PulseAudio with a null sink) for the tests and for ./demo, and private
# desktops: a virtual display of a laptop's or a monitor's size with a real
# window manager (openbox) on it.
#
# With DEMO_AUDIO_SERVER=pipewire the audio daemon is a PipeWire session
# (pipewire, wireplumber and pipewire-pulse, the sound server of a Debian 13
# desktop) with the same null sinks and defaults, made with pactl.
#
#   tools/session.sh start display|audio|wm|wm-wide DIR
#   tools/session.sh stop  display|audio|wm|wm-wide|all DIR
#
# display is a 1280 x 1024 screen without a window manager; wm a 1366 x 768
# one and wm-wide a 1920 x 1080 one, each with openbox managing it, in its
# stock configuration (nothing of the user's is read).
#
# start writes DIR/display.env or DIR/audio.env: the variables a client needs
# (KEY=VALUE; an empty value means "unset it"), or SKIP=reason when a program
# the service needs is not installed; it then exits 77, the suite's skip code.
# stop ends what start began in DIR and removes its files. A start first ends
# what an earlier, interrupted run left in DIR, so a stale file never points a
# test at a dead server.
#
# ./demo sources this file for session_start, session_stop and session_load.
# Nothing here touches a running desktop or sound session: the display number
# is one the X server picks as free, the daemon listens on a socket path of
# its own, and both have their own runtime directories.

SESSION_SKIP=77

session_say() { printf 'session: %s\n' "$*" >&2; }

# session_missing SERVICE -> the first program SERVICE needs that is not installed
session_missing() {
  local p
  case "$1" in
    display) for p in Xvfb; do command -v "$p" >/dev/null || { echo "$p"; return; }; done ;;
    wm|wm-wide) for p in Xvfb openbox; do command -v "$p" >/dev/null || { echo "$p"; return; }; done ;;
    audio) for p in $(session_audio_programs); do command -v "$p" >/dev/null || { echo "$p"; return; }; done ;;
  esac
}

# session_audio_programs -> what the audio service runs and the tests call
session_audio_programs() {
  if session_pipewire; then echo pipewire wireplumber pipewire-pulse pactl paplay pacat parec
  else echo pulseaudio pactl paplay pacat parec; fi
}

session_pipewire() { [ "${DEMO_AUDIO_SERVER:-}" = pipewire ]; }

# session_alive PID NAME: the process runs and is the program NAME (a pid
# file from a past boot may name someone else's process by now). One that
# has ended but is not yet reaped (a daemon whose parent is gone, where the
# machine's first process reaps nothing) is not running.
session_alive() {
  [ -n "$1" ] && kill -0 "$1" 2>/dev/null && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] || return 1
  local stat; stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# session_read_state FILE: sets pid, wmpid and runtime from a state file
# (KEY=VALUE lines) as data, never as shell: the runtime directory's name
# comes from $TMPDIR, which may hold blanks, quotes or a $(...).
session_read_state() {
  local line
  while IFS= read -r line; do
    case "${line%%=*}" in
      pid) pid=${line#*=} ;;
      wmpid) wmpid=${line#*=} ;;
      runtime) runtime=${line#*=} ;;
    esac
  done <"$1"
}

# session_runtime_dir NAME [socket] -> a new private directory NAME.XXXXXX
# under $TMPDIR (/tmp when it is unset) for a server's files. With "socket"
# it is for a socket that clients name in PULSE_SERVER, where a blank
# separates one server from the next, in the daemon's argument line, where
# a quote or a backslash would end or escape the quoted path, and in an
# address of at most 107 bytes: a $TMPDIR that would break it is passed
# over for /tmp.
session_runtime_dir() {
  local base=${TMPDIR:-/tmp} tail="/$1.XXXXXX/native"
  if [ "${2:-}" = socket ]; then
    case "$base" in
      *[[:space:]\\\"]*) base=/tmp ;;
    esac
    [ $((${#base} + ${#tail})) -le 107 ] || base=/tmp
  fi
  mktemp -d "$base/$1.XXXXXX"
}

# session_end PID NAME: ends the process if it still is the program NAME.
session_end() {
  local i
  session_alive "$1" "$2" || return 0
  kill "$1" 2>/dev/null || true
  for i in $(seq 50); do
    session_alive "$1" "$2" || break
    sleep 0.1
  done
}

# session_stop SERVICE DIR
session_stop() {
  local service=$1 dir=$2 pid="" wmpid="" runtime="" daemons=""
  if [ "$service" = all ]; then
    local s
    for s in display audio wm wm-wide; do session_stop "$s" "$dir"; done
    return 0
  fi
  [ -f "$dir/$service.state" ] || { rm -f "$dir/$service.env"; return 0; }
  session_read_state "$dir/$service.state"
  local program=Xvfb
  [ "$service" = audio ] && program=pulseaudio
  # The window manager first: it would otherwise report its display lost.
  session_end "$wmpid" openbox
  session_end_daemons "$daemons"
  session_end "$pid" "$program"
  [ -n "$runtime" ] && [ -d "$runtime" ] && rm -rf "$runtime"
  rm -f "$dir/$service.env" "$dir/$service.state"
}

# Starts Xvfb on a display number it picks itself, with the screen size
# given (WIDTHxHEIGHT), for the service SERVICE (display, wm, wm-wide); the
# number is left in RUNTIME/display.
# NOTE: -noreset, or the server resets whenever its last client leaves and
# refuses the connections made meanwhile: short test programs would fail.
session_start_xvfb() {
  local dir=$1 service=$2 size=$3 runtime=$4 i
  # setsid and closed descriptors: the server outlives the starting process
  # and holds none of its pipes (ctest waits for those to close).
  setsid Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" \
    3>"$runtime/display" </dev/null >"$runtime/xvfb.log" 2>&1 &
  local pid=$!
  printf 'pid=%s\nruntime=%s\n' "$pid" "$runtime" >"$dir/$service.state"
  for i in $(seq 100); do
    [ -s "$runtime/display" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$runtime/display" ]; then
    session_say "the virtual X server did not start: $(cat "$runtime/xvfb.log")"
    session_stop "$service" "$dir"
    return 1
  fi
  # Where setsid had to fork, the server's pid is in its lock file.
  local number; number=$(head -n1 "$runtime/display")
  if ! session_alive "$pid" Xvfb; then
    pid=$({ tr -d ' \n' <"/tmp/.X$number-lock"; } 2>/dev/null) || true
    printf 'pid=%s\nruntime=%s\n' "$pid" "$runtime" >"$dir/$service.state"
  fi
}

session_start_display() {
  local dir=$1 runtime
  runtime=$(session_runtime_dir demo-display)
  session_start_xvfb "$dir" display 1280x1024 "$runtime" || return 1
  printf 'DISPLAY=:%s\nXAUTHORITY=\nWAYLAND_DISPLAY=\n' "$(head -n1 "$runtime/display")" >"$dir/display.env"
}

# A desktop: Xvfb of the size given and openbox managing it. openbox runs
# its --startup command once it manages the screen, so the desktop is ready
# when that command's file shows. Its home and configuration directories are
# its own: the stock configuration (/etc/xdg/openbox) is what it reads.
session_start_desktop() {
  local dir=$1 service=$2 size=$3 runtime pid="" i
  runtime=$(session_runtime_dir demo-wm)
  session_start_xvfb "$dir" "$service" "$size" "$runtime" || return 1
  local number; number=$(head -n1 "$runtime/display")
  session_read_state "$dir/$service.state"
  # openbox splits its --startup command as a shell would: the path is quoted.
  local q="'" ready=$runtime/ready
  ready=$q${ready//$q/$q\\$q$q}$q
  env -u SESSION_MANAGER DISPLAY=":$number" HOME="$runtime" XDG_CONFIG_HOME="$runtime/config" \
    XDG_CACHE_HOME="$runtime/cache" XDG_DATA_HOME="$runtime/data" \
    setsid openbox --sm-disable --startup "touch $ready" </dev/null >"$runtime/openbox.log" 2>&1 &
  local wmpid=$!
  printf 'pid=%s\nwmpid=%s\nruntime=%s\n' "$pid" "$wmpid" "$runtime" >"$dir/$service.state"
  for i in $(seq 200); do
    [ -e "$runtime/ready" ] && break
    kill -0 "$wmpid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -e "$runtime/ready" ]; then
    session_say "the window manager did not start: $(cat "$runtime/openbox.log")"
    session_stop "$service" "$dir"
    return 1
  fi
  printf 'DISPLAY=:%s\nXAUTHORITY=\nWAYLAND_DISPLAY=\n' "$number" >"$dir/$service.env"
}

session_start_wm() { session_start_desktop "$1" wm 1366x768; }
session_start_wm-wide() { session_start_desktop "$1" wm-wide 1920x1080; }

# Starts PulseAudio with one null sink, the default sink, whose monitor is
# the default source, on a socket of its own. The runtime directory is not
# under DIR, whose path may be long: it is one of session_runtime_dir's.
# NOTE: a null sink renders as far ahead as the smallest latency its streams
# ask for, and up to 2 s ahead when none asks (idle, or a player such as
# paplay with its default 2 s buffer). A recorder that connects to the
# monitor then hears nothing until the sink renders again, up to 2 s later:
# every recording lost its first second or so. A microphone delivers from the
# start; so that the monitor does too, a loopback from it into a second null
# sink (demo_pace) asks for 20 ms and keeps the sink rendering in steps of a
# few milliseconds.
SESSION_PACE_LATENCY_MSEC=20
SESSION_PACE_READY_USEC=100000    # the sink renders no further ahead than this
session_start_audio() {
  if session_pipewire; then session_start_pipewire "$1"; return; fi
  local dir=$1 runtime i
  runtime=$(session_runtime_dir demo-pulse socket)
  printf 'pid=\nruntime=%s\n' "$runtime" >"$dir/audio.state"
  local server="unix:$runtime/native"
  if ! env -u PULSE_SERVER HOME="$runtime" PULSE_RUNTIME_PATH="$runtime" XDG_CONFIG_HOME="$runtime" \
    pulseaudio -D --exit-idle-time=-1 -n --use-pid-file=yes --disallow-exit \
      --log-target=file:"$runtime/log" \
      --load="module-null-sink sink_name=demo_sink" \
      --load="module-null-sink sink_name=demo_pace" \
      --load="module-loopback source=demo_sink.monitor sink=demo_pace latency_msec=$SESSION_PACE_LATENCY_MSEC source_dont_move=true sink_dont_move=true" \
      --load="module-native-protocol-unix socket=\"$runtime/native\" auth-anonymous=1" \
      </dev/null >/dev/null 2>&1; then
    session_say "the audio daemon did not start: $(cat "$runtime/log" 2>/dev/null)"
    session_stop audio "$dir"
    return 1
  fi
  printf 'pid=%s\nruntime=%s\n' "$(cat "$runtime/pid")" "$runtime" >"$dir/audio.state"
  for i in $(seq 50); do
    PULSE_SERVER=$server pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! PULSE_SERVER=$server pactl set-default-sink demo_sink >/dev/null 2>&1 ||
     ! PULSE_SERVER=$server pactl set-default-source demo_sink.monitor >/dev/null 2>&1; then
    session_say "the audio daemon does not answer: $(cat "$runtime/log" 2>/dev/null)"
    session_stop audio "$dir"
    return 1
  fi
  # What the sink rendered before the loopback came (2 s ahead) would still
  # keep a recorder waiting; a sink that resumes starts again from now.
  PULSE_SERVER=$server pactl suspend-sink demo_sink 1 >/dev/null 2>&1
  PULSE_SERVER=$server pactl suspend-sink demo_sink 0 >/dev/null 2>&1
  for i in $(seq 50); do
    [ "$(session_sink_ahead "$server" demo_sink)" -le "$SESSION_PACE_READY_USEC" ] 2>/dev/null && break
    sleep 0.1
  done
  [ "$i" -lt 50 ] || session_say "the null sink still renders far ahead: recordings may lose their start"
  printf 'PULSE_SERVER=%s\nPULSE_SINK=\nPULSE_SOURCE=\n' "$server" >"$dir/audio.env"
}

# session_end_daemons "PID:NAME ..." ends each process that still is NAME,
# the last first.
session_end_daemons() {
  local entry list=()
  for entry in $1; do list=("$entry" "${list[@]}"); done
  for entry in "${list[@]}"; do session_end "${entry%%:*}" "${entry#*:}"; done
}

# The audio service as PipeWire: the daemon, its session manager and its
# PulseAudio server, each started with a runtime, configuration, state and
# home directory of its own under /tmp (so nothing of a desktop's session,
# its sockets or its saved defaults, is read or written) and without a
# D-Bus session bus. Clients reach it by its PulseAudio socket (pactl,
# parec, PulseAudio backends) or its own (PIPEWIRE_RUNTIME_DIR, which OpenAL
# Soft's PipeWire backend reads). The sinks, the pacing loopback and the
# defaults are the PulseAudio daemon's, loaded through pactl.
SESSION_PIPEWIRE_WAIT=100          # tenths of a second for each daemon to answer
session_start_pipewire() {
  local dir=$1 runtime i name daemons=""
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/demo-pipewire.XXXXXX")
  mkdir -p "$runtime/config" "$runtime/state" "$runtime/data"
  printf 'pid=\nruntime=%s\n' "$runtime" >"$dir/audio.state"
  local server="unix:$runtime/pulse/native"
  for name in pipewire wireplumber pipewire-pulse; do
    env -u PULSE_SERVER -u PIPEWIRE_REMOTE -u PIPEWIRE_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY \
      HOME="$runtime" XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config" \
      XDG_STATE_HOME="$runtime/state" XDG_DATA_HOME="$runtime/data" \
      setsid "$name" </dev/null >"$runtime/$name.log" 2>&1 &
    daemons+="$!:$name "
    printf 'pid=\nruntime=%s\ndaemons="%s"\n' "$runtime" "$daemons" >"$dir/audio.state"
    # The session manager and the PulseAudio server connect to PipeWire's
    # socket; pactl needs the PulseAudio server's. (The session manager is
    # ready when the defaults below can be set.)
    for i in $(seq "$SESSION_PIPEWIRE_WAIT"); do
      case $name in
        pipewire) [ -S "$runtime/pipewire-0" ] && break ;;
        wireplumber) break ;;
        pipewire-pulse) PULSE_SERVER=$server pactl info >/dev/null 2>&1 && break ;;
      esac
      kill -0 "$!" 2>/dev/null || break
      sleep 0.1
    done
    if ! kill -0 "$!" 2>/dev/null || [ "$i" -ge "$SESSION_PIPEWIRE_WAIT" ]; then
      session_say "$name did not start: $(tail -5 "$runtime/$name.log")"
      session_stop audio "$dir"
      return 1
    fi
  done
  local module
  for module in "module-null-sink sink_name=demo_sink" "module-null-sink sink_name=demo_pace" \
    "module-loopback source=demo_sink.monitor sink=demo_pace latency_msec=$SESSION_PACE_LATENCY_MSEC source_dont_move=true sink_dont_move=true"; do
    # shellcheck disable=SC2086  # the module and its arguments
    if ! PULSE_SERVER=$server pactl load-module $module >/dev/null 2>&1; then
      session_say "PipeWire's PulseAudio server did not load $module"
      session_stop audio "$dir"
      return 1
    fi
  done
  # The sinks show up in the graph a moment after they are loaded.
  for i in $(seq "$SESSION_PIPEWIRE_WAIT"); do
    PULSE_SERVER=$server pactl set-default-sink demo_sink >/dev/null 2>&1 &&
      PULSE_SERVER=$server pactl set-default-source demo_sink.monitor >/dev/null 2>&1 &&
      [ "$(PULSE_SERVER=$server pactl get-default-source 2>/dev/null)" = demo_sink.monitor ] && break
    sleep 0.1
  done
  if [ "$i" -ge "$SESSION_PIPEWIRE_WAIT" ]; then
    session_say "PipeWire did not take demo_sink as its default"
    session_stop audio "$dir"
    return 1
  fi
  printf 'PULSE_SERVER=%s\nPIPEWIRE_RUNTIME_DIR=%s\nPIPEWIRE_REMOTE=\nPULSE_SINK=\nPULSE_SOURCE=\n' "$server" "$runtime" >"$dir/audio.env"
}

# session_sink_ahead SERVER SINK -> how far ahead the sink has rendered, in
# microseconds (its "Latency" in pactl's list)
session_sink_ahead() {
  PULSE_SERVER=$1 pactl list sinks 2>/dev/null |
    awk -v sink="$2" '$1 == "Name:" { ours = ($2 == sink) } ours && $1 == "Latency:" { print $2; exit }'
}

# session_start SERVICE DIR: 0 started, $SESSION_SKIP not installed, 1 failed.
session_start() {
  local service=$1 dir=$2 missing
  mkdir -p "$dir"
  session_stop "$service" "$dir"
  missing=$(session_missing "$service")
  if [ -n "$missing" ]; then
    local package=xvfb installer="./demo test installs it"
    [ "$service" = audio ] && package="pulseaudio pulseaudio-utils"
    [ "$service" = audio ] && session_pipewire &&
      package="pipewire pipewire-pulse wireplumber pulseaudio-utils" installer="./demo debian13 installs it in its root"
    [ "$service" = wm ] || [ "$service" = wm-wide ] && package="xvfb openbox"
    echo "SKIP=$missing is not installed (Debian: $package; $installer)" >"$dir/$service.env"
    session_say "$missing is not installed: the tests that need the $service are skipped"
    return $SESSION_SKIP
  fi
  "session_start_$service" "$dir"
}

# session_load SERVICE DIR: exports what DIR/SERVICE.env names (a value is
# the rest of its line, as it is: WINEDLLOVERRIDES ends in "=").
session_load() {
  local line key value
  while IFS= read -r line; do
    [[ "$line" == *=* ]] || continue
    key=${line%%=*} value=${line#*=}
    [ "$key" = SKIP ] && { session_say "$value"; return 1; }
    if [ -n "$value" ]; then export "$key=$value"; else unset "$key"; fi
  done <"$2/$1.env"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  usage="usage: $0 start display|audio|wm|wm-wide DIR | stop display|audio|wm|wm-wide|all DIR"
  [ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }
  case "$1:$2" in
    start:display|start:audio|start:wm|start:wm-wide) session_start "$2" "$3"; exit $? ;;
    stop:display|stop:audio|stop:wm|stop:wm-wide|stop:all) session_stop "$2" "$3"; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
fi
