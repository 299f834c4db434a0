#!/usr/bin/env bash
# Reading a getAllFolders answer of 100,000 folders (inline and with references) against
# xmllint --noout on the same documents. Usage: bench/soap_parse.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DZORODUZO_BUILD_UI=OFF -DZORODUZO_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_soap_parse -j2 >/dev/null
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
ZD_BENCH_WRITE_DIR="$DIR" "$BUILD/bench/bench_soap_parse"
# Wall and CPU (user+sys) time of xmllint, best of 5 each; compare with Time and CPU above.
for f in inline href; do
  bestw=; bestc=
  for i in 1 2 3 4 5; do
    read -r w c < <( { TIMEFORMAT='%R %U %S'; time xmllint --noout "$DIR/folders-$f.xml"; } 2>&1 |
                     awk '{printf "%d %d\n", $1*1000, ($2+$3)*1000}')
    { [ -z "$bestw" ] || [ "$w" -lt "$bestw" ]; } && bestw=$w
    { [ -z "$bestc" ] || [ "$c" -lt "$bestc" ]; } && bestc=$c
  done
  echo "xmllint --noout folders-$f.xml ($(du -m "$DIR/folders-$f.xml" | cut -f1) MiB): best wall ${bestw} ms, best CPU ${bestc} ms"
done
