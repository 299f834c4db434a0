#!/usr/bin/env bash
# End-to-end upload figures against the reference service on loopback, each next to the least
# work the same job needs with stock tools. Every contender gets a freshly started service with
# an empty store, the same cached input file, and a sync before it starts, so that no step pays
# for the writeback of the one before it. CPU is user + system time (the client from
# /usr/bin/time, the service from /proc/PID/stat), which a busy shared machine disturbs far less
# than wall-clock time; the load average is printed with the figures.
#
#   1. 1 GiB, 1 MiB segments, 5 threads, and the default options (100 KB segments), RUNS times
#      each, against `curl -F` + `md5sum` run side by side (medians):
#        client CPU <= 1.15 (1 MiB) / 1.3 (default) x (curl CPU + md5sum CPU);
#        wall time: (curl + md5sum side by side) / upload >= 0.85;
#        service CPU for the segmented upload <= 1.2 x its CPU for the plain post;
#        peak RSS of the client < 64 MiB.
#   2. CPU per byte of the client for each of SIZES (MiB), 1 MiB segments: within 10%.
#   3. The transfer rate shown with the speed limit on: within 10% of limit x threads.
#   4. Many small files (10,000 of 10 KiB in 100 folders) against one curl process posting them
#      one after another over one connection: rate >= 0.4 of curl's.
#
# usage: bench/upload_bench.sh [BUILD_DIR]      (default: build; needs zoroduzo-cli and
#        zoroduzo-refservice built there)
# env:   BIG_MB=1024 RUNS=3 SIZES="256 1024 4096" LIMIT_KB=2048 FOLDERS=100 FILES_PER_FOLDER=100
#        SMALL_KB=10  PARTS="big sizes rate small" (the parts to run)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
CLI=$PWD/$BUILD/src/cli/zoroduzo-cli
SVC=$PWD/$BUILD/refservice/zoroduzo-refservice
BIG_MB=${BIG_MB:-1024}
RUNS=${RUNS:-3}
SIZES=${SIZES:-256 1024 4096}
LIMIT_KB=${LIMIT_KB:-2048}
FOLDERS=${FOLDERS:-100}
FILES_PER_FOLDER=${FILES_PER_FOLDER:-100}
SMALL_KB=${SMALL_KB:-10}
PARTS=${PARTS:-big sizes rate small}
[ -x "$CLI" ] && [ -x "$SVC" ] || { echo "build zoroduzo-cli and zoroduzo-refservice in $BUILD first" >&2; exit 2; }

WORK=$(mktemp -d /tmp/zd-upload-bench.XXXXXX)
SVC_PID=
cleanup() {
  [ -n "$SVC_PID" ] && kill "$SVC_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

export XDG_DATA_HOME=$WORK/xdg HOME=$WORK
LOGIN=demo@example.com
OPTIONS="$XDG_DATA_HOME/Drennix Zoroduzo/default.dat"
mkdir -p "$(dirname "$OPTIONS")" "$WORK/in"
PW=$(python3 -c 'import hashlib; print("md5:"+hashlib.md5(b"3c9a51e07b2d46f8a1e5c08d94b7f263demo").hexdigest().upper())')

py() { python3 -c "$1"; }
median() { py "import statistics,sys; print(f'{statistics.median([float(x) for x in \"$*\".split()]):.2f}')"; }
ratio() { py "print(f'{$1/$2:.2f}')"; }
verdict() { py "print('met' if $1 else 'NOT met')"; }

# A fresh service with an empty store; sets SVC_PID and URL.
start_service() {
  stop_service
  rm -rf "$WORK/svc"
  local port
  port=$(py 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  URL=http://127.0.0.1:$port
  "$SVC" --port "$port" --data "$WORK/svc" >"$WORK/svc.log" 2>&1 &
  SVC_PID=$!
  for _ in $(seq 1 100); do
    if curl -fs -o /dev/null "$URL/"; then
      # Room for the largest file of the run (the demo account's limits are smaller).
      curl -fs -o /dev/null \
        "$URL/admin/account?login=demo%40example.com&password=demo&maxFileSize=$((64 << 30))&spaceLimit=$((1 << 40))"
      return
    fi
    sleep 0.05
  done
  echo "the reference service did not start" >&2
  exit 1
}
stop_service() {
  if [ -n "$SVC_PID" ]; then
    kill "$SVC_PID" 2>/dev/null || true
    wait "$SVC_PID" 2>/dev/null || true
  fi
  SVC_PID=
}
# CPU seconds (user + system) the service has used so far.
svc_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$SVC_PID/stat"; }

# The options record (1324 bytes, little-endian): remembered demo credentials, segment option
# (bytes), thread count, per-thread speed limit in KB/s (0: off), everything else at its default.
set_options() {
  python3 - "$OPTIONS" "$LOGIN" "$1" "$2" "${3:-0}" <<'PY'
import hashlib, struct, sys
path, login, seg, threads, limit = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
pw = ("md5:" + hashlib.md5(b"3c9a51e07b2d46f8a1e5c08d94b7f263demo").hexdigest().upper()).encode()
b = bytearray(1324)
b[0] = 1                                   # RememberMe
b[1] = len(login); b[2:2 + len(login)] = login
b[257] = len(pw); b[258:258 + len(pw)] = pw
b[516:520] = struct.pack("<i", seg)        # SegmentSize
b[520:524] = struct.pack("<i", threads)    # MaxThreads
b[524] = 1 if limit > 0 else 0             # LimitUploadSpeed
b[528:532] = struct.pack("<i", limit if limit > 0 else 64)  # UploadSpeedLimit
b[1312:1316] = struct.pack("<i", 10)       # RetriesNumber
b[1316:1320] = struct.pack("<i", 10)       # RetryDelay
open(path, "wb").write(b)
PY
}

# An upload address for plain whole-file posts into the top folder of the running service.
upload_url() {
  soap() {
    curl -s -H 'Content-Type: text/xml; charset=utf-8' -H 'SOAPAction: ""' --data \
      "<?xml version=\"1.0\"?><soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns=\"http://zoroduzo.example/DesktopApp\"><soapenv:Body><ns:$1>$2</ns:$1></soapenv:Body></soapenv:Envelope>" \
      "$URL/servlet/services/DesktopApp"
  }
  local lw top key
  lw="<login xsi:type=\"xsd:string\">$LOGIN</login><password xsi:type=\"xsd:string\">$PW</password>"
  top=$(soap getAllFolders "$lw" | grep -o '<id xsi:type="xsd:long">[0-9]*' | head -1 | grep -o '[0-9]*$')
  key=$(soap createUploadSessionKey "$lw<dirID xsi:type=\"xsd:long\">$top</dirID>" | sed -n 's/.*Return xsi:type="xsd:string">\([^<]*\)<.*/\1/p')
  soap getUploadFormUrl "<dataCenterID xsi:type=\"xsd:int\">1</dataCenterID><sessionKey xsi:type=\"xsd:string\">$key</sessionKey>" |
    sed -n 's/.*Return xsi:type="xsd:string">\([^<]*\)<.*/\1/p' | sed 's/&amp;/\&/g'
}

# CPU (user + system) and wall seconds of a /usr/bin/time -f '%e %U %S' output file.
cpu_of() { awk '{ printf "%.2f", $2 + $3 }' "$1"; }
wall_of() { awk '{ printf "%.2f", $1 }' "$1"; }

# curl -F and md5sum side by side on the cached file $1, against a fresh service. Sets
# BASE_WALL, CURL_CPU, MD5_CPU, PLAIN_SVC_CPU.
baseline() {
  start_service
  local url t0 t1 s0
  url=$(upload_url)
  cat "$1" >/dev/null
  sync
  s0=$(svc_cpu)
  t0=$(date +%s.%N)
  /usr/bin/time -f '%e %U %S' -o "$WORK/curl.time" curl -s -o /dev/null -F "FilePart=@$1" "$url" &
  local c=$!
  /usr/bin/time -f '%e %U %S' -o "$WORK/md5.time" md5sum "$1" >/dev/null &
  local m=$!
  wait "$c" "$m"
  t1=$(date +%s.%N)
  BASE_WALL=$(py "print(f'{$t1-$t0:.2f}')")
  CURL_CPU=$(cpu_of "$WORK/curl.time")
  MD5_CPU=$(cpu_of "$WORK/md5.time")
  PLAIN_SVC_CPU=$(py "print(f'{$(svc_cpu) - $s0:.2f}')")
  stop_service
}

# zoroduzo-cli upload of the paths after the options (segment, threads, limit), against a fresh
# service. Sets ELAPSED, UPLOAD (the CLI's own figure, without sign-in and data load), CLI_CPU,
# SVC_CPU, RSS_MB.
timed_cli() {
  local seg=$1 threads=$2 limit=$3 s0
  shift 3
  start_service
  set_options "$seg" "$threads" "$limit"
  for p in "$@"; do [ -f "$p" ] && cat "$p" >/dev/null; done
  sync
  s0=$(svc_cpu)
  /usr/bin/time -f '%e %U %S %M' -o "$WORK/cli.time" "$CLI" --service "$URL" upload --to / "$@" \
    >"$WORK/cli.out" 2>&1 || { echo "upload failed:" >&2; tail -5 "$WORK/cli.out" >&2; exit 1; }
  SVC_CPU=$(py "print(f'{$(svc_cpu) - $s0:.2f}')")
  stop_service
  ELAPSED=$(wall_of "$WORK/cli.time")
  CLI_CPU=$(cpu_of "$WORK/cli.time")
  RSS_MB=$(awk '{ printf "%d", $4 / 1024 }' "$WORK/cli.time")
  UPLOAD=$(sed -n 's/.* in \([0-9.]*\) s$/\1/p' "$WORK/cli.out" | tail -1)
}

make_file() {  # PATH MiB
  [ -f "$1" ] || head -c $(($2 * 1048576)) /dev/urandom >"$1"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

if [[ " $PARTS " == *" big "* ]]; then
  BIG=$WORK/in/big.bin
  make_file "$BIG" "$BIG_MB"
  SIZE=$(stat -c %s "$BIG")
  echo "== $BIG_MB MiB, $RUNS runs of each contender (medians) =="
  declare -a bw bc bm bs c1 c1w c1u c1s c1r cf cfw cfu cfs cfr
  for r in $(seq 1 "$RUNS"); do
    baseline "$BIG"
    bw+=("$BASE_WALL"); bc+=("$CURL_CPU"); bm+=("$MD5_CPU"); bs+=("$PLAIN_SVC_CPU")
    timed_cli 1048576 5 0 "$BIG"
    c1+=("$CLI_CPU"); c1w+=("$ELAPSED"); c1u+=("$UPLOAD"); c1s+=("$SVC_CPU"); c1r+=("$RSS_MB")
    timed_cli 102400 5 0 "$BIG"
    cf+=("$CLI_CPU"); cfw+=("$ELAPSED"); cfu+=("$UPLOAD"); cfs+=("$SVC_CPU"); cfr+=("$RSS_MB")
    echo "  run $r: curl+md5sum ${BASE_WALL}s wall, CPU curl ${CURL_CPU}s md5sum ${MD5_CPU}s, service ${PLAIN_SVC_CPU}s |" \
      "1 MiB: ${c1w[-1]}s wall, client ${c1[-1]}s, service ${c1s[-1]}s |" \
      "default: ${cfw[-1]}s wall, client ${cf[-1]}s, service ${cfs[-1]}s  (load $(cut -d' ' -f1 /proc/loadavg))"
  done
  BW=$(median "${bw[@]}"); BC=$(median "${bc[@]}"); BM=$(median "${bm[@]}"); BS=$(median "${bs[@]}")
  LEAST=$(py "print(f'{$BC+$BM:.2f}')")
  echo "curl -F + md5sum side by side: ${BW}s wall ($(py "print(f'{$SIZE/$BW/1e6:.0f}')") MB/s); CPU curl ${BC}s + md5sum ${BM}s = ${LEAST}s; service ${BS}s for the plain post"
  for kind in 1 d; do
    if [ "$kind" = 1 ]; then
      name="1 MiB segments, 5 threads"; goal=1.15
      C=$(median "${c1[@]}"); W=$(median "${c1w[@]}"); U=$(median "${c1u[@]}"); S=$(median "${c1s[@]}"); R=$(median "${c1r[@]}")
    else
      name="default options (100 KB segments)"; goal=1.3
      C=$(median "${cf[@]}"); W=$(median "${cfw[@]}"); U=$(median "${cfu[@]}"); S=$(median "${cfs[@]}"); R=$(median "${cfr[@]}")
    fi
    echo "zoroduzo-cli, $name: ${W}s whole command (upload ${U}s), client CPU ${C}s, service CPU ${S}s, peak RSS ${R%.*} MiB"
    echo "  client CPU / (curl + md5sum CPU) = $(ratio "$C" "$LEAST") (goal <= $goal: $(verdict "$C <= $goal * $LEAST"))"
    echo "  wall: (curl + md5sum) / whole command = $(ratio "$BW" "$W"), / upload = $(ratio "$BW" "$U") (goal >= 0.85: $(verdict "$BW >= 0.85 * $W"))"
    echo "  service CPU segmented / plain post = $(ratio "$S" "$BS") (goal <= 1.2: $(verdict "$S <= 1.2 * $BS"));" \
      "its MD5 alone is about md5sum's ${BM}s, so (plain + MD5) / plain = $(py "print(f'{($BS+$BM)/$BS:.2f}')")"
    echo "  peak RSS ${R%.*} MiB (goal < 64: $(verdict "$R < 64"))"
  done
  rm -f "$BIG"
fi

if [[ " $PARTS " == *" sizes "* ]]; then
  echo "== Client CPU per byte by file size (1 MiB segments, 5 threads) =="
  per=()
  for mb in $SIZES; do
    F=$WORK/in/size$mb.bin
    make_file "$F" "$mb"
    timed_cli 1048576 5 0 "$F"
    ns=$(py "print(f'{$CLI_CPU*1e9/($mb*1048576):.2f}')")
    per+=("$ns")
    segs=$(py "print(min(1001, -(-$mb*1048576 // 1048576)))")
    echo "  $mb MiB ($segs segments): client CPU ${CLI_CPU}s = $ns ns/byte, service ${SVC_CPU}s, ${ELAPSED}s wall, peak RSS $RSS_MB MiB (load $(cut -d' ' -f1 /proc/loadavg))"
    rm -f "$F"
  done
  list=$(IFS=,; echo "${per[*]}")
  lo=$(py "print(min([$list]))"); hi=$(py "print(max([$list]))")
  echo "  spread: highest / lowest = $(ratio "$hi" "$lo") (goal <= 1.10: $(verdict "$hi <= 1.10 * $lo"))"
fi

if [[ " $PARTS " == *" rate "* ]]; then
  echo "== Transfer rate shown with the speed limit on ($LIMIT_KB KB/s per thread, 5 threads, 1 MiB segments) =="
  F=$WORK/in/rate.bin
  mb=$((LIMIT_KB * 5 * 12 / 1024))  # about 12 s at the limit
  make_file "$F" "$mb"
  timed_cli 1048576 5 "$LIMIT_KB" "$F"
  rates=$(sed -n 's/^Uploaded .*, \([0-9.]*\) KB\/sec, time left.*/\1/p' "$WORK/cli.out" | tr '\n' ' ')
  want=$((LIMIT_KB * 5))
  echo "  shown every 1.5 s (KB/sec): $rates(limit x threads = $want)"
  python3 - "$want" $rates <<'PY'
import sys
want = float(sys.argv[1]); rates = [float(x) for x in sys.argv[2:]]
if not rates:
    print("  no progress line was shown"); sys.exit(0)
worst = max(abs(r - want) / want for r in rates)
after = rates[1:] or rates
worst_after = max(abs(r - want) / want for r in after)
print(f"  largest deviation {worst*100:.1f}% over all refreshes, {worst_after*100:.1f}% after the first"
      f" (goal within 10%: {'met' if worst_after <= 0.10 else 'NOT met'})")
PY
  rm -f "$F"
fi

if [[ " $PARTS " == *" small "* ]]; then
  N=$((FOLDERS * FILES_PER_FOLDER))
  echo "== Small files: $N of $SMALL_KB KiB in $FOLDERS folders =="
  TREE=$WORK/tree
  CONFIG=$WORK/curl.cfg
  for d in $(seq 1 "$FOLDERS"); do
    mkdir -p "$TREE/d$d"
    for f in $(seq 1 "$FILES_PER_FOLDER"); do head -c $((SMALL_KB * 1024)) /dev/urandom >"$TREE/d$d/f$f.bin"; done
  done
  cat "$TREE"/*/* >/dev/null
  start_service
  url=$(upload_url)
  : >"$CONFIG"
  for p in "$TREE"/*/*; do
    [ -s "$CONFIG" ] && echo next >>"$CONFIG"
    printf 'url = "%s"\nform = "FilePart=@%s"\noutput = "/dev/null"\n' "$url" "$p" >>"$CONFIG"
  done
  sync
  t0=$(date +%s.%N)
  curl -s -K "$CONFIG"
  t1=$(date +%s.%N)
  stop_service
  CBASE=$(py "print($t1-$t0)")
  CRATE=$(py "print(f'{$N/$CBASE:.0f}')")
  echo "one curl process, one request per file: $(py "print(f'{$CBASE:.2f}')")s ($CRATE files/s)"
  timed_cli 102400 5 0 "$TREE"
  ORATE=$(py "print(f'{$N/$UPLOAD:.0f}')")
  echo "zoroduzo-cli: upload ${UPLOAD}s ($ORATE files/s), whole command ${ELAPSED}s, client CPU ${CLI_CPU}s, service CPU ${SVC_CPU}s, peak RSS $RSS_MB MiB"
  echo "  rate / curl's = $(ratio "$ORATE" "$CRATE") (goal >= 0.4: $(verdict "$ORATE >= 0.4 * $CRATE"))"
fi
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
