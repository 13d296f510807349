#!/usr/bin/env bash
# Cross-builds ICU once into its own prefix (only while the product code still needs it): a native
# build first, whose tools package the data, then the MinGW build. A finished prefix is reused.
source "$(dirname "$0")/env.sh"

PREFIX=$(win_icu_prefix)
TOP=$(dirname "$PREFIX")
if [ -f "$PREFIX/.complete" ]; then echo "ICU prefix: $PREFIX (cached)" >&2; exit 0; fi
BUILD=$TOP/build LOGS=$TOP/logs
rm -rf "$PREFIX" "$BUILD" "$LOGS"
mkdir -p "$PREFIX" "$BUILD/native" "$BUILD/cross" "$LOGS"
dir=$(win_source_dir "${ICU_SOURCES[0]}")/source

logged() {
  if ! "$@" >>"$LOGS/icu.log" 2>&1; then
    echo "building ICU failed; the end of $LOGS/icu.log:" >&2
    tail -n 40 "$LOGS/icu.log" >&2
    return 1
  fi
}
common=(--disable-tests --disable-samples --disable-extras)
native() {
  (cd "$BUILD/native" && logged "$dir/configure" "${common[@]}" && logged make -j "$WIN_JOBS")
}
cross() {
  (cd "$BUILD/cross" && logged "$dir/configure" --host="$WIN_TRIPLE" --with-cross-build="$BUILD/native" \
    --prefix="$PREFIX" --enable-shared --disable-static --disable-tools "${common[@]}" \
    CC="$WIN_CC" CXX="$WIN_CXX" && logged make -j "$WIN_JOBS" && logged make install)
}
win_stage "prefix-icu native" native
win_stage "prefix-icu cross" cross
echo "${ICU_SOURCES[*]}" >"$PREFIX/.complete"
rm -rf "$BUILD"
echo "ICU prefix: $PREFIX ($(du -sh "$PREFIX" | cut -f1))" >&2
