# suite_test(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable; every test runs offscreen so nothing needs a display,
# and in its own temporary working folder when the test asks for one.
function(suite_test name)
  cmake_parse_arguments(ST "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ST_SOURCES})
  target_link_libraries(${name} PRIVATE ${ST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    SUITE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/fixtures"
    SUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${ST_LABELS};${name}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SUITE_TEST=1"
      TIMEOUT 300)
endfunction()
