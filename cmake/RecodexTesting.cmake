# recodex_test(name SOURCES ... LIBS ... [ENV ...] [TIMEOUT s] [FIREBIRD] [SERIAL]): one
# GoogleTest executable, every case registered with CTest. Locale and time zone
# are fixed so that no result depends on the machine; Qt draws offscreen so
# tests need no display.
#
# FIREBIRD marks a binary whose cases need a Firebird engine (databases, isql,
# gbak). Where none can be had (RECODEX_ENGINE_TESTS off: the Windows build,
# since no Firebird for Windows is built here) its target still exists, so
# that dependencies on it resolve, but it is neither built by default nor
# registered with CTest.
#
# A Windows build made on Linux runs its tests through Wine (wine-run.sh, see
# RecodexWine.cmake). Wine takes the ANSI code page (GetACP) from the locale,
# so a binary's RECODEX_ANSI_CODEPAGE is also handed to Wine as a locale.
#
# SERIAL runs a binary's cases with no other test beside them. Wine keeps the
# user's number formats in the prefix's registry, which every Wine program
# rewrites at its start for its own locale: a test that needs a locale of its
# own would otherwise read the formats of a test started beside it.
function(recodex_test name)
  cmake_parse_arguments(ARG "FIREBIRD;SERIAL" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_FIREBIRD AND NOT RECODEX_ENGINE_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  recodex_warnings(${name})
  if(ARG_FIREBIRD AND NOT RECODEX_ENGINE_TESTS)
    set_property(GLOBAL APPEND PROPERTY RECODEX_ENGINE_TESTS_LEFT_OUT ${name})
    return()
  endif()

  set(environment LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=offscreen
    RECODEX_BINARY_DIR=${PROJECT_BINARY_DIR} RECODEX_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${RECODEX_SANITIZER_ENV} ${ARG_ENV})
  set(launcher ${CMAKE_COMMAND} -E env ${environment})
  set(discovery DISCOVERY_TIMEOUT 60)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    foreach(entry IN LISTS ARG_ENV)
      if(entry MATCHES "^RECODEX_ANSI_CODEPAGE=([0-9]+)$")
        recodex_wine_locale(locale ${CMAKE_MATCH_1})
        list(APPEND launcher LANG=${locale} LC_ALL=${locale})
      endif()
    endforeach()
    list(APPEND launcher ${RECODEX_WINE_RUN})
    # Listing the cases needs Wine too: done when CTest runs, not at build
    # time, and given the time a Wine start takes on a busy machine.
    set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 180)
  endif()
  # The environment travels as the test's launcher, because
  # gtest_discover_tests flattens list-valued test properties.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    ${discovery}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${serial})
endfunction()
