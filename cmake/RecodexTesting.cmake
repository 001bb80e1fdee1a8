# recodex_test(name SOURCES ... LIBS ...): one GoogleTest executable, every case
# registered with CTest. Locale and time zone are fixed so that no result
# depends on the machine; Qt draws offscreen so tests need no display.
function(recodex_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  recodex_warnings(${name})
  # The environment travels as the test's launcher, because
  # gtest_discover_tests flattens list-valued test properties.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=UTC;QT_QPA_PLATFORM=offscreen;RECODEX_BINARY_DIR=${PROJECT_BINARY_DIR};RECODEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};${ARG_ENV}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
