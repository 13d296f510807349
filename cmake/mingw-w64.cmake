# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads). Libraries come only
# from the prefixes in HALDRUN_WIN_PREFIX (a CMake list, or ':'-separated in the environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALDRUN_WIN_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALDRUN_WIN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALDRUN_WIN_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HALDRUN_WIN_TRIPLE}-windres)
set(CMAKE_AR ${HALDRUN_WIN_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${HALDRUN_WIN_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT HALDRUN_WIN_PREFIX AND DEFINED ENV{HALDRUN_WIN_PREFIX})
  string(REPLACE ":" ";" HALDRUN_WIN_PREFIX "$ENV{HALDRUN_WIN_PREFIX}")
endif()
# try_compile projects read this file again: hand them the prefixes too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HALDRUN_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${HALDRUN_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefixes' .pc files only, never the build host's.
set(_haldrun_pc "")
foreach(_p IN LISTS HALDRUN_WIN_PREFIX)
  list(APPEND _haldrun_pc "${_p}/lib/pkgconfig" "${_p}/share/pkgconfig")
endforeach()
string(REPLACE ";" ":" _haldrun_pc "${_haldrun_pc}")
set(ENV{PKG_CONFIG_LIBDIR} "${_haldrun_pc}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
