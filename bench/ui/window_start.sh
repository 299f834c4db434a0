#!/usr/bin/env bash
# Start of `zoroduzo` to its first window shown, against a minimal Qt Widgets program measured in
# the same run and on the same display (Xvfb when there is none), each started RUNS times in
# turn; medians in ms. The program starts signed out (no remembered sign-in), so no service
# call is part of the figure.
#   bench/ui/window_start.sh [BUILD-DIR]
set -euo pipefail
BUILD=${1:-build}
RUNS=${RUNS:-15}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
chmod 700 "$WORK"
export XDG_DATA_HOME="$WORK/data" TMPDIR="$WORK" XDG_RUNTIME_DIR="$WORK"
once() {  # program [args...] -> microseconds from launch to first expose
  local t0 t1
  t0=$(date +%s%N)
  t1=$("$@" | sed -n 's/^exposed_at_ns //p')
  echo $(((t1 - t0) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'; }
once "$BUILD/bench/ui/bench_minimal_window" >/dev/null  # warm the file cache
once "$BUILD/src/app/zoroduzo" --bench-first-show >/dev/null
: >"$WORK/minimal"
: >"$WORK/program"
for _ in $(seq 1 "$RUNS"); do
  once "$BUILD/bench/ui/bench_minimal_window" >>"$WORK/minimal"
  once "$BUILD/src/app/zoroduzo" --bench-first-show >>"$WORK/program"
done
m=$(median <"$WORK/minimal")
p=$(median <"$WORK/program")
echo "minimal Qt Widgets window: $m ms"
echo "zoroduzo, first window:    $p ms"
awk -v m="$m" -v p="$p" 'BEGIN {printf "ratio: %.2f (target: at most 3)\n", p / m}'
