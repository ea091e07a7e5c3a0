#!/usr/bin/env bash
# Installs what the tests need, builds with address and undefined-behaviour sanitizers, runs the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan
# The fuzz targets, briefly on their seeds: the parsers of line and file bytes survive what a
# mutation makes of a real frame or file.
bash scripts/fuzz-smoke.sh
