# Installation and the Debian package (cpack -G DEB).
#
# Installed layout below the prefix (/usr in the package):
#   bin/kiro, bin/kiro-cli, bin/kiro-sim
#   share/kiro/               the program folder (KiroLayout.cmake): LANGUAGE,
#                             BITMAP/lcd, HELP, Data/altflag.540; the programs
#                             find it as <bin>/../share/kiro
#   share/applications, share/icons/hicolor, share/metainfo
#   share/man/man1, share/bash-completion/completions
#   share/doc/kiro/copyright, changelog.Debian.gz
#
# The manual pages and the compressed changelog are made at build time by
# the target kiro_package_files, built with KIRO_PACKAGE=ON (scripts/package.sh).
include(GNUInstallDirs)

option(KIRO_PACKAGE "Build the manual pages and the files of the Debian package" OFF)
set(KIRO_APP_ID "org.kiro.Kiro")
set(KIRO_DEB_MAINTAINER "Kiro developers <kiro@users.noreply.github.com>" CACHE STRING "Maintainer of the Debian package")
set(KIRO_DEB_RELEASE 1)

set(_kiro_pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(_kiro_pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(_kiro_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kiro)

# The programs. A library built shared goes to lib/kiro, found through the
# programs' run path.
set(_kiro_programs kiro-cli)
foreach(t kiro kiro-sim)
  if(TARGET ${t})
    list(APPEND _kiro_programs ${t})
  endif()
endforeach()
install(TARGETS ${_kiro_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(lib kiro_core kiro_sim kiro_gui)
  if(TARGET ${lib})
    get_target_property(_type ${lib} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY")
      install(TARGETS ${lib} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kiro NAMELINK_SKIP)
      set_target_properties(${_kiro_programs} PROPERTIES INSTALL_RPATH "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/kiro")
      set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
    endif()
  endif()
endforeach()

# Desktop entry, icon, AppStream metadata, bash completion, copyright.
if(TARGET kiro)
  install(FILES ${_kiro_pkg_src}/${KIRO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_kiro_pkg_src}/${KIRO_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${_kiro_pkg_src}/${KIRO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
install(FILES ${_kiro_pkg_src}/kiro-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kiro-cli)
install(FILES ${_kiro_pkg_src}/debian/copyright DESTINATION ${_kiro_doc_dir})

if(KIRO_PACKAGE)
  find_program(KIRO_HELP2MAN help2man REQUIRED)
  find_program(KIRO_GZIP gzip REQUIRED)

  # The changelog's latest entry names the package's version.
  file(STRINGS ${_kiro_pkg_src}/debian/changelog _kiro_changelog_head LIMIT_COUNT 1)
  if(NOT _kiro_changelog_head MATCHES "^kiro \\(${PROJECT_VERSION}-${KIRO_DEB_RELEASE}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: the latest entry is not for ${PROJECT_VERSION}-${KIRO_DEB_RELEASE}: ${_kiro_changelog_head}")
  endif()
  set(_kiro_package_outputs ${_kiro_pkg_out}/changelog.Debian.gz)
  add_custom_command(OUTPUT ${_kiro_pkg_out}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kiro_pkg_out}
    COMMAND ${CMAKE_COMMAND} -E copy ${_kiro_pkg_src}/debian/changelog ${_kiro_pkg_out}/changelog.Debian
    COMMAND ${KIRO_GZIP} -9nf ${_kiro_pkg_out}/changelog.Debian
    DEPENDS ${_kiro_pkg_src}/debian/changelog VERBATIM)
  install(FILES ${_kiro_pkg_out}/changelog.Debian.gz DESTINATION ${_kiro_doc_dir})

  # Manual pages from each program's --help.
  add_custom_command(OUTPUT ${_kiro_pkg_out}/kiro-cli-commands.h2m
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kiro_pkg_out}
    COMMAND sh ${_kiro_pkg_src}/cli-commands-h2m.sh $<TARGET_FILE:kiro-cli> ${_kiro_pkg_out}/kiro-cli-commands.h2m
    DEPENDS kiro-cli ${_kiro_pkg_src}/cli-commands-h2m.sh VERBATIM)
  foreach(program IN LISTS _kiro_programs)
    set(page ${_kiro_pkg_out}/${program}.1)
    set(includes ${_kiro_pkg_src}/${program}.h2m ${_kiro_pkg_src}/files.h2m)
    if(program STREQUAL "kiro-cli")
      list(APPEND includes ${_kiro_pkg_out}/kiro-cli-commands.h2m)
    endif()
    list(TRANSFORM includes PREPEND "--include=" OUTPUT_VARIABLE include_options)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${KIRO_HELP2MAN} --no-info --version-string=${PROJECT_VERSION} --section=1
              --manual=Kiro --source=Kiro
              ${include_options} --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${KIRO_GZIP} -9nf ${page}
      DEPENDS ${program} ${includes}
      VERBATIM)
    list(APPEND _kiro_package_outputs ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(kiro_package_files ALL DEPENDS ${_kiro_package_outputs})
endif()

# The Debian package: one package holding everything above.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiro)
set(CPACK_PACKAGE_VENDOR "Kiro developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KIRO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KIRO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plug-ins are loaded at run time, out of sight of the library dependencies:
# the SQLite driver holds the archive, the platform plug-ins show the windows.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "program and watch GSM communicator modules
A tool for alarm installers that programs, reads back and watches the GSM
communicator modules KIRO-A, KIRO-I and KIRO-G over a serial cable: Load and
Send of the whole configuration, remote programming by SMS, status pages and
an archive of customers.
.
The package holds the desktop program kiro, kiro-cli (the same engine on the
command line, for scripts and servicing many modules in a row) and kiro-sim
(a simulated module on a pseudo-terminal, for trying things out and tests).")
include(CPack)
