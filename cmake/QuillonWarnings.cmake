# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Warnings for the project's own targets: link `quillon_warnings` privately.
add_library(quillon_warnings INTERFACE)
target_compile_options(quillon_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                           -Wnon-virtual-dtor -Woverloaded-virtual>
  # Objective-C++ as C++ without -Wshadow: Objective-C's global type `id` is a
  # common parameter name in the C++ headers.
  $<$<COMPILE_LANGUAGE:OBJCXX>:-Wall -Wextra -Wconversion -Wno-sign-conversion
                              -Wnon-virtual-dtor -Woverloaded-virtual>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
if(QUILLON_WERROR)
  target_compile_options(quillon_warnings INTERFACE -Werror)
endif()
