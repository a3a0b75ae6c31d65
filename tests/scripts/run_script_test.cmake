# Runs one script test: ulex on NAME.ulx from this folder, then its standard
# output, diagnostics and exit status against NAME.out, NAME.err and
# NAME.status (an absent file means empty output, no diagnostics, status 0).
# Leading comment lines may hold directives:
#   # args: OPTIONS    ulex options before the script (@PROBE@ is the probe module)
#   # argv: WORDS      arguments after the script, which it sees in ARGV
# Called as: cmake -DULEX=... -DNAME=... -DSCRIPT_DIR=... -DOUT_DIR=... [-DPROBE=...] -P this
cmake_minimum_required(VERSION 3.25)

set(script ${SCRIPT_DIR}/${NAME}.ulx)
file(STRINGS ${script} header LIMIT_COUNT 10)
set(options)
set(words)
foreach(line IN LISTS header)
  if(NOT line MATCHES "^#")
    break()
  endif()
  if(line MATCHES "^# args:(.*)$")
    set(text "${CMAKE_MATCH_1}")
    if(text MATCHES "@PROBE@" AND NOT PROBE)
      message(FATAL_ERROR "${NAME}: needs the probe module, which this build does not have")
    endif()
    string(REPLACE "@PROBE@" "${PROBE}" text "${text}")
    separate_arguments(options UNIX_COMMAND "${text}")
  elseif(line MATCHES "^# argv:(.*)$")
    separate_arguments(words UNIX_COMMAND "${CMAKE_MATCH_1}")
  endif()
endforeach()

file(MAKE_DIRECTORY ${OUT_DIR})
set(actual_out ${OUT_DIR}/${NAME}.out)
set(actual_err ${OUT_DIR}/${NAME}.err)
execute_process(
  COMMAND ${ULEX} ${options} ${NAME}.ulx ${words}
  WORKING_DIRECTORY ${SCRIPT_DIR}
  INPUT_FILE /dev/null
  OUTPUT_FILE ${actual_out}
  ERROR_FILE ${actual_err}
  RESULT_VARIABLE status)

set(expected_status 0)
if(EXISTS ${SCRIPT_DIR}/${NAME}.status)
  file(STRINGS ${SCRIPT_DIR}/${NAME}.status expected_status LIMIT_COUNT 1)
  string(STRIP "${expected_status}" expected_status)
endif()

set(empty ${OUT_DIR}/${NAME}.empty)
file(WRITE ${empty} "")
set(failed FALSE)
set(shown_out "standard output")
set(shown_err "diagnostics")
foreach(stream out err)
  set(expected ${SCRIPT_DIR}/${NAME}.${stream})
  if(NOT EXISTS ${expected})
    set(expected ${empty})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual_${stream}}
                  RESULT_VARIABLE differs)
  if(differs)
    set(failed TRUE)
    execute_process(COMMAND diff -u --label expected.${stream} --label actual.${stream}
                            ${expected} ${actual_${stream}}
                    OUTPUT_VARIABLE shown)
    message("${NAME}: ${shown_${stream}} not as in ${NAME}.${stream}:\n${shown}")
  endif()
endforeach()
if(NOT "${status}" STREQUAL "${expected_status}")
  set(failed TRUE)
  message("${NAME}: exit status ${status}, expected ${expected_status}")
endif()
if(failed)
  message(FATAL_ERROR "${NAME} failed")
endif()
