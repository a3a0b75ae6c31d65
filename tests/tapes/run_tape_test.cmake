# Plays TAPES/NAME.tape on SOURCE/examples/NAME.ulx into OUT_DIR and compares
# each snapshot, its text (.txt) and its picture (.svg, which holds the colours
# and attributes), with the expected one in TAPES/NAME/; a difference is shown
# as a diff. The tour's picture must match docs/tour.svg.
# A NAME.args beside the tape gives the script its arguments, one a line, each
# a path from the source root.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT_DIR})
set(arguments "")
if(EXISTS ${TAPES}/${NAME}.args)
  file(STRINGS ${TAPES}/${NAME}.args lines)
  foreach(line IN LISTS lines)
    list(APPEND arguments ${SOURCE}/${line})
  endforeach()
endif()
execute_process(
  COMMAND ${ULEX} --tape ${TAPES}/${NAME}.tape --out ${OUT_DIR} ${SOURCE}/examples/${NAME}.ulx
          ${arguments}
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the tape ended with status ${status}:\n${errors}")
endif()

file(GLOB expected RELATIVE ${TAPES}/${NAME} ${TAPES}/${NAME}/*.txt ${TAPES}/${NAME}/*.svg)
file(GLOB actual RELATIVE ${OUT_DIR} ${OUT_DIR}/*.txt ${OUT_DIR}/*.svg)
if(NOT expected)
  message(FATAL_ERROR "no expected snapshots in ${TAPES}/${NAME}: run tests/tapes/regenerate.sh")
endif()
set(failures "")
foreach(snapshot IN LISTS actual)
  if(NOT snapshot IN_LIST expected)
    string(APPEND failures "${snapshot}: no expected snapshot (tests/tapes/regenerate.sh writes it)\n")
  endif()
endforeach()
foreach(snapshot IN LISTS expected)
  # The diff goes to the test's output as it is.
  execute_process(
    COMMAND diff -u --label expected/${NAME}/${snapshot} --label actual/${NAME}/${snapshot}
            ${TAPES}/${NAME}/${snapshot} ${OUT_DIR}/${snapshot}
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    string(APPEND failures "${snapshot} differs (the diff is above)\n")
  endif()
endforeach()
if(NAME STREQUAL "tour")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT_DIR}/tour.svg ${SOURCE}/docs/tour.svg
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    string(APPEND failures "docs/tour.svg differs from the tour's picture now\n")
  endif()
endif()
if(failures)
  message(FATAL_ERROR "the screen differs from the expected snapshots "
                      "(tests/tapes/regenerate.sh updates them):\n${failures}")
endif()
