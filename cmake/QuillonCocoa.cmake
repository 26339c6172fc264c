# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# The Cocoa build: the editor's AppKit layer and the bundle variant that
# carries it.  On Linux it compiles against GNUstep's AppKit (gnustep-config
# gives the flags); QUILLON_COCOA is on by default wherever gnustep-config is
# found.  Targets link `quillon_gnustep` for GNUstep's headers, flags and
# libraries.
find_program(QUILLON_GNUSTEP_CONFIG gnustep-config)
if(QUILLON_GNUSTEP_CONFIG)
  set(quillon_cocoa_default ON)
else()
  set(quillon_cocoa_default OFF)
endif()
option(QUILLON_COCOA "Build the Cocoa editor layer and the Cocoa bundle variant (GNUstep on Linux)"
       ${quillon_cocoa_default})
if(NOT QUILLON_COCOA)
  return()
endif()
if(APPLE)
  message(FATAL_ERROR "QUILLON_COCOA builds against GNUstep; a macOS build uses the system's AppKit")
endif()
if(NOT QUILLON_GNUSTEP_CONFIG)
  message(FATAL_ERROR "QUILLON_COCOA needs gnustep-config: install gnustep-devel and gobjc++ (scripts/deps.sh)")
endif()

# Objective-C++ is compiled by the C++ compiler (GCC's, whose Objective-C
# runtime GNUstep is built for) with the preset's C++ flags (sanitizers included).
if(NOT CMAKE_OBJCXX_COMPILER)
  set(CMAKE_OBJCXX_COMPILER ${CMAKE_CXX_COMPILER})
endif()
set(CMAKE_OBJCXX_FLAGS "${CMAKE_CXX_FLAGS} ${CMAKE_OBJCXX_FLAGS}")
enable_language(OBJCXX)
# CMake gives GCC's Objective-C++ no soname or run-path flags; shared libraries need them.
if(NOT CMAKE_SHARED_LIBRARY_SONAME_OBJCXX_FLAG)
  set(CMAKE_SHARED_LIBRARY_SONAME_OBJCXX_FLAG "-Wl,-soname,")
endif()
if(NOT CMAKE_SHARED_LIBRARY_RUNTIME_OBJCXX_FLAG)
  set(CMAKE_SHARED_LIBRARY_RUNTIME_OBJCXX_FLAG "-Wl,-rpath,")
  set(CMAKE_SHARED_LIBRARY_RUNTIME_OBJCXX_FLAG_SEP ":")
endif()

execute_process(COMMAND ${QUILLON_GNUSTEP_CONFIG} --objc-flags
                OUTPUT_VARIABLE gnustep_objc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${QUILLON_GNUSTEP_CONFIG} --gui-libs
                OUTPUT_VARIABLE gnustep_gui_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(gnustep_objc_flags UNIX_COMMAND "${gnustep_objc_flags}")
separate_arguments(gnustep_gui_libs UNIX_COMMAND "${gnustep_gui_libs}")

# Keep the definitions, the runtime's code-generation flags and the include
# folders (as system folders, so their warnings stay out of ours); drop
# dependency-file, optimisation, debug and warning flags, which the presets set.
set(gnustep_includes "")
set(gnustep_options "")
foreach(flag IN LISTS gnustep_objc_flags)
  if(flag MATCHES "^-I(.+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "." AND IS_DIRECTORY "${CMAKE_MATCH_1}")
      list(APPEND gnustep_includes "${CMAKE_MATCH_1}")
    endif()
  elseif(flag MATCHES "^-(D|f|pthread)")
    list(APPEND gnustep_options "${flag}")
  endif()
endforeach()
set(gnustep_link "")
foreach(flag IN LISTS gnustep_gui_libs)
  if(flag MATCHES "^-L(.+)$" AND NOT IS_DIRECTORY "${CMAKE_MATCH_1}")
    continue()
  endif()
  list(APPEND gnustep_link "${flag}")
endforeach()

add_library(quillon_gnustep INTERFACE)
target_include_directories(quillon_gnustep SYSTEM INTERFACE ${gnustep_includes})
# The language level is given here: CMake knows no standard flags for GCC's
# Objective-C++.
target_compile_options(quillon_gnustep INTERFACE $<$<COMPILE_LANGUAGE:OBJCXX>:-std=c++20 ${gnustep_options}>)
target_link_libraries(quillon_gnustep INTERFACE ${gnustep_link})
