#!/bin/sh
# Figures of the reference service:
#  - getAllFolders of 100,000 folders (answer time, inline and href/id form), timed with curl;
#  - a 1 GiB segmented upload (bench_refservice_upload, 8 posting threads).
# Usage: bench/refservice_bench.sh BUILD_DIR   (build zoroduzo-refservice and, for the upload
# figure, bench_refservice_upload first; the latter needs -DZORODUZO_BUILD_BENCH=ON).
set -eu
BUILD=${1:?usage: refservice_bench.sh BUILD_DIR}
SERVICE="$BUILD/refservice/zoroduzo-refservice"
WORK=$(mktemp -d /tmp/zd-refbench-XXXXXX)
PIDS=""
cleanup() {
  for p in $PIDS; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

start() {  # start NAME [ARGS...]: starts a service, sets PORT
  name=$1; shift
  "$SERVICE" --port 0 --data "$WORK/$name" "$@" > "$WORK/$name.out" &
  PIDS="$PIDS $!"
  for _ in $(seq 100); do
    if [ -s "$WORK/$name.out" ]; then break; fi
    sleep 0.05
  done
  PORT=$(head -n1 "$WORK/$name.out" | sed 's/.*://')
}

PASSWORD="md5:$(printf '3c9a51e07b2d46f8a1e5c08d94b7f263demo' | md5sum | cut -c1-32 | tr a-f A-F)"
NS=$(sed -n 's/.*kInterfaceNamespace = "\(.*\)";/\1/p' "$BUILD/generated/build_config.h")
REQUEST="<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body><NS1:getAllFolders xmlns:NS1=\"$NS\"><login xsi:type=\"xsd:string\">demo@example.com</login><password xsi:type=\"xsd:string\">$PASSWORD</password></NS1:getAllFolders></SOAP-ENV:Body></SOAP-ENV:Envelope>"

for form in inline href; do
  if [ $form = href ]; then start $form --href; else start $form; fi
  curl -s -d "" "http://127.0.0.1:$PORT/admin/populate?login=demo@example.com&folders=100000" > /dev/null
  times=""
  for _ in 1 2 3 4 5; do
    t=$(curl -s -o "$WORK/answer.xml" -w '%{time_total}' -H 'SOAPAction: ""' -H 'Content-Type: text/xml' \
          --data-binary "$REQUEST" "http://127.0.0.1:$PORT/servlet/services/DesktopApp")
    times="$times $t"
  done
  size=$(wc -c < "$WORK/answer.xml")
  echo "getAllFolders, 100001 folders, $form: answer $size bytes; seconds per call:$times"
done

if [ -z "${SKIP_UPLOAD:-}" ] && [ -x "$BUILD/bench/bench_refservice_upload" ]; then
  start upload
  TOP=$(curl -s "http://127.0.0.1:$PORT/admin/item?login=demo@example.com&path=/" | sed -n 's/^id=//p')
  REFSERVICE_URL="http://127.0.0.1:$PORT" REFSERVICE_TOP_FOLDER=$TOP "$BUILD/bench/bench_refservice_upload"
else
  echo "upload figure skipped (SKIP_UPLOAD set or bench_refservice_upload not built)"
fi
