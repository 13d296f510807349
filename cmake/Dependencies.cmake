find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
if(NOT WIN32)  # only the GBK table generator and its proof use ICU
  find_package(ICU REQUIRED COMPONENTS uc data)
endif()
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CLI11 REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
if(HALDRUN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(HALDRUN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(HALDRUN_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
endif()

# Adds a test executable of one area and registers it with ctest.
function(haldrun_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE haldrun_settings ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    HALDRUN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    HALDRUN_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# One GoogleTest executable per *_test.cpp of a tests/<area> folder, named <area>_<file>.
function(haldrun_add_area_tests area)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT TARGET haldrun_sample_market)
    list(REMOVE_ITEM A_LIBS haldrun_sample_market)  # not built for Windows
  endif()
  foreach(src ${test_sources})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    if(${area}_${stem} IN_LIST HALDRUN_TESTS_LEFT_OUT)
      continue()
    endif()
    haldrun_add_test(${area}_${stem} SOURCES ${src} LIBS ${A_LIBS} GTest::gtest GTest::gtest_main
      $<TARGET_NAME_IF_EXISTS:haldrun_test_support>)
  endforeach()
endfunction()
