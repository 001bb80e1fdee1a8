# The Windows program folder, laid out by `cmake --install` and zipped by
# CPack (`cpack -G ZIP`): recodex.exe with all it needs on a Windows machine
# that has nothing installed but Firebird. There is no windeployqt for this
# Qt, so the list is kept here: the Qt DLLs recodex.exe links (Core, Gui,
# Widgets; Qt's own image and font libraries are inside them), the platform
# plugin and the native style in the sub-folders where Qt looks for them
# beside the program, and the MinGW runtime DLLs. fb\ is the user's (README,
# "Recodex on Windows") unless the build laid it out (RECODEX_FB_HOME).
install(TARGETS recodex RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
install(FILES ${RECODEX_QT_PREFIX}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${RECODEX_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${RECODEX_MINGW_RUNTIME_DLLS} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
if(RECODEX_FB_HOME)
  install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fb DESTINATION . OPTIONAL)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Recodex)
set(CPACK_PACKAGE_VENDOR "Kelvora systems")
set(CPACK_PACKAGE_FILE_NAME Recodex-${PROJECT_VERSION}-win64)
include(CPack)
