# What a Windows build needs beyond the sources, for MinGW-w64 builds:
#   RECODEX_QT_PREFIX            the Qt installation the build uses (DLLs in bin/,
#                                plugins in plugins/)
#   RECODEX_MINGW_RUNTIME_DLLS   the compiler's runtime DLLs every program needs
#                                (libstdc++, libgcc_s_seh, libwinpthread)
# and, for a build made on Linux (cross-compiled), Wine to run its programs:
#   RECODEX_WINE_RUN             a launcher script (wine-run.sh in the build
#                                folder) that runs a Windows program of this
#                                build under wine64 with the DLLs found and a
#                                Wine prefix of the build's own
#   recodex_wine_locale(out cp)  a Unix locale whose Windows ANSI code page is cp

get_filename_component(RECODEX_QT_PREFIX "${QT6_INSTALL_PREFIX}" ABSOLUTE)

# The runtime DLLs sit where the compiler says; Debian keeps libwinpthread
# apart from the other two.
set(RECODEX_MINGW_RUNTIME_DLLS)
set(RECODEX_MINGW_RUNTIME_DIRS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The compiler does not know where ${dll} is (${CMAKE_CXX_COMPILER} -print-file-name)")
  endif()
  get_filename_component(found "${found}" REALPATH)
  get_filename_component(dir "${found}" DIRECTORY)
  list(APPEND RECODEX_MINGW_RUNTIME_DLLS "${found}")
  list(APPEND RECODEX_MINGW_RUNTIME_DIRS "${dir}")
endforeach()
list(REMOVE_DUPLICATES RECODEX_MINGW_RUNTIME_DIRS)

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

find_program(RECODEX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH
  DOC "Wine's 64-bit loader, which runs the Windows programs of this build")
find_program(RECODEX_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH
  DOC "Wine's server, stopped once a Wine prefix has been set up")
if(NOT RECODEX_WINE64)
  message(STATUS "wine64 not found (apt-get install wine64): the tests are built but cannot run here")
  set(RECODEX_WINE64 /usr/lib/wine/wine64)
endif()

set(RECODEX_WINE_PATH "${RECODEX_QT_PREFIX}/bin")
foreach(dir IN LISTS RECODEX_MINGW_RUNTIME_DIRS)
  string(APPEND RECODEX_WINE_PATH ";${dir}")
endforeach()
set(RECODEX_WINE_PREFIX "${PROJECT_BINARY_DIR}/wineprefix")
set(RECODEX_WINE_RUN "${PROJECT_BINARY_DIR}/wine-run.sh")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${RECODEX_WINE_RUN} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Wine picks the ANSI code page of the locale's language, as Windows does.
function(recodex_wine_locale out codePage)
  set(locales 874 th_TH 932 ja_JP 936 zh_CN 949 ko_KR 950 zh_TW 1250 pl_PL 1251 ru_RU 1252 en_US
    1253 el_GR 1254 tr_TR 1255 he_IL 1256 ar_EG 1257 lt_LT 1258 vi_VN)
  list(FIND locales ${codePage} at)
  if(at LESS 0 OR NOT at MATCHES "^[0-9]*[02468]$")
    message(FATAL_ERROR "No locale whose ANSI code page is ${codePage}")
  endif()
  math(EXPR at "${at} + 1")
  list(GET locales ${at} locale)
  set(${out} ${locale}.UTF-8 PARENT_SCOPE)
endfunction()
