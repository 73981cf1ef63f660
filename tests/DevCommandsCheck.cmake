# The README lists every command ./dev prints, each in its table's first
# column, so a newcomer reading either finds the same commands.
#   cmake -DSOURCE_DIR=<repository> -P DevCommandsCheck.cmake
cmake_minimum_required(VERSION 3.22)

execute_process(COMMAND bash ${SOURCE_DIR}/dev help OUTPUT_VARIABLE usage RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "./dev help exits ${result}")
endif()
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "\n  [a-z]+" commands "${usage}")
if(NOT commands)
  message(FATAL_ERROR "./dev help names no command:\n${usage}")
endif()
set(failures "")
foreach(command ${commands})
  string(STRIP "${command}" command)
  string(FIND "${readme}" "| `${command}" at)
  if(at EQUAL -1)
    string(APPEND failures "  ${command}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "The README's list of ./dev commands lacks:\n${failures}")
endif()

# ./dev flash reads its command line before it builds or flashes anything: a
# wrong one is refused with status 2 and its usage, and nothing is written.
foreach(args "flash" "flash;/dev/null;--baud" "flash;/dev/null;--baud;fast" "flash;/dev/null;--baud=0"
             "flash;/dev/null;--speed;57600" "flash;/dev/null;/dev/zero")
  execute_process(COMMAND bash ${SOURCE_DIR}/dev ${args} RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 20)
  if(NOT result EQUAL 2 OR NOT err MATCHES "usage: ./dev flash PORT \\[--baud BAUD\\]")
    string(APPEND failures "  ./dev ${args} gives status ${result}, not 2 with its usage:\n${out}${err}\n")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env FRETLOX_FLASH_BAUD=quick bash ${SOURCE_DIR}/dev flash /dev/null
                RESULT_VARIABLE result ERROR_VARIABLE err TIMEOUT 20)
if(NOT result EQUAL 2 OR NOT err MATCHES "not a speed in baud: 'quick'")
  string(APPEND failures "  FRETLOX_FLASH_BAUD=quick is not refused (status ${result}):\n${err}\n")
endif()
if(NOT usage MATCHES "flash PORT \\[--baud BAUD\\]" OR NOT usage MATCHES "57600" OR NOT usage MATCHES "default arduino")
  string(APPEND failures "  ./dev help does not give flash's --baud, 57600 and the arduino programmer:\n${usage}\n")
endif()
if(failures)
  message(FATAL_ERROR "./dev flash:\n${failures}")
endif()
