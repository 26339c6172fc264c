# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Programs and bundles find the stand-in libraries by an $ORIGIN-relative run
# path.  A run path that CMake rewrites at install has an empty last entry in
# the build tree (room for the new one), and with an empty entry the loader
# also looks for every library in the current folder: slower, and a library
# could be planted there.  So these targets are linked with their installed
# run path also in the build tree, and the build tree has links to the
# libraries where the install puts them.

# quillon_build_like_install(TARGET DIR LIBRARY...)
# TARGET gets its INSTALL_RPATH in the build tree too; each LIBRARY target's
# file gets a relative link in DIR (made once, whichever target asks first).
function(quillon_build_like_install target dir)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  foreach(library IN LISTS ARGN)
    get_target_property(name ${library} OUTPUT_NAME)
    if(NOT name)
      set(name ${library})
    endif()
    get_target_property(library_dir ${library} LIBRARY_OUTPUT_DIRECTORY)
    if(NOT library_dir)
      get_target_property(library_dir ${library} BINARY_DIR)
    endif()
    set(file "${CMAKE_SHARED_LIBRARY_PREFIX}${name}${CMAKE_SHARED_LIBRARY_SUFFIX}")
    set(link "${dir}/${file}")
    string(MAKE_C_IDENTIFIER "quillon_link_${link}" link_target)
    if(NOT TARGET ${link_target})
      file(RELATIVE_PATH relative "${dir}" "${library_dir}/${file}")
      add_custom_command(OUTPUT "${link}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND ${CMAKE_COMMAND} -E create_symlink "${relative}" "${link}"
        DEPENDS ${library} VERBATIM)
      add_custom_target(${link_target} DEPENDS "${link}")
    endif()
    add_dependencies(${target} ${link_target})
  endforeach()
endfunction()
