# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# `cpack` in a build tree makes one Debian package per install component, of
# exactly what `cmake --install` installs, under /usr:
#
#   quillon-lv2    component lv2: the LV2 bundle with its user interface
#   quillon        component quillon: the programs, the Audio Unit bundle, the
#                  stand-in library, the manuals, the desktop entry and icons
#   quillon-cocoa  component cocoa (with QUILLON_COCOA): the Cocoa variant of
#                  the Audio Unit bundle and its AppKit stand-in; depends on
#                  quillon, and is the only package that needs GNUstep
#
# dpkg-shlibdeps reads every ELF file of a package (following their $ORIGIN
# run paths) and declares the Debian libraries they need, so a binary added
# later brings its dependencies without a change here.  The editor's faces
# are chosen by family name at run time, so the font packages are declared by
# hand.  Each package carries /usr/share/doc/<package>/copyright (Debian's
# machine-readable form) and the changelog made from NEWS.md.
include(QuillonDocs)

# The package preset turns this on: a part a package holds that would not be
# built (a missing -dev package on the build machine) stops the configure
# step instead of leaving a smaller package.
option(QUILLON_PACKAGE_COMPLETE "Stop when a part the Debian packages hold would not be built" OFF)
if(QUILLON_PACKAGE_COMPLETE)
  foreach(target quillon-render quillon-editor quillon_component quillon_lv2 quillon_lv2_ui quillon_component_cocoa)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "The packages need ${target}, which this build would not make: "
                          "install what scripts/deps.sh --test lists")
    endif()
  endforeach()
  if(NOT QUILLON_MANUALS)
    message(FATAL_ERROR "The packages need the manual pages: set QUILLON_MANUALS and install scdoc")
  endif()
endif()

set(QUILLON_PACKAGE_MAINTAINER "Korvel Sound <quillon@example.com>")
set(QUILLON_PACKAGE_HOMEPAGE "https://www.example.com/korvel-sound/quillon")

set(QUILLON_PACKAGE_COMPONENTS lv2 quillon)
if(QUILLON_COCOA)
  list(APPEND QUILLON_PACKAGE_COMPONENTS cocoa)
endif()
set(QUILLON_PACKAGE_lv2 quillon-lv2)
set(QUILLON_PACKAGE_quillon quillon)
set(QUILLON_PACKAGE_cocoa quillon-cocoa)

# Every package's /usr/share/doc/<package>/: copyright and changelog.gz.
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.dep5 ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
set(QUILLON_CHANGELOG ${PROJECT_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${QUILLON_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md -DOUTPUT=${QUILLON_CHANGELOG}
          -DVERSION=${PROJECT_VERSION} -DSOURCE=quillon "-DMAINTAINER=${QUILLON_PACKAGE_MAINTAINER}"
          -P ${CMAKE_CURRENT_LIST_DIR}/QuillonChangelog.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md ${CMAKE_CURRENT_LIST_DIR}/QuillonChangelog.cmake
  COMMENT "Writing the package changelog from NEWS.md"
  VERBATIM)
add_custom_target(quillon_changelog ALL DEPENDS ${QUILLON_CHANGELOG})
foreach(component IN LISTS QUILLON_PACKAGE_COMPONENTS)
  install(FILES ${PROJECT_BINARY_DIR}/package/copyright ${QUILLON_CHANGELOG}
          DESTINATION share/doc/${QUILLON_PACKAGE_${component}} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "Korvel Sound")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that one summary in
# front of every package's description; each description's first line is its own.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUILLON_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE quillon)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLON_PACKAGE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package's own libraries (the stand-ins in /usr/lib/quillon) need no
# dependency of their own: the quillon package carries them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/platform/apple ${PROJECT_BINARY_DIR}/platform/apple/appkit)
set(quillon_fonts "fonts-dejavu-core | fonts-liberation")
set(quillon_long_intro
    "Quillon shapes the loudness of a stereo signal with an ADSR envelope that\n\
MIDI notes open and close: a gate, a tremolo played from the keyboard, or a\n\
ducker driven by a kick drum's notes.")

set(CPACK_DEBIAN_LV2_PACKAGE_NAME quillon-lv2)
set(CPACK_DEBIAN_LV2_PACKAGE_DEPENDS "${quillon_fonts}")
set(CPACK_DEBIAN_LV2_PACKAGE_PROVIDES lv2-plugin)
set(CPACK_DEBIAN_LV2_DESCRIPTION "MIDI-gated ADSR envelope effect (LV2 plug-in)\n${quillon_long_intro}\n\
.\n\
This package holds the LV2 plug-in with its own editor, for LV2 hosts such\n\
as Ardour, Carla, Qtractor or jalv.")

set(CPACK_DEBIAN_QUILLON_PACKAGE_NAME quillon)
set(CPACK_DEBIAN_QUILLON_PACKAGE_DEPENDS "${quillon_fonts}")
set(CPACK_DEBIAN_QUILLON_PACKAGE_SUGGESTS "quillon-lv2, jackd2")
set(CPACK_DEBIAN_QUILLON_DESCRIPTION "MIDI-gated ADSR envelope effect (standalone programs)\n${quillon_long_intro}\n\
.\n\
This package holds quillon-render, which renders sound files through the\n\
plug-in with notes from a MIDI file, and quillon-editor, which plays the\n\
plug-in live through JACK or ALSA with its editor in a window. Both load\n\
the plug-in's Audio Unit bundle, which the package also holds, with the\n\
platform library it runs on.")

set(CPACK_DEBIAN_COCOA_PACKAGE_NAME quillon-cocoa)
set(CPACK_DEBIAN_COCOA_PACKAGE_DEPENDS "quillon (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_COCOA_DESCRIPTION "MIDI-gated ADSR envelope effect (Cocoa editor bundle)\n${quillon_long_intro}\n\
.\n\
This package holds the Audio Unit bundle variant whose editor is drawn by\n\
its Cocoa view code, built against GNUstep. Only hosts written for Cocoa\n\
need it; quillon-render and quillon-editor use the X11 bundle.")

# CPack adds postinst and postrm scripts that run ldconfig whenever a package
# has a shared object below /usr/lib, although the dynamic linker never
# searches /usr/lib/quillon: this script takes those scripts out again.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuillonPackageNoLdconfig.cmake)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(CPACK_STRIP_FILES ON)  # as Debian ships binaries; the debug builds keep their symbols
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)  # as Debian ships them; gzip keeps the debug builds' packaging quick
endif()
include(CPack)
