#!/bin/sh
# The account benchmarks: tree build and sort of 100,000 folders, and the whole data load of an
# account with 100,000 folders on the reference service against parsing its folder answer alone.
#   bench/account_bench.sh [BUILD-DIR]     (a build with ZORODUZO_BUILD_BENCH=ON)
set -eu
BUILD=${1:-build}
FOLDERS=${FOLDERS:-100000}
PORT=${PORT:-18977}
DATA=$(mktemp -d)
"$BUILD/refservice/zoroduzo-refservice" --port "$PORT" --data "$DATA" >"$DATA/service.log" 2>&1 &
PID=$!
trap 'kill $PID 2>/dev/null; wait $PID 2>/dev/null; rm -rf "$DATA"' EXIT
URL=http://127.0.0.1:$PORT
i=0
until curl -s -o /dev/null "$URL/"; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "service did not start" >&2; exit 1; }; sleep 0.1
done
curl -s -d '' "$URL/admin/account?login=bench@example.com&password=bench" >/dev/null
curl -s -d '' "$URL/admin/populate?login=bench@example.com&folders=$FOLDERS" >/dev/null
"$BUILD/bench/bench_tree" --service="$URL" --login=bench@example.com --password=bench \
  --benchmark_min_time=1
