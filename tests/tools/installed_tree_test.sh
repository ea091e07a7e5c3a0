#!/usr/bin/env bash
# The installed tree works away from the source tree: installs the build into a scratch prefix,
# moves the prefix (a relocated installation must still find its data), and runs the installed
# programs from a folder that has no DB/: the profiles come from the installation, the emulator and
# a read talk over a virtual line. Also checks the desktop entry and the manual pages.
#   installed_tree_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
emulator=
cleanup() {
  if [ -n "$emulator" ]; then kill "$emulator" 2>/dev/null || true; wait "$emulator" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/first" >/dev/null
mv "$scratch/first" "$scratch/prefix"
prefix="$scratch/prefix"
zevo="$prefix/bin/zevo"
[ -x "$zevo" ] || fail "bin/zevo not installed"
profiles="$prefix/share/zevozedizoduv/DB/DevicesXMLProfiles"
[ -f "$profiles/ORN-AIK-BUS.xml" ] || fail "profiles not installed under $profiles"

work="$scratch/work"
mkdir -p "$work/ports"
cd "$work"

# The profiles come from the (moved) installation, since the working folder has none.
out=$("$zevo" profile --object 0 --property 0) || fail "zevo profile failed in a folder without DB/"
grep -q "^ORN-AIK-BUS  object 0 property 0  Model word" <<<"$out" || fail "zevo profile: $out"

# The module's model word, as its installed profile names it.
code=$(sed -n 's:.*<tag>Type code</tag><value>\([0-9]*\)</value>.*:\1:p' "$profiles/ORN-AIK-BUS.xml")
[ -n "$code" ] || fail "no type code in the installed profile"
exec 3< <(exec "$zevo" emulate --virtual "$work/ports/COM5" --devices ORN-AIK-BUS)
emulator=$!
read -r -t 30 ready <&3 || fail "the installed emulator did not start"
grep -q "^emulating on" <<<"$ready" || fail "emulator: $ready"
value=$("$zevo" read --port COM5 --address 1 --object 0 --property 0 --timeout 1000) ||
  fail "zevo read through the installed programs failed"
[ "$value" = "$code" ] || fail "read the model word $value, the profile says $code"

if [ -e "$build/app/zevozedizoduv" ]; then
  [ -x "$prefix/bin/zevozedizoduv" ] || fail "bin/zevozedizoduv not installed"
  desktop="$prefix/share/applications/zevozedizoduv.desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/zevozedizoduv.svg" ] || fail "icon not installed"
fi
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
done
MANWIDTH=80 man -l "$prefix/share/man/man1/zevo.1" | grep -q "set-comm" || fail "zevo(1) lacks a command"
[ -f "$prefix/share/bash-completion/completions/zevo" ] || fail "bash completion not installed"
echo "installed tree: profiles, emulator and read work from $prefix"
