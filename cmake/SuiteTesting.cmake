# suite_test(<name> SOURCES ... LIBS ... [LABELS <area> [gui] [threads] [slow] ...])
# One GoogleTest executable whose tests run offscreen, so nothing needs a display.
# The first label names the area (rt61, slotscan, ...); the others are properties:
#   gui      drives widgets          threads  also run under ThreadSanitizer in CI
#   slow     takes seconds by design (fault injection, lifetime churn); skip it while
#            developing with `ctest -LE slow`, CI runs everything.
# Every test executable labelled "threads" is a dependency of the target
# `suite_thread_tests`, which the ThreadSanitizer build compiles.
if(NOT TARGET suite_thread_tests)
  add_custom_target(suite_thread_tests)
endif()

set(SUITE_PROPERTY_LABELS gui threads slow)

# Precompiled headers: GoogleTest and the standard library for every test, Qt Widgets as
# well for the GUI tests, each compiled once by a carrier that builds exactly like a test
# (an executable with the tests' definitions) and reused by all tests of its kind.
# -Winvalid-pch (an error in CI) says so if a test's flags ever stop matching, which
# would otherwise quietly compile the headers again in every file.
set(SUITE_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <atomic> <chrono> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <optional> <set> <sstream> <string> <thread> <vector>)
# Qt asks its users for -fPIC; every test takes it, so one header image serves both kinds.
# From a precompiled image GCC 12 no longer knows the standard headers as system headers
# and reports its known -O2 false alarms about std::string copies inside them.
set(SUITE_TEST_PCH_OPTIONS -fPIC -Winvalid-pch -Wno-array-bounds -Wno-stringop-overflow)
function(suite_test_pch_carrier name)
  add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/TestPch.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    SUITE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/fixtures"
    SUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  target_compile_options(${name} PRIVATE ${SUITE_TEST_PCH_OPTIONS})
endfunction()
if(NOT TARGET suite_test_pch)
  suite_test_pch_carrier(suite_test_pch)
  target_precompile_headers(suite_test_pch PRIVATE ${SUITE_TEST_PCH_HEADERS})
  # Not QtTest: its header reads the test's own build folder, which differs per folder.
  suite_test_pch_carrier(suite_gui_test_pch Qt6::Widgets)
  target_precompile_headers(suite_gui_test_pch PRIVATE ${SUITE_TEST_PCH_HEADERS}
    <QApplication> <QCoreApplication> <QTimer> <QWidget>)
endif()

function(suite_test name)
  cmake_parse_arguments(ST "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ST_LABELS)
    message(FATAL_ERROR "suite_test(${name}): give at least an area label")
  endif()
  list(GET ST_LABELS 0 area)
  if(area IN_LIST SUITE_PROPERTY_LABELS)
    message(FATAL_ERROR "suite_test(${name}): the first label names the area, not a property (${area})")
  endif()
  add_executable(${name} ${ST_SOURCES})
  # A GUI test's main comes from test_support_gui_main, every other test's from gtest_main.
  set(main GTest::gtest_main)
  set(pch suite_test_pch)
  if("test_support_gui_main" IN_LIST ST_LIBS)
    set(main "")
    set(pch suite_gui_test_pch)
  endif()
  target_link_libraries(${name} PRIVATE ${ST_LIBS} GTest::gtest GTest::gmock ${main} Threads::Threads)
  target_precompile_headers(${name} REUSE_FROM ${pch})
  target_compile_options(${name} PRIVATE ${SUITE_TEST_PCH_OPTIONS})
  target_compile_definitions(${name} PRIVATE
    SUITE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/fixtures"
    SUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if("threads" IN_LIST ST_LABELS)
    add_dependencies(suite_thread_tests ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES
      ENVIRONMENT QT_QPA_PLATFORM=offscreen
      TIMEOUT 300)
  # gtest_discover_tests flattens list-valued properties, so the labels (a list) are
  # set by a script of our own that ctest reads after the discovered tests.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ST_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()
