#!/usr/bin/env bash
# The upload driven from the main window (offscreen) against the same upload from zoroduzo-cli,
# in the same run, against the reference service on loopback:
#   1. one large file (default 1 GiB), 1 MiB segments, 5 threads;
#   2. many small files (default 10,000 of 10 KiB in 100 folders), default segments;
# and adding a tree of 100,000 files through the window against the engine alone.
# For the window it prints the upload's duration and the user-interface thread's CPU time as a
# share of that duration (goal: under 10%), and the
# ratio of the window's upload time to the CLI's (goal: at most 1.05).
#
# usage: bench/upload_window_bench.sh [BUILD_DIR]   (default: build; needs zoroduzo-cli,
#        zoroduzo-refservice, bench_upload_window and bench_upload_list built there)
# env:   BIG_MB=1024  FOLDERS=100  FILES_PER_FOLDER=100  SMALL_KB=10  ADD=1 (0: skip the add)
#        ROUNDS=2: pairs of uploads per case, the CLI first in odd rounds and the window first in
#        even ones, each against a freshly started service; the ratio is taken over the summed
#        times of all rounds, and over the best time of each side (the figure least disturbed by
#        other load on the machine).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
CLI=$PWD/$BUILD/src/cli/zoroduzo-cli
SVC=$PWD/$BUILD/refservice/zoroduzo-refservice
WIN=$PWD/$BUILD/bench/bench_upload_window
LIST=$PWD/$BUILD/bench/bench_upload_list
BIG_MB=${BIG_MB:-1024}
FOLDERS=${FOLDERS:-100}
FILES_PER_FOLDER=${FILES_PER_FOLDER:-100}
SMALL_KB=${SMALL_KB:-10}
for b in "$CLI" "$SVC" "$WIN"; do [ -x "$b" ] || { echo "build $b first" >&2; exit 2; }; done

if [ "${ADD:-1}" = 1 ]; then
  echo "== Adding 100,000 files =="
  export ZD_BENCH_TREE=${ZD_BENCH_TREE:-/tmp/zd-bench-upload-tree}
  [ -e "$ZD_BENCH_TREE/.complete" ] || "$LIST" --benchmark_filter=BM_AddFolder --benchmark_min_time=0.01 >/dev/null
  "$WIN" add "$ZD_BENCH_TREE" 3 2>/dev/null
fi

WORK=$(mktemp -d /tmp/zd-window-bench.XXXXXX)
SVC_PID=
cleanup() {
  [ -n "$SVC_PID" ] && kill "$SVC_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
URL=http://127.0.0.1:$PORT
# Every upload gets a service with fresh data: the service slows down as its data grows, which
# would favour whichever side of a pair uploads first.
start_service() {
  if [ -n "$SVC_PID" ]; then
    kill "$SVC_PID" 2>/dev/null || true
    wait "$SVC_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK/svc"
  "$SVC" --port "$PORT" --data "$WORK/svc" >"$WORK/svc.log" 2>&1 &
  SVC_PID=$!
  for _ in $(seq 1 200); do curl -fs -o /dev/null "$URL/" && return 0; sleep 0.05; done
  echo "the reference service did not start" >&2
  exit 1
}
start_service

export XDG_DATA_HOME=$WORK/xdg HOME=$WORK XDG_RUNTIME_DIR=$WORK/run TMPDIR=$WORK/tmp
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
echo demo | "$CLI" --service "$URL" login demo@example.com --remember >/dev/null
set_options() { "$CLI" options SegmentSize=$(($1 / 1024)) MaxThreads="$2" >/dev/null; }

cli_upload() {  # prints the upload's seconds as the CLI reports them
  sync
  "$CLI" --service "$URL" upload --to / "$@" >"$WORK/cli.out" 2>&1 ||
    { tail -5 "$WORK/cli.out" >&2; exit 1; }
  sed -n 's/.* in \([0-9.]*\) s$/\1/p' "$WORK/cli.out" | tail -1
}
window_upload() {  # prints the window's line; WIN_S = its seconds
  sync
  "$WIN" upload "$URL" "$@" 2>/dev/null >"$WORK/win.out" || { cat "$WORK/win.out" >&2; exit 1; }
  cat "$WORK/win.out"
  WIN_S=$(sed -n 's/^window upload: \([0-9.]*\) s.*/\1/p' "$WORK/win.out")
}
compare() { python3 -c "print(f'window / CLI: {$2/$1:.3f} (goal <= 1.05)')"; }
ROUNDS=${ROUNDS:-2}
rounds() {  # uploads "$@" ROUNDS times each way; prints each time and the ratio of the sums
  local cli_sum=0 win_sum=0 cli_min=1e9 win_min=1e9 r c
  for r in $(seq 1 "$ROUNDS"); do
    if [ $((r % 2)) = 1 ]; then
      start_service; c=$(cli_upload "$@"); echo "zoroduzo-cli: ${c} s"
      start_service; window_upload "$@"
    else
      start_service; window_upload "$@"
      start_service; c=$(cli_upload "$@"); echo "zoroduzo-cli: ${c} s"
    fi
    cli_sum=$(python3 -c "print($cli_sum + $c)")
    win_sum=$(python3 -c "print($win_sum + $WIN_S)")
    cli_min=$(python3 -c "print(min($cli_min, $c))")
    win_min=$(python3 -c "print(min($win_min, $WIN_S))")
  done
  compare "$cli_sum" "$win_sum"
  python3 -c "print(f'best times: window / CLI: {$win_min/$cli_min:.3f}')"
}

echo "== Large file: $BIG_MB MiB, 1 MiB segments, 5 threads =="
mkdir -p "$WORK/in"
head -c $((BIG_MB * 1048576)) /dev/urandom >"$WORK/in/big.bin"
cat "$WORK/in/big.bin" >/dev/null
set_options 1048576 5
rounds "$WORK/in/big.bin"
rm -f "$WORK/in/big.bin"

echo "== Small files: $((FOLDERS * FILES_PER_FOLDER)) of $SMALL_KB KiB in $FOLDERS folders, default options =="
python3 - "$WORK/in/small" "$FOLDERS" "$FILES_PER_FOLDER" "$SMALL_KB" <<'PY'
import os, sys
root, folders, per, kb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
for d in range(folders):
    p = os.path.join(root, f"d{d:03}")
    os.makedirs(p, exist_ok=True)
    for f in range(per):
        with open(os.path.join(p, f"f{f:03}.bin"), "wb") as out:
            out.write(os.urandom(kb * 1024))
PY
set_options 102400 5
rounds "$WORK/in/small"
