#!/usr/bin/env bash
# Whole haldrun-cli runs of category 2 against hostile servers (bench_hostile_pages serve):
#   - peak resident memory when every company page holds a 2 MB main business, both profiles;
#   - how long a stop (SIGINT) takes to end a run whose pages are 4 MB of nested unclosed spans.
# Every run has a store of its own. A run that ends before its stop is said so and not timed.
# Usage: bench/e2e_hostile.sh BIN_DIR [STOCKS]   (default 500 stocks)
set -euo pipefail
BIN=${1:?usage: e2e_hostile.sh BIN_DIR [STOCKS]}
STOCKS=${2:-500}
WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

start_server() { # mode
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -f "$WORK/port"
  "$BIN/bench_hostile_pages" serve "$WORK/port" "$1" "$STOCKS" &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    if [ -s "$WORK/port" ]; then break; fi
    sleep 0.1
  done
  local host="127.0.0.1:$(cat "$WORK/port")"
  case $1 in
    legacy-*) printf 'SourceProfile=legacy\nQuoteListHost=%s\nThsF10Host=%s\nPauseMilliseconds=0\n' "$host" "$host" ;;
    *) printf 'SourceProfile=current\nDatacenterHost=%s\nPush2Host=%s\nThsF10Host=%s\nPauseMilliseconds=0\n%s\n' \
         "$host" "$host" "$host" "EastMoneyIntervalMilliseconds=0
ThsIntervalMilliseconds=0" ;;
  esac >"$WORK/hostile.ini"
}

# Peak resident memory of a whole run; the run must end.
for mode in legacy-texts current-texts; do
  start_server "$mode"
  start=$(date +%s%N)
  status=0
  /usr/bin/time -f '%M' -o "$WORK/time" "$BIN/haldrun-cli" run --category 2 --settings "$WORK/hostile.ini" --set "StorePath=$WORK/store-$(date +%s%N).sqlite" --quiet \
    >"$WORK/messages" || status=$?
  seconds=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.1f", ns / 1e9 }')
  echo "$mode: $STOCKS stocks, 2 MB text on every page: peak RSS $(($(tail -n 1 "$WORK/time") / 1024)) MiB," \
    "${seconds} s, status $status: $(head -n 1 "$WORK/messages")"
done

# A stop sent at different moments of a run over pages of nested spans: the time until the process is gone.
start_server current-spans
worst=0
stopped=0
for delay in 0.5 0.9 1.3 1.7 2.1; do
  "$BIN/haldrun-cli" run --category 2 --settings "$WORK/hostile.ini" --set "StorePath=$WORK/store-$(date +%s%N).sqlite" --quiet >"$WORK/messages" 2>&1 &
  pid=$!
  sleep "$delay"
  sent=$(date +%s%N)
  if ! kill -INT "$pid" 2>/dev/null; then
    # The run was over before the stop: nothing to measure at this moment.
    status=0
    wait "$pid" || status=$?
    echo "stop after ${delay} s of a run over 4 MB nested-span pages: the run had already ended (status $status)"
    continue
  fi
  status=0
  wait "$pid" || status=$?
  ms=$((($(date +%s%N) - sent) / 1000000))
  if [ "$ms" -gt "$worst" ]; then worst=$ms; fi
  stopped=$((stopped + 1))
  echo "stop after ${delay} s of a run over 4 MB nested-span pages: ended in ${ms} ms (status $status)"
done
if [ "$stopped" -gt 0 ]; then
  echo "slowest stop: ${worst} ms (of $stopped stops)"
else
  echo "every run ended before its stop: no stop measured (more stocks: bench/e2e_hostile.sh BIN_DIR STOCKS)"
fi
