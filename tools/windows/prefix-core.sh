#!/usr/bin/env bash
# Cross-builds the Qt-free prefix once: the header-only libraries, PCRE2, GoogleTest, SQLite,
# libxml2 and libcurl (Schannel), from the unpacked Debian sources. A finished prefix is reused.
source "$(dirname "$0")/env.sh"

PREFIX=$(win_core_prefix)
TOP=$(dirname "$PREFIX")
if [ -f "$PREFIX/.complete" ]; then echo "core prefix: $PREFIX (cached)" >&2; exit 0; fi
BUILD=$TOP/build LOGS=$TOP/logs
rm -rf "$PREFIX" "$BUILD" "$LOGS"
mkdir -p "$PREFIX/lib/pkgconfig" "$BUILD" "$LOGS"
export HALDRUN_WIN_PREFIX=$PREFIX
src() { win_source_dir "$(printf '%s\n' "${CORE_SOURCES[@]}" | grep "^$1=")"; }

logged() { # name, command... (output to the library's log; its tail on failure)
  local name=$1; shift
  if ! "$@" >>"$LOGS/$name.log" 2>&1; then
    echo "building $name failed; the end of $LOGS/$name.log:" >&2
    tail -n 40 "$LOGS/$name.log" >&2
    return 1
  fi
}

cmake_lib() { # name, source dir, cmake args...
  local name=$1 dir=$2; shift 2
  logged "$name" cmake -S "$dir" -B "$BUILD/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
  logged "$name" cmake --build "$BUILD/$name" -j "$WIN_JOBS"
  logged "$name" cmake --install "$BUILD/$name"
}

headers() {
  cmake_lib nlohmann-json "$(src nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON
  cmake_lib cli11 "$(src cli11)" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF
  cmake_lib cpp-httplib "$(src cpp-httplib)" -DHTTPLIB_USE_OPENSSL_IF_AVAILABLE=OFF \
    -DHTTPLIB_USE_ZLIB_IF_AVAILABLE=OFF -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF
  # Header-only here (Debian's own package is a compiled library); Winsock is all it links.
  cat >"$PREFIX/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$PREFIX
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header-only)
Version: $(src cpp-httplib | sed 's/.*cpp-httplib-//; s/+.*//')
Libs: -lws2_32
Cflags: -I\${includedir}
PC
}

pcre2() {
  cmake_lib pcre2 "$(src pcre2)" -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
}

googletest() {
  cmake_lib googletest "$(src googletest)" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
    -Dgtest_disable_pthreads=OFF
}

# The amalgamation is made natively (it needs tclsh), then compiled as a static library with
# Debian's own feature flags.
sqlite() {
  local dir native=$BUILD/sqlite-native
  dir=$(src sqlite3)
  mkdir -p "$native"
  (cd "$native" && logged sqlite "$dir/configure" --disable-tcl --disable-readline) || return 1
  (cd "$native" && logged sqlite make sqlite3.c sqlite3.h) || return 1
  local flags
  flags=$(sed -n '/^export CFLAGS += /,/^$/p' "$dir/debian/rules" | grep -o -- '-DSQLITE_[A-Z0-9_]*\(=[0-9]*\)\?' | tr '\n' ' ')
  # shellcheck disable=SC2086
  logged sqlite "$WIN_CC" -O2 -fno-strict-aliasing $flags -c "$native/sqlite3.c" -o "$native/sqlite3.o"
  logged sqlite "$WIN_TRIPLE-gcc-ar-posix" rcs "$PREFIX/lib/libsqlite3.a" "$native/sqlite3.o"
  cp "$native/sqlite3.h" "$dir/src/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null ||
    cp "$native/sqlite3.h" "$PREFIX/include/"
  local version; version=$(cat "$dir/VERSION")
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
}

libxml2() {
  cmake_lib libxml2 "$(src libxml2)" -DBUILD_SHARED_LIBS=ON -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
    -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
    -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF
}

# Schannel, and no CA file or folder compiled in: with one set, Schannel verifies against that
# file instead of the Windows certificate store, and on Windows the build host's file is absent.
curl() {
  cmake_lib curl "$(src curl)" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DUSE_WIN32_IDN=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_UNICODE=ON -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF
  check_curl_ca
}

check_curl_ca() {
  local dll found
  dll=$(ls "$PREFIX"/bin/libcurl*.dll)
  found=$(strings "$dll" | grep -E 'ca-certificates|/etc/ssl|/etc/pki|\.crt$|\.pem$' || true)
  if [ -n "$found" ]; then
    echo "libcurl carries a CA path from the build host: $found" >&2
    return 1
  fi
  if grep -q '^#define CURL_CA_\(BUNDLE\|PATH\) ' "$BUILD/curl/lib/curl_config.h"; then
    echo "curl_config.h sets a CA bundle or path" >&2
    return 1
  fi
}

for lib in headers pcre2 googletest sqlite libxml2 curl; do
  win_stage "prefix-core $lib" "$lib"
done
echo "${CORE_SOURCES[*]}" >"$PREFIX/.complete"
rm -rf "$BUILD"
echo "core prefix: $PREFIX ($(du -sh "$PREFIX" | cut -f1))" >&2
