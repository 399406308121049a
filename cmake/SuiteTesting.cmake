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
  if("test_support_gui_main" IN_LIST ST_LIBS)
    set(main "")
  endif()
  target_link_libraries(${name} PRIVATE ${ST_LIBS} GTest::gtest GTest::gmock ${main} Threads::Threads)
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
