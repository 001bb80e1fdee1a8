# The Debian package (`cpack -G DEB`, driven by scripts/package-deb.sh): the
# program, the empty main.fdb that an installed program copies into the
# user's fb/, the man page, bash completion, a desktop entry and its icon.
# Everything else comes from Debian's own packages, declared, not bundled.
include(GNUInstallDirs)
install(TARGETS recodex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fb/main.fdb DESTINATION ${CMAKE_INSTALL_DATADIR}/recodex
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/recodex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/recodex.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME recodex)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/recodex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/recodex.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/recodex)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME recodex)
set(CPACK_PACKAGE_VENDOR "Kelvora systems")
set(CPACK_PACKAGE_CONTACT "Kelvora systems <recodex@kelvora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert a Firebird database's legacy text columns to UTF8")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The client library is loaded at run time, gbak, gfix and isql are started:
# dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, firebird3.0-utils, firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, man-db")
include(CPack)
