#!/usr/bin/env bash
# The checks that read "today" under other clocks: for each date the sample market and haldrun-cli
# run under faketime (both follow the clock, as they do by default), and
#   - `probe` against the current profile exits 0 (it asks for the periods a run would read);
#   - `run --category all --export` exits 0 on day 0 and again on day 3 of the market's schedule,
#     in both profiles, and no category's file is empty (category 9 on day 3, once it has changes);
#   - the current profile's category 6 names coming unlocks, none before the date.
# usage: tools/dates.sh BIN_DIR [DATE...]   (default 2027-01-04 2027-04-01 2027-07-15 2027-12-31)
# The environment may change the defaults: DATES_STOCKS=300 DATES_DIR=out/dates
set -euo pipefail
export LC_ALL=C
BIN=${1:?usage: tools/dates.sh BIN_DIR [DATE...]}
shift
DATES=("$@")
if [ ${#DATES[@]} -eq 0 ]; then DATES=(2027-01-04 2027-04-01 2027-07-15 2027-12-31); fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
STOCKS=${DATES_STOCKS:-300}
DIR=${DATES_DIR:-$ROOT/out/dates}
command -v faketime >/dev/null || { echo "tools/dates.sh needs faketime (./haldrun.sh deps)" >&2; exit 2; }
# Only the wall clock moves; timeouts and pacing keep the real monotonic clock.
export FAKETIME_DONT_FAKE_MONOTONIC=1

MARKET=
stop_market() {
  if [ -n "$MARKET" ]; then kill "$MARKET" 2>/dev/null || true; wait "$MARKET" 2>/dev/null || true; fi
  MARKET=
}
trap stop_market EXIT

# 10:00 UTC is 18:00 in Beijing: the same calendar day, an evening.
at() { faketime "$DATE 10:00:00" "$@"; }

start_market() { # ini, market options...
  local ini=$1; shift
  rm -f "$ini"
  at "$BIN/haldrun-sample-market" --port 0 --stocks "$STOCKS" --write-settings "$ini" "$@" >"$ini.out" 2>&1 &
  MARKET=$!
  for _ in $(seq 1 200); do
    if [ -s "$ini" ]; then return 0; fi
    sleep 0.1
  done
  echo "the sample market did not start:" >&2; cat "$ini.out" >&2; exit 1
}

failed=0
fail() { echo "  FAILED: $*"; failed=1; }

# One evening: every category exported; each file must hold lines.
evening() { # profile, day, work
  local profile=$1 day=$2 work=$3 status=0
  start_market "$work/market.ini" --profile "$profile" --day "$day"
  # The store of the first evening stays, so category 9 sees the changes of day 3.
  mkdir -p "$work/day$day"
  at "$BIN/haldrun-cli" run --category all --export "$work/day$day" --settings "$work/market.ini" \
    --set "StorePath=$work/store.sqlite" --quiet >"$work/day$day.messages" 2>&1 || status=$?
  stop_market
  [ "$status" -eq 0 ] || fail "$profile day $day: run exit $status: $(head -n 3 "$work/day$day.messages" | tr '\n' ' ')"
  local summary="" file lines
  for file in "$work/day$day"/*.txt; do
    lines=$(wc -l <"$file")
    summary+=" $(basename "$file" .txt)=$lines"
    if [ "$lines" -eq 0 ]; then
      # Category 9 writes changes only: none on the first evening is right.
      if [ "$day" -eq 0 ] && [ "$(basename "$file")" = 近期变化.txt ]; then continue; fi
      fail "$profile day $day: $(basename "$file") is empty"
    fi
  done
  echo "  $profile day $day: exit $status;$summary"
  if [ "$profile" = current ] && [ -f "$work/day$day/限售解禁.txt" ]; then
    local coming past
    coming=$(awk -F'|' '$3 == 221 && $4 ~ /^20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/' "$work/day$day/限售解禁.txt" | wc -l)
    past=$(awk -F'|' -v today="$DATE" '$3 == 221 && $4 ~ /^20[0-9][0-9]-/ && $4 < today' "$work/day$day/限售解禁.txt" | wc -l)
    echo "    category 6: $coming stocks with a coming unlock, $past before $DATE"
    if [ "$coming" -eq 0 ] || [ "$past" -ne 0 ]; then fail "$profile day $day: category 6 unlocks"; fi
  fi
}

for DATE in "${DATES[@]}"; do
  echo "== $DATE"
  work=$DIR/$DATE
  rm -rf "$work"
  mkdir -p "$work"
  start_market "$work/probe.ini" --profile current
  status=0
  at "$BIN/haldrun-cli" probe --settings "$work/probe.ini" >"$work/probe.txt" 2>&1 || status=$?
  stop_market
  [ "$status" -eq 0 ] || fail "probe exit $status: $(cat "$work/probe.txt")"
  echo "  probe: exit $status; $(grep -o 'RPT_[A-Z0-9_]* 20[0-9-]*' "$work/probe.txt" | tr '\n' ' ')"
  for profile in current legacy; do
    mkdir -p "$work/$profile"
    evening "$profile" 0 "$work/$profile"
    evening "$profile" 3 "$work/$profile"
  done
done
if [ "$failed" -ne 0 ]; then echo "dates: FAILED"; exit 1; fi
echo "dates: ok"
