# Shared by the end-to-end benchmarks: a sample market in the background and measured CLI runs.
# Source it after setting BIN (the binaries) and WORK (a scratch folder).

MARKET_PID=
cleanup_market() {
  if [ -n "$MARKET_PID" ]; then kill "$MARKET_PID" 2>/dev/null || true; wait "$MARKET_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup_market EXIT

# Starts the sample market with the given options; its settings land in $WORK/market.ini.
start_market() { # market options...
  "$BIN/haldrun-sample-market" --port 0 --write-settings "$WORK/market.ini" "$@" >"$WORK/market.out" 2>&1 &
  MARKET_PID=$!
  for _ in $(seq 1 100); do
    if [ -s "$WORK/market.ini" ]; then return 0; fi
    sleep 0.1
  done
  echo "the sample market did not start:" >&2; cat "$WORK/market.out" >&2; exit 1
}

# Stops the market started last, so that another may be started.
stop_market() {
  if [ -n "$MARKET_PID" ]; then kill "$MARKET_PID" 2>/dev/null || true; wait "$MARKET_PID" 2>/dev/null || true; fi
  MARKET_PID=
  rm -f "$WORK/market.ini"
}

market_setting() { sed -n "s/^$1=//p" "$WORK/market.ini" | tr -d '\r'; }

# Runs haldrun-cli with the given arguments against the market; sets WALL (seconds), PEAK_KIB and STATUS.
# SETTINGS names another settings file than the market's own. Each run has a store of its own, so
# nothing it measures was answered from an earlier run's values; a --set StorePath=… among the
# arguments comes later and wins.
MEASURED_RUNS=0
measure_cli() { # cli arguments...
  local start end settings=${SETTINGS:-$WORK/market.ini}
  MEASURED_RUNS=$((MEASURED_RUNS + 1))
  local own="StorePath=$WORK/run-$MEASURED_RUNS.sqlite"
  start=$(date +%s%N)
  STATUS=0
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$WORK/time" "$BIN/haldrun-cli" run --settings "$settings" --quiet --set "$own" "$@" \
      >"$WORK/messages" || STATUS=$?
    PEAK_KIB=$(tail -n 1 "$WORK/time")
  else
    # Without GNU time, poll the high-water mark of the resident set while the run lasts.
    "$BIN/haldrun-cli" run --settings "$settings" --quiet --set "$own" "$@" >"$WORK/messages" &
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
    echo "haldrun-cli $* ended with status $STATUS:" >&2; cat "$WORK/messages" >&2
  fi
}
