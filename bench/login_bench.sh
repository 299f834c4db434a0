#!/bin/sh
# Start-up of the desktop program against the command line, with an account of 100,000 folders
# on the reference service: process start to the login window shown, and the remembered sign-in
# to the main window showing the account (loading window gone), next to `zoroduzo-cli login`
# and `zoroduzo-cli tree` of the same account. Three runs each; milliseconds.
#   bench/login_bench.sh [BUILD-DIR]   (QT_QPA_PLATFORM defaults to offscreen)
set -eu
BUILD=${1:-build}
FOLDERS=${FOLDERS:-100000}
PORT=${PORT:-0}
RUNS=${RUNS:-3}
. "$(dirname "$0")/lib.sh"
export XDG_DATA_HOME="$BENCH_TMP/home"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$XDG_DATA_HOME"
bench_start_service "$BUILD" "$BENCH_TMP/service" "$PORT"
curl -s -d '' "$URL/admin/populate?login=demo@example.com&folders=$FOLDERS" >/dev/null
CLI="$BUILD/src/cli/zoroduzo-cli"
ms() { echo $(( ($2 - $1) / 1000000 )); }

echo "account: $FOLDERS folders; platform: $QT_QPA_PLATFORM"
for run in $(seq 1 "$RUNS"); do
  a=$(date +%s%N); echo demo | "$CLI" --service "$URL" login demo@example.com --remember --yes >/dev/null
  b=$(date +%s%N); "$CLI" --service "$URL" tree >/dev/null
  c=$(date +%s%N)
  probe=$("$BUILD/bench/login_startup_probe" --t0="$(date +%s%N)" --service="$URL" 2>/dev/null)
  login_window=$(echo "$probe" | sed -n 's/^login_window_ms=//p')
  signin=$(echo "$probe" | sed -n 's/^signin_to_main_ms=//p')
  cli_login=$(ms "$a" "$b"); cli_tree=$(ms "$b" "$c")
  echo "run $run: start to login window ${login_window} ms; sign-in to main window ${signin} ms;" \
    "cli login ${cli_login} ms + cli tree ${cli_tree} ms = $((cli_login + cli_tree)) ms;" \
    "window adds $((signin - cli_login - cli_tree)) ms"
done
