# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Draws the images into OUT and compares each with its copy under DESIGN.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${ART}" "${OUT}" RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quillon-art failed: ${status}")
endif()
file(GLOB_RECURSE drawn RELATIVE "${OUT}" "${OUT}/*.png")
file(GLOB_RECURSE kept RELATIVE "${DESIGN}" "${DESIGN}/*.png")
list(SORT drawn)
list(SORT kept)
if(NOT drawn STREQUAL kept)
  message(FATAL_ERROR "quillon-art draws ${drawn}; KSPlugDesign keeps ${kept}")
endif()
foreach(name IN LISTS kept)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${name}" "${DESIGN}/${name}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(SEND_ERROR "${name} differs from what quillon-art draws: run the art target and commit the images")
  endif()
endforeach()
