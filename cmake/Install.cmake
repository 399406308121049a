# Install rules: the programs, their launchers with their man pages and desktop
# integration, the substitute device libraries, slotscan-report with its man page; and
# the install tests, among them the Debian package checked by lintian.
#
# Layout (relative to the prefix):
#   bin/rt61p, bin/rt60p, bin/slotscan     launchers: prepare the user's start-up folder, start the program
#   bin/slotscan-report                    the headless sniff, run in any folder
#   libexec/telemetry-suite/               Rt61P, Rt60P, Slotscan, Logpane
#   <libdir>/telemetry-suite/substitutes/  RT61DLL.so, RT63DLL.so (the card simulators)
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1
#   share/doc/telemetry-suite/             copyright, changelog.gz, READMEs of the simulators,
#                                          examples/pci-driver/,
#                                          slotscan-report.schema.json
include(GNUInstallDirs)

set(SUITE_PACKAGE telemetry-suite)
set(SUITE_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/${SUITE_PACKAGE})
set(SUITE_SUBSTITUTE_DIR ${CMAKE_INSTALL_LIBDIR}/${SUITE_PACKAGE}/substitutes)
set(SUITE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SUITE_PACKAGE})
set(SUITE_MAKER_DIRS "/usr/local/lib/${SUITE_PACKAGE}/maker /usr/lib/${SUITE_PACKAGE}/maker" CACHE STRING
  "Folders searched in order for the card maker's device libraries (blank separated); a library found there is used instead of the substitute")

set(SUITE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(SUITE_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# Everything the install rules need built; tools/package builds only this.
add_custom_target(suite_install_targets)

# The launchers find their program and the substitutes relative to their own folder, so
# a staged (DESTDIR) or moved tree works as well as the configured prefix.
function(suite_relative_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH rel ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${dir})
    set(${out} "${rel}" PARENT_SCOPE)
  endif()
endfunction()
suite_relative_dir(SUITE_REL_PROGRAM_DIR ${SUITE_PROGRAM_DIR})
suite_relative_dir(SUITE_REL_SUBSTITUTE_DIR ${SUITE_SUBSTITUTE_DIR})

# Manual pages: packaging/man/<name>.1.in filled in with the install folders, gzipped as
# Debian's policy wants them (-n keeps the file reproducible).  In the pages the folders'
# hyphens are written \- so that a path copied from the page is the real one.
function(suite_roff_path out path)
  string(REPLACE "-" "\\-" roff "${path}")
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()
suite_roff_path(SUITE_FULL_DOCDIR ${CMAKE_INSTALL_PREFIX}/${SUITE_DOCDIR})
suite_roff_path(SUITE_FULL_PROGRAM_DIR ${CMAKE_INSTALL_PREFIX}/${SUITE_PROGRAM_DIR})
suite_roff_path(SUITE_FULL_SUBSTITUTE_DIR ${CMAKE_INSTALL_PREFIX}/${SUITE_SUBSTITUTE_DIR})
# The maker folders as a numbered list; the substitutes' folder comes after them.
set(MAN_MAKER_LIST "")
set(number 1)
string(REPLACE " " ";" suite_maker_dir_list "${SUITE_MAKER_DIRS}")
foreach(dir ${suite_maker_dir_list})
  suite_roff_path(dir_roff "${dir}")
  string(APPEND MAN_MAKER_LIST ".IP ${number}. 4\n.I ${dir_roff}/\n")
  math(EXPR number "${number} + 1")
endforeach()
string(STRIP "${MAN_MAKER_LIST}" MAN_MAKER_LIST)
set(MAN_SUBSTITUTE_NUMBER "${number}.")
function(suite_man_page name)
  set(page ${SUITE_PACKAGING_OUT}/man/${name}.1)
  configure_file(${SUITE_PACKAGING_DIR}/man/${name}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9nfk ${page}
    DEPENDS ${page}
    COMMENT "Compressing the ${name} manual page")
  add_custom_target(suite_man_${name} ALL DEPENDS ${page}.gz)
  add_dependencies(suite_install_targets suite_man_${name})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

function(suite_install_target target destination)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
  add_dependencies(suite_install_targets ${target})
endfunction()

# The substitute device libraries; the RT63 one is named rt63_simulator in its folder.
set(SUITE_SUBSTITUTES RT61DLL.so RT63DLL.so)
suite_install_target(rt61dll ${SUITE_SUBSTITUTE_DIR})
suite_install_target(rt63_simulator ${SUITE_SUBSTITUTE_DIR})

# A program's icon in the icon theme, where its window icon is looked up first.
function(suite_install_icon appid)
  install(FILES ${SUITE_PACKAGING_DIR}/icons/${appid}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size ${SUITE_ICON_SIZES})
    install(FILES ${SUITE_PACKAGING_DIR}/icons/png/${size}/${appid}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
  endforeach()
endfunction()

# Logpane has no menu entry of its own (the sniffer starts it), only its icon.
suite_install_target(Logpane ${SUITE_PROGRAM_DIR})
suite_install_icon(org.telemetrysuite.Logpane)

# The metainfo's release is the package's: its version and the date of the changelog's top
# entry. AppStream wants screenshots on the web, so their address is a setting; the same
# pictures are installed with the documentation.
file(STRINGS ${SUITE_PACKAGING_DIR}/debian/changelog.in suite_signoff REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+ [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9]" suite_signoff_date "${suite_signoff}")
set(suite_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
string(REPLACE " " ";" suite_signoff_parts "${suite_signoff_date}")
list(GET suite_signoff_parts 0 suite_day)
list(GET suite_signoff_parts 1 suite_month_name)
list(GET suite_signoff_parts 2 suite_year)
list(FIND suite_months ${suite_month_name} suite_month)
math(EXPR suite_month "${suite_month} + 1" OUTPUT_FORMAT DECIMAL)
if(suite_month LESS 10)
  set(suite_month 0${suite_month})
endif()
if(suite_day LESS 10)
  set(suite_day 0${suite_day})
endif()
set(SUITE_RELEASE_DATE ${suite_year}-${suite_month}-${suite_day})
set(SUITE_SCREENSHOT_URL "https://telemetrysuite.org/screenshots" CACHE STRING
  "Web folder of the screenshots the AppStream metainfo shows (the files of the programs' docs/ folders)")
set(SUITE_SCREENSHOTS
  rt61-console/docs/Rt61P-main-96dpi.png rt61-console/docs/Rt61P-card-setup-96dpi.png
  rt61-console/docs/Rt61P-card-history-96dpi.png rt63-console/docs/Rt60P-main-96dpi.png
  rt63-console/docs/Rt60P-card-setup-96dpi.png rt63-console/docs/Rt60P-card-link-analysis-96dpi.png
  slotscan/docs/Slotscan-after-sniff-96dpi.png)
foreach(shot ${SUITE_SCREENSHOTS})
  install(FILES ${CMAKE_SOURCE_DIR}/${shot} DESTINATION ${SUITE_DOCDIR}/screenshots)
endforeach()

# suite_install_app(<program> <command> <app id> <items placed in the start-up folder> <log file>)
# A log file in a sub-folder gets that sub-folder made, since the log only goes there when it exists.
set(SUITE_APPS_PRESENT "")
function(suite_install_app program command appid links logfile)
  set(SUITE_APPS_PRESENT ${SUITE_APPS_PRESENT} ${program}:${command}:${appid} PARENT_SCOPE)
  suite_install_target(${program} ${SUITE_PROGRAM_DIR})

  set(LAUNCH_PROGRAM ${program})
  set(LAUNCH_COMMAND ${command})
  set(LAUNCH_LINKS "${links}")
  get_filename_component(LAUNCH_SUBFOLDERS ${logfile} DIRECTORY)
  set(REL_PROGRAM_DIR ${SUITE_REL_PROGRAM_DIR})
  set(REL_SUBSTITUTE_DIR ${SUITE_REL_SUBSTITUTE_DIR})
  configure_file(${SUITE_PACKAGING_DIR}/launcher/launcher.sh.in ${SUITE_PACKAGING_OUT}/bin/${command} @ONLY)
  install(PROGRAMS ${SUITE_PACKAGING_OUT}/bin/${command} DESTINATION ${CMAKE_INSTALL_BINDIR})
  suite_man_page(${command})

  install(FILES ${SUITE_PACKAGING_DIR}/desktop/${appid}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${SUITE_PACKAGING_DIR}/metainfo/${appid}.metainfo.xml.in
                 ${SUITE_PACKAGING_OUT}/metainfo/${appid}.metainfo.xml @ONLY)
  install(FILES ${SUITE_PACKAGING_OUT}/metainfo/${appid}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  suite_install_icon(${appid})

  add_test(NAME install_start_${program}
    COMMAND bash ${SUITE_PACKAGING_DIR}/tests/install-test.sh start
            ${CMAKE_BINARY_DIR}/install-test ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_DATADIR}
            ${program} ${appid} ${logfile})
  set_tests_properties(install_start_${program} PROPERTIES
    FIXTURES_REQUIRED suite_install LABELS install TIMEOUT 300)
endfunction()

suite_install_app(Rt61P rt61p org.telemetrysuite.Rt61P "device:RT61DLL.so" "SYSTEM/ERLOGS/Rt61App.Log")
suite_install_app(Rt60P rt60p org.telemetrysuite.Rt60P "device:RT63DLL.so" "SYSTEM/ERLOGS/Rt60PApp.Log")
suite_install_app(Slotscan slotscan org.telemetrysuite.Slotscan "program:Logpane" "Slotscan_1430.Log")


suite_install_target(slotscan-report ${CMAKE_INSTALL_BINDIR})
suite_man_page(slotscan-report)
# The schema of its --json document, where the manual pages say it is.
install(FILES ${CMAKE_SOURCE_DIR}/slotscan/app/slotscan-report.schema.json DESTINATION ${SUITE_DOCDIR})

# The simulators' descriptions (their INI keys) and example files, for an operator who
# wants to change what the substitutes simulate.
foreach(readme simulators/rt61/README.md simulators/rt63/README.md pci-driver/README.md)
  get_filename_component(folder ${readme} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${readme} DESTINATION ${SUITE_DOCDIR}/${folder})
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/pci-driver/examples/ DESTINATION ${SUITE_DOCDIR}/examples/pci-driver)
install(DIRECTORY ${SUITE_PACKAGING_DIR}/prometheus/ DESTINATION ${SUITE_DOCDIR}/examples/prometheus)
# The users' README (the packaging folder's own README is for developers).
install(FILES ${SUITE_PACKAGING_DIR}/doc/README.md DESTINATION ${SUITE_DOCDIR})

# Tests: the launcher's folder rules on a stand-in program, then the real tree installed
# into a staging folder, checked, and each program started from its desktop entry.
set(LAUNCH_PROGRAM Fake)
set(LAUNCH_COMMAND fake-launcher)
set(LAUNCH_LINKS "device:RT61DLL.so program:Helper")
set(LAUNCH_SUBFOLDERS SYSTEM/ERLOGS)
set(REL_PROGRAM_DIR ../libexec)
set(REL_SUBSTITUTE_DIR ../lib)
set(SUITE_MAKER_DIRS_SAVED "${SUITE_MAKER_DIRS}")
set(SUITE_MAKER_DIRS "${SUITE_PACKAGING_OUT}/launcher-test/maker1 ${SUITE_PACKAGING_OUT}/launcher-test/maker2")
configure_file(${SUITE_PACKAGING_DIR}/launcher/launcher.sh.in ${SUITE_PACKAGING_OUT}/fake-launcher @ONLY)
set(SUITE_MAKER_DIRS "${SUITE_MAKER_DIRS_SAVED}")
add_test(NAME install_launcher
  COMMAND bash ${SUITE_PACKAGING_DIR}/tests/launcher-test.sh
          ${SUITE_PACKAGING_OUT}/fake-launcher ${SUITE_PACKAGING_OUT}/launcher-test)
set_tests_properties(install_launcher PROPERTIES LABELS install TIMEOUT 120)

add_test(NAME install_stage
  COMMAND bash ${SUITE_PACKAGING_DIR}/tests/install-test.sh stage
          ${CMAKE_BINARY_DIR}/install-test ${CMAKE_INSTALL_PREFIX} ${CMAKE_BINARY_DIR})
set_tests_properties(install_stage PROPERTIES FIXTURES_SETUP suite_install LABELS install TIMEOUT 300)

list(JOIN SUITE_APPS_PRESENT " " apps_present)
list(JOIN SUITE_SUBSTITUTES " " substitutes)
add_test(NAME install_tree
  COMMAND bash ${SUITE_PACKAGING_DIR}/tests/install-test.sh tree
          ${CMAKE_BINARY_DIR}/install-test ${CMAKE_INSTALL_PREFIX}
          "${CMAKE_INSTALL_BINDIR}|${SUITE_PROGRAM_DIR}|${SUITE_SUBSTITUTE_DIR}|${CMAKE_INSTALL_DATADIR}|${CMAKE_INSTALL_MANDIR}|${SUITE_DOCDIR}"
          "${apps_present}" "" "${substitutes}" Logpane slotscan-report)
set_tests_properties(install_tree PROPERTIES FIXTURES_REQUIRED suite_install LABELS install TIMEOUT 300)

include(${SUITE_PACKAGING_DIR}/DebianPackage.cmake)

# The Debian package built as tools/package builds it and checked with lintian and
# hardening-check.  Its build folder is shared by every build tree of this source tree
# (the normal and the sanitizer trees of CI), so only the first run compiles; it runs on
# its own, since its compile takes both cores.
set(SUITE_PACKAGE_TEST_DIR ${CMAKE_SOURCE_DIR}/build-package CACHE PATH
  "Build folder of the package test (tools/package's default, shared by the build trees)")
add_test(NAME install_package_lintian
  COMMAND bash ${SUITE_PACKAGING_DIR}/tests/package-test.sh ${CMAKE_SOURCE_DIR} ${SUITE_PACKAGE_TEST_DIR}
          ${SUITE_PACKAGING_DIR}/tests/lintian-allowed.txt
          "-DSUITE_PACKAGE_MAINTAINER=${SUITE_PACKAGE_MAINTAINER}" "-DSUITE_MAKER_DIRS=${SUITE_MAKER_DIRS}")
# Labelled slow as well: it compiles the whole suite a second time, so the quick loop
# (`-LE 'slow|desktop'`) leaves it to the full run.
set_tests_properties(install_package_lintian PROPERTIES LABELS "install;slow" TIMEOUT 1800 RUN_SERIAL TRUE)
