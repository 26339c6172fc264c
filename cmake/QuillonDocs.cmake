# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# What the quillon package installs beside the programs: the manual pages,
# written in scdoc's source form in docs/ and made at build time, the desktop
# entry, the AppStream metainfo and the hicolor icons of quillon-editor.
find_program(SCDOC scdoc)
if(SCDOC)
  set(quillon_manuals_default ON)
else()
  set(quillon_manuals_default OFF)
endif()
option(QUILLON_MANUALS "Make and install the manual pages (needs scdoc)" ${quillon_manuals_default})
find_program(GZIP gzip)

if(QUILLON_MANUALS)
  if(NOT SCDOC OR NOT GZIP)
    message(FATAL_ERROR "QUILLON_MANUALS needs scdoc and gzip (scripts/deps.sh --test installs scdoc)")
  endif()
  set(manuals "")
  foreach(page quillon-render.1 quillon-editor.1)
    set(source ${PROJECT_SOURCE_DIR}/docs/${page}.scd)
    set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
    # scdoc reads standard input only; gzip -n keeps the file reproducible.
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "\"$1\" < \"$2\" | \"$3\" -9n > \"$4\"" sh ${SCDOC} ${source} ${GZIP} ${output}
      DEPENDS ${source}
      COMMENT "Writing the manual page ${page}"
      VERBATIM)
    list(APPEND manuals ${output})
  endforeach()
  add_custom_target(quillon_manuals ALL DEPENDS ${manuals})
  install(FILES ${manuals} DESTINATION share/man/man1 COMPONENT quillon)
else()
  message(STATUS "scdoc missing or QUILLON_MANUALS off: the manual pages are not made")
endif()

if(TARGET quillon-editor)
  install(FILES ${PROJECT_SOURCE_DIR}/desktop/quillon-editor.desktop DESTINATION share/applications
          COMPONENT quillon)
  install(FILES ${PROJECT_SOURCE_DIR}/desktop/com.korvelsound.quillon.metainfo.xml DESTINATION share/metainfo
          COMPONENT quillon)
  # The icons quillon-art draws, installed as the tree keeps them
  # (hicolor/<N>x<N>/apps/quillon-editor.png).
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/KSPlugDesign/icons/hicolor DESTINATION share/icons
          COMPONENT quillon FILES_MATCHING PATTERN quillon-editor.png)
endif()
