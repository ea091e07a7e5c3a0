#!/usr/bin/env bash
# Pictures of the application's windows, taken by the application itself (QWidget::grab) under a
# virtual X display managed by openbox (title bars, placement and focus as on a desktop), one PNG
# per scenario.
#
#   bash scripts/screenshots.sh [--build DIR] [--out DIR] [SCENARIO...]
#
# Scenarios: main (the empty window), devices (a found line, one row selected), ukrainian (the
# same in Ukrainian), lite (restricted mode), ranges (the ranges list), about, scan (the emulator on a
# virtual line published as COM2 in the scratch folder, connected and scanned: the scan window and
# the main window with the rows it found). The window families add device, ai, do-sequence, di, ao,
# dos, dio, traffic, traffic-unanswered (a request no module answers; traffic-unanswered-uk the same
# in Ukrainian), traffic-listen (the traffic window listening to a tap of the emulated line, on which
# the scenario plays another master), oscilloscope, oscilloscope-gap (a recording with gaps played
# back, no line), experiment and generator: they run against the emulator on the
# same line with the modules of ZEVO_SCREENSHOT_DEVICES (default a mixed set at addresses 1, 2, ...).
# connection and connection-ukrainian show the main window's connection states on the application's
# own emulator (before connecting, connected, port lost, disconnected, waiting for the port, and the
# bus settings with their reconnect choice); refused-address (and -ukrainian) the message of a device
# window's address change the module refused; unanswered (and -ukrainian) a channel window whose
# module does not answer one of its properties.
# ZEVO_SCREENSHOT_LANGUAGE=uk runs any scenario in Ukrainian (give it its own --out);
# ZEVO_SCREENSHOT_SCREEN=1 saves the whole display beside each picture (<name>-screen.png), to see
# where a window stands.
# Default: all of them but dio (the emulator has no DIO manager to show).
# Each run starts from default options in a scratch folder, so the repository's Options.xml (if
# any) is neither read nor changed. A scenario that has not ended after ZEVO_SCREENSHOT_TIMEOUT
# seconds (default 60) is stopped and named, and the others go on; after ZEVO_SCREENSHOT_DEADLINE
# seconds in all (default 900) the remaining ones are skipped and named. Exit 1 when any failed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
out="$root/build/screenshots"
scenarios=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --out) mkdir -p "$2"; out=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,29p' "$0"; exit 0 ;;
    *) scenarios+=("$1"); shift ;;
  esac
done
[ ${#scenarios[@]} -gt 0 ] || scenarios=(main devices ukrainian lite ranges about scan connection connection-ukrainian
  refused-address refused-address-ukrainian unanswered unanswered-ukrainian device ai do-sequence di ao dos traffic
  traffic-unanswered traffic-unanswered-uk traffic-listen oscilloscope oscilloscope-gap experiment generator)

app="$build/app/zevozedizoduv"
if [ ! -x "$app" ]; then
  echo "screenshots: $app not found; build it first:" >&2
  echo "  cmake --preset release && cmake --build --preset release --target zevozedizoduv" >&2
  exit 2
fi
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run missing (bash scripts/install-deps.sh)" >&2; exit 2; }
command -v openbox >/dev/null || echo "screenshots: openbox missing (bash scripts/install-deps.sh): no window manager, so no title bars and no placement" >&2

mkdir -p "$out"
work=$(mktemp -d)
# The device profiles, for the traffic window's device context.
ln -s "$root/DB" "$work/DB"
trap 'rm -rf "$work"' EXIT
emulator_pid=
stop_emulator() {
  if [ -n "$emulator_pid" ]; then kill "$emulator_pid" 2>/dev/null || true; wait "$emulator_pid" 2>/dev/null || true; fi
  emulator_pid=
}
trap 'stop_emulator; rm -rf "$work"' EXIT
limit=${ZEVO_SCREENSHOT_TIMEOUT:-60}
deadline=$((SECONDS + ${ZEVO_SCREENSHOT_DEADLINE:-900}))
failed=()
for scenario in "${scenarios[@]}"; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "screenshots: overall deadline passed; skipped $scenario" >&2
    failed+=("$scenario (skipped: deadline)")
    continue
  fi
  inputs=()
  case "$scenario" in
    # The connection scenarios run the application's own emulator, whose line they end.
    main|devices|ukrainian|lite|ranges|about|oscilloscope-gap|connection|connection-ukrainian) devices= ;;
    scan) devices=ORN-AIK8-BUS,ORN-AO-BUS ;;
    # The input window serves the ORN-DI-BUS proper (code 4); the emulator's row of that name is
    # the DC variant, so code 4 stands at address 3 here.
    di) devices=${ZEVO_SCREENSHOT_DEVICES:-ORN-AIK8-BUS,ORN-AO-BUS,4,ORN-DO-BUS} ;;
    # Two curves worth looking at: a sine and a ramp on the analog module's first two inputs.
    oscilloscope) devices=ORN-AIK8-BUS; inputs=(--input 1.1=sine:5:2:1 --input 1.2=ramp:0:8:3) ;;
    *) devices=${ZEVO_SCREENSHOT_DEVICES:-ORN-AIK8-BUS,ORN-AO-BUS,ORN-DI-BUS,ORN-DO-BUS,ORN-DIO-BUS,ORN-AIK-BUS,ORN-DOS-BUS} ;;
  esac
  if [ -n "$devices" ]; then
    zevo="$build/cli/zevo"
    [ -x "$zevo" ] || { echo "screenshots: $zevo not found; build the zevo target" >&2; exit 2; }
    # The default options name COM2 at 9600 bit/s; COM2 resolves to ports/COM2 in the working folder.
    mkdir -p "$work/ports"
    : >"$work/emulator.out"
    "$zevo" emulate --virtual "$work/ports/COM2" --protocol modbus --devices "$devices" \
      "${inputs[@]}" >"$work/emulator.out" 2>&1 &
    emulator_pid=$!
    for _ in $(seq 100); do grep -q '^emulating on' "$work/emulator.out" && break; sleep 0.1; done
    if ! grep -q '^emulating on' "$work/emulator.out"; then
      cat "$work/emulator.out" >&2
      failed+=("$scenario (the emulator did not start)")
      stop_emulator
      continue
    fi
  fi
  rc=0
  (cd "$work" && rm -rf Options.xml config &&
   XDG_CONFIG_HOME="$work/config" ZEVO_SCREENSHOT_DIR="$out" ZEVO_SCREENSHOT_SCENARIO="$scenario" \
     timeout -k 5 "$limit" xvfb-run -a -s "-screen 0 1280x800x24" bash "$root/scripts/with-window-manager.sh" "$app") || rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "screenshots: scenario $scenario did not end within $limit s; stopped it" >&2
    failed+=("$scenario (hung)")
  elif [ "$rc" -ne 0 ]; then
    failed+=("$scenario (exit $rc)")
  fi
  stop_emulator
done
ls -1 "$out"/*.png
if [ ${#failed[@]} -gt 0 ]; then
  printf 'screenshots: failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
