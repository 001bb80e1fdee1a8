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
endif()
