# `cpack -G DEB` in a build tree makes quillon_<version>_<arch>.deb of exactly
# what `cmake --install` installs, under /usr.  dpkg-shlibdeps reads every ELF
# file in the package (following their $ORIGIN run paths to the stand-in the
# package carries itself) and declares the Debian libraries they need, so a
# binary added later (a UI library, a JACK link) brings its dependencies
# without a change here.  The editor's faces are chosen by family name at run
# time, so the font packages are declared by hand.
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "Korvel Sound")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI-gated ADSR envelope effect (Audio Unit and LV2)")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillon shapes the loudness of its input with an ADSR envelope opened and closed by MIDI notes. \
The package holds the LV2 plug-in (/usr/lib/lv2/Quillon.lv2), the Audio Unit bundle with its editor, \
quillon-render (renders audio files through the plug-in) and quillon-editor (the editor in a window, \
playing a demo).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvel Sound <quillon@example.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/korvel-sound/quillon")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-liberation")
set(CPACK_GENERATOR DEB)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(CPACK_STRIP_FILES ON)  # as Debian ships binaries; the debug builds keep their symbols
endif()
include(CPack)
