#!/usr/bin/env bash
# End-to-end benchmark of the current profile at the DEFAULT pacing (EastMoney 500 ms a request,
# THS 1.5 s, each plus jitter): requests and wall time of every category on the sample market.
#   categories 4 to 8: whole runs over STOCKS stocks (Beijing among them)
#   categories 1 to 3: runs over THS_STOCKS stocks, extrapolated to STOCKS (one page per stock and pass)
# Every run has a store of its own (measure_cli), so no page is answered from an earlier run's.
# Usage: bench/e2e_current.sh BIN_DIR [STOCKS] [THS_STOCKS]
set -euo pipefail
BIN=${1:?usage: e2e_current.sh BIN_DIR [STOCKS] [THS_STOCKS]}
STOCKS=${2:-5400}
THS_STOCKS=${3:-20}
WORK=$(mktemp -d)
# shellcheck source=lib/market_run.sh
source "$(dirname "$0")/lib/market_run.sh"

# Only the hosts of the market: every pacing setting keeps its default.
default_settings() {
  {
    echo "SourceProfile=current"
    grep -E '^(DatacenterHost|Push2Host|ThsF10Host)=' "$WORK/market.ini"
  } >"$WORK/default.ini"
}

logged() { tr -d '\0' <"$WORK/requests.log" | grep -c . || true; }

# Runs one category; sets REQUESTS and WALL.
run_category() { # category
  local before
  before=$(logged)
  SETTINGS="$WORK/default.ini" measure_cli --category "$1"
  REQUESTS=$(($(logged) - before))
  if [ "$STATUS" -ne 0 ]; then exit 1; fi
}

start_market --profile current --stocks "$STOCKS" --log "$WORK/requests.log"
default_settings
BEIJING=
if command -v curl >/dev/null; then
  BEIJING=$(curl -s "http://$(market_setting Push2Host)/api/qt/clist/get?pn=1&pz=1&po=1&np=1&fltt=2&invt=2&fid=f12&fs=m:0+t:81+s:2048&fields=f12" |
    sed -n 's/.*"total":\([0-9]*\).*/\1/p')
fi
echo "current profile, default pacing, sample market of $STOCKS stocks${BEIJING:+ ($BEIJING Beijing)}"
for category in 4 5 6 7 8; do
  run_category "$category"
  printf 'category %d: %d requests, %.1f s\n' "$category" "$REQUESTS" "$WALL"
  if [ "$category" -eq 4 ]; then STOCK_LIST_REQUESTS=$REQUESTS; fi
done
# What a THS run over the whole market starts with: the stock list and the Beijing quote list.
BEIJING_PAGES=$(tr -d '\0' <"$WORK/requests.log" | grep -o 'clist/get?pn=[0-9]*&pz=200' | sort -u | wc -l)
LIST_REQUESTS=$((STOCK_LIST_REQUESTS + BEIJING_PAGES))
stop_market

start_market --profile current --stocks "$THS_STOCKS" --log "$WORK/requests.log"
default_settings
for category in 2 3 1; do
  run_category "$category"
  passes=$([ "$category" -eq 1 ] && echo 2 || echo 1)
  awk -v c="$category" -v r="$REQUESTS" -v t="$WALL" -v n="$THS_STOCKS" -v s="$STOCKS" -v p="$passes" \
    -v list="$LIST_REQUESTS" 'BEGIN {
    pages = n * p; universe = r - pages
    # Fewer requests than pages: some were answered without the site (a store), so no estimate.
    if (universe < 0) {
      printf "category %d over %d stocks: %d requests for %d pages: answered in part from the store, no estimate\n", c, n, r, pages
      exit
    }
    each = t / pages
    printf "category %d over %d stocks: %d requests (%d for the lists), %.1f s, %.2f s a page;", c, n, r, universe, t, each
    printf " for %d stocks: %d requests, about %.1f h\n", s, list + s * p, (s * p * each) / 3600 }'
done
