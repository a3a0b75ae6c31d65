# Install rules: the program, the engine library with its version and SONAME,
# the modules in the module directory and the library they share, the public
# header, a CMake package and a pkg-config file for building modules, the man
# page, the docs and examples.
# Run paths are relative to $ORIGIN, so the installed tree works wherever it
# is moved.
include(CMakePackageConfigHelpers)

# The build tree has the installed layout, so these are the build's run paths
# too: installing copies the files as they are.
set_target_properties(ulex_cli PROPERTIES
  INSTALL_RPATH "$ORIGIN/${ULEX_LIBDIR_FROM_BINDIR}" BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(vitrel vitrel_ext PROPERTIES
  INSTALL_RPATH "$ORIGIN/${ULEX_LIBDIR_FROM_MODULEDIR}" BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(vitrel_core PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(ulex_tape_player PROPERTIES
  INSTALL_RPATH "$ORIGIN/${ULEX_LIBDIR_FROM_PLAYERDIR}" BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS ulex_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ulex ulex_api EXPORT ulexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS vitrel vitrel_ext LIBRARY DESTINATION ${ULEX_INSTALL_MODULEDIR})
# What the two modules share, beside libulex (vitrel/CMakeLists.txt says why).
install(TARGETS vitrel_core LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ulex_tape_player LIBRARY DESTINATION ${ULEX_INSTALL_PLAYERDIR})
install(FILES ${PROJECT_SOURCE_DIR}/host/include/ulex/ulex.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ulex)

# find_package(ulex) gives ulex::api, the target a module links: the public
# header and libulex.
install(EXPORT ulexTargets NAMESPACE ulex:: DESTINATION ${ULEX_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ulexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ulexConfig.cmake
  INSTALL_DESTINATION ${ULEX_INSTALL_CMAKEDIR}
  PATH_VARS ULEX_INSTALL_MODULEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ulexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ulexConfig.cmake ${PROJECT_BINARY_DIR}/ulexConfigVersion.cmake
  DESTINATION ${ULEX_INSTALL_CMAKEDIR})

# The prefix is found from the file's own place (${pcfiledir}), so the file
# holds no absolute path.
file(RELATIVE_PATH ULEX_PREFIX_FROM_PCDIR
  /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ULEX_PREFIX_FROM_PCDIR "${ULEX_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ulex.pc.in ${PROJECT_BINARY_DIR}/ulex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ulex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The man page goes compressed, as Debian's policy wants it (-n: no name or time
# inside, so the same page gives the same file).
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/ulex.1.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/ulex.1 > ${PROJECT_BINARY_DIR}/ulex.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/ulex.1 VERBATIM)
add_custom_target(man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/ulex.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/ulex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# In the installed tree the references and the tour's picture sit beside the
# README, not under docs/: its links are rewritten to match.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REPLACE "](docs/" "](" readme "${readme}")
file(WRITE ${PROJECT_BINARY_DIR}/README.md "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_BINARY_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/functions.md
  ${PROJECT_SOURCE_DIR}/docs/builtins.md ${PROJECT_SOURCE_DIR}/docs/tour.svg
  ${PROJECT_SOURCE_DIR}/cmake/copyright
  DESTINATION ${ULEX_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${ULEX_INSTALL_DOCDIR})

# What `ulex examples/tour.ulx` needs, and no test or benchmark: the program
# and the modules it loads by default.
add_custom_target(tour)
add_dependencies(tour ulex_cli vitrel)
if(TARGET vitrel_ext)
  add_dependencies(tour vitrel_ext)
endif()
