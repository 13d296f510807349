#!/usr/bin/env bash
# Cross-builds qtbase once into its own prefix, beside the core prefix: Core, Gui, Widgets, Test and
# the Windows platform plugin, its third-party libraries bundled. The host's Qt tools (moc, rcc,
# uic) must be the same Qt version. A finished prefix is reused.
source "$(dirname "$0")/env.sh"

PREFIX=$(win_qt_prefix)
TOP=$(dirname "$PREFIX")
if [ -f "$PREFIX/.complete" ]; then echo "Qt prefix: $PREFIX (cached)" >&2; exit 0; fi
BUILD=$TOP/build LOGS=$TOP/logs
rm -rf "$PREFIX" "$BUILD" "$LOGS"
mkdir -p "$PREFIX" "$BUILD" "$LOGS"
export HALDRUN_WIN_PREFIX=$PREFIX
dir=$(win_source_dir "${QT_SOURCES[0]}")

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
if [ "$host_version" != "${QT_SOURCES[0]#*=}" ]; then
  echo "the host Qt tools are $host_version, the cross Qt is ${QT_SOURCES[0]#*=}: they must match" >&2
  exit 1
fi

logged() {
  if ! "$@" >>"$LOGS/qtbase.log" 2>&1; then
    echo "building qtbase failed; the end of $LOGS/qtbase.log:" >&2
    tail -n 40 "$LOGS/qtbase.log" >&2
    return 1
  fi
}

configure_qt() {
  (cd "$BUILD" && logged "$dir/configure" -prefix "$PREFIX" -xplatform win32-g++ -qt-host-path /usr \
    -release -shared -nomake examples -nomake tests \
    -no-opengl -no-icu -no-dbus -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype \
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent -no-feature-printsupport \
    -no-feature-tabletevent \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
}
build_qt() { logged cmake --build "$BUILD" -j "$WIN_JOBS"; }
install_qt() { logged cmake --install "$BUILD"; }

win_stage "prefix-qt configure" configure_qt
win_stage "prefix-qt build" build_qt
win_stage "prefix-qt install" install_qt
echo "${QT_SOURCES[*]}" >"$PREFIX/.complete"
rm -rf "$BUILD"
echo "Qt prefix: $PREFIX ($(du -sh "$PREFIX" | cut -f1))" >&2
