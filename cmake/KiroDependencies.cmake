# SPDX-License-Identifier: GPL-3.0-or-later
# The libraries outside Qt that kiro_core links, found the way each platform
# offers them: a CMake package (vcpkg, Conan), else pkg-config (Debian,
# MSYS2), else the bare library and header.
#
#   kiro_link_dependencies(kiro_core)

# libsodium (required): the secret box that protects stored passwords.
function(kiro_link_sodium target)
  find_package(unofficial-sodium CONFIG QUIET)   # vcpkg
  if(TARGET unofficial-sodium::sodium)
    target_link_libraries(${target} PUBLIC unofficial-sodium::sodium)
    return()
  endif()
  find_package(libsodium CONFIG QUIET)           # Conan
  if(TARGET libsodium::libsodium)
    target_link_libraries(${target} PUBLIC libsodium::libsodium)
    return()
  endif()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(SODIUM QUIET IMPORTED_TARGET libsodium)
    if(SODIUM_FOUND)
      target_link_libraries(${target} PUBLIC PkgConfig::SODIUM)
      return()
    endif()
  endif()
  # A plain installation (the Windows archive of libsodium): the header and
  # the library in SODIUM_ROOT or on the search paths.
  find_path(KIRO_SODIUM_INCLUDE sodium.h HINTS ${SODIUM_ROOT} PATH_SUFFIXES include)
  find_library(KIRO_SODIUM_LIBRARY NAMES sodium libsodium HINTS ${SODIUM_ROOT} PATH_SUFFIXES lib)
  if(NOT KIRO_SODIUM_INCLUDE OR NOT KIRO_SODIUM_LIBRARY)
    message(FATAL_ERROR "libsodium not found: install libsodium-dev (Debian), the vcpkg port libsodium, "
                        "or set SODIUM_ROOT to an unpacked libsodium")
  endif()
  target_include_directories(${target} PUBLIC ${KIRO_SODIUM_INCLUDE})
  target_link_libraries(${target} PUBLIC ${KIRO_SODIUM_LIBRARY})
endfunction()

# pxlib (optional): reads the Paradox tables of an archive kept in the old
# format (kiro-cli archive import-tables). Without it the import is not built.
function(kiro_link_pxlib target)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(PXLIB QUIET IMPORTED_TARGET pxlib)
  endif()
  if(PXLIB_FOUND)
    target_link_libraries(${target} PUBLIC PkgConfig::PXLIB)
    target_compile_definitions(${target} PUBLIC KIRO_HAVE_PXLIB=1)
  else()
    message(STATUS "pxlib not found: the import of Paradox table archives is not built")
  endif()
endfunction()

# Qt Keychain (optional): the per-user key in the desktop keyring.
function(kiro_link_keychain target)
  find_package(Qt6Keychain QUIET)
  if(Qt6Keychain_FOUND)
    target_link_libraries(${target} PUBLIC ${QTKEYCHAIN_LIBRARIES})
    target_include_directories(${target} PUBLIC ${QTKEYCHAIN_INCLUDE_DIRS})
    target_compile_definitions(${target} PUBLIC KIRO_HAVE_KEYCHAIN=1)
  endif()
endfunction()

function(kiro_link_dependencies target)
  kiro_link_keychain(${target})
  kiro_link_sodium(${target})
  kiro_link_pxlib(${target})
endfunction()
