#!/usr/bin/env bash
# MD5 of a 1 GiB file: Md5OfFile against md5sum on the same file in the same run (warm cache).
# Usage: bench/md5.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DZORODUZO_BUILD_UI=OFF -DZORODUZO_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_md5 -j2 >/dev/null
FILE=$(mktemp /tmp/zd-md5-XXXXXX)
trap 'rm -f "$FILE"' EXIT
head -c 1073741824 /dev/urandom > "$FILE"
md5sum "$FILE" >/dev/null  # warm the page cache
for i in 1 2 3; do
  s=$(date +%s%N); sum=$(md5sum "$FILE" | cut -d' ' -f1); e=$(date +%s%N)
  echo "md5sum: $(( (e - s) / 1000000 )) ms  $sum"
done
ZD_MD5_FILE="$FILE" "$BUILD/bench/bench_md5"
