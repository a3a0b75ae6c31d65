# Where things go in the installed tree, and the paths between them that the
# program and the module use at run time. The directories must be relative to
# the prefix: the tree is found from the program's own location, wherever it is.
include(GNUInstallDirs)
set(ULEX_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/ulex/modules)
# The tape player's library, beside the module directory (not in it: it is no module).
set(ULEX_INSTALL_PLAYERDIR ${CMAKE_INSTALL_LIBDIR}/ulex)
set(ULEX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ulex)
set(ULEX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/ulex)
foreach(dir CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR
            CMAKE_INSTALL_DATADIR CMAKE_INSTALL_MANDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} is ${${dir}}: it must be relative to the prefix, "
                        "so that the installed tree can be moved")
  endif()
endforeach()

# From the program's directory to the module directory and to the library,
# and from the module directory to the library.
file(RELATIVE_PATH ULEX_MODULEDIR_FROM_BINDIR
  /${CMAKE_INSTALL_BINDIR} /${ULEX_INSTALL_MODULEDIR})
file(RELATIVE_PATH ULEX_LIBDIR_FROM_BINDIR
  /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH ULEX_LIBDIR_FROM_MODULEDIR
  /${ULEX_INSTALL_MODULEDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH ULEX_PLAYERDIR_FROM_BINDIR
  /${CMAKE_INSTALL_BINDIR} /${ULEX_INSTALL_PLAYERDIR})
file(RELATIVE_PATH ULEX_LIBDIR_FROM_PLAYERDIR
  /${ULEX_INSTALL_PLAYERDIR} /${CMAKE_INSTALL_LIBDIR})
