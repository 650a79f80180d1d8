# The Debian package: `cpack -G DEB` in the build folder makes tarnview_VERSION_ARCH.deb of
# what `cmake --install` installs, below /usr.
set(TARNVIEW_PACKAGE_MAINTAINER "Tarnview developers <tarnview@orrinvale.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARNVIEW_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small page viewer that other programs start")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnview shows a page (a local HTML file or an address) in one window whose caption, size,\n"
    "position, frame and buttons come from its command line and from keys inside the page.\n"
    "Launchers and information screens start it. It keeps the caller's window minimised or\n"
    "hidden while it is open, allows one window per command line, and shares a small registry\n"
    "and the About program of its product family.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web engine is loaded when a window opens, so the libraries above do not name it: the
# version-2 engine is recommended, the version-1 fallback suggested.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libwebkit2gtk-4.1-0)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libwebkit2gtk-4.0-37)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
