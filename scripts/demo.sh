#!/usr/bin/env bash
# Builds the application and opens it on a built-in demo line: emulated modules on a virtual serial
# line published as COM2 in a scratch folder, which is where the application's default COM
# connection points. Press Connection, then Search and "Search all devices".
# The scratch folder is the application's working directory, so your own Options.xml is neither
# read nor changed. Without a display it says so and runs the command-line demo instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display here (DISPLAY is not set), so the window cannot open."
  echo "demo: running the command-line demo instead (scripts/cli-demo.sh)."
  echo
  exec bash scripts/cli-demo.sh
fi

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target zevo zevozedizoduv

zevo="$root/build/release/cli/zevo"
app="$root/build/release/app/zevozedizoduv"
work=$(mktemp -d)
emulator=
cleanup() {
  # SIGTERM lets the emulator close its line and remove the link it published.
  if [ -n "$emulator" ]; then kill "$emulator" 2>/dev/null || true; wait "$emulator" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/ports"
# The device profiles, for the traffic window's device context.
ln -s "$root/DB" "$work/DB"
# A module of each kind the application has a window for: analog inputs (1-3), analog output (4),
# discrete inputs in both variants (5 the DC one, 6 the ORN-DI-BUS proper), discrete output (7),
# relay outputs (8) and a DIO manager (9); the inputs are fed so that every window shows life.
devices=ORN-AIK-BUS:2,ORN-AIK8-BUS,ORN-AO-BUS,ORN-DI-BUS,4,ORN-DO-BUS,ORN-DOS-BUS,ORN-DIO-BUS
exec 3< <(exec "$zevo" emulate --virtual "$work/ports/COM2" --protocol modbus --devices "$devices" \
  --input 1.1=sine:5:4 --input 2.1=ramp:0:10:8 --input 3.2=sine:2:3:1 --input 5.1=closed --input 5.2=break \
  --input 6.1=closed)
emulator=$!
if ! read -r -t 10 ready <&3; then
  echo "demo: the emulator did not start" >&2
  exit 1
fi
echo "$ready"
echo "demo: the application's COM2 is that line. Press Connection, then Search and \"Search all devices\"."
cd "$work"
# Default options in the scratch folder: the user's own settings stay as they are.
XDG_CONFIG_HOME="$work/config" "$app"
