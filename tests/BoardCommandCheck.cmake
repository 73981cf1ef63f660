# The board servers' command lines from outside: both read their arguments
# as the other tools do, and refuse alike what they cannot use.
#   cmake -DBOARD=<fretlox-board> [-DAVR=<fretlox-avr> -DELF=<firmware>] -P BoardCommandCheck.cmake
cmake_minimum_required(VERSION 3.22)

set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/RunCheck.cmake)
# check(NAME PROGRAM STATUS HOLDS ARGUMENTS...): PROGRAM run with ARGUMENTS.
function(check name program status holds)
  run_check("${name}" "${status}" "${holds}" ${program} ${ARGN})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check("board help" ${BOARD} 0 "^usage: fretlox-board" --help)
check("board speed without a value" ${BOARD} 2 "^fretlox-board: --speed needs a positive number\n" --speed)
check("board speed not a number" ${BOARD} 2 "--speed needs a positive number, not 'fast'" --speed fast)
check("board speed zero" ${BOARD} 2 "--speed needs a positive number, not '0'" --speed 0)
check("board speed without end" ${BOARD} 2 "--speed needs a positive number, not 'inf'" --speed inf)
check("board answers without a value" ${BOARD} 2 "^fretlox-board: --answers needs every or spec\n" --answers)
check("board answers of another kind" ${BOARD} 2 "--answers needs every or spec, not 'some'" --answers some)
# Taken, it serves until stopped, as Ctrl+C stops it.
find_program(TIMEOUT timeout REQUIRED)
foreach(kind every spec)
  check("board answers ${kind}" ${TIMEOUT} 0 "^Simulated board on /dev/.*Stopped" --preserve-status -s INT 0.5
        ${BOARD} --answers ${kind})
endforeach()
check("board unknown option" ${BOARD} 2 "^fretlox-board: unknown option '--bogus'\nusage:" --bogus)
check("board stray name" ${BOARD} 2 "unknown argument 'extra'" extra)
if(AVR)
  check("avr help" ${AVR} 0 "^usage: fretlox-avr" --help)
  check("avr no firmware" ${AVR} 2 "which firmware" --log)
  check("avr speed without a value" ${AVR} 2 "--speed needs a positive number\n" ${ELF} --speed)
  check("avr speed not a number" ${AVR} 2 "--speed needs a positive number, not '0.5x'" ${ELF} --speed 0.5x)
  check("avr two firmwares" ${AVR} 2 "'b.elf' is one too many" a.elf b.elf)
  check("avr unknown option" ${AVR} 2 "unknown option '--bogus'" ${ELF} --bogus)
  # The firmware answers as it answers.
  check("avr answers" ${AVR} 2 "unknown option '--answers'" ${ELF} --answers spec)
endif()

if(failures)
  message(FATAL_ERROR "The board servers' command lines:\n${failures}")
endif()
