#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 (build/fuzz) and runs each for a short fixed time on a copy
# of its seed corpus; fails on any crash, leak, hang or broken property. The repository is never
# written: corpora and findings live in a scratch folder, and a finding is copied to
# build/fuzz-smoke/ to replay with `build/fuzz/<target> build/fuzz-smoke/<file>`.
#   FUZZ_SECONDS   time per target (default 10)
#   FUZZ_JOBS      targets run at once (default 2)
#   FUZZ_SEED      libFuzzer's seed (default 1, so that a gate run explores the same way each time
#                  and a finding replays; 0 lets libFuzzer pick one, for exploring)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-10}
jobs=${FUZZ_JOBS:-2}
seed=${FUZZ_SEED:-1}

if [ ! -f build/fuzz/build.ninja ]; then
  CXX=clang++-14 cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build build/fuzz -j2

# target:seed folder, one per fuzz target.
targets=(
  options_fuzz:seeds profile_fuzz:profile_seeds
  traffic_decoder_fuzz:traffic_decoder_seeds traffic_file_fuzz:traffic_file_seeds
  numbers_fuzz:numbers_seeds adf_fuzz:adf_seeds converter_fuzz:converter_seeds
  emulator_fuzz:emulator_seeds master_reply_fuzz:master_reply_seeds
  udp_reassembly_fuzz:udp_reassembly_seeds
)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-smoke.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz-smoke

run_one() {
  local target=$1 seeds=$2 dir="$scratch/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp "fuzz/$seeds"/* "$dir/corpus/"
  local dict=()
  [ -f "fuzz/${target%_fuzz}.dict" ] && dict=(-dict="$root/fuzz/${target%_fuzz}.dict")
  if (cd "$dir" && "$root/build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -seed="$seed" \
        "${dict[@]}" -artifact_prefix=artifacts/ -print_final_stats=1 corpus/ >log.txt 2>&1); then
    echo "fuzz-smoke: $target ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.txt" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz-smoke: $target FAILED" >&2
    grep -E 'property broken|ERROR|SUMMARY' "$dir/log.txt" | head -5 >&2 || tail -20 "$dir/log.txt" >&2
    for finding in "$dir"/artifacts/*; do
      [ -e "$finding" ] || continue
      cp "$finding" build/fuzz-smoke/
      echo "  replay: build/fuzz/$target build/fuzz-smoke/$(basename "$finding")" >&2
    done
    return 1
  fi
}

failed=0
pids=()
for entry in "${targets[@]}"; do
  run_one "${entry%%:*}" "${entry#*:}" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ $failed -eq 0 ] || { echo "fuzz-smoke: a target failed" >&2; exit 1; }
echo "fuzz-smoke: all targets ok"
