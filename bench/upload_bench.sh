#!/usr/bin/env bash
# End-to-end upload figures against the reference service on loopback, each next to the least
# work the same job needs with stock tools, reported as ratios:
#   1. one large file (default 1 GiB), 1 MiB segments, 5 threads  vs  `curl -F` + `md5sum`
#      run side by side on the same cached file; peak RSS of the upload (goal: under 64 MiB);
#   2. the same file with the default options (100 KB segments, part files);
#   3. many small files (default 10,000 of 10 KiB in 100 folders)  vs  one curl process
#      posting them one after another over one connection (a config file, one request each).
#
# usage: bench/upload_bench.sh [BUILD_DIR]      (default: build; needs zoroduzo-cli and
#        zoroduzo-refservice built there)
# env:   BIG_MB=1024  FOLDERS=100  FILES_PER_FOLDER=100  SMALL_KB=10  SMALL=1 (0: large file only)
# Every timed step starts after a sync, so that no step pays for the writeback of the one
# before it (each upload leaves its bytes in the service's store).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
CLI=$PWD/$BUILD/src/cli/zoroduzo-cli
SVC=$PWD/$BUILD/refservice/zoroduzo-refservice
BIG_MB=${BIG_MB:-1024}
FOLDERS=${FOLDERS:-100}
FILES_PER_FOLDER=${FILES_PER_FOLDER:-100}
SMALL_KB=${SMALL_KB:-10}
SMALL=${SMALL:-1}
[ -x "$CLI" ] && [ -x "$SVC" ] || { echo "build zoroduzo-cli and zoroduzo-refservice in $BUILD first" >&2; exit 2; }

WORK=$(mktemp -d /tmp/zd-upload-bench.XXXXXX)
SVC_PID=
cleanup() {
  [ -n "$SVC_PID" ] && kill "$SVC_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
URL=http://127.0.0.1:$PORT
"$SVC" --port "$PORT" --data "$WORK/svc" >"$WORK/svc.log" 2>&1 &
SVC_PID=$!
for _ in $(seq 1 100); do curl -fs -o /dev/null "$URL/" && break; sleep 0.05; done

export XDG_DATA_HOME=$WORK/xdg HOME=$WORK
LOGIN=demo@example.com
# The demo account is signed in once and remembered; the options are set the way a user sets
# them (segment size in KB, as the Options dialog shows it).
echo demo | "$CLI" --service "$URL" login "$LOGIN" --remember >/dev/null
set_options() {
  "$CLI" options SegmentSize=$(($1 / 1024)) MaxThreads="$2" >/dev/null
}

now() { date +%s.%N; }
# CPU seconds (user + system) the reference service has used so far.
svc_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$SVC_PID/stat"; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }
mbps() { python3 -c "print(f'{$1/$2/1e6:.0f}')"; }

# A session key and upload address for plain whole-file posts into the top folder.
PW=$(python3 -c 'import hashlib; print("md5:"+hashlib.md5(b"3c9a51e07b2d46f8a1e5c08d94b7f263demo").hexdigest().upper())')
soap() {
  curl -s -H 'Content-Type: text/xml; charset=utf-8' -H 'SOAPAction: ""' --data \
    "<?xml version=\"1.0\"?><soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns=\"http://zoroduzo.example/DesktopApp\"><soapenv:Body><ns:$1>$2</ns:$1></soapenv:Body></soapenv:Envelope>" \
    "$URL/servlet/services/DesktopApp"
}
LW="<login xsi:type=\"xsd:string\">$LOGIN</login><password xsi:type=\"xsd:string\">$PW</password>"
TOP=$(soap getAllFolders "$LW" | grep -o '<id xsi:type="xsd:long">[0-9]*' | head -1 | grep -o '[0-9]*$')
KEY=$(soap createUploadSessionKey "$LW<dirID xsi:type=\"xsd:long\">$TOP</dirID>" | sed -n 's/.*Return xsi:type="xsd:string">\([^<]*\)<.*/\1/p')
UPLOAD_URL=$(soap getUploadFormUrl "<dataCenterID xsi:type=\"xsd:int\">1</dataCenterID><sessionKey xsi:type=\"xsd:string\">$KEY</sessionKey>" | sed -n 's/.*Return xsi:type="xsd:string">\([^<]*\)<.*/\1/p' | sed 's/&amp;/\&/g')

# Runs the CLI under /usr/bin/time; sets ELAPSED (s) and RSS_KB.
timed_cli() {
  sync
  local svc0
  svc0=$(svc_cpu)
  /usr/bin/time -v -o "$WORK/time.txt" "$CLI" --service "$URL" "$@" >"$WORK/cli.out" 2>&1 ||
    { echo "upload failed:" >&2; tail -5 "$WORK/cli.out" >&2; exit 1; }
  ELAPSED=$(python3 - "$WORK/time.txt" <<'PY'
import sys
for line in open(sys.argv[1]):
    if "Elapsed (wall clock)" in line:
        parts = [float(x) for x in line.rsplit(" ", 1)[1].split(":")]
        s = 0.0
        for p in parts: s = s * 60 + p
        print(s)
PY
)
  RSS_KB=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
  CLI_CPU=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$WORK/time.txt")
  SVC_CPU=$(python3 -c "print(f'{$(svc_cpu) - $svc0:.2f}')")
  # The upload itself, without the sign-in and the account data load before it.
  UPLOAD=$(sed -n 's/.* in \([0-9.]*\) s$/\1/p' "$WORK/cli.out" | tail -1)
}

echo "== Large file: $BIG_MB MiB =="
BIG=$WORK/in/big.bin
mkdir -p "$WORK/in"
head -c $((BIG_MB * 1048576)) /dev/urandom >"$BIG"
SIZE=$(stat -c %s "$BIG")
cat "$BIG" >/dev/null  # cached

sync
svc0=$(svc_cpu)
t0=$(now)
curl -s -o /dev/null -F "FilePart=@$BIG" "$UPLOAD_URL" &
CURL_PID=$!
md5sum "$BIG" >/dev/null &
MD5_PID=$!
wait "$CURL_PID" "$MD5_PID"
t1=$(now)
BASE=$(python3 -c "print($t1-$t0)")
echo "curl -F + md5sum side by side: ${BASE}s ($(mbps "$SIZE" "$BASE") MB/s), service CPU $(python3 -c "print(f'{$(svc_cpu) - $svc0:.2f}')")s"

set_options 1048576 5
timed_cli upload --to / "$BIG"
echo "zoroduzo-cli, 1 MiB segments, 5 threads: upload ${UPLOAD}s ($(mbps "$SIZE" "$UPLOAD") MB/s), whole command ${ELAPSED}s, peak RSS $((RSS_KB / 1024)) MiB"
echo "  CPU: client ${CLI_CPU}s, service ${SVC_CPU}s (2 cores: the service's MD5 check shares them)"
echo "  ratio to curl+md5sum: $(ratio "$BASE" "$UPLOAD") upload, $(ratio "$BASE" "$ELAPSED") whole command (goal >= 0.8); RSS goal < 64 MiB"

set_options 102400 5
timed_cli upload --to / "$BIG"
echo "zoroduzo-cli, default options (100 KB segments): upload ${UPLOAD}s ($(mbps "$SIZE" "$UPLOAD") MB/s), whole command ${ELAPSED}s, peak RSS $((RSS_KB / 1024)) MiB"
echo "  CPU: client ${CLI_CPU}s, service ${SVC_CPU}s"
echo "  ratio to curl+md5sum: $(ratio "$BASE" "$UPLOAD") upload; $(( (SIZE + 102399) / 102400 > 1001 ? 1001 : (SIZE + 102399) / 102400 )) segments"
rm -f "$BIG"
[ "$SMALL" = 1 ] || exit 0

N=$((FOLDERS * FILES_PER_FOLDER))
echo "== Small files: $N of $SMALL_KB KiB in $FOLDERS folders =="
TREE=$WORK/tree
CONFIG=$WORK/curl.cfg
: >"$CONFIG"
for d in $(seq 1 "$FOLDERS"); do
  mkdir -p "$TREE/d$d"
  for f in $(seq 1 "$FILES_PER_FOLDER"); do
    p=$TREE/d$d/f$f.bin
    head -c $((SMALL_KB * 1024)) /dev/urandom >"$p"
    [ -s "$CONFIG" ] && echo next >>"$CONFIG"
    printf 'url = "%s"\nform = "FilePart=@%s"\noutput = "/dev/null"\n' "$UPLOAD_URL" "$p" >>"$CONFIG"
  done
done
cat "$TREE"/*/* >/dev/null

sync
t0=$(now)
curl -s -K "$CONFIG"
t1=$(now)
CBASE=$(python3 -c "print($t1-$t0)")
CRATE=$(python3 -c "print(f'{$N/$CBASE:.0f}')")
echo "one curl process, one request per file: ${CBASE}s ($CRATE files/s)"

set_options 102400 5
timed_cli upload --to / "$TREE"
ORATE=$(python3 -c "print(f'{$N/$UPLOAD:.0f}')")
echo "zoroduzo-cli: upload ${UPLOAD}s ($ORATE files/s), whole command ${ELAPSED}s, peak RSS $((RSS_KB / 1024)) MiB"
echo "  ratio to curl: $(ratio "$ORATE" "$CRATE") (goal >= 0.25)"
