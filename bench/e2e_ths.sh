#!/usr/bin/env bash
# End-to-end benchmark of category 2 (主营业务): a whole haldrun-cli run against the sample market
# on loopback with no latency and no pauses, side by side with the loopback limit: curl fetching
# the same company pages over one kept-alive connection.
#   Target: the run reaches at least half the loopback limit, at most 64 MiB peak resident memory.
# Usage: bench/e2e_ths.sh BIN_DIR [STOCKS]     (BENCH_STRICT=1: exit 1 when a target is missed)
set -euo pipefail
BIN=${1:?usage: e2e_ths.sh BIN_DIR [STOCKS]}
STOCKS=${2:-5400}
WORK=$(mktemp -d)
# shellcheck source=lib/market_run.sh
source "$(dirname "$0")/lib/market_run.sh"

start_market --stocks "$STOCKS"
THS=$(market_setting ThsF10Host)
QUOTES=$(market_setting QuoteListHost)
TOKEN=$(market_setting QuoteListToken)

now_ns() { date +%s%N; }
seconds_since() { awk -v ns=$(($(now_ns) - $1)) 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# The run: wall time and peak resident memory.
measure_cli --category 2 --set PauseMilliseconds=0
RUN_SECONDS=$WALL
if [ "$STATUS" -ne 0 ]; then exit 1; fi

# The loopback limit: the same pages, one curl, one connection, nothing done with the bodies.
LIMIT_SECONDS=
if command -v curl >/dev/null; then
  curl -s "http://$QUOTES//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)&sortRule=1&page=1&pageSize=$STOCKS&token=$TOKEN" |
    grep -o '"[0-9],[^,]*' | cut -d, -f2 |
    awk -v host="$THS" '{ printf "url = \"http://%s/%s/company.html\"\n", host, $0 }' >"$WORK/urls"
  PAGES=$(grep -c '^url' "$WORK/urls")
  start=$(now_ns)
  curl -s -K "$WORK/urls" >/dev/null
  LIMIT_SECONDS=$(seconds_since "$start")
else
  echo "curl not found: no loopback limit measured" >&2
fi

awk -v s="$STOCKS" -v t="$RUN_SECONDS" -v kib="$PEAK_KIB" -v lt="${LIMIT_SECONDS:-0}" -v pages="${PAGES:-0}" \
  -v strict="${BENCH_STRICT:-0}" 'BEGIN {
  rate = s / t
  printf "category 2 (主营业务), %d stocks: %.3f s, %.0f stocks/s, peak RSS %.1f MiB\n", s, t, rate, kib / 1024
  missed = kib > 64 * 1024
  if (lt > 0) {
    limit = pages / lt
    printf "loopback limit (curl, one connection, %d company pages): %.3f s, %.0f pages/s\n", pages, lt, limit
    printf "run / limit: %.2f (target >= 0.50); peak RSS target <= 64 MiB\n", rate / limit
    missed = missed || rate < limit / 2
  }
  if (missed) { print "TARGET MISSED"; if (strict) exit 1 }
}'
