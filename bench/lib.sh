# Sourced by the benchmark scripts: a temporary folder for the run and the reference service on
# loopback, both gone when the script ends.
#   . "$(dirname "$0")/lib.sh"
#   bench_start_service BUILD-DIR DATA-DIR [PORT]
# starts zoroduzo-refservice with its store in DATA-DIR (PORT unset or 0: a free port), waits
# until it serves requests and sets URL. BENCH_TMP is the run's temporary folder.
BENCH_TMP=$(mktemp -d)
SERVICE_PID=

bench_cleanup() {
  if [ -n "$SERVICE_PID" ]; then
    kill "$SERVICE_PID" 2>/dev/null || true
    wait "$SERVICE_PID" 2>/dev/null || true
  fi
  rm -rf "$BENCH_TMP"
}
trap bench_cleanup EXIT

bench_start_service() {
  mkdir -p "$2"
  "$1/refservice/zoroduzo-refservice" --port "${3:-0}" --data "$2" >"$BENCH_TMP/service.out" 2>&1 &
  SERVICE_PID=$!
  i=0
  # The service listens before it prints its address.
  until grep -q '^listening on ' "$BENCH_TMP/service.out" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "service did not start" >&2; exit 1; }; sleep 0.1
  done
  URL="http://$(sed -n 's/^listening on //p' "$BENCH_TMP/service.out" | head -1)"
}
