# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and the Debian packages (cpack -G DEB).
#
# Two components, one package each:
#   cli -> kiro-cli: bin/kiro-cli, bin/kiro-sim, share/kiro/LANGUAGE,
#          kiro-cli(1), kiro-sim(1), the bash completion; Qt Core,
#          SerialPort and Sql only, no GUI library
#   gui -> kiro:     bin/kiro, share/kiro/HELP, BITMAP/lcd, Data/altflag.540,
#          the desktop entry, icon and AppStream metadata, kiro(1); depends
#          on kiro-cli for the shared files
# Each has share/doc/<package>/copyright and changelog.Debian.gz, and its
# lintian overrides (packaging/lintian).
# The programs find the program folder as <bin>/../share/kiro.
#
# The manual pages (help2man, from each program's --help) are the target
# kiro_manpages, built with KIRO_PACKAGE=ON (scripts/package.sh) or when a
# test reads them; the bash completion (kiro-cli completion bash) is the
# target kiro_completion.
include(GNUInstallDirs)

option(KIRO_PACKAGE "Build the manual pages and the files of the Debian packages" OFF)
set(KIRO_APP_ID "org.kiro.Kiro")
# No office has published the program yet: the maintainer is the project's
# own name at an address that can never reach a stranger; an office that
# ships it sets its own (and KIRO_HOMEPAGE, empty: no Homepage field).
set(KIRO_DEB_MAINTAINER "Kiro developers <kiro@kiro.invalid>" CACHE STRING "Maintainer of the Debian packages")
set(KIRO_HOMEPAGE "" CACHE STRING "Home page named by the Debian packages (empty: none)")
set(KIRO_DEB_RELEASE 1)

set(_kiro_pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(_kiro_pkg_out ${CMAKE_BINARY_DIR}/packaging)

# The programs and their component. A library built shared goes to
# lib/kiro, found through the programs' run path.
set(_kiro_programs kiro-cli)
if(TARGET kiro-sim)
  list(APPEND _kiro_programs kiro-sim)
endif()
install(TARGETS ${_kiro_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
if(TARGET kiro)
  install(TARGETS kiro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
  list(APPEND _kiro_programs kiro)
endif()
foreach(lib kiro_core kiro_sim kiro_gui)
  if(TARGET ${lib})
    get_target_property(_type ${lib} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY")
      set(_component cli)
      if(lib STREQUAL "kiro_gui")
        set(_component gui)
      endif()
      install(TARGETS ${lib} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kiro NAMELINK_SKIP COMPONENT ${_component})
      set_target_properties(${_kiro_programs} PROPERTIES INSTALL_RPATH "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/kiro")
      set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
    endif()
  endif()
endforeach()

# Desktop entry, icon, AppStream metadata.
if(TARGET kiro)
  install(FILES ${_kiro_pkg_src}/${KIRO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
  install(FILES ${_kiro_pkg_src}/${KIRO_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT gui)
  install(FILES ${_kiro_pkg_src}/${KIRO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT gui)
endif()

# The bash completion, written by kiro-cli from its own command descriptions.
if(UNIX)
  set(_kiro_completion ${_kiro_pkg_out}/kiro-cli.bash)
  add_custom_command(OUTPUT ${_kiro_completion}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kiro_pkg_out}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:kiro-cli> completion bash > ${_kiro_completion}
    DEPENDS kiro-cli VERBATIM)
  add_custom_target(kiro_completion ALL DEPENDS ${_kiro_completion})
  install(FILES ${_kiro_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME kiro-cli COMPONENT cli)
endif()

# Manual pages from each program's --help (help2man), kiro-cli's with one
# section per command, kiro-sim's with the text of sim/README.md.
find_program(KIRO_HELP2MAN help2man)
find_program(KIRO_GZIP gzip)
if(KIRO_PACKAGE AND (NOT KIRO_HELP2MAN OR NOT KIRO_GZIP))
  message(FATAL_ERROR "KIRO_PACKAGE needs help2man and gzip (scripts/install-deps.sh)")
endif()
if(KIRO_HELP2MAN AND KIRO_GZIP AND UNIX)
  set(_kiro_manpages)
  add_custom_command(OUTPUT ${_kiro_pkg_out}/kiro-cli-commands.h2m
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kiro_pkg_out}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            sh ${_kiro_pkg_src}/cli-commands-h2m.sh $<TARGET_FILE:kiro-cli> ${_kiro_pkg_out}/kiro-cli-commands.h2m
    DEPENDS kiro-cli ${_kiro_pkg_src}/cli-commands-h2m.sh VERBATIM)
  add_custom_command(OUTPUT ${_kiro_pkg_out}/kiro-sim-readme.h2m
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kiro_pkg_out}
    COMMAND awk -v "skip=In a test" -f ${_kiro_pkg_src}/readme-h2m.awk ${CMAKE_SOURCE_DIR}/sim/README.md
            > ${_kiro_pkg_out}/kiro-sim-readme.h2m
    DEPENDS ${CMAKE_SOURCE_DIR}/sim/README.md ${_kiro_pkg_src}/readme-h2m.awk VERBATIM)
  foreach(program IN LISTS _kiro_programs)
    set(page ${_kiro_pkg_out}/${program}.1)
    set(includes ${_kiro_pkg_src}/${program}.h2m ${_kiro_pkg_src}/files.h2m ${_kiro_pkg_src}/copyright.h2m)
    if(program STREQUAL "kiro-cli")
      list(APPEND includes ${_kiro_pkg_out}/kiro-cli-commands.h2m)
    elseif(program STREQUAL "kiro-sim")
      list(APPEND includes ${_kiro_pkg_out}/kiro-sim-readme.h2m)
    endif()
    list(TRANSFORM includes PREPEND "--include=" OUTPUT_VARIABLE include_options)
    # No display is needed: the programs answer --help and --version before any window system starts.
    add_custom_command(OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              ${KIRO_HELP2MAN} --no-info --version-string=${PROJECT_VERSION} --section=1
              --manual=Kiro --source=Kiro
              ${include_options} --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${KIRO_GZIP} -9nkf ${page}
      DEPENDS ${program} ${includes}
      VERBATIM)
    list(APPEND _kiro_manpages ${page}.gz)
    set(_component cli)
    if(program STREQUAL "kiro")
      set(_component gui)
    endif()
    if(KIRO_PACKAGE)
      install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${_component})
    endif()
  endforeach()
  if(KIRO_PACKAGE)
    add_custom_target(kiro_manpages ALL DEPENDS ${_kiro_manpages})
  else()
    add_custom_target(kiro_manpages DEPENDS ${_kiro_manpages})
  endif()
endif()

if(KIRO_PACKAGE)
  # The changelog's latest entry names the packages' version.
  file(STRINGS ${_kiro_pkg_src}/debian/changelog _kiro_changelog_head LIMIT_COUNT 1)
  if(NOT _kiro_changelog_head MATCHES "^kiro \\(${PROJECT_VERSION}-${KIRO_DEB_RELEASE}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: the latest entry is not for ${PROJECT_VERSION}-${KIRO_DEB_RELEASE}: ${_kiro_changelog_head}")
  endif()
  add_custom_command(OUTPUT ${_kiro_pkg_out}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kiro_pkg_out}
    COMMAND ${CMAKE_COMMAND} -E copy ${_kiro_pkg_src}/debian/changelog ${_kiro_pkg_out}/changelog.Debian
    COMMAND ${KIRO_GZIP} -9nf ${_kiro_pkg_out}/changelog.Debian
    DEPENDS ${_kiro_pkg_src}/debian/changelog VERBATIM)
  add_custom_target(kiro_package_files ALL DEPENDS ${_kiro_pkg_out}/changelog.Debian.gz kiro_manpages kiro_completion)
endif()
# Every package carries the copyright file and the changelog in its own doc folder.
foreach(package_component kiro-cli:cli kiro:gui)
  string(REPLACE ":" ";" _pc ${package_component})
  list(GET _pc 0 _package)
  list(GET _pc 1 _component)
  if(_component STREQUAL "gui" AND NOT TARGET kiro)
    continue()
  endif()
  install(FILES ${_kiro_pkg_src}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package}
          COMPONENT ${_component})
  install(FILES ${_kiro_pkg_src}/lintian/${_package} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT ${_component})
  if(KIRO_PACKAGE)
    install(FILES ${_kiro_pkg_out}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package}
            COMPONENT ${_component})
  endif()
endforeach()

# The Debian packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiro)
set(CPACK_PACKAGE_VENDOR "Kiro developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET kiro)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KIRO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE kiro)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KIRO_DEB_MAINTAINER}")
if(KIRO_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KIRO_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME kiro-cli)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME kiro)
# Plug-ins are loaded at run time, out of sight of the library dependencies:
# the SQLite driver holds the archive, the platform plug-ins show the windows.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "libqt6sql6-psql")
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "kiro-cli (= ${PROJECT_VERSION}-${KIRO_DEB_RELEASE}), qt6-qpa-plugins")
set(CPACK_DEBIAN_CLI_DESCRIPTION "program and check GSM communicator modules from the command line
kiro-cli programs, reads back and checks the GSM communicator modules
KIRO-A, KIRO-I and KIRO-G over a serial cable, without windows: Load and
Send of the whole configuration, identification, status, remote programming
by SMS, checks and comparisons of configuration files, and the archive of
customers. It is meant for scripts and for servicing many modules in a row.
.
The package also holds kiro-sim, a simulated module on a pseudo-terminal,
for trying things out and for tests, and the language files the desktop
program (package kiro) shares.")
set(CPACK_DEBIAN_GUI_DESCRIPTION "program and watch GSM communicator modules
A desktop tool for alarm installers that programs, reads back and watches
the GSM communicator modules KIRO-A, KIRO-I and KIRO-G over a serial cable:
Load and Send of the whole configuration, remote programming by SMS, status
pages and an archive of customers.
.
The command-line tool and the simulated module are in the package kiro-cli.")
include(CPack)
