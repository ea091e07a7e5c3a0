#!/bin/sh
# Builds the release preset and runs the benchmarks, one after the other (they would disturb
# each other's figures if run together). Run from anywhere; exits non-zero if a build or a benchmark
# fails (a benchmark fails when an exchange did not go as expected, never because of a figure).
set -eu
cd "$(dirname "$0")/.."
cmake --preset release
cmake --build --preset release -j2 --target wait_cpu round_trip alloc_per_exchange model_set \
    emulator_frame_cost emulator_latency scan_bound traffic_capture recording_block \
    scan_ui_gap app_cold_start adf_stream scope_playback late_reply_soak udp_scan_bound
bin=build/release/bench
status=0
for program in model_set alloc_per_exchange round_trip wait_cpu emulator_frame_cost emulator_latency scan_bound traffic_capture recording_block \
        scan_ui_gap adf_stream scope_playback late_reply_soak udp_scan_bound; do
    echo
    "$bin/$program" || status=1
done
# The application's cold start on the offscreen platform and, under a virtual X server, on X11.
echo
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a "$bin/app_cold_start" || status=1
else
    "$bin/app_cold_start" || status=1
fi
exit $status
