# The small tools' help against their manual pages, from outside: every
# option a tool's help names is in its manual page, and every option the
# manual page explains is one the tool takes.
#   cmake -DSOURCE_DIR=<repository> "-DTOOLS=<fretlox-board>;<fretlox-import>;..." -P ToolHelpCheck.cmake
cmake_minimum_required(VERSION 3.22)

set(failures "")
foreach(tool ${TOOLS})
  get_filename_component(name ${tool} NAME)
  execute_process(COMMAND ${tool} --help RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE err TIMEOUT 20)
  if(NOT result STREQUAL "0" OR NOT err STREQUAL "")
    string(APPEND failures "  ${name} --help: exit status ${result}\n${help}${err}\n")
    continue()
  endif()
  file(READ ${SOURCE_DIR}/docs/${name}.1 manual)
  string(REPLACE "\\-" "-" manual "${manual}")

  # An option stands after a space, a comma or a bracket, never inside a
  # program's name such as fretlox-board.
  string(REGEX REPLACE "[],[|\n]" " " words "${help}")
  string(REGEX MATCHALL " --?[a-z][a-z-]*" helped "${words}")
  list(TRANSFORM helped STRIP)
  list(REMOVE_DUPLICATES helped)
  if(NOT "--help" IN_LIST helped OR NOT "-h" IN_LIST helped)
    string(APPEND failures "  ${name}'s help does not name -h and --help\n")
  endif()
  foreach(option ${helped})
    if(NOT manual MATCHES "[^a-z-]${option}[^a-z-]")
      string(APPEND failures "  the manual page of ${name} does not name ${option}, which its help names\n")
    endif()
  endforeach()

  # The options the manual page sets in bold, each given to the tool before
  # --help: the tool knows it if it does not call it unknown.
  string(REGEX MATCHALL "\\\\fB--?[a-z][a-z-]*" explained "${manual}")
  list(TRANSFORM explained REPLACE "^\\\\fB" "")
  list(REMOVE_DUPLICATES explained)
  if(explained STREQUAL "")
    string(APPEND failures "  the manual page of ${name} explains no option\n")
  endif()
  foreach(option ${explained})
    execute_process(COMMAND ${tool} ${option} --help RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                    TIMEOUT 20)
    if("${out}${err}" MATCHES "unknown option")
      string(APPEND failures "  ${name} does not take ${option}, which its manual page explains:\n${err}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "The tools' help and manual pages:\n${failures}")
endif()
