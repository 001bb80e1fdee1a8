# RECODEX_SANITIZE=ON builds everything (libraries, programs, tests, benchmarks)
# under AddressSanitizer and UndefinedBehaviorSanitizer; an undefined-behaviour
# finding aborts the process like an address error, so a test that meets one
# fails. scripts/test-sanitizers.sh builds this way into build-asan/.
option(RECODEX_SANITIZE "Build under AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(RECODEX_SANITIZE)
  if(MSVC OR WIN32)
    message(FATAL_ERROR "RECODEX_SANITIZE is for the Linux build (GCC or Clang)")
  endif()
  set(sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})
  # Every program keeps the libraries it loads mapped to its end, so that
  # LeakSanitizer can name (and scripts/lsan-suppressions.txt match) what a
  # library unloaded by the Firebird client allocated; see the source file.
  add_library(recodex_keep_libraries_loaded OBJECT ${PROJECT_SOURCE_DIR}/src/db/KeepLibrariesLoaded_sanitize.cpp)
  set_target_properties(recodex_keep_libraries_loaded PROPERTIES AUTOMOC OFF)
  set(is_executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  link_libraries("$<${is_executable}:recodex_keep_libraries_loaded>")
  add_link_options("$<${is_executable}:LINKER:--export-dynamic-symbol=dlclose>")
  # The run-time options, in every test's environment (RecodexTesting.cmake),
  # so that listing the cases at build time runs under them as well as the
  # cases themselves and the programs they start: a listing that died at exit
  # would leave its whole binary unregistered.
  # intercept_tls_get_addr=0: GCC 12's runtime takes a thread-local block of a
  # loaded library (the Firebird engine's, Qt's plugins') that malloc placed 16
  # bytes past a page boundary for one with glibc 2.19's header, and reads a
  # start and size from the bytes before it; LeakSanitizer's tracer then scans
  # that made-up range and dies of a segmentation fault as the program ends
  # ("Tracer caught signal 11"), at random, with the addresses. Without the
  # interception those blocks are still scanned: LeakSanitizer treats what the
  # dynamic linker allocated as reachable.
  set(RECODEX_SANITIZER_ENV
    "ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan-suppressions.txt:print_suppressions=0")
endif()
