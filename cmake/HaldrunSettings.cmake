# One INTERFACE target carries the compile settings every target shares.
add_library(haldrun_settings INTERFACE)
target_compile_features(haldrun_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(haldrun_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor)
# MinGW's GCC 12 misreads libstdc++'s own string copies as overlapping at -O2 (GCC bug 105329).
if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(haldrun_settings INTERFACE -Wno-restrict)
endif()
if(HALDRUN_WERROR)
  target_compile_options(haldrun_settings INTERFACE -Werror)
endif()
target_compile_definitions(haldrun_settings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)
if(HALDRUN_SANITIZE)
  target_compile_options(haldrun_settings INTERFACE
    -fsanitize=${HALDRUN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(haldrun_settings INTERFACE -fsanitize=${HALDRUN_SANITIZE})
  # Sanitizer builds look for faults, not speed: -O1 with line tables halves their compile time
  # and still gives every report its stack with files and lines.
  target_compile_options(haldrun_settings INTERFACE -O1 -g1)
  # GCC's flow analysis misreads sanitizer instrumentation as uninitialised reads (in libstdc++'s
  # own std::regex and std::function, for one), and at -O1 it loses the ranges that show a
  # formatted number fits its buffer; the normal build keeps both warnings as errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(haldrun_settings INTERFACE -Wno-maybe-uninitialized -Wno-format-truncation)
  endif()
endif()
