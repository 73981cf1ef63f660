# The program's command line from outside, on a machine without a display:
# what it prints and the status it exits with; and the manual page names
# every option the help names.
#   cmake -DFRETLOX=<program> -DSOURCE_DIR=<repository> -P CommandLineCheck.cmake
cmake_minimum_required(VERSION 3.22)

set(failures "")
set(no_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)

include(${CMAKE_CURRENT_LIST_DIR}/RunCheck.cmake)
# check(NAME STATUS HOLDS ARGUMENTS...): the program run with ARGUMENTS, without a display.
function(check name status holds)
  run_check("${name}" "${status}" "${holds}" ${no_display} ${FRETLOX} ${ARGN})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check("help" 0 "Usage: fretlox .OPTIONS. .SONG." --help)
check("version" 0 "^fretlox [0-9]+\\.[0-9]+\\.[0-9]+\n$" --version)
check("unknown option" 2 "^fretlox: Unknown option 'bogus'\\.\nTry 'fretlox --help'\\.\n$" --bogus)
check("empty port" 2 "--port needs a device" --port=)
check("two songs" 2 "one SONG at most" ${SOURCE_DIR}/songs/frere-jacques.song ${SOURCE_DIR}/songs/ode-to-joy.song)
check("port and simulate" 2 "exclude each other" --port /dev/ttyUSB0 --simulate)
check("answers without simulate" 2 "--answers is for the simulated board" --answers promised)
check("answers of another kind" 2 "--answers takes every or promised, not 'all'" --simulate --answers all)
# A traffic log that cannot be appended to is refused before any window or frame.
check("log traffic to a folder" 2 "^fretlox: cannot log the traffic to '[^']*': it is a folder, not a file\\.\nTry"
      --simulate --log-traffic ${SOURCE_DIR})
check("log traffic to a device" 2 "cannot log the traffic to '/dev/null': it is a device, not a file" --log-traffic /dev/null)
check("log traffic under a file" 2 "a part of the path is a file, not a folder"
      --simulate --log-traffic ${SOURCE_DIR}/README.md/traffic.log)

execute_process(COMMAND ${no_display} ${FRETLOX} --help OUTPUT_VARIABLE help)
file(READ ${SOURCE_DIR}/docs/fretlox.1 manual)
string(REPLACE "\\-" "-" manual "${manual}")
string(REGEX MATCHALL "--[a-z-]+" options "${help}")
list(REMOVE_DUPLICATES options)
foreach(option ${options})
  string(FIND "${manual}" "${option}" at)
  if(at EQUAL -1)
    string(APPEND failures "  the manual page does not name ${option}\n")
  endif()
endforeach()
foreach(status 0 1 2)
  if(NOT manual MATCHES "\\.B ${status}\n")
    string(APPEND failures "  the manual page does not list exit status ${status}\n")
  endif()
endforeach()

# Stopped by a signal, as a session's end or a service manager stops it, the
# console ends as its Exit button ends it: status 0, its window places kept.
find_program(TIMEOUT timeout REQUIRED)
set(config ${CMAKE_CURRENT_BINARY_DIR}/stop-signal-config)
file(REMOVE_RECURSE ${config})
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=${config}
                        ${TIMEOUT} --preserve-status -s TERM 3 ${FRETLOX} --simulate --mute
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result STREQUAL "0")
  string(APPEND failures "  stopped by SIGTERM: exit status ${result}, not 0\n")
elseif(NOT EXISTS ${config}/fretlox/fretlox.conf)
  string(APPEND failures "  stopped by SIGTERM: no settings written\n")
else()
  file(READ ${config}/fretlox/fretlox.conf kept)
  if(NOT kept MATCHES "console\\\\position")
    string(APPEND failures "  stopped by SIGTERM: the console's place was not kept:\n${kept}\n")
  endif()
endif()

# The same while the start-up's port chooser waits for the operator: the
# signal ends the console then too, not a second one.
set(config ${CMAKE_CURRENT_BINARY_DIR}/stop-signal-chooser-config)
file(REMOVE_RECURSE ${config})
file(WRITE ${config}/fretlox/fretlox.conf "[robot]\nlastPort=/dev/fretlox-no-such-port\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=${config}
                        ${TIMEOUT} --preserve-status -k 5 -s TERM 3 ${FRETLOX} --mute
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result STREQUAL "0")
  string(APPEND failures "  stopped by SIGTERM with the port chooser open: exit status ${result}, not 0\n")
endif()

if(failures)
  message(FATAL_ERROR "The command line:\n${failures}")
endif()
