#!/bin/sh
# check-win32.sh - compiles winhost's sources as Windows code: the MinGW-w64
# cross compiler, the real Windows headers and the CSFML headers. Only the
# syntax is checked (-fsyntax-only); nothing is linked.
# Usage: tools/check-win32.sh   (from anywhere; installs the compiler if missing, as root)
set -eu

CXX=x86_64-w64-mingw32-g++
root=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v "$CXX" >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++-mingw-w64-x86-64 >/dev/null
fi

# NOTE: /usr/include must not be on the cross compiler's path (its C library
# headers are Linux ones), so the CSFML headers come through a directory that
# holds only a link to them.
csfml=$(mktemp -d)
trap 'rm -rf "$csfml"' EXIT
ln -s /usr/include/SFML "$csfml/SFML"

for source in winhost/winhost.cpp winhost/windowproc.cpp; do
    "$CXX" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -Wno-deprecated-declarations \
        -I"$root/winhost" -I"$root/common" -I"$csfml" "$root/$source"
    echo "ok  $source (Win64)"
done
