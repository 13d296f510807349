#!/usr/bin/env bash
# The checks under Wine.
#   check.sh tests                       the cross-built core tests (build-win-core/) under Wine
#   check.sh compare EXE [STOCKS]        haldrun-cli.exe against the Linux build (build/bin/) on the
#                                        Linux sample market: categories 1, 2, 4 and 5 in both source
#                                        profiles, every exported file byte for byte, names included
#   check.sh guide ZIP                   the zip unpacked afresh as C:\Haldrun: every command line of
#                                        使用说明.txt as written (against the sample market), and settings
#                                        as Windows users write them (GBK, quoted, relative)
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

# Runs a Windows command line as Windows parses it (the CRT's rules, which shlex's POSIX mode
# matches for these lines): the program first, found in C:\Haldrun like cmd would there.
win_command() { # cwd, command line
  local cwd=$1 line=$2
  mapfile -t words < <(python3 -c 'import shlex, sys; print("\n".join(shlex.split(sys.argv[1].replace("\\", "\x00"))).replace("\x00", "\\"))' "$line")
  local exe=${words[0]}
  case "$exe" in haldrun-cli) exe='C:\Haldrun\haldrun-cli.exe' ;; esac
  (cd "$cwd" && HALDRUN_WIN_BESIDE=1 LANG=C.UTF-8 "$WINE_RUN" "$exe" "${words[@]:1}")
}

check_guide() { # zip
  local zip=$1 failed=0
  win_wine_boot
  local drive=$WINEPREFIX/drive_c dir=$WINEPREFIX/drive_c/Haldrun work=$OUT/guide
  local appdata; appdata=$(find "$drive/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n 1)
  rm -rf "$dir" "$work" "$appdata/Haldrun"; mkdir -p "$work"
  python3 - "$zip" "$dir" <<'PY'
import sys, zipfile, os
zip, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(zip) as z:
    for info in z.infolist():
        name = info.filename.split('/', 1)[1] if '/' in info.filename else ''
        if not name:
            continue
        path = os.path.join(target, name)
        if info.is_dir():
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with z.open(info) as src, open(path, 'wb') as dst:
                dst.write(src.read())
PY
  expect() { # what, status, wanted status
    if [ "$2" = "$3" ]; then echo "guide: $1: ok" >&2; else echo "guide: $1: exit $2, wanted $3" >&2; failed=1; fi
  }
  local status=0
  # The example settings as shipped are valid.
  win_command "$dir" 'haldrun-cli status' >"$work/status.out" 2>&1 || status=$?
  expect "the example haldrun.ini" "$status" 0
  # From here on the settings beside the programs point at the sample market (the store stays where
  # the guide says it is).
  trap stop_market EXIT
  start_market "$work/market.ini" --stocks 30 --profile current
  grep -v '^StorePath=' "$work/market.ini" >"$dir/haldrun.ini"
  local guide=$WIN_ROOT/tools/windows/使用说明.txt line
  while IFS= read -r line; do
    line=${line#    }
    status=0
    case "$line" in
      'haldrun-cli '*) win_command "$dir" "$line" >>"$work/commands.out" 2>&1 || status=$? ;;
      'schtasks /create '*)
        # Task Scheduler itself is not under Wine: the task's own command line, as it would start it.
        local task; task=$(python3 -c 'import shlex, sys; w = shlex.split(sys.argv[1].replace("\\\"", "\x01").replace("\\", "\x00")); print(w[w.index("/tr") + 1].replace("\x01", "\"").replace("\x00", "\\"))' "$line")
        win_command "$drive/windows/system32" "$task" >>"$work/commands.out" 2>&1 || status=$? ;;
      *) continue ;;
    esac
    expect "$line" "$status" 0
  done < <(grep -E '^    (haldrun-cli |schtasks /create )' "$guide")
  [ -s "$dir/导出/流通股东.txt" ] && [ -s "$dir/导出/主营业务.txt" ] || { echo "guide: the exports are missing" >&2; failed=1; }
  if grep -q '数据导出完成！' "$appdata/Haldrun/haldrun-cli.log" 2>/dev/null; then
    echo "guide: the scheduled run's log %LOCALAPPDATA%\\Haldrun\\haldrun-cli.log: ok" >&2
  else
    echo "guide: no log of the scheduled run in $appdata/Haldrun" >&2; failed=1
  fi
  # Settings as Notepad saves them on a Chinese Windows (GBK), paths copied from Explorer (quoted),
  # a relative store, started in System32 as Task Scheduler starts programs.
  mkdir -p "$drive/Program Files/new_tdx/T0002/signals"
  { grep -v '^StorePath=' "$work/market.ini"
    printf 'StorePath="中文数据\\haldrun.sqlite"\r\nTdxFolder="C:\\Program Files\\new_tdx"\r\n'; } |
    iconv -f UTF-8 -t GBK >"$dir/记事本.ini"
  status=0
  win_command "$drive/windows/system32" 'C:\Haldrun\haldrun-cli.exe run --category 2 --tdx --quiet --settings C:\Haldrun\记事本.ini' \
    >"$work/gbk.out" 2>&1 || status=$?
  expect "GBK settings, quoted paths, a relative store, started in System32" "$status" 0
  [ -s "$dir/中文数据/haldrun.sqlite" ] || { echo "guide: the relative store is not beside the settings" >&2; failed=1; }
  grep -q '已合并到 C:\\Program Files\\new_tdx\\T0002\\signals\\extern_user.txt' "$work/gbk.out" ||
    { echo "guide: no merge into the quoted TdxFolder, or not in Windows' form:" >&2; cat "$work/gbk.out" >&2; failed=1; }
  stop_market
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
  guide) shift; check_guide "$@" ;;
  window) shift; check_window "$@" ;;
  *) echo "usage: check.sh tests | compare EXE [STOCKS] | guide ZIP | window DIR" >&2; exit 2 ;;
esac
