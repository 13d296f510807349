#!/usr/bin/env bash
# The one entry point: deps | build | test | bench | demo | gui | cli ARGS | screenshot | fuzz SECONDS | soak | windows | dates
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libssl-dev
  libicu-dev libpcre2-dev nlohmann-json3-dev libcli11-dev libcpp-httplib-dev libxml2-dev libsqlite3-dev
  googletest libgmock-dev libgtest-dev libbenchmark-dev
  fonts-wqy-zenhei xvfb xauth imagemagick curl time faketime
  clang libclang-rt-14-dev
)

need_sudo() { if [ "$(id -u)" -ne 0 ]; then echo sudo; fi; }

cmd_deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then return 0; fi
  echo "installing: ${missing[*]}" >&2
  local s; s=$(need_sudo)
  $s apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $s apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

njobs() { nproc 2>/dev/null || echo 2; }

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(njobs)"
}

cmd_build() {
  cmd_deps
  configure_build build -DHALDRUN_WERROR=ON
}

cmd_test() {
  cmd_deps
  configure_build build -DHALDRUN_WERROR=ON
  (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(njobs)")
  configure_build build-asan -DHALDRUN_WERROR=ON -DHALDRUN_SANITIZE=address,undefined -DHALDRUN_BUILD_BENCH=OFF
  (cd build-asan && QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$(njobs)")
  run_tsan
  run_fuzz 30
  run_windows_checks
}

# The tests that drive a run from the window and from the CLI, under ThreadSanitizer. Qt is
# not built with it: a preloaded shim shows it Qt's queued-call hand-over, and the suppressions
# cover what Qt's own threads do inside Qt (tools/tsan/). TSAN_TESTS are ctest tests (an area's
# file: its suites); TSAN_TARGETS the executables that hold them.
TSAN_TESTS=(app_run_controller app_window_run cli_run_cli cli_store_runs store_durable_store)
TSAN_TARGETS=(app_run_controller app_window_run cli_tests store_tests)
run_tsan() {
  cmake -S "$ROOT" -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALDRUN_WERROR=ON \
    -DHALDRUN_SANITIZE=thread -DHALDRUN_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$(njobs)" --target "${TSAN_TARGETS[@]}"
  local shim="$ROOT/build-tsan/lib/libqt_tsan_handoffs.so"
  mkdir -p "$(dirname "$shim")"
  # shellcheck disable=SC2046
  "${CXX:-c++}" -std=c++20 -shared -fPIC -O1 -fsanitize=thread $(pkg-config --cflags Qt6Core) \
    "$ROOT/tools/tsan/qt_handoffs.cpp" -o "$shim" $(pkg-config --libs Qt6Core) -ldl
  local names; names=$(IFS='|'; echo "${TSAN_TESTS[*]}")
  (cd build-tsan && QT_QPA_PLATFORM=offscreen LD_PRELOAD="$shim" \
    TSAN_OPTIONS="suppressions=$ROOT/tools/tsan/qt.supp second_deadlock_stack=1" \
    ctest --output-on-failure -j "$(njobs)" -R "^($names)\$")
}

# Every libFuzzer target for SECONDS, a few at a time, each from its seeds in tests/fuzz/corpus
# (what it learns stays in build-fuzz/corpus). A crash, a hang or a broken check fails the run
# and leaves its reproducer in build-fuzz/findings/TARGET/.
run_fuzz() { # seconds
  local seconds=$1 jobs=${FUZZ_JOBS:-4} dir="$ROOT/build-fuzz"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DHALDRUN_FUZZ=ON -DHALDRUN_BUILD_GUI=OFF -DHALDRUN_BUILD_TESTS=OFF \
    -DHALDRUN_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$(njobs)"
  rm -rf "$dir/logs"; mkdir -p "$dir/logs"
  local targets=() target
  for target in "$dir"/bin/fuzz_*; do targets+=("$(basename "$target")"); done
  for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    local name=${target#fuzz_}
    mkdir -p "$dir/corpus/$name" "$dir/findings/$name"
    local dict=()
    if [ -f "$ROOT/tests/fuzz/$target.dict" ]; then dict=(-dict="$ROOT/tests/fuzz/$target.dict"); fi
    ( status=0
      "$dir/bin/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/$name/" "${dict[@]}" "$dir/corpus/$name" "$ROOT/tests/fuzz/corpus/$name" \
        >"$dir/logs/$name.log" 2>&1 || status=$?
      echo "$status" >"$dir/logs/$name.status" ) &
  done
  wait
  local failed=0
  for target in "${targets[@]}"; do
    local name=${target#fuzz_} runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$name.log" | grep -o '[0-9]*$' || echo '?')
    if [ "$(cat "$dir/logs/$name.status")" = 0 ]; then
      echo "fuzz $name: ${runs} runs in ${seconds} s, no finding"
    else
      failed=1
      echo "fuzz $name: FINDING (log $dir/logs/$name.log)" >&2
      grep -E 'ERROR|check failed|SUMMARY|Test unit written' "$dir/logs/$name.log" >&2 || tail -n 20 "$dir/logs/$name.log" >&2
    fi
  done
  return $failed
}

cmd_bench() {
  cmd_deps
  # Benchmarks use the optimised (-O2, NDEBUG) main build.
  configure_build build -DHALDRUN_WERROR=ON
  # The micro benchmarks, then the end-to-end ones (whole runs of the CLI against the sample
  # market). Every benchmark runs; the status says whether each of them did.
  local failed=()
  for b in build/bin/bench_*; do
    if [ -x "$b" ]; then QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$b" || failed+=("$b"); fi
  done
  for e in bench/e2e_*.sh; do
    if [ -f "$e" ]; then bash "$e" "$ROOT/build/bin" || failed+=("$e"); fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "bench: failed: ${failed[*]}" >&2
    return 1
  fi
}

# Starts the sample market in the background on a free port; sets MARKET_PID and MARKET_INI.
start_sample_market() { # bin_dir, extra args...
  local bin=$1; shift
  mkdir -p "$ROOT/out"
  MARKET_INI="$ROOT/out/sample-market.ini"
  rm -f "$MARKET_INI"
  local log="$ROOT/out/sample-market.out"
  "$bin/haldrun-sample-market" --port 0 --write-settings "$MARKET_INI" "$@" >"$log" 2>&1 &
  MARKET_PID=$!
  for _ in $(seq 1 100); do
    if grep -q "listening on" "$log" 2>/dev/null && [ -s "$MARKET_INI" ]; then return 0; fi
    sleep 0.1
  done
  echo "the sample market did not start:" >&2; cat "$log" >&2; return 1
}

cmd_demo() {
  cmd_build
  start_sample_market "$ROOT/build/bin" --stocks "${DEMO_STOCKS:-5400}"
  trap 'kill "$MARKET_PID" 2>/dev/null || true' EXIT
  echo "sample market: $(grep -o 'listening on.*' "$ROOT/out/sample-market.out")"
  local status=0
  "$ROOT/build/bin/haldrun-cli" run --category 2 --export "$ROOT/out" --settings "$MARKET_INI" || status=$?
  local file="$ROOT/out/主营业务.txt"
  if [ -f "$file" ]; then
    echo "exported: $file ($(wc -l <"$file") lines, GBK)"
    head -n 5 "$file" | iconv -f GBK -t UTF-8
  fi
  return $status
}

# The Windows build (tools/windows/): the MinGW-w64 prefixes from Debian's sources (cached in
# $HALDRUN_WIN_CACHE, default ~/.cache/haldrun-win), the zip in dist/, the checks under Wine.
cmd_windows() { # [core]
  cmd_build
  bash "$ROOT/tools/windows/windows.sh" "$@"
}

# The Qt-free part of the Windows build: the core and the CLI cross-built, the core tests and the
# CLI's byte compare with the Linux build under Wine.
run_windows_checks() {
  bash "$ROOT/tools/windows/windows.sh" core
}

cmd_cli() {
  if [ ! -x "$ROOT/build/bin/haldrun-cli" ]; then cmd_build; fi
  exec "$ROOT/build/bin/haldrun-cli" "$@"
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
  deps) cmd_deps ;;
  build) cmd_build ;;
  test) cmd_test ;;
  bench) cmd_bench ;;
  demo) cmd_demo ;;
  cli) cmd_cli "$@" ;;
  fuzz) cmd_deps; run_fuzz "${1:-60}" ;;
  soak) cmd_build; bash "$ROOT/tools/soak.sh" "$ROOT/build/bin" "$@" ;;
  dates) cmd_build; bash "$ROOT/tools/dates.sh" "$ROOT/build/bin" "$@" ;;
  windows) cmd_windows "$@" ;;
  gui) cmd_build; exec bash "$ROOT/tools/gui.sh" "$ROOT/build/bin" "$@" ;;
  screenshot) cmd_build; exec bash "$ROOT/tools/screenshot.sh" "$ROOT/build/bin" "$@" ;;
  *) echo "usage: $0 deps|build|test|bench|demo|gui [--sample]|cli ARGS|screenshot|fuzz SECONDS|soak [current|legacy|both]|windows [core]|dates [DATE...]" >&2; exit 2 ;;
esac
