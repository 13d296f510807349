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
setting() { sed -n "s/^$1=//p" "$WORK/market.ini" | tr -d '\r'; }
THS=$(setting ThsF10Host)
QUOTES=$(setting QuoteListHost)
TOKEN=$(setting QuoteListToken)

now_ns() { date +%s%N; }
seconds_since() { awk -v ns=$(($(now_ns) - $1)) 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# The run: wall time and peak resident memory.
start=$(now_ns)
STATUS=0
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f '%M' -o "$WORK/time" "$BIN/haldrun-cli" run --category 2 --settings "$WORK/market.ini" \
    --set PauseMilliseconds=0 --quiet >"$WORK/messages" || STATUS=$?
  PEAK_KIB=$(tail -n 1 "$WORK/time")
else
  # Without GNU time, poll the high-water mark of the resident set while the run lasts.
  "$BIN/haldrun-cli" run --category 2 --settings "$WORK/market.ini" --set PauseMilliseconds=0 --quiet \
    >"$WORK/messages" &
  pid=$!
  PEAK_KIB=0
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    if [ -n "$hwm" ]; then PEAK_KIB=$hwm; fi
    sleep 0.05
  done
  wait "$pid" || STATUS=$?
fi
RUN_SECONDS=$(seconds_since "$start")
if [ "$STATUS" -ne 0 ]; then
  echo "haldrun-cli ended with status $STATUS:" >&2; cat "$WORK/messages" >&2; exit 1
fi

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
