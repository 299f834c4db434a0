#!/bin/sh
# The account benchmarks: tree build and sort of 100,000 folders, and the whole data load of an
# account with 100,000 folders on the reference service against parsing its folder answer alone.
#   bench/account_bench.sh [BUILD-DIR]     (a build with ZORODUZO_BUILD_BENCH=ON)
set -eu
BUILD=${1:-build}
FOLDERS=${FOLDERS:-100000}
PORT=${PORT:-0}
. "$(dirname "$0")/lib.sh"
bench_start_service "$BUILD" "$BENCH_TMP/service" "$PORT"
curl -s -d '' "$URL/admin/account?login=bench@example.com&password=bench" >/dev/null
curl -s -d '' "$URL/admin/populate?login=bench@example.com&folders=$FOLDERS" >/dev/null
"$BUILD/bench/bench_tree" --service="$URL" --login=bench@example.com --password=bench \
  --benchmark_min_time=1
