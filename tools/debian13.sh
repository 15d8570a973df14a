#!/usr/bin/env bash
# debian13.sh - run a ./demo command inside a Debian 13 (trixie) root, so the
# suite is proven on the current release as well as on the machine's own.
#
#   tools/debian13.sh [COMMAND [ARGS...]]     (./demo debian13 runs this)
#
# COMMAND is any ./demo command (test when none is given): ./demo debian13
# test, ./demo debian13 run circle, ./demo debian13 test windows. Inside,
# ./demo installs what it needs with apt-get, as it does on a fresh machine.
#
# The root is made once per machine with debootstrap (--variant=minbase)
# from the Debian mirror this machine's apt sources name, in
# $DEMO_DEBIAN13_ROOT (default ~/.cache/csfml-demos/debian13), and reused by
# every later run with what was installed in it. It is made beside its final
# place and renamed only when debootstrap succeeded, so a root that an
# interrupted run left half made is never used: the next run makes it again.
#
# Each run enters the root in private mount and process namespaces (unshare):
# the root bound on itself, so that "/" is a mount point as on a machine;
# /proc of its own, the machine's /dev, an empty /tmp; a copy of this clone
# at work/NAME (NAME: the clone's folder) with ../shared read-only beside it.
# The copy has build trees of its own, kept in the root between runs, so the
# build inside never meets the one outside. When the command ends, every
# process it started ends with it, and the mounts go with the namespace.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self="$top/tools/debian13.sh"

suite=trixie
default_mirror=http://deb.debian.org/debian
root=${DEMO_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/csfml-demos/debian13}
# Two clones may share the root: a second apt-get waits for the first's
# lock instead of failing.
apt_lock_wait_seconds=900
# The sound server of a Debian 13 desktop, for the audio tests' second
# round (DEMO_AUDIO_SERVER=pipewire, tools/session.sh): installed in the
# root when a run asks for it, as ./demo installs the rest.
pipewire_packages=(pipewire pipewire-pulse wireplumber pulseaudio-utils)
# The variables of the caller that reach the command inside (the library
# sources of the Windows build, a test's settings...); nothing else does.
passed_prefix=DEMO_

say() { printf 'debian13: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

# mirror -> the Debian mirror of this machine's apt sources (the first that
# serves the machine's own release), or Debian's own when there is none.
mirror() {
  [ -z "${DEMO_DEBIAN_MIRROR:-}" ] || { echo "$DEMO_DEBIAN_MIRROR"; return; }
  local codename="" found=""
  # shellcheck disable=SC1091
  [ -r /etc/os-release ] && codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -n "$codename" ]; then
    # One-line sources: deb [options] URI SUITE COMPONENTS...; deb822
    # sources: URIs: and Suites: fields within one paragraph.
    found=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed 's/\[[^]]*\]//' | awk -v s="$codename" '$1 == "deb" && $3 == s { print $2; exit }')
    [ -n "$found" ] || found=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v s="$codename" '
      /^[[:space:]]*$/ { if (uri != "" && ours) { print uri; exit } uri = ""; ours = 0; next }
      $1 == "URIs:" { uri = $2 }
      $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == s) ours = 1 }
      END { if (uri != "" && ours) print uri }' | head -n1)
  fi
  echo "${found:-$default_mirror}"
}

# Makes the root unless a complete one is there.
make_root() {
  [ -x "$root/usr/bin/apt-get" ] && return 0
  command -v debootstrap >/dev/null || {
    say "installing debootstrap"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  } || die "debootstrap is not installed and could not be (apt-get install debootstrap)"
  local partial="$root.partial" from; from=$(mirror)
  # What an interrupted run left: its mounts ended with its namespace, so
  # only files remain.
  rm -rf --one-file-system "$partial"
  say "making a Debian 13 root in $root from $from (once per machine; about a minute)"
  # debootstrap mounts /proc and /sys inside the new root while it works: in
  # a mount namespace of its own, none of that outlives it.
  if ! unshare -m --propagation private debootstrap --variant=minbase "$suite" "$partial" "$from" \
    >"$root.log" 2>&1; then
    die "debootstrap failed ($root.log): $(tail -3 "$root.log")"
  fi
  printf 'DPkg::Lock::Timeout "%s";\n' "$apt_lock_wait_seconds" >"$partial/etc/apt/apt.conf.d/90demo-lock-wait"
  mv "$partial" "$root"
}

# Copies the clone into the root: its files, not its build trees (nor the
# launcher's private folder), which the copy keeps between runs. File times
# are kept, so a build inside remakes only what changed.
copy_clone() {
  local copy=$1
  mkdir -p "$copy"
  find "$copy" -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .demo -exec rm -rf {} +
  tar -C "$top" --exclude='./build*' --exclude=./.demo -cf - . | tar -C "$copy" -xf -
}

# Inside the new namespaces (as their first process): the mounts, then the
# command in the root.
enter() {
  local name=$1; shift
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  if [ -d "$top/../shared" ]; then
    mkdir -p "$root/work/shared"
    mount --bind "$top/../shared" "$root/work/shared"
    mount -o remount,bind,ro "$root/work/shared"
  fi
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  if [ "${DEMO_AUDIO_SERVER:-}" = pipewire ] &&
    [ "$(chroot "$root" dpkg-query -W -f='${Status}\n' "${pipewire_packages[@]}" 2>/dev/null |
      grep -c 'install ok installed')" -ne ${#pipewire_packages[@]} ]; then
    say "installing ${pipewire_packages[*]} in the root"
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" >/dev/null' sh "${pipewire_packages[@]}" ||
      die "could not install ${pipewire_packages[*]} in the root"
  fi
  local environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    LANG=C.UTF-8 "TERM=${TERM:-dumb}")
  local var
  while IFS= read -r var; do
    [[ "$var" == "$passed_prefix"* ]] && environment+=("$var=${!var}")
  done < <(compgen -e)
  # shellcheck disable=SC2016  # expanded by the shell inside the root
  chroot "$root" /usr/bin/env -i "${environment[@]}" \
    /bin/bash -c 'cd "/work/$1" && shift && exec ./demo "$@"' bash "$name" "$@"
}

# (Only as the first process of a new process namespace: these mounts must
# never reach the machine's own.)
if [ "${1:-}" = --enter ] && [ $$ -eq 1 ]; then
  shift
  enter "$@"
  exit
fi

if [ "$(id -u)" -ne 0 ]; then
  say "making and entering the root needs root: running with sudo"
  exec sudo --preserve-env bash "$self" "$@"
fi
[ $# -gt 0 ] || set -- test
# One run at a time makes the root or refreshes a copy in it.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
make_root
name=$(basename "$top")
# One run of a clone at a time: a second would replace the copy's files
# under the first and stop its display and audio daemon (the build tree's
# session folder is the same). The lock is held until the command ends.
mkdir -p "$root/work"
exec 8>"$root/work/.$name.lock"
if ! flock -n 8; then
  say "another run of this clone is using the root: waiting for it"
  flock 8
fi
copy_clone "$root/work/$name"
flock -u 9
say "running ./demo $* in Debian 13 ($(cat "$root/etc/debian_version"))"
# --kill-child: an interrupted launcher takes the command with it; the
# process namespace ends whatever the command left running.
exec unshare -m -p --fork --kill-child --propagation private bash "$self" --enter "$name" "$@"
