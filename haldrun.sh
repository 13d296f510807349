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
  fonts-wqy-zenhei xvfb xauth imagemagick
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

jobs() { nproc 2>/dev/null || echo 2; }

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

cmd_build() {
  cmd_deps
  configure_build build -DHALDRUN_WERROR=ON
}

cmd_test() {
  cmd_deps
  configure_build build -DHALDRUN_WERROR=ON
  (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(jobs)")
  configure_build build-asan -DHALDRUN_WERROR=ON -DHALDRUN_SANITIZE=address,undefined
  (cd build-asan && QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$(jobs)")
}

cmd_bench() {
  cmd_deps
  configure_build build-release -DCMAKE_BUILD_TYPE=Release -DHALDRUN_WERROR=ON
  for b in build-release/bin/bench_*; do
    [ -x "$b" ] && "$b"
  done
  if [ -x bench/run_e2e.sh ]; then bench/run_e2e.sh build-release/bin; fi
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
  deps) cmd_deps ;;
  build) cmd_build ;;
  test) cmd_test ;;
  bench) cmd_bench ;;
  *) echo "usage: $0 deps|build|test|bench" >&2; exit 2 ;;
esac
