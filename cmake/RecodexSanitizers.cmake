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
endif()
