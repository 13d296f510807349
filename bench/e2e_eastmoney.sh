#!/usr/bin/env bash
# End-to-end benchmark of the EastMoney categories: whole haldrun-cli runs against the sample
# market on loopback, no latency.
#   category 5 over STOCKS stocks (two passes): stock visits/s, requests/s, peak memory
#   category 4 over STOCKS records: wall time of the whole run (two requests plus local work)
# Usage: bench/e2e_eastmoney.sh BIN_DIR [STOCKS]
set -euo pipefail
BIN=${1:?usage: e2e_eastmoney.sh BIN_DIR [STOCKS]}
STOCKS=${2:-5400}
WORK=$(mktemp -d)
MARKET_PID=
cleanup() {
  if [ -n "$MARKET_PID" ]; then kill "$MARKET_PID" 2>/dev/null || true; wait "$MARKET_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BIN/haldrun-sample-market" --port 0 --stocks "$STOCKS" --write-settings "$WORK/market.ini" >"$WORK/market.out" 2>&1 &
MARKET_PID=$!
for _ in $(seq 1 100); do
  if [ -s "$WORK/market.ini" ]; then break; fi
  sleep 0.1
done
if [ ! -s "$WORK/market.ini" ]; then
  echo "the sample market did not start:" >&2; cat "$WORK/market.out" >&2; exit 1
fi

# Runs one category; sets WALL (seconds), PEAK_KIB and STATUS.
measure() { # category
  local start end
  start=$(date +%s%N)
  STATUS=0
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$WORK/time" "$BIN/haldrun-cli" run --category "$1" --settings "$WORK/market.ini" \
      --quiet >"$WORK/messages" || STATUS=$?
    PEAK_KIB=$(tail -n 1 "$WORK/time")
  else
    # Without GNU time, poll the high-water mark of the resident set while the run lasts.
    "$BIN/haldrun-cli" run --category "$1" --settings "$WORK/market.ini" --quiet >"$WORK/messages" &
    local pid=$! hwm
    PEAK_KIB=0
    while kill -0 "$pid" 2>/dev/null; do
      hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
      if [ -n "$hwm" ]; then PEAK_KIB=$hwm; fi
      sleep 0.05
    done
    wait "$pid" || STATUS=$?
  fi
  end=$(date +%s%N)
  WALL=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
  if [ "$STATUS" -ne 0 ]; then
    echo "category $1 ended with status $STATUS:" >&2; cat "$WORK/messages" >&2
  fi
}

measure 5
awk -v s="$STOCKS" -v t="$WALL" -v kib="$PEAK_KIB" 'BEGIN {
  visits = 2 * s; requests = 2 * (s + 2)
  printf "category 5 (流通股东), %d stocks, two passes: %.3f s, %.0f stock visits/s, %.0f requests/s, peak RSS %.1f MiB\n",
    s, t, visits / t, requests / t, kib / 1024 }'
measure 4
awk -v s="$STOCKS" -v t="$WALL" -v kib="$PEAK_KIB" 'BEGIN {
  printf "category 4 (主控成本), %d records, two requests: %.3f s wall, peak RSS %.1f MiB\n", s, t, kib / 1024 }'
