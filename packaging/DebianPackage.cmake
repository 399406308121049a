# The Debian package (tools/package): cpack -G DEB on a tree configured for /usr.
# Run-time dependencies come from dpkg-shlibdeps on the installed binaries: Qt's platform
# plugins (xcb, offscreen) ship in libqt6gui6 on Debian 12, which the programs link, so
# nothing is listed by hand.
set(CPACK_PACKAGE_NAME ${SUITE_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Telemetry Suite developers")
set(CPACK_PACKAGE_CONTACT "Telemetry Suite developers <suite@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Consoles for Rt61 and Rt63 telemetry receiver cards and a PCI bus sniffer")
set(CPACK_PACKAGE_DESCRIPTION
  "Operator consoles for Rt61 and Rt63 telemetry receiver cards (bit synchronizers, bit error rate tests, IRIG time code readers) and a PCI bus sniffer with its log viewer and a headless report command. The card consoles run on simulated cards through the substitute device libraries when the card maker's libraries are not installed.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${SUITE_PACKAGE})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
