#!/usr/bin/env bash
# The store over a month and over a full market (sample market on loopback, no pauses):
#   - a month of 22 weekday evenings of `run --category all` with a moved clock (e2e_month): THS
#     pages and EastMoney requests per evening, their maximum and median, the minutes at the
#     default pacing, the store's size after the month. Target: no evening after the first above
#     1.15 × (STOCKS/5 + STOCKS/21) THS pages (1,540 at 5,400 stocks) or 200 EastMoney requests.
#   - a full-market run of every category with `--refresh all`, so every category asks every
#     stock: over an empty store against over a filled one (every value replaced; medians of
#     ROUNDS interleaved rounds, default 3), and the peak resident memory of each; and the same run
#     without `--refresh all` over an empty store (categories 2 and 3 take category 1's pages).
#     Target: at most 5 % apart, at most 64 MiB.
#   - the store after category 2 against a server whose company pages hold a 2 MB main business
#     (bench_hostile_pages). Target: at most 64 MiB.
# Usage: bench/e2e_month.sh BIN_DIR [STOCKS]   (default 5400; MONTH=0 leaves the month out)
set -euo pipefail
BIN=${1:?usage: e2e_month.sh BIN_DIR [STOCKS]}
STOCKS=${2:-5400}
WORK=$(mktemp -d)
# shellcheck source=lib/market_run.sh
source "$(dirname "$0")/lib/market_run.sh"

if [ "${MONTH:-1}" != 0 ]; then "$BIN/e2e_month" "$STOCKS" current 2>/dev/null; fi

start_market --profile current --stocks "$STOCKS"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
FILLED="StorePath=$WORK/filled.sqlite"
measure_cli --category all --set "$FILLED"
ROUNDS=${ROUNDS:-3}
: >"$WORK/empty.s"; : >"$WORK/filled.s"
PEAK_EMPTY=0; PEAK_FILLED=0
for round in $(seq 1 "$ROUNDS"); do
  measure_cli --category all --set "StorePath=$WORK/empty-$round.sqlite" --refresh all
  echo "$WALL" >>"$WORK/empty.s"
  if [ "$PEAK_KIB" -gt "$PEAK_EMPTY" ]; then PEAK_EMPTY=$PEAK_KIB; fi
  measure_cli --category all --set "$FILLED" --refresh all
  echo "$WALL" >>"$WORK/filled.s"
  if [ "$PEAK_KIB" -gt "$PEAK_FILLED" ]; then PEAK_FILLED=$PEAK_KIB; fi
done
measure_cli --category all --set "StorePath=$WORK/shared.sqlite"
SHARED=$WALL
SHARED_PEAK=$PEAK_KIB
awk -v s="$STOCKS" -v r="$ROUNDS" -v e="$(median <"$WORK/empty.s")" -v sh="$SHARED" -v sp="$SHARED_PEAK" -v f="$(median <"$WORK/filled.s")" \
  -v pe="$PEAK_EMPTY" -v pf="$PEAK_FILLED" -v bytes="$(stat -c %s "$WORK/filled.sqlite")" 'BEGIN {
  printf "\nrun --category all --refresh all, %d stocks, median of %d: over an empty store %.2f s (peak %.1f MiB), over a filled store %.2f s (peak %.1f MiB): %+.1f %%; the store %.1f MiB\n", s, r, e, pe / 1024, f, pf / 1024, (f / e - 1) * 100, bytes / 1048576
  printf "run --category all over an empty store (pages shared by kind): %.2f s, peak %.1f MiB\n", sh, sp / 1024 }'
stop_market

# A server that sends 2 MB texts.
"$BIN/bench_hostile_pages" serve "$WORK/port" legacy-texts "$STOCKS" &
HOSTILE_PID=$!
for _ in $(seq 1 100); do if [ -s "$WORK/port" ]; then break; fi; sleep 0.1; done
host="127.0.0.1:$(cat "$WORK/port")"
printf 'SourceProfile=legacy\nQuoteListHost=%s\nThsF10Host=%s\nPauseMilliseconds=0\nStorePath=%s\n' \
  "$host" "$host" "$WORK/hostile.sqlite" >"$WORK/hostile.ini"
SETTINGS=$WORK/hostile.ini measure_cli --category 2 --set "StorePath=$WORK/hostile.sqlite"
kill "$HOSTILE_PID"; wait "$HOSTILE_PID" 2>/dev/null || true
awk -v s="$STOCKS" -v w="$WALL" -v p="$PEAK_KIB" -v bytes="$(stat -c %s "$WORK/hostile.sqlite")" 'BEGIN {
  printf "category 2 against 2 MB main-business texts, %d stocks: %.1f s, peak %.1f MiB, the store %.1f MiB\n", s, w, p / 1024, bytes / 1048576 }'
