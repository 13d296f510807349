#!/usr/bin/env bash
# The checks under Wine.
#   check.sh tests                       the cross-built core tests (build-win-core/) under Wine
#   check.sh compare EXE [STOCKS]        haldrun-cli.exe against the Linux build (build/bin/) on the
#                                        Linux sample market: categories 1, 2, 4 and 5 in both source
#                                        profiles, every exported file byte for byte, names included
#   check.sh guide ZIP                   the zip unpacked afresh as C:\Haldrun: every command line of
#                                        使用说明.txt as written (against the sample market), and settings
#                                        as Windows users write them (GBK, quoted, relative)
#   check.sh window DIR                  DIR/haldrun.exe on Xvfb, driven with xdotool: at 100, 150 and
#                                        200 % (screenshots into docs/screenshots/windows-*.png) 「确 定」
#                                        ends it within a second; a second start shows the first
#                                        window; 「确 定」 mid-run keeps the run's last commit
#                                        and the screenshot tour of every view (windows-tour-*.png)
#   check.sh tour DIR                    that tour alone
#   check.sh evening BIN                 BIN/platform_tests.exe registers the evening task with Wine's
#                                        schtasks, reads it back, runs its command as written from
#                                        System32 (BIN/haldrun-cli.exe on the sample market, settings
#                                        in a folder with a space, a quote and Chinese) and removes it
#   check.sh evening-window DIR          DIR/haldrun.exe: 「每晚自动更新…」 creates and removes the task
# With HALDRUN_WIN_BESIDE=1 the programs find their DLLs only beside themselves.
source "$(dirname "$0")/env.sh"
WINE_RUN=$WIN_ROOT/tools/windows/wine-run.sh
LINUX_BIN=${HALDRUN_LINUX_BIN:-$WIN_ROOT/build/bin}
OUT=$WIN_ROOT/out/windows

# The core areas whose tests run under Wine (tests/<area>/, registered as <area>_<file>).
TEST_AREAS=(support platform web config record collect sources store export cli)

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
start_market() { # ini, options... (MARKET_PORT: a port of its own choosing, else any)
  local ini=$1; shift
  rm -f "$ini"
  "$LINUX_BIN/haldrun-sample-market" --port "${MARKET_PORT:-0}" --write-settings "$ini" "$@" >"$ini.out" 2>&1 &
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

check_evening() { # folder of haldrun-cli.exe and platform_tests.exe
  local bin=$1 failed=0
  win_wine_boot
  local drive=$WINEPREFIX/drive_c work=$OUT/evening
  local dir="$drive/Haldrun 晚间" tdx="$drive/Program Files/new_tdx"
  rm -rf "$work" "$dir" "$tdx"; mkdir -p "$work" "$dir" "$tdx/T0002/signals"
  trap stop_market EXIT
  start_market "$work/market.ini" --stocks 30 --profile current
  { grep -v '^StorePath=' "$work/market.ini"
    printf 'StorePath=C:\\Haldrun 晚间\\store.sqlite\r\nTdxFolder=C:\\Program Files\\new_tdx\r\n'; } >"$dir/it's 设置.ini"
  HALDRUN_EVENING_CLI="$(win_path "$bin/haldrun-cli.exe")" HALDRUN_EVENING_SETTINGS="C:\\Haldrun 晚间\\it's 设置.ini" \
    HALDRUN_EVENING_LOG='C:\Haldrun 晚间\haldrun-cli.log' \
    "$WINE_RUN" "$bin/platform_tests.exe" --gtest_filter='EveningTaskLive.*' >"$work/test.out" 2>&1 || failed=1
  cat "$work/test.out" >&2
  if grep -q '已合并到' "$dir/haldrun-cli.log" 2>/dev/null && [ -s "$tdx/T0002/signals/extern_user.txt" ]; then
    echo "evening: the task's run merged into extern_user.txt and logged it: ok" >&2
  else
    echo "evening: no merge in the task run's log $dir/haldrun-cli.log" >&2; failed=1
  fi
  stop_market
  return $failed
}

# 「每晚自动更新…」 in the window, driven as a user would with the keyboard: the menu button, the
# entry, Enter in the time field (建立), then Tab to 删除 and Space. Wine's scheduler keeps a task
# file of its own (without trigger or action), which tells whether the task exists.
check_evening_window() { # dist dir
  local dir=$1 work=$OUT/evening-window failed=0
  win_wine_boot
  rm -rf "$work"; mkdir -p "$work"
  local tasks=$WINEPREFIX/drive_c/windows/system32/tasks
  rm -f "$tasks"/Haldrun*
  start_display 1200 800
  trap 'stop_app; stop_display' EXIT
  start_app "$dir" "$work/app.log" || return 1
  sleep 2
  click_in "$WID" 690 14 1  # the title bar's menu button
  sleep 1
  # From the menu's end, so that entries added above it do not move the way: 退出, 设置…, 每晚自动更新…
  xdotool key Up Up Up Return
  local dialog=
  for _ in $(seq 1 50); do dialog=$({ xdotool search --onlyvisible --name '^每晚自动更新$' 2>/dev/null || true; } | head -n 1); [ -n "$dialog" ] && break; sleep 0.1; done
  if [ -z "$dialog" ]; then echo "evening: the dialog did not open" >&2; import -display "$DISPLAY" -window root "$work/no-dialog.png"; return 1; fi
  sleep 1
  import -display "$DISPLAY" -window root "$work/1-opened.png"
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key --window "$dialog" Return
  local made=0
  for _ in $(seq 1 50); do ls "$tasks"/Haldrun* >/dev/null 2>&1 && { made=1; break; }; sleep 0.1; done
  sleep 1
  import -display "$DISPLAY" -window root "$work/2-created.png"
  if [ "$made" = 1 ]; then echo "evening: 建立 registered $(basename "$(ls "$tasks"/Haldrun*)"): ok" >&2; else echo "evening: 建立 registered nothing" >&2; failed=1; fi
  xdotool key --window "$dialog" Tab Tab Tab Tab Tab space  # minutes, the command, the last run, 更新, 删除
  local gone=0
  for _ in $(seq 1 50); do ls "$tasks"/Haldrun* >/dev/null 2>&1 || { gone=1; break; }; sleep 0.1; done
  sleep 1
  import -display "$DISPLAY" -window root "$work/3-removed.png"
  if [ "$gone" = 1 ]; then echo "evening: 删除 removed the task: ok" >&2; else echo "evening: 删除 left the task" >&2; failed=1; fi
  stop_app; stop_display; trap - EXIT
  return $failed
}

# The window program under Wine on its own Xvfb display. APP is the program's pid, WID its window.
APP= WID= XVFB=
start_display() { # width height
  local fdfile; fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  XVFB=$!
  for _ in $(seq 1 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
  DISPLAY=":$(cat "$fdfile")"
  export DISPLAY
  rm -f "$fdfile"
}
stop_display() { kill "$XVFB" 2>/dev/null || true; wait "$XVFB" 2>/dev/null || true; XVFB=; }
visible_windows() { { xdotool search --onlyvisible --name '^HaldrunV2\.5$' 2>/dev/null || true; } | wc -l; }
start_app() { # dist dir, log, arguments... (QT_SCALE_FACTOR from the caller)
  local dir=$1 log=$2; shift 2
  # A Wine server still ending from the runs before can drop a new program's first connection:
  # start from none, and give the window a second try if the program ended without one.
  wineserver -k 2>/dev/null || true
  timeout 20 wineserver -w 2>/dev/null || true
  local t try
  WID=
  for try in 1 2; do
    t=$(now)
    (cd "$dir" && HALDRUN_WIN_BESIDE=1 exec "$WINE_RUN" ./haldrun.exe "$@") >"$log" 2>&1 &
    APP=$!
    for _ in $(seq 1 300); do
      WID=$(xdotool search --onlyvisible --name '^HaldrunV2\.5$' 2>/dev/null | head -n 1)
      [ -n "$WID" ] && break
      kill -0 "$APP" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$WID" ] && break
    echo "try $try: the program ended without a window" >&2
    timeout 20 wineserver -w 2>/dev/null || true
  done
  if [ -z "$WID" ]; then echo "no window \"HaldrunV2.5\" appeared; $log:" >&2; tail -n 20 "$log" >&2; return 1; fi
  echo "window \"HaldrunV2.5\" after $(since "$t") s" >&2
}
stop_app() { kill "$APP" 2>/dev/null || true; wineserver -k 2>/dev/null || true; wait "$APP" 2>/dev/null || true; }
# Clicks at a point given in the window's own coordinates at 100 % (scaled by `scale`).
click_in() { # window, x, y, scale
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$(awk -v x="$X" -v a="$2" -v s="$4" 'BEGIN { printf "%d", x + a * s }')" \
    "$(awk -v y="$Y" -v a="$3" -v s="$4" 'BEGIN { printf "%d", y + a * s }')" click 1
}
# Asks to close (Alt+F4), answers 「确 定」 and prints how long the process took to end after the
# click, or "never".
confirm_exit() { # scale, screenshot of the question or ""
  local scale=$1 shot=$2 t
  # A program that ended before the question (on 「开 始」, say) has nothing to time.
  if ! kill -0 "$APP" 2>/dev/null || ! xdotool getwindowgeometry "$WID" >/dev/null 2>&1; then echo gone; return 0; fi
  xdotool key --window "$WID" alt+F4 2>/dev/null
  sleep 1.5
  if [ -n "$shot" ]; then import -display "$DISPLAY" -window root "$shot"; fi
  # 「确 定」 sits at (80..150, 125..150) of the 359 x 177 question, which is centred on the window.
  t=$(now)
  click_in "$WID" "$(awk 'BEGIN { print 400 - 179.5 + 115 }')" "$(awk 'BEGIN { print 227.5 - 88.5 + 137 }')" "$scale"
  for _ in $(seq 1 200); do
    if ! kill -0 "$APP" 2>/dev/null; then since "$t"; return 0; fi
    sleep 0.02
  done
  echo never
}
# The display scaling as Windows sets it (Wine drops QT_* variables on the way in): LogPixels.
set_scaling() { # percent
  wineserver -k 2>/dev/null || true
  timeout 20 wineserver -w 2>/dev/null || true
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$(( $1 * 96 / 100 ))" /f >/dev/null 2>&1
  timeout 20 wineserver -w 2>/dev/null || true
}
# A scripted check's verdict.
verdict() { # what, ok?
  if [ "$2" = 1 ]; then echo "window: $1: ok" >&2; else echo "window: $1: FAILED" >&2; WINDOW_FAILED=1; fi
}

# The screenshot tour of the views at 100 %, as Wine draws them: the store is filled first by four
# evenings of the market (days 0 to 3) through the Linux CLI, one port for all, then the window
# walks its states (the same tour as tools/screenshot.sh) and ends itself.
tour_window() { # dist dir, work
  local dir=$1 work=$2 shots=$WIN_ROOT/docs/screenshots port=0 day
  rm -rf "$work"; mkdir -p "$work/shots"
  local store=$work/tour.sqlite ini=$work/tour.ini
  for day in 0 1 2 3; do
    MARKET_PORT=$port start_market "$ini" --stocks 300 --day "$day" || return 1
    port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$ini.out" | head -n 1)
    printf 'StorePath=%s\nMainBusinessRefreshDays=0\nConceptRefreshDays=0\n' "$store" >>"$ini"
    "$LINUX_BIN/haldrun-cli" run --category 1,5,6,8 --settings "$ini" --quiet >/dev/null || true
    stop_market
  done
  MARKET_PORT=$port start_market "$ini" --stocks 300 --day 3 --latency-ms 25 || return 1
  printf 'StorePath=%s\nMainBusinessRefreshDays=0\nConceptRefreshDays=0\n' "$(win_path "$store")" >>"$ini"
  start_app "$dir" "$work/tour.log" --settings "$(win_path "$ini")" --screenshots "$(win_path "$work/shots")" || return 1
  local ended=0
  for _ in $(seq 1 1800); do
    if ! kill -0 "$APP" 2>/dev/null; then ended=1; break; fi
    sleep 0.1
  done
  stop_app
  stop_market
  local shot taken=0
  for shot in "$work/shots"/*.png; do
    [ -f "$shot" ] || continue
    cp -f "$shot" "$shots/windows-tour-$(basename "$shot")"
    taken=$((taken + 1))
  done
  verdict "the screenshot tour ends by itself with its views ($taken shots)" \
    "$([ "$ended" = 1 ] && [ "$taken" -ge 8 ] && echo 1)"
}

check_window() { # dist dir
  local dir=$1 shots=$WIN_ROOT/docs/screenshots work=$OUT/window
  WINDOW_FAILED=0
  win_wine_boot
  rm -rf "$work"; mkdir -p "$work" "$shots"
  start_display 1700 1000
  trap 'stop_app; set_scaling 100; stop_display; stop_market' EXIT

  # Every window at 100 %, 150 % and 200 %: the main window and the exit question.
  local scale name
  for scale in 1 1.5 2; do
    name=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 100 }')
    set_scaling "$name"
    start_app "$dir" "$work/app-$name.log" || return 1
    sleep "${HALDRUN_WIN_SHOT_DELAY:-3}"
    import -display "$DISPLAY" -window "$WID" "$shots/windows-$name.png"
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    local ended; ended=$(confirm_exit "$scale" "$work/question-$name.png")
    # The question over the darkened window, cut out of the screen.
    convert "$work/question-$name.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/windows-exit-$name.png" 2>/dev/null ||
      cp "$work/question-$name.png" "$shots/windows-exit-$name.png"
    verdict "at $name %, 「确 定」 ends the process within a second ($ended s)" \
      "$(awk -v e="$ended" 'BEGIN { print (e + 0 == e && e < 1.0) ? 1 : 0 }')"
    stop_app
  done
  set_scaling 100
  tour_window "$dir" "$work/tour"

  # A second start shows the first window (hidden in the tray here) instead of opening another.
  start_app "$dir" "$work/first.log" || return 1
  sleep 2  # the opening animation
  click_in "$WID" 750 14 1  # the title bar's minimise: into the tray
  sleep 2
  local hidden; hidden=$(visible_windows)
  local second=0
  (cd "$dir" && HALDRUN_WIN_BESIDE=1 timeout 20 "$WINE_RUN" ./haldrun.exe) >"$work/second.log" 2>&1 || second=$?
  local shown=0
  for _ in $(seq 1 30); do shown=$(visible_windows); [ "$shown" -ge 1 ] && break; sleep 0.1; done
  sleep 1; shown=$(visible_windows)
  verdict "a second start ends (status $second) and shows the first window (visible: $hidden before, $shown after)" \
    "$([ "$second" = 0 ] && [ "$hidden" = 0 ] && [ "$shown" = 1 ] && echo 1)"
  stop_app

  # 「确 定」 in the middle of a run: the process ends at once, the run's last commit in the store.
  # The settings as Notepad saves them on a Chinese Windows: GBK, a Chinese store beside the file.
  local ini=$work/记事本.ini
  start_market "$work/market.ini" --stocks 300 --profile current
  { grep -v '^StorePath=' "$work/market.ini"; printf 'ThsIntervalMilliseconds=100\r\nStorePath=中文数据/haldrun.sqlite\r\n'; } |
    iconv -f UTF-8 -t GBK >"$ini"
  start_app "$dir" "$work/run.log" --settings "$(win_path "$ini")" || return 1
  click_in "$WID" 250 418 1  # 「开 始」
  sleep 4
  local ended; ended=$(confirm_exit 1 "")
  echo "window mid-run: the process ended $ended s after 「确 定」" >&2
  echo "$ended" >"$work/exit-seconds"
  local runs; runs=$("$LINUX_BIN/haldrun-cli" status --settings "$ini" 2>&1 || true)
  echo "$runs" >"$work/status.out"
  verdict "mid-run 「确 定」 ends the process within a second ($ended s)" \
    "$(awk -v e="$ended" 'BEGIN { print (e + 0 == e && e < 1.0) ? 1 : 0 }')"
  verdict "the stopped run is in the store beside the GBK settings" \
    "$([ -s "$work/中文数据/haldrun.sqlite" ] && grep -Eq '^1 +.*(停止|未完成)' "$work/status.out" && echo 1)"
  stop_app
  stop_market
  stop_display
  return $WINDOW_FAILED
}

mkdir -p "$OUT"
case "${1:-}" in
  tests) check_tests ;;
  tour) shift; win_wine_boot; start_display 1700 1000; trap 'stop_app; stop_display; stop_market' EXIT; WINDOW_FAILED=0
    tour_window "$1" "$OUT/window/tour"; exit $WINDOW_FAILED ;;
  compare) shift; check_compare "$@" ;;
  guide) shift; check_guide "$@" ;;
  window) shift; check_window "$@" ;;
  evening) shift; check_evening "$@" ;;
  evening-window) shift; check_evening_window "$@" ;;
  *) echo "usage: check.sh tests | compare EXE [STOCKS] | guide ZIP | window DIR | evening BIN" >&2; exit 2 ;;
esac
