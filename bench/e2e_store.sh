#!/usr/bin/env bash
# End-to-end benchmark of the durable store: whole haldrun-cli runs against the sample market on
# loopback (legacy profile, no latency, no pauses).
#   - categories 2 and 5 with an empty store, against the same runs of a build without the store
#     (BASE_BIN_DIR; medians of ROUNDS interleaved rounds, default 7). Target: the store adds at most 5 %.
#   - a second category-2 run within the refresh ages: only the stock-list requests (the market's log).
#   - peak resident memory of every run. Target: at most 64 MiB.
#   - kill -9 at a random point of a category-2 run, then the same command again: the export equals
#     an uninterrupted run's byte for byte; the requests of both beyond one run are counted.
# Usage: bench/e2e_store.sh BIN_DIR [STOCKS] [BASE_BIN_DIR]
set -euo pipefail
BIN=${1:?usage: e2e_store.sh BIN_DIR [STOCKS] [BASE_BIN_DIR]}
STOCKS=${2:-5400}
BASE=${3:-}
WORK=$(mktemp -d)
# shellcheck source=lib/market_run.sh
source "$(dirname "$0")/lib/market_run.sh"

start_market --stocks "$STOCKS" --log "$WORK/requests.log"
# A build without the store knows no StorePath.
grep -v '^StorePath=' "$WORK/market.ini" >"$WORK/base.ini"
requests() { wc -l <"$WORK/requests.log"; }

# One run of BIN_DIR's haldrun-cli with its settings file; sets WALL (s) and PEAK_KIB.
run_with() { # bin settings cli-arguments...
  local bin=$1 ini=$2 start end
  shift 2
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$WORK/time" "$bin/haldrun-cli" run --settings "$ini" --quiet "$@" >"$WORK/messages"
  end=$(date +%s%N)
  PEAK_KIB=$(tail -n 1 "$WORK/time")
  WALL=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
}

# Called in $(...): a name of its own from the clock, not a counter.
fresh_store() { echo "StorePath=$WORK/store-$(date +%s%N).sqlite"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ROUNDS rounds, each of the three kinds one after another, so a change in the machine's load
# touches them alike: --refresh all over a store the category has filled (every stock fetched and
# written again), a new empty store, and the build without the store. Medians of wall time.
ROUNDS=${ROUNDS:-7}
for category in 2 5; do
  STORE=$(fresh_store)
  run_with "$BIN" "$WORK/market.ini" --category "$category" --set "$STORE"
  : >"$WORK/filled"; : >"$WORK/empty"; : >"$WORK/base"
  PEAK=0
  for _ in $(seq 1 "$ROUNDS"); do
    run_with "$BIN" "$WORK/market.ini" --category "$category" --set "$STORE" --refresh all
    echo "$WALL" >>"$WORK/filled"
    if [ "$PEAK_KIB" -gt "$PEAK" ]; then PEAK=$PEAK_KIB; fi
    run_with "$BIN" "$WORK/market.ini" --category "$category" --set "$(fresh_store)"
    echo "$WALL" >>"$WORK/empty"
    if [ "$PEAK_KIB" -gt "$PEAK" ]; then PEAK=$PEAK_KIB; fi
    if [ -n "$BASE" ]; then
      run_with "$BASE" "$WORK/base.ini" --category "$category"
      echo "$WALL" >>"$WORK/base"
      BASE_PEAK=$PEAK_KIB
    fi
  done
  FILLED=$(median <"$WORK/filled")
  EMPTY=$(median <"$WORK/empty")
  WITHOUT=$( [ -n "$BASE" ] && median <"$WORK/base" || echo 0)
  awk -v c="$category" -v s="$STOCKS" -v r="$ROUNDS" -v f="$FILLED" -v e="$EMPTY" -v b="$WITHOUT" -v k="$PEAK" \
    -v bk="${BASE_PEAK:-0}" 'BEGIN {
    printf "category %d, %d stocks, median of %d: --refresh all over a filled store %.3f s, an empty store %.3f s, peak %.1f MiB", c, s, r, f, e, k / 1024
    if (b > 0) printf "; without the store %.3f s (peak %.1f MiB): %+.1f %% and %+.1f %% (target <= +5 %%)", b, bk / 1024, (f / b - 1) * 100, (e / b - 1) * 100
    printf "\n" }'
done

# The daily run: a first run fills the store, the second, within the refresh ages, asks only for the list.
STORE=$(fresh_store)
run_with "$BIN" "$WORK/market.ini" --category 2 --set "$STORE"
before=$(requests)
run_with "$BIN" "$WORK/market.ini" --category 2 --set "$STORE"
echo "category 2 again within MainBusinessRefreshDays: $(($(requests) - before)) requests (the stock list: 2), $WALL s, peak $((PEAK_KIB / 1024)) MiB; $(head -n 1 "$WORK/messages")"

# kill -9 at a random point of a run, then continue.
run_with "$BIN" "$WORK/market.ini" --category 2 --set "$(fresh_store)" --export "$(mkdir -p "$WORK/whole" && echo "$WORK/whole")"
RUN_MS=$(awk -v w="$WALL" 'BEGIN { printf "%d", w * 1000 }')
ONE_RUN=$((STOCKS + 2))
STORE=$(fresh_store)
mkdir -p "$WORK/continued"
KILL_MS=$((RUN_MS / 10 + RANDOM % (RUN_MS * 8 / 10 + 1)))
before=$(requests)
"$BIN/haldrun-cli" run --settings "$WORK/market.ini" --quiet --category 2 --set "$STORE" >/dev/null &
pid=$!
sleep "$(awk -v ms="$KILL_MS" 'BEGIN { printf "%.3f", ms / 1000 }')"
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
killed=$(($(requests) - before))
run_with "$BIN" "$WORK/market.ini" --category 2 --set "$STORE" --export "$WORK/continued"
both=$(($(requests) - before))
if cmp -s "$WORK/whole/主营业务.txt" "$WORK/continued/主营业务.txt"; then same="byte-identical"; else same="DIFFERENT"; fi
echo "kill -9 after $KILL_MS ms of a ${RUN_MS} ms run ($killed requests), then continued: export $same to an uninterrupted run's;" \
  "requests of both $both, one run $ONE_RUN, beyond it $((both - ONE_RUN)) (the second list: 2); $(head -n 1 "$WORK/messages")"
