#!/usr/bin/env bash
# Builds the tool and runs it against a module on a built-in virtual line (no hardware needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target zevo zevo-demo-responder

work=$(mktemp -d)
trap 'kill "$responder" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
./build/release/tests/zevo-demo-responder "$work/COM7" tarkal &
responder=$!
for _ in $(seq 50); do [ -e "$work/COM7" ] && break; sleep 0.1; done

zevo=./build/release/cli/zevo
echo "\$ zevo read --port $work/COM7 --address 1 --object 0 --property 0   # model code"
$zevo read --port "$work/COM7" --address 1 --object 0 --property 0
echo "\$ zevo read --port $work/COM7 --address 1 --object 0 --property 1 --trace   # serial number"
$zevo read --port "$work/COM7" --address 1 --object 0 --property 1 --trace
