#!/usr/bin/env bash
# The command-line demo: builds zevo and runs it against emulated modules on a virtual line (no
# hardware, no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target zevo

zevo=./build/release/cli/zevo
work=$(mktemp -d)
emulator=
cleanup() {
  # SIGTERM lets the emulator close its line and remove the link it published.
  if [ -n "$emulator" ]; then kill "$emulator" 2>/dev/null || true; wait "$emulator" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A module of each kind: analog inputs (1, 2), analog output (3), discrete inputs in both variants
# (4 the DC one, 5 the ORN-DI-BUS proper), discrete output (6), relay outputs (7), a DIO manager (8).
devices=ORN-AIK-BUS:2,ORN-AO-BUS,ORN-DI-BUS,4,ORN-DO-BUS,ORN-DOS-BUS,ORN-DIO-BUS
inputs=(--input 1.1=sine:5:4 --input 2.1=ramp:0:10:8 --input 4.1=closed --input 4.2=break --input 5.1=closed)
echo "\$ zevo emulate --virtual $work/COM7 --devices $devices ${inputs[*]} &"
exec 3< <(exec "$zevo" emulate --virtual "$work/COM7" --devices "$devices" "${inputs[@]}")
emulator=$!
# One line says it is ready, naming the line and the devices on it.
if ! read -r -t 10 ready <&3; then
  echo "demo: the emulator did not start" >&2
  exit 1
fi
echo "$ready"

echo
echo "\$ zevo scan --port $work/COM7 --protocol tarkal --from 1 --to 8 --tries 1"
# Rows go to stdout ("0x01 (1)  br9600  Tarkal  ORN-AIK-BUS  1246"), progress to stderr.
found=$($zevo scan --port "$work/COM7" --protocol tarkal --from 1 --to 8 --tries 1 2>/dev/null)
echo "$found"
addresses=$(echo "$found" | sed -n 's/^0x[0-9A-F]* (\([0-9]*\)).*/\1/p')
if [ -z "$addresses" ]; then
  echo "demo: the scan found no module" >&2
  exit 1
fi
for address in $addresses; do
  echo
  echo "\$ zevo params --port $work/COM7 --address $address"
  $zevo params --port "$work/COM7" --address "$address" || true
done
echo
echo "\$ zevo read --port $work/COM7 --address 1 --object 1 --property 0 --float   # every 0.5 s for 3 s"
for _ in $(seq 6); do
  $zevo read --port "$work/COM7" --address 1 --object 1 --property 0 --float
  sleep 0.5
done
echo
echo "\$ zevo read --port $work/COM7 --address 4 --object 2 --property 0   # the contact at 2.1 V: line break"
$zevo read --port "$work/COM7" --address 4 --object 2 --property 0
