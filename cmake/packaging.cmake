# `cpack -G DEB` in the build directory makes ulex_VERSION_ARCH.deb: the
# installed tree under /usr. dpkg-shlibdeps (dpkg-dev) reads the libraries the
# program and the module link and names their packages (ncursesw and panelw
# among them) as the dependencies.
set(CPACK_PACKAGE_NAME ulex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Ulex stand-in host with the vitrel curses module")
set(CPACK_PACKAGE_DESCRIPTION
  "The ulex program runs scripts in a small script language; the vitrel module gives them the whole curses terminal interface (ncurses 6, ncursesw with panelw), and its companion vitrel_ext the routines beyond vitrel's published functions. Includes the host header, a CMake package and a pkg-config file for building further modules.")
set(CPACK_PACKAGE_CONTACT "vitrel developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The terminal descriptions curses reads.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")

include(CPack)
