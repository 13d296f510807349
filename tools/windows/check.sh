#!/usr/bin/env bash
# The checks under Wine.
#   check.sh tests                       the cross-built core tests (build-win-core/) under Wine
#   check.sh compare EXE [STOCKS]        haldrun-cli.exe against the Linux build (build/bin/) on the
#                                        Linux sample market: categories 1, 2, 4 and 5 in both source
#                                        profiles, every exported file byte for byte, names included
#   check.sh window DIR                  DIR/haldrun.exe on Xvfb: its window appears; a screenshot into
#                                        docs/screenshots/windows.png
# With HALDRUN_WIN_BESIDE=1 the programs find their DLLs only beside themselves.
source "$(dirname "$0")/env.sh"
WINE_RUN=$WIN_ROOT/tools/windows/wine-run.sh
LINUX_BIN=${HALDRUN_LINUX_BIN:-$WIN_ROOT/build/bin}
OUT=$WIN_ROOT/out/windows

# The core areas whose tests run under Wine (tests/<area>/, registered as <area>_<file>).
TEST_AREAS=(support platform web config collect sources store export cli)

check_tests() {
  win_wine_boot
  local names; names=$(IFS='|'; echo "${TEST_AREAS[*]}")
  (cd "$WIN_ROOT/build-win-core" && ctest --output-on-failure -j "$WIN_JOBS" -R "^($names)_")
}

MARKET_PID=
stop_market() {
  if [ -n "$MARKET_PID" ]; then kill "$MARKET_PID" 2>/dev/null || true; wait "$MARKET_PID" 2>/dev/null || true; fi
  MARKET_PID=
}
start_market() { # ini, options...
  local ini=$1; shift
  rm -f "$ini"
  "$LINUX_BIN/haldrun-sample-market" --port 0 --write-settings "$ini" "$@" >"$ini.out" 2>&1 &
  MARKET_PID=$!
  for _ in $(seq 1 100); do
    if [ -s "$ini" ]; then return 0; fi
    sleep 0.1
  done
  echo "the sample market did not start:" >&2; cat "$ini.out" >&2; return 1
}

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

check_compare() { # exe, stocks
  local exe=$1 stocks=${2:-300} failed=0
  [ -x "$LINUX_BIN/haldrun-cli" ] || { echo "no Linux build in $LINUX_BIN" >&2; return 1; }
  win_wine_boot
  local work=$OUT/compare
  rm -rf "$work"; mkdir -p "$work"
  trap stop_market EXIT
  printf 'profile\tcategory\tstocks\tfiles\tbytes\tlinux_s\twine_s\tresult\n' >"$work/summary.tsv"
  for profile in legacy current; do
    local ini=$work/market-$profile.ini
    start_market "$ini" --stocks "$stocks" --profile "$profile"
    for category in ${HALDRUN_WIN_CATEGORIES:-1 2 4 5}; do
      local lin=$work/linux/$profile/$category win=$work/wine/$profile/$category
      mkdir -p "$lin" "$win"
      local t ls ws lstatus=0 wstatus=0
      t=$(now)
      # Each side has a store of its own, so both fetch everything and say the same.
      "$LINUX_BIN/haldrun-cli" run --category "$category" --settings "$ini" --set SourceProfile="$profile" \
        --set StorePath="$lin.sqlite" --export "$lin" --quiet >"$lin.stdout" 2>"$lin.stderr" || lstatus=$?
      ls=$(since "$t")
      t=$(now)
      "$WINE_RUN" "$exe" run --category "$category" --settings "$(win_path "$ini")" --set SourceProfile="$profile" \
        --set StorePath="$(win_path "$win.sqlite")" --export "$(win_path "$win")" --quiet >"$win.stdout" 2>"$win.stderr" || wstatus=$?
      ws=$(since "$t")
      local result=identical
      if [ "$lstatus" != 0 ] || [ "$wstatus" != 0 ]; then
        result="exit linux $lstatus wine $wstatus"
      elif ! diff <(cd "$lin" && ls -1) <(cd "$win" && ls -1) >"$win.names"; then
        result="names differ"
      elif [ -z "$(ls -A "$lin")" ]; then
        result="nothing exported"
      else
        local f
        for f in "$lin"/*; do
          cmp -s "$f" "$win/$(basename "$f")" || result="bytes differ: $(basename "$f")"
        done
      fi
      # The line under 「数据导出完成！」 names the file written, in each system's own form.
      if ! cmp -s <(sed "s|^$lin/|EXPORT/|" "$lin.stdout") \
        <(tr -d '\r' <"$win.stdout" | sed 's|^Z:\\.*\\\([^\\]*\)$|EXPORT/\1|'); then
        result="$result; stdout differs"
      fi
      local files bytes
      files=$(cd "$lin" && ls -1 | tr '\n' ' ')
      bytes=$(cat "$lin"/* 2>/dev/null | wc -c)
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$profile" "$category" "$stocks" "$files" "$bytes" "$ls" "$ws" "$result" \
        >>"$work/summary.tsv"
      echo "$profile category $category: $files$bytes B, Linux ${ls} s, Wine ${ws} s: $result" >&2
      [ "$result" = identical ] || failed=1
    done
    stop_market
  done
  local passed; passed=$(grep -c 'identical$' "$work/summary.tsv" || true)
  echo "$passed passed, $(( $(wc -l <"$work/summary.tsv") - 1 - passed )) failed"
  return $failed
}

check_window() { # dist dir
  local dir=$1 shot=$WIN_ROOT/docs/screenshots/windows.png
  win_wine_boot
  local fdfile; fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 1 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
  DISPLAY=":$(cat "$fdfile")"
  export DISPLAY
  rm -f "$fdfile"
  # A Wine server still ending from the runs before can drop a new program's first connection:
  # start from none, and give the window a second try if the program ended without one.
  wineserver -k 2>/dev/null || true
  timeout 20 wineserver -w 2>/dev/null || true
  local app t found="" try
  for try in 1 2; do
    t=$(now)
    (cd "$dir" && HALDRUN_WIN_BESIDE=1 exec "$WINE_RUN" ./haldrun.exe) >"$OUT/window.log" 2>&1 &
    app=$!
    for _ in $(seq 1 300); do
      if xdotool search --name '^HaldrunV2\.5$' >/dev/null 2>&1; then found=1; break; fi
      kill -0 "$app" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$found" ] && break
    echo "try $try: the program ended without a window" >&2
    timeout 20 wineserver -w 2>/dev/null || true
  done
  local status=0
  if [ -n "$found" ]; then
    echo "window \"HaldrunV2.5\" after $(since "$t") s" >&2
    sleep "${HALDRUN_WIN_SHOT_DELAY:-4}"
    mkdir -p "$(dirname "$shot")"
    local id; id=$(xdotool search --name '^HaldrunV2\.5$' | head -n 1)
    import -display "$DISPLAY" -window "$id" "$shot"
    echo "wrote $shot" >&2
  else
    echo "no window \"HaldrunV2.5\" appeared; $OUT/window.log:" >&2
    tail -n 20 "$OUT/window.log" >&2
    status=1
  fi
  kill "$app" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  return $status
}

mkdir -p "$OUT"
case "${1:-}" in
  tests) check_tests ;;
  compare) shift; check_compare "$@" ;;
  window) shift; check_window "$@" ;;
  *) echo "usage: check.sh tests | compare EXE [STOCKS] | window DIR" >&2; exit 2 ;;
esac
