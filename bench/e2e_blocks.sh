#!/usr/bin/env bash
# End-to-end benchmark of the TDX blocks and series: `haldrun-cli export --blocks --series` into a
# TDX folder laid out as TDX leaves it, from two stores:
#   - made by e2e_blocks_store: STOCKS stocks with CONCEPTS concepts, eight holder-count periods and
#     twenty days of costs each;
#   - filled by a run of categories 3,4,5,6,8 over the sample market (its concepts are fewer).
# Wall time and peak resident memory of the first export (every block and series file new), the
# same export again (nothing changed: files compared, not rewritten), and the --remove of both.
# Usage: bench/e2e_blocks.sh BIN_DIR [STOCKS] [CONCEPTS]
set -euo pipefail
BIN=${1:?usage: e2e_blocks.sh BIN_DIR [STOCKS] [CONCEPTS]}
STOCKS=${2:-5400}
CONCEPTS=${3:-400}
WORK=$(mktemp -d)
# shellcheck source=lib/market_run.sh
source "$(dirname "$0")/lib/market_run.sh"

# A TDX folder with the user's own list: the watch list and one block of theirs.
tdx_folder() { # folder
  mkdir -p "$1/T0002/blocknew" "$1/T0002/signals"
  python3 - "$1/T0002/blocknew" <<'PY'
import sys, os
folder = sys.argv[1]
def record(name, file):
    r = bytearray(120)
    r[0:len(name)] = name
    r[50:50 + len(file)] = file.encode()
    return bytes(r)
with open(os.path.join(folder, "blocknew.cfg"), "wb") as f:
    f.write(record("自选股".encode("gbk"), "ZXG") + record("我的".encode("gbk"), "MINE"))
with open(os.path.join(folder, "ZXG.blk"), "wb") as f:
    f.write(b"1600000\r\n0000001\r\n")
PY
}

# One export; sets WALL (s), PEAK_KIB and prints its messages.
measure_export() { # settings export-arguments...
  local start end ini=$1
  shift
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$WORK/time" "$BIN/haldrun-cli" export --settings "$ini" "$@" >"$WORK/messages"
  end=$(date +%s%N)
  PEAK_KIB=$(tail -n 1 "$WORK/time")
  WALL=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
  sed 's/^/  /' "$WORK/messages"
}

exports() { # settings tdx-folder
  for round in first again; do
    measure_export "$1" --blocks --series
    printf 'export --blocks --series (%s): %.2f s, peak %d KiB\n' "$round" "$WALL" "$PEAK_KIB"
  done
  printf '%d block files, %d series files\n' "$(find "$2/T0002/blocknew" -name 'HLDR*.blk' | wc -l)" \
    "$(find "$2/T0002/signals" -name '*.dat' | wc -l)"
  measure_export "$1" --blocks --series --remove
  printf 'export --blocks --series --remove: %.2f s, peak %d KiB\n' "$WALL" "$PEAK_KIB"
}

if [ -x "$BIN/e2e_blocks_store" ]; then
  tdx_folder "$WORK/tdx-made"
  start=$(date +%s%N)
  "$BIN/e2e_blocks_store" "$WORK/made.sqlite" "$STOCKS" "$CONCEPTS"
  end=$(date +%s%N)
  printf 'StorePath=%s\nTdxFolder=%s\n' "$WORK/made.sqlite" "$WORK/tdx-made" >"$WORK/made.ini"
  printf 'store of %d stocks and %d concepts made in %.1f s\n' "$STOCKS" "$CONCEPTS" \
    "$(awk -v ns=$((end - start)) 'BEGIN { print ns / 1e9 }')"
  exports "$WORK/made.ini" "$WORK/tdx-made"
fi

start_market --stocks "$STOCKS"
tdx_folder "$WORK/tdx"
cp "$WORK/market.ini" "$WORK/bench.ini"
printf 'StorePath=%s\nTdxFolder=%s\n' "$WORK/store.sqlite" "$WORK/tdx" >>"$WORK/bench.ini"
SETTINGS="$WORK/bench.ini" measure_cli --category 3,4,5,6,8
if [ "$STATUS" -ne 0 ]; then exit 1; fi
printf 'sample market: categories 3,4,5,6,8 over %d stocks collected in %.1f s\n' "$STOCKS" "$WALL"
exports "$WORK/bench.ini" "$WORK/tdx"
