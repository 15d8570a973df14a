#!/usr/bin/env bash
# check_install.sh CMAKE BUILD_DIR SOURCE_DIR PROGRAM... - installs the build
# tree into a scratch prefix and checks that the programs run from PREFIX/bin
# as they do from build/bin: every program there with alsoft.conf beside
# them, resources/ beside bin/ with the same files, the README's pages and
# pictures where its links lead, and a program started from PREFIX/bin
# answering as usual.
set -uo pipefail
cmake=$1 build=$2 source=$3
shift 3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/demo-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
fail() { echo "install check: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"

for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
# The audio programs' OpenAL Soft settings, read from beside them.
cmp -s "$source/voip/alsoft.conf" "$prefix/bin/alsoft.conf" || fail "bin/alsoft.conf is not installed beside the programs"
diff -r "$source/resources" "$prefix/resources" >"$scratch/diff" 2>&1 ||
  fail "the installed resources/ differ from the source's: $(cat "$scratch/diff")"
doc="$prefix/share/doc/csfml_demos"
[ -f "$doc/LICENSE" ] || fail "the licence is not installed"

# The installed README's and pages' links to a page or a picture lead to
# an installed file (links to the source tree's folders and files are not
# followed: only a clone has them).
[ -f "$doc/README.md" ] || fail "the README is not installed"
for page in "$doc/README.md" "$doc"/docs/*.md; do
  [ -f "$page" ] || fail "no page is installed under share/doc/csfml_demos/docs/"
  while IFS= read -r target; do
    target=${target%%#*}
    case "$target" in
      *://*) continue ;;
      *.md|*.png|*.webp) ;;
      *) continue ;;
    esac
    [ -f "$(dirname "$page")/$target" ] ||
      fail "${page#"$doc/"} links to $target, which is not installed beside it"
  done < <(grep -oE '\]\([^)]+\)|(src|href)="[^"]+"' "$page" | sed -E 's/^\]\(//; s/\)$//; s/^(src|href)="//; s/"$//')
done

# netmessage ends with status 0 at end of input at its first question.
question="Do you want to use TCP (t) or UDP (u)? "
output=$(cd "$prefix/bin" && ./netmessage </dev/null) || fail "bin/netmessage from the prefix ended with status $?"
[ "$output" = "$question" ] || fail "bin/netmessage from the prefix printed '$output', not '$question'"
echo "installed ${#@} programs and resources/ into a scratch prefix; they run from its bin/"
