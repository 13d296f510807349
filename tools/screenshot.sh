#!/usr/bin/env bash
# Renders the window under Xvfb into docs/screenshots/: idle, a category-2 run in progress
# (the sample market answers slowly enough to catch it), the completion message, 「采集全部类别」
# under way and its summary after 「停止采集」, the menu, 「数据状况」, 「近期变化」 with a stock's
# holder-count history, the evening's dialogs (TDX folder, evening run, settings) and, where a
# close request opens it, the exit confirmation. The store is filled first by four evenings of the
# market (days 0 to 3) through haldrun-cli, so that the views have history to show.
# Usage: bash tools/screenshot.sh BIN_DIR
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
# A home of its own: two TDX installs for 「通达信文件夹…」 to find, a store that starts empty,
# and no crontab line of the real user's.
home="$ROOT/out/screenshot-home"
rm -rf "$home"
for install in new_tdx:2027-01-04T19:40 zd_zsone:2026-12-30T19:05; do
  mkdir -p "$home/${install%%:*}/T0002/signals"
  touch -d "${install#*:}" "$home/${install%%:*}/T0002/signals/extern_user.txt"
done
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1000x620x24" "$bin/haldrun" --settings "$ini" --screenshots "$tmp"
for f in "$tmp"/*.png; do
  mv -f "$f" "$out/"
  echo "wrote docs/screenshots/$(basename "$f")"
done
rm -rf "$tmp"
