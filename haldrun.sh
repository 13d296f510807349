#!/usr/bin/env bash
# The one entry point: deps | build | test | bench | demo | gui | cli ARGS | screenshot
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libssl-dev
  libicu-dev libpcre2-dev nlohmann-json3-dev libcli11-dev libcpp-httplib-dev
  googletest libgmock-dev libgtest-dev libbenchmark-dev
  fonts-wqy-zenhei xvfb xauth imagemagick curl time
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
  configure_build build-asan -DHALDRUN_WERROR=ON -DHALDRUN_SANITIZE=address,undefined
  (cd build-asan && QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$(njobs)")
}

cmd_bench() {
  cmd_deps
  # Benchmarks use the optimised (-O2, NDEBUG) main build.
  configure_build build -DHALDRUN_WERROR=ON
  for b in build/bin/bench_*; do
    if [ -x "$b" ]; then "$b"; fi
  done
  # End-to-end benchmarks: whole runs of the CLI against the sample market.
  for e in bench/e2e_*.sh; do
    if [ -f "$e" ]; then bash "$e" "$ROOT/build/bin"; fi
  done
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
  gui) cmd_build; exec bash "$ROOT/tools/gui.sh" "$ROOT/build/bin" "$@" ;;
  screenshot) cmd_build; exec bash "$ROOT/tools/screenshot.sh" "$ROOT/build/bin" "$@" ;;
  *) echo "usage: $0 deps|build|test|bench|demo|gui [--sample]|cli ARGS|screenshot" >&2; exit 2 ;;
esac
