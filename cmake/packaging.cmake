# Installation (`cmake --install`, prefix /usr/local by default) and the Debian package (`cpack -G DEB`,
# run by `./dev package`). The version is the project's, set once in project().
include(GNUInstallDirs)

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/doc/morvadyn.1.in ${CMAKE_CURRENT_BINARY_DIR}/doc/morvadyn.1 @ONLY)

install(TARGETS morvadyn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/morvadyn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The licence: GPL-2.0-or-later, as libburn and libisofs, which the program links. The copyright file is in
# Debian's machine-readable format; the package's pre-build script gzips the changelog, as Debian keeps it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvadyn)
set(CPACK_PACKAGE_VENDOR "the morvadyn developers")
set(CPACK_PACKAGE_CONTACT "the morvadyn developers <morvadyn@morvadyn.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes a folder to a recordable CD, DVD or BD as an ISO 9660 + Joliet disc")
set(CPACK_PACKAGE_DESCRIPTION
    "A console tool for scripts that writes the contents of a folder to a
recordable optical disc (or an image file standing in for one) as an
ISO 9660 + Joliet data disc, erases rewritable discs, ejects media and
closes recorder trays, with exact console lines and exit code 0 or 1.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://morvadyn.example.org")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies are what the binary links (libburn, libisofs, the C++ runtime), found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xorriso)
# Debian keeps manual pages and changelogs gzipped; `cmake --install` leaves them as they are.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip_package_docs.cmake)
include(CPack)
