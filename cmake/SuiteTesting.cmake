# suite_test(<name> SOURCES ... LIBS ... [LABELS <label>])
# One GoogleTest executable whose tests run offscreen, so nothing needs a display.
function(suite_test name)
  cmake_parse_arguments(ST "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ST_SOURCES})
  target_link_libraries(${name} PRIVATE ${ST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    SUITE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/fixtures"
    SUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # gtest_discover_tests flattens list-valued properties into its key/value pairs,
  # so each property here carries exactly one value: one label, one variable.
  # "threads" wins, because CI picks the ThreadSanitizer run by that label.
  if("threads" IN_LIST ST_LABELS)
    set(label threads)
  elseif(ST_LABELS)
    list(GET ST_LABELS 0 label)
  else()
    set(label ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${label}
      ENVIRONMENT QT_QPA_PLATFORM=offscreen
      TIMEOUT 300)
endfunction()
