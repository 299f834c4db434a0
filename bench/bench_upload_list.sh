#!/bin/sh
# Upload list figures: adding a folder of 100,000 files in 1,000 folders, compared with
# `find TREE -type f | wc -l` on the same (cached) tree, and writing/reading "uploadList.str".
# Usage: bench/bench_upload_list.sh BUILD_DIR   (configure with -DZORODUZO_BUILD_BENCH=ON and
# build the target bench_upload_list first). The tree stays in $ZD_BENCH_TREE for reruns.
set -eu
BUILD=${1:?usage: bench_upload_list.sh BUILD_DIR}
export ZD_BENCH_TREE=${ZD_BENCH_TREE:-/tmp/zd-bench-upload-tree}
BENCH="$BUILD/bench/bench_upload_list"
"$BENCH" --benchmark_filter=BM_AddFolder --benchmark_min_time=0.01 >/dev/null  # makes the tree
find "$ZD_BENCH_TREE" -type f | wc -l >/dev/null  # warm the cache for both
start=$(date +%s.%N)
for _ in 1 2 3 4 5; do find "$ZD_BENCH_TREE" -type f | wc -l >/dev/null; done
end=$(date +%s.%N)
echo "find -type f | wc -l: $(echo "($end - $start) * 1000 / 5" | bc -l | cut -c1-6) ms per run"
"$BENCH" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
