#!/usr/bin/env bash
# Soak: every category over a full market whose per-stock answers fail at a given rate, in
# every way the sample market knows (error pages, resets, silence, bodies cut short, garbage),
# behind jittered latency. For each category it checks that
#   - the run ends, completes, and takes no longer than its silent requests and latency explain;
#   - the failures the completion message reports are the failed requests in the market's log;
#   - the export holds, stock by stock and pass by pass, what a clean run exports, except for
#     exactly the visits the market failed, which hold what a failed request leaves;
#   - the row count is the one the categories promise (N, 2N or 4N; category 5 per holder;
#     category 4 of the current profile N less the Beijing stocks, which its report lacks).
# The current profile (today's sites, the default) meets more: datacenter answers busy (9701) at
# a rate, and one ban of each source in the middle of the run (THS: a 403 or a verification
# page; EastMoney: a closed connection), with every pause and interval at 0. There it also
# checks that each ban came once and was waited out, and that every busy answer was asked again
# until it answered, so that busy answers cost no stock.
# The categories run side by side, each against a market of its own; with `both` the two
# profiles run side by side as well.
#
# usage: tools/soak.sh BIN_DIR [current|legacy|both]   (haldrun-cli and haldrun-sample-market;
#        default current)
# The environment may change the defaults:
#   SOAK_STOCKS=5400 SOAK_FAIL_RATE=0.1 SOAK_FAIL_KINDS=all SOAK_LATENCY_MS=2 SOAK_JITTER_MS=8
#   SOAK_SEED=20240901 SOAK_CATEGORIES="1 2 3 4 5 6 7 8" SOAK_DIR=out/soak
#   SOAK_TIMEOUT_S=15; current profile: SOAK_BUSY_RATE=0.1 SOAK_BANS=1 (0: no bans)
set -euo pipefail
export LC_ALL=C  # exports are GBK: compare bytes

BIN=${1:?usage: tools/soak.sh BIN_DIR [current|legacy|both]}
case "${2:-current}" in
  current | legacy) PROFILES=${2:-current} ;;
  both) PROFILES="current legacy" ;;
  *) echo "usage: tools/soak.sh BIN_DIR [current|legacy|both]" >&2; exit 2 ;;
esac
ROOT=$(cd "$(dirname "$0")/.." && pwd)
STOCKS=${SOAK_STOCKS:-5400}
FAIL_RATE=${SOAK_FAIL_RATE:-0.1}
FAIL_KINDS=${SOAK_FAIL_KINDS:-all}
LATENCY_MS=${SOAK_LATENCY_MS:-2}
JITTER_MS=${SOAK_JITTER_MS:-8}
SEED=${SOAK_SEED:-20240901}
CATEGORIES=${SOAK_CATEGORIES:-1 2 3 4 5 6 7 8}
DIR=${SOAK_DIR:-$ROOT/out/soak}
BUSY_RATE=${SOAK_BUSY_RATE:-0.1}
BANS=${SOAK_BANS:-1}
# A request that gets no answer is given up after RequestTimeoutSeconds (15 s) without progress;
# a silent answer holds the connection a little longer than that. A shorter time-out makes a
# quick soak: SOAK_TIMEOUT_S=2.
CLIENT_IDLE_S=${SOAK_TIMEOUT_S:-15}
SILENCE_MS=$((CLIENT_IDLE_S * 1000 + 500))

mkdir -p "$DIR"

# Starts a market in the background; sets MARKET to its pid and writes its INI to $1.
MARKET=
start_market() { # ini, out, extra args...
  local ini=$1 out=$2; shift 2
  rm -f "$ini"
  "$BIN/haldrun-sample-market" --port 0 --stocks "$STOCKS" --seed "$SEED" --write-settings "$ini" "$@" >"$out" 2>&1 &
  MARKET=$!
  for _ in $(seq 1 300); do
    if grep -q "listening on" "$out" 2>/dev/null && [ -s "$ini" ]; then return 0; fi
    if ! kill -0 "$MARKET" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "the sample market did not start:" >&2; cat "$out" >&2; return 1
}

stop_market() {
  if [ -n "$MARKET" ]; then kill "$MARKET" 2>/dev/null || true; wait "$MARKET" 2>/dev/null || true; fi
  MARKET=
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# The Beijing stocks of the market at $1 (host:port): push2's total of the Beijing board.
beijing_count() { # host
  local host=${1%:*} port=${1##*:} answer
  exec 3<>"/dev/tcp/$host/$port"
  printf 'GET /api/qt/clist/get?pn=1&pz=1&po=1&np=1&fltt=2&invt=2&fid=f12&fs=m:0+t:81+s:2048&fields=f12 HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$1" >&3
  answer=$(cat <&3)
  exec 3<&-
  grep -o '"total":[0-9]*' <<<"$answer" | grep -o '[0-9]*$'
}

# One category of one profile: a clean run for reference, then the faulted run; results in
# $DIR/PROFILE/cN/. Each run has a store of its own (beside its INI), so the faulted run starts
# empty and exports only what it collected.
soak_category() { # profile, category
  local p=$1 c=$2 d="$DIR/$1/c$2"
  rm -rf "$d"; mkdir -p "$d/clean" "$d/faulted" "$d/clean-market" "$d/faulted-market"
  trap stop_market EXIT

  start_market "$d/clean-market/market.ini" "$d/clean-market.out" --profile "$p" --log "$d/clean-market.log"
  local status=0
  "$BIN/haldrun-cli" run --category "$c" --export "$d/clean" --settings "$d/clean-market/market.ini" --quiet \
    --set "RequestTimeoutSeconds=$CLIENT_IDLE_S" \
    >"$d/clean.stdout" 2>"$d/clean.stderr" || status=$?
  # What the clean run asked of each source sets the middle of the faulted run for its bans.
  local ths eastmoney beijing=0
  ths=$(grep -c -E '\.html' "$d/clean-market.log" || true)
  eastmoney=$(grep -c -E '^/+api/' "$d/clean-market.log" || true)
  if [ "$p" = current ]; then beijing=$(beijing_count "$(sed -n 's/^listening on //p' "$d/clean-market.out")"); fi
  stop_market
  if [ "$status" -ne 0 ]; then echo "$p category $c: the clean run ended with status $status" >&2; return 1; fi

  local extra=()
  if [ "$p" = current ]; then
    extra+=(--busy-rate "$BUSY_RATE")
    if [ "$BANS" -ne 0 ]; then
      # A single refusal each: THS is asked again after its ban pause, EastMoney after its cool-down.
      extra+=(--ban-length 1 --eastmoney-ban-at $((eastmoney / 2 + 1)))
      if [ "$ths" -gt 0 ]; then extra+=(--ths-ban-at $((ths / 2 + 1))); fi
      # Category 2 meets a verification page, the others a 403.
      if [ "$c" -eq 2 ]; then extra+=(--ban-page captcha); fi
    fi
  fi
  start_market "$d/faulted-market/market.ini" "$d/faulted-market.out" --profile "$p" \
    --fail-rate "$FAIL_RATE" --fail-kinds "$FAIL_KINDS" --silence-ms "$SILENCE_MS" --latency-ms "$LATENCY_MS" \
    --jitter-ms "$JITTER_MS" --log "$d/market.log" "${extra[@]}"
  local start end
  start=$(now)
  status=0
  # Only a guard against a hang; the time the run may take is checked against the log below.
  timeout 4h "$BIN/haldrun-cli" run --category "$c" --refresh all --export "$d/faulted" \
    --settings "$d/faulted-market/market.ini" --set "RequestTimeoutSeconds=$CLIENT_IDLE_S" --quiet >"$d/faulted.stdout" 2>"$d/faulted.stderr" || status=$?
  end=$(now)
  local alive=1
  kill -0 "$MARKET" 2>/dev/null || alive=0
  stop_market
  echo "$status $alive $(elapsed "$start" "$end") $beijing ${#extra[@]}" >"$d/run"
}

# Compares the faulted run of category $2 of profile $1 with its clean run and the market's log;
# prints one summary line and returns 1 when a check fails.
check_category() { # profile, category
  local p=$1 c=$2 d="$DIR/$1/c$2"
  local status alive seconds beijing extra
  read -r status alive seconds beijing extra <"$d/run"
  local file; file=$(cd "$d/clean" && ls)
  # A run that exported nothing is checked as one that exported no row.
  local exported="$d/faulted/$file"
  [ -f "$exported" ] || exported=/dev/null
  local reported
  reported=$(grep -o '其中 [0-9]* 只' "$d/faulted.stdout" | grep -o '[0-9][0-9]*' || echo 0)
  local bans=0
  if [ "$p" = current ] && [ "$BANS" -ne 0 ]; then bans=1; fi
  awk -v category="$c" -v profile="$p" -v stocks="$STOCKS" -v status="$status" -v alive="$alive" \
      -v reported="$reported" -v seconds="$seconds" -v idle="$CLIENT_IDLE_S" -v latency="$LATENCY_MS" \
      -v jitter="$JITTER_MS" -v beijing="$beijing" -v bans="$bans" -v message="$(head -n 1 "$d/faulted.stdout")" \
      -v nofault="$(printf '该公司暂无限售解禁' | iconv -f UTF-8 -t GBK)" '
    function fail(text) { if (++failures <= 12) print profile " category " category ": " text > "/dev/stderr" }
    # The pass a row belongs to, by its data number (category 5: by where the second pass begins).
    function passOf(code, number) {
      if (category == 1) return number == 3 ? 2 : 1
      if (category >= 6) return (number - 221) % 4 >= 2 ? 2 : 1
      return 1
    }
    # The fields before the text: market and code, and the data number where lines carry one.
    function headLength(line,    k, n, i) {
      n = (category >= 2 && category <= 4) ? 2 : 3
      for (i = 1; i <= length(line); i++) if (substr(line, i, 1) == "|" && ++k == n) return i
      return length(line)
    }
    function lastBar(line,    i) { for (i = length(line); i > 0; i--) if (substr(line, i, 1) == "|") return i; return 0 }
    # The row as a failed request leaves it: the same cells with an empty text (category 6 marks
    # a first row of the first pass as having no unlock data); category 5 writes no row at all.
    function failedForm(line, row, pass) {
      if (category == 5) return ""
      return substr(line, 1, headLength(line)) (category == 6 && pass == 1 && row == 1 ? nofault : "") \
             substr(line, lastBar(line))
    }
    FILENAME == ARGV[2] {  # the market log: target, status, bytes, fault
      requests++
      target = $1
      if (target ~ /\.html$/) site = "ths"
      else if (target ~ /^\/+(api|EM_Finance2014NumericApplication|em_mutisvcexpandinterface)\//) site = "eastmoney"
      else site = "other"
      if ($4 == "ban") { banned[site]++; next }
      if ($4 == "busy") { busy++; unanswered[target] = 1; next }
      if (site == "eastmoney") { eastmoneyRequests++; if ($4 == "-" && $2 == 200) delete unanswered[target] }
      if (target ~ /\/(company|concept)\.html$/) {
        code = target; sub(/^\/+/, "", code); sub(/\/.*/, "", code)
        pass = (category == 1 && target ~ /concept/) ? 2 : 1
        counted = 1  # garbage is no page the readers recognise: the stock fails
        if (++visits[target] > 1) fail("asked for " target " again after an answer")
      } else if (target ~ /ShareholderResearchAjax/) {
        code = target; sub(/.*code=../, "", code)
        pass = ++asked[target]
        counted = 1  # what arrives is loaded as JSON, and garbage is not
      } else next
      perStock++
      if (pass > 2) fail("asked for " target " more than once per pass")
      if ($4 == "-") next
      faults++; kinds[$4]++
      faulted[code SUBSEP pass] = $4
      if (!counted) next
      failedVisits++
      if (!(code in failedCodes)) { failedCodes[code] = 1; failedStocks++ }
      next
    }
    {  # an export line
      code = $2; number = (category >= 2 && category <= 4) ? 0 : $3 + 0
      clean = FILENAME == ARGV[4]
      if (category == 5) {
        if (clean && code < lastCleanCode) cleanPass = 2
        if (!clean && code < lastCode) faultedPass = 2
        pass = clean ? (cleanPass ? cleanPass : 1) : (faultedPass ? faultedPass : 1)
        if (clean) lastCleanCode = code; else lastCode = code
      } else pass = passOf(code, number)
      key = code SUBSEP pass
      if (clean) {
        if (!(key in cleanRows)) keys[++keyCount] = key
        cleanLine[key, ++cleanRows[key]] = $0; cleanTotal++
      } else {
        got[key, ++gotRows[key]] = $0; gotTotal++
      }
    }
    END {
      # How the run ended first: the row by row comparison below may fill the lines shown.
      if (status != 0) fail("the run ended with status " status)
      if (!alive) fail("the market did not survive the run")
      if (message !~ /更新完毕！/) fail("no completion message: " message)
      # A ban comes once a source and is waited out; a busy answer is asked again until it answers.
      if (bans) {
        if (banned["eastmoney"] + 0 != 1) fail("EastMoney banned " banned["eastmoney"] + 0 " times, not once")
        if (banned["ths"] + 0 != (category <= 3 ? 1 : 0)) fail("THS banned " banned["ths"] + 0 " times")
      } else if (banned["eastmoney"] + banned["ths"] > 0) fail("a ban came unasked")
      for (target in unanswered) fail("a busy answer to " target " was never asked again until it answered")

      expectedTotal = 0
      for (k = 1; k <= keyCount; k++) {
        key = keys[k]; split(key, part, SUBSEP)
        isFaulted = key in faulted
        # A later pass that reads a document an earlier pass of this run stored shows that value
        # when its own request fails: what was collected is never replaced by nothing.
        if (isFaulted && part[2] > 1 && gotRows[key] + 0 == cleanRows[key]) {
          same = 1
          for (r = 1; r <= cleanRows[key]; r++) if (got[key, r] != cleanLine[key, r]) same = 0
          if (same) { isFaulted = 0; keptEarlier++ }
        }
        want = 0
        for (r = 1; r <= cleanRows[key]; r++) {
          line = isFaulted ? failedForm(cleanLine[key, r], r, part[2]) : cleanLine[key, r]
          if (line == "") continue
          want++
          if (got[key, want] != line)
            fail("stock " part[1] " pass " part[2] (isFaulted ? " (" faulted[key] ")" : "") " row " want \
                 ": exported [" got[key, want] "], expected [" line "]")
        }
        if (gotRows[key] + 0 != want) fail("stock " part[1] " pass " part[2] ": " gotRows[key] + 0 " rows, expected " want)
        expectedTotal += want
        delete gotRows[key]
      }
      for (key in gotRows) { split(key, part, SUBSEP); fail("stock " part[1] " pass " part[2] " is not in the clean export") }
      for (key in faulted) if (!(key in cleanRows) && category != 5) {
        split(key, part, SUBSEP); fail("the market failed stock " part[1] " pass " part[2] ", which the run never wrote")
      }

      # Rows the categories promise over N stocks (the current stock list has no Beijing rows,
      # and category 4 reads nothing else).
      promised = category == 1 ? 2 * stocks : (category >= 6 ? 4 * stocks : (category == 5 ? expectedTotal : stocks))
      if (category == 4 && profile == "current") {
        if (beijing + 0 <= 0) fail("the market has no Beijing stocks to leave out")
        promised = stocks - beijing
      }
      if (cleanTotal != (category == 5 ? cleanTotal : promised)) fail("the clean run wrote " cleanTotal " rows, not " promised)
      if (gotTotal != promised) fail(gotTotal " rows exported, expected " promised)
      if (reported + 0 != failedVisits + 0)
        fail("the message reports " reported " failed, the market failed " failedVisits " requests the client can tell")
      # Each request takes its latency; each silent one the client time-out on top.
      allowed = perStock * (latency + jitter) / 1000 + kinds["silence"] * (idle + 1) + 60 + requests * 0.02
      if (seconds > allowed) fail("the run took " seconds " s, more than the " allowed " s its faults explain")

      printf "%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d/%d\t%d\t%.0f\t%s\n", profile, category,
             requests, faults, kinds["error"], kinds["reset"], kinds["silence"], kinds["truncate"], kinds["garbage"],
             failedVisits, failedStocks, reported, eastmoneyRequests, busy, banned["ths"], banned["eastmoney"],
             gotTotal, seconds, failures ? "FAIL" : "ok"
      exit failures ? 1 : 0
    }' FS='\t' "$d/market.log" FS='|' "$d/clean/$file" "$exported"
}

echo "soak: profiles $PROFILES, $STOCKS stocks, fail rate $FAIL_RATE ($FAIL_KINDS), latency $LATENCY_MS+$JITTER_MS ms," \
  "categories $CATEGORIES; current: busy rate $BUSY_RATE, bans $([ "$BANS" -ne 0 ] && echo "one per source" || echo none)" >&2
soak_start=$(now)
failed=0
# SOAK_CHECK_ONLY=1 checks the runs already in $DIR again without running them.
if [ -z "${SOAK_CHECK_ONLY:-}" ]; then
  pids=()
  for p in $PROFILES; do
    for c in $CATEGORIES; do
      soak_category "$p" "$c" &
      pids+=($!)
    done
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
fi

summary="$DIR/summary.md"
{
  echo "| profile | category | requests | faults | error | reset | silence | truncate | garbage | failed requests | failed stocks | reported failed | EastMoney list requests | busy | bans THS/EastMoney | rows | seconds | |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
} >"$summary"
for p in $PROFILES; do
  for c in $CATEGORIES; do
    if [ ! -f "$DIR/$p/c$c/run" ]; then failed=1; continue; fi
    line=$(check_category "$p" "$c") || failed=1
    echo "| ${line//$'\t'/ | } |" >>"$summary"
  done
done
cat "$summary"
echo "soak wall time: $(elapsed "$soak_start" "$(now)") s" | tee -a "$summary"
if [ "$failed" -ne 0 ]; then echo "soak: FAILED (details above; runs in $DIR)" >&2; exit 1; fi
echo "soak: passed"
