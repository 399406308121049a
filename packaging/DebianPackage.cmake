# The Debian package (tools/package): cpack -G DEB on a tree configured for /usr.
# Run-time dependencies come from dpkg-shlibdeps on the installed binaries: Qt's platform
# plugins (xcb, offscreen) ship in libqt6gui6 on Debian 12, which the programs link, so
# nothing is listed by hand.
set(CPACK_PACKAGE_NAME ${SUITE_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

# The package's own documents (Debian's policy wants both in /usr/share/doc/<package>):
# `copyright` (the maker's proprietary licence) and `changelog.gz` (a native package's
# changelog, in Debian's format); both name the maintainer below.
set(SUITE_PACKAGE_MAINTAINER "Telemetry Suite developers <packaging@telemetrysuite.org>" CACHE STRING
  "Maintainer of the Debian package, \"Name <address>\": the Maintainer field, the changelog's sign-off and the copyright file's contact")
if(NOT SUITE_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "SUITE_PACKAGE_MAINTAINER must read \"Name <user@host.domain>\", not \"${SUITE_PACKAGE_MAINTAINER}\"")
endif()

set(CPACK_PACKAGE_VENDOR "Telemetry Suite developers")
set(CPACK_PACKAGE_CONTACT "${SUITE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SUITE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Consoles for Rt61 and Rt63 telemetry receiver cards and a PCI bus sniffer")
# The extended description, in lines of at most 80 characters as Debian wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Operator consoles for Rt61 and Rt63 telemetry receiver cards (bit"
  "synchronizers, bit error rate tests, IRIG time code readers) and a PCI bus"
  "sniffer with its log viewer and a headless report command. The card consoles"
  "run on simulated cards through the substitute device libraries when the card"
  "maker's libraries are not installed.")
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

# The copyright and changelog files, filled in with the maintainer and the version.
configure_file(${SUITE_PACKAGING_DIR}/debian/copyright.in ${SUITE_PACKAGING_OUT}/debian/copyright @ONLY)
configure_file(${SUITE_PACKAGING_DIR}/debian/changelog.in ${SUITE_PACKAGING_OUT}/debian/changelog @ONLY)
file(STRINGS ${SUITE_PACKAGING_OUT}/debian/changelog suite_changelog_head LIMIT_COUNT 1)
if(NOT suite_changelog_head MATCHES "^${SUITE_PACKAGE} \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/debian/changelog.in has no entry for version ${PROJECT_VERSION} on top: "
                  "add one (the lintian test checks it)")
endif()
add_custom_command(OUTPUT ${SUITE_PACKAGING_OUT}/debian/changelog.gz
  COMMAND gzip -9nfk ${SUITE_PACKAGING_OUT}/debian/changelog
  DEPENDS ${SUITE_PACKAGING_OUT}/debian/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(suite_package_docs ALL DEPENDS ${SUITE_PACKAGING_OUT}/debian/changelog.gz)
add_dependencies(suite_install_targets suite_package_docs)
install(FILES ${SUITE_PACKAGING_OUT}/debian/copyright ${SUITE_PACKAGING_OUT}/debian/changelog.gz
        DESTINATION ${SUITE_DOCDIR})
