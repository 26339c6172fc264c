# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# quillon_add_subdirectories(DIR ...)
# Adds each listed folder, relative to the calling CMakeLists.txt, in the
# order given.  A listed folder without a CMakeLists.txt stops the configure
# step: a missing subsystem is an error, never a silently smaller build.
function(quillon_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "Folder ${CMAKE_CURRENT_SOURCE_DIR}/${dir} is listed but has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
