#!/usr/bin/env bash
# One full pass of the benchmarks of a release build, one after the other, each with its default
# sizes and rounds. Prints every benchmark's output; ends with 1 when any benchmark failed (a side
# that failed, or a benchmark that could not run). Figures that miss their targets do not fail it.
#
# Usage: scripts/bench.sh [benchmark...]   (default: all; BUILD_DIR sets the build, default build/release)
set -uo pipefail
cd "$(dirname "$0")/.."
bin="${BUILD_DIR:-build/release}/bin"
all=(vxq_scan_bench layout_lists_bench layout_removal_bench flayd_verify_bench imgforge_bench flaydgui_bench
    flaydgui_lists_bench report_list_bench settings_hive_bench settings_get_bench tovek_roundtrip_bench filesink_bench
    flashload_bench)
benchmarks=("$@")
((${#benchmarks[@]})) || benchmarks=("${all[@]}")
failed=()
for b in "${benchmarks[@]}"; do
    echo "=== $b"
    start=$SECONDS
    if ! "$bin/$b"; then failed+=("$b"); fi
    echo "=== $b: $((SECONDS - start)) s"
done
if ((${#failed[@]})); then
    echo "failed: ${failed[*]}"
    exit 1
fi
