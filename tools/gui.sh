#!/usr/bin/env bash
# Starts the window: bash tools/gui.sh BIN_DIR [--sample] [haldrun options...]
# --sample first starts the sample market on a free port and points the window at it;
# SAMPLE_MARKET_ARGS overrides how the market is started (default: the whole market, 5 ms a request).
set -euo pipefail
bin=$1
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)

sample=0
args=()
for arg in "$@"; do
  if [ "$arg" = "--sample" ]; then sample=1; else args+=("$arg"); fi
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no desktop to show the window on (DISPLAY is not set); try: xvfb-run -a ./haldrun.sh gui, or ./haldrun.sh screenshot" >&2
  exit 1
fi

MARKET_PID=
cleanup() { if [ -n "$MARKET_PID" ]; then kill "$MARKET_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT

if [ "$sample" = 1 ]; then
  mkdir -p "$ROOT/out"
  ini="$ROOT/out/sample-market-gui.ini"
  log="$ROOT/out/sample-market-gui.out"
  rm -f "$ini"
  # shellcheck disable=SC2086
  "$bin/haldrun-sample-market" --port 0 --write-settings "$ini" ${SAMPLE_MARKET_ARGS:---stocks 5400 --latency-ms 5} \
    >"$log" 2>&1 &
  MARKET_PID=$!
  for _ in $(seq 1 100); do
    if grep -q "listening on" "$log" 2>/dev/null && [ -s "$ini" ]; then break; fi
    sleep 0.1
  done
  if ! [ -s "$ini" ]; then echo "the sample market did not start:" >&2; cat "$log" >&2; exit 1; fi
  echo "sample market: $(grep -o 'listening on.*' "$log")" >&2
  args+=(--settings "$ini")
fi

status=0
"$bin/haldrun" "${args[@]}" || status=$?
exit $status
