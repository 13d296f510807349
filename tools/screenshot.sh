#!/usr/bin/env bash
# Renders the window under Xvfb into docs/screenshots/: idle, a category-2 run in progress
# (the sample market answers slowly enough to catch it), the completion message, 「采集全部类别」
# under way and its summary after 「停止采集」, the menu, 「数据状况」, 「近期变化」 with a stock's
# holder-count history and, where a close request opens it, the exit confirmation. The store is
# filled first by four evenings of the market (days 0 to 3) through haldrun-cli, so that the
# views have history to show. Usage: bash tools/screenshot.sh BIN_DIR
set -euo pipefail
bin=$1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
out="$ROOT/docs/screenshots"
mkdir -p "$out" "$ROOT/out"

ini="$ROOT/out/sample-market-screenshot.ini"
log="$ROOT/out/sample-market-screenshot.out"
store="$ROOT/out/screenshot-store.sqlite"
rm -f "$store" "$store-wal" "$store-shm"
# One port for every evening (the first market picks it): the stored values' source stays the
# same, so they are compared.
port=0
MARKET_PID=
trap 'if [ -n "$MARKET_PID" ]; then kill "$MARKET_PID" 2>/dev/null || true; fi' EXIT
start_market() {
  rm -f "$ini"
  "$bin/haldrun-sample-market" --port "$port" --write-settings "$ini" --stocks 300 "$@" >"$log" 2>&1 &
  MARKET_PID=$!
  for _ in $(seq 1 100); do
    if grep -q "listening on" "$log" 2>/dev/null && [ -s "$ini" ]; then break; fi
    sleep 0.1
  done
  if ! [ -s "$ini" ]; then echo "the sample market did not start:" >&2; cat "$log" >&2; exit 1; fi
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$log" | head -n 1)
  printf 'StorePath=%s\nMainBusinessRefreshDays=0\nConceptRefreshDays=0\n' "$store" >>"$ini"
}
stop_market() { kill "$MARKET_PID" 2>/dev/null || true; wait "$MARKET_PID" 2>/dev/null || true; MARKET_PID=; }
for day in 0 1 2 3; do
  start_market --day "$day"
  "$bin/haldrun-cli" run --category 1,5,6,8 --settings "$ini" --quiet >/dev/null || true
  stop_market
done
start_market --day 3 --latency-ms 25

tmp="$ROOT/out/screenshots.tmp"
rm -rf "$tmp"
mkdir -p "$tmp"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1000x620x24" \
  "$bin/haldrun" --settings "$ini" --screenshots "$tmp"
for f in "$tmp"/*.png; do
  mv -f "$f" "$out/"
  echo "wrote docs/screenshots/$(basename "$f")"
done
rm -rf "$tmp"
