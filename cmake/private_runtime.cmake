# The C++ runtime, libstdc++, linked into each program and library that is
# installed, its symbols hidden in it, so that a run loads no libstdc++.so:
# relocating that library's own symbol references was most of the program's
# start-up.
#
# Each object then has a copy of its own. What passes between them stays sound
# with that: the C header between host and modules; between the program and
# libulex, the standard containers and strings (the same inline code and
# layout on both sides, their memory from the one malloc) and the exceptions
# libulex throws, std::bad_alloc above all, which the program catches (the
# runtime matches a caught type by its name, not by its address); from the
# program to the tape player, strings and vectors it only reads; between
# vitrel_core and the modules, plain structures and pointers only. The
# unwinder stays the one shared libgcc_s: the catching object's personality
# routine sets the registers through its own unwinder, whose tables only an
# unwinder that has run fills in (a private copy aborted there).
#
# The parts of libstdc++ keep their functions and data in sections of their
# own, so --gc-sections leaves out what nothing uses (and its relocations).
#
# The sanitizer builds keep the shared runtime: their operator new and delete
# must take the place of the runtime's in every object, which a hidden copy
# would not let them do.
function(ulex_private_runtime)
  if(ULEX_SANITIZE OR ULEX_SANITIZE_THREAD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--exclude-libs,ALL -Wl,--gc-sections)
  endforeach()
endfunction()
