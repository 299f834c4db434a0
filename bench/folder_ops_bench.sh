#!/bin/sh
# End-to-end figures of the folder and file commands against the reference service, through
# zoroduzo-cli (sign-in and account load included in every run, as a user pays them):
# the local checks of bench_folder_ops, then mkdir, cp and mv of ITEMS files, and rm of them
# (one service call per item).
#   bench/folder_ops_bench.sh [BUILD-DIR]     (a build with ZORODUZO_BUILD_BENCH=ON)
set -eu
BUILD=${1:-build}
ITEMS=${ITEMS:-200}
. "$(dirname "$0")/lib.sh"
bench_start_service "$BUILD" "$BENCH_TMP/service"
"$BUILD/bench/bench_folder_ops" --benchmark_min_time=0.2
export XDG_DATA_HOME="$BENCH_TMP/home"
CLI="$BUILD/src/cli/zoroduzo-cli --service $URL"
echo demo | $CLI login demo@example.com --remember >/dev/null
curl -s "$URL/admin/populate?login=demo@example.com&files=$ITEMS" >/dev/null
FILES=$(seq 1 "$ITEMS" | sed 's|^|/file|; s|$|.txt|' | tr '\n' ' ')
now() { date +%s.%N; }
run() {  # label, command...
  label=$1; shift
  t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
  echo "$label: $(echo "$t1 - $t0" | bc) s"
}
run "mkdir (sign-in, load, one call)" $CLI mkdir /Target
# shellcheck disable=SC2086
run "cp of $ITEMS files (one call)" $CLI cp $FILES /Target
$CLI mkdir /Moved >/dev/null
run "mv of a folder of $ITEMS files (one call)" $CLI mv /Target /Moved
# shellcheck disable=SC2086
run "rm of $ITEMS files ($ITEMS calls)" $CLI rm $FILES --yes
