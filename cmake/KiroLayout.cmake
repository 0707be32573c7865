# SPDX-License-Identifier: GPL-3.0-or-later
# Lays out the program folder: LANGUAGE, BITMAP/lcd, HELP and Data with its
# marker, in the build's runtime folder and on install.
set(KIRO_LANG_SRC ${CMAKE_SOURCE_DIR}/lang)
set(KIRO_LCD_SRC ${CMAKE_SOURCE_DIR}/assets/lcd)

file(GLOB_RECURSE _kiro_lang_files CONFIGURE_DEPENDS RELATIVE ${KIRO_LANG_SRC} ${KIRO_LANG_SRC}/*)
set(_kiro_layout_outputs)
foreach(f IN LISTS _kiro_lang_files)
  set(out ${KIRO_RUNTIME_DIR}/LANGUAGE/${f})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KIRO_LANG_SRC}/${f} ${out}
    DEPENDS ${KIRO_LANG_SRC}/${f} VERBATIM)
  list(APPEND _kiro_layout_outputs ${out})
endforeach()

file(GLOB _kiro_lcd_files CONFIGURE_DEPENDS RELATIVE ${KIRO_LCD_SRC} ${KIRO_LCD_SRC}/*)
foreach(f IN LISTS _kiro_lcd_files)
  set(out ${KIRO_RUNTIME_DIR}/BITMAP/lcd/${f})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KIRO_LCD_SRC}/${f} ${out}
    DEPENDS ${KIRO_LCD_SRC}/${f} VERBATIM)
  list(APPEND _kiro_layout_outputs ${out})
endforeach()

set(_kiro_marker ${KIRO_RUNTIME_DIR}/Data/altflag.540)
add_custom_command(OUTPUT ${_kiro_marker}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KIRO_RUNTIME_DIR}/Data ${KIRO_RUNTIME_DIR}/HELP ${KIRO_RUNTIME_DIR}/BITMAP/lcd
  COMMAND ${CMAKE_COMMAND} -E touch ${_kiro_marker}
  VERBATIM)
list(APPEND _kiro_layout_outputs ${_kiro_marker})

add_custom_target(kiro_layout ALL DEPENDS ${_kiro_layout_outputs})

# Install: the same layout in the installation's program folder, which the
# programs find as <bin>/../share/kiro (cmake/KiroPackage.cmake). The
# language files serve both programs (component cli, the kiro-cli package);
# the LCD pictures, the manuals and the data-folder marker only the desktop
# program (component gui, the kiro package).
include(GNUInstallDirs)
set(KIRO_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/kiro")
install(DIRECTORY ${KIRO_LANG_SRC}/ DESTINATION ${KIRO_INSTALL_DIR}/LANGUAGE COMPONENT cli)
if(KIRO_BUILD_GUI)
  install(DIRECTORY ${KIRO_LCD_SRC}/ DESTINATION ${KIRO_INSTALL_DIR}/BITMAP/lcd COMPONENT gui)
  install(FILES ${_kiro_marker} DESTINATION ${KIRO_INSTALL_DIR}/Data COMPONENT gui)
endif()

# The manuals: docs/manual/<MODEL>.md rendered to HELP/<MODEL>.PDF at build time.
if(KIRO_BUILD_GUI)
  add_executable(kiro-manualpdf ${CMAKE_SOURCE_DIR}/tools/manualpdf/main.cpp)
  target_link_libraries(kiro-manualpdf PRIVATE Qt6::Gui)
  set_target_properties(kiro-manualpdf PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  set(_kiro_manuals)
  file(GLOB _kiro_manual_images CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual/*.png)
  foreach(model KIRO-A KIRO-I KIRO-G)
    set(src ${CMAKE_SOURCE_DIR}/docs/manual/${model}.md)
    if(EXISTS ${src})
      set(out ${KIRO_RUNTIME_DIR}/HELP/${model}.PDF)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KIRO_RUNTIME_DIR}/HELP
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:kiro-manualpdf> ${src} ${out} ${CMAKE_SOURCE_DIR}/docs/manual
        DEPENDS kiro-manualpdf ${src} ${_kiro_manual_images} VERBATIM)
      list(APPEND _kiro_manuals ${out})
      install(FILES ${out} DESTINATION ${KIRO_INSTALL_DIR}/HELP COMPONENT gui)
    endif()
  endforeach()
  add_custom_target(kiro_manuals ALL DEPENDS ${_kiro_manuals})
endif()
