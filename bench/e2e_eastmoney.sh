#!/usr/bin/env bash
# End-to-end benchmark of the EastMoney categories: whole haldrun-cli runs against the sample
# market on loopback, no latency.
#   category 5 over STOCKS stocks (two passes): stock visits/s, requests/s, peak memory
#   category 4 over STOCKS records: wall time of the whole run (two requests plus local work)
# Usage: bench/e2e_eastmoney.sh BIN_DIR [STOCKS]
set -euo pipefail
BIN=${1:?usage: e2e_eastmoney.sh BIN_DIR [STOCKS]}
STOCKS=${2:-5400}
WORK=$(mktemp -d)
# shellcheck source=lib/market_run.sh
source "$(dirname "$0")/lib/market_run.sh"

start_market --stocks "$STOCKS"

measure_cli --category 5
awk -v s="$STOCKS" -v t="$WALL" -v kib="$PEAK_KIB" 'BEGIN {
  visits = 2 * s; requests = 2 * (s + 2)
  printf "category 5 (流通股东), %d stocks, two passes: %.3f s, %.0f stock visits/s, %.0f requests/s, peak RSS %.1f MiB\n",
    s, t, visits / t, requests / t, kib / 1024 }'
measure_cli --category 4
awk -v s="$STOCKS" -v t="$WALL" -v kib="$PEAK_KIB" 'BEGIN {
  printf "category 4 (主控成本), %d records, two requests: %.3f s wall, peak RSS %.1f MiB\n", s, t, kib / 1024 }'
