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
check("board answers without a value" ${BOARD} 2 "^fretlox-board: --answers needs every or promised\n" --answers)
check("board answers of another kind" ${BOARD} 2 "--answers needs every or promised, not 'some'" --answers some)
# Taken, it serves until stopped, as Ctrl+C stops it.
find_program(TIMEOUT timeout REQUIRED)
foreach(kind every promised)
  check("board answers ${kind}" ${TIMEOUT} 0 "^Simulated board on /dev/.*Stopped" --preserve-status -s INT 0.5
        ${BOARD} --answers ${kind})
endforeach()
check("board unknown option" ${BOARD} 2 "^fretlox-board: unknown option '--bogus'\nusage:" --bogus)
check("board stray name" ${BOARD} 2 "unknown argument 'extra'" extra)
# Each refusal is one line of why and one of usage that points at the help.
set(board_usage "\nusage: fretlox-board [^\n]*--help[^\n]*\n$")
check("board short help" ${BOARD} 0 "^usage: fretlox-board" -h)
check("board version is no option of it" ${BOARD} 2 "^fretlox-board: unknown option '--version'${board_usage}" --version)
check("board speed missing, one line of usage" ${BOARD} 2 "^fretlox-board: --speed needs a positive number${board_usage}"
      --speed)
check("board speed takes the next word" ${BOARD} 2 "--speed needs a positive number, not '--log'" --speed --log)
check("board speed joined to its value" ${BOARD} 2 "--speed needs a positive number, not 'fast'" --speed=fast)
check("board speed checked each time" ${BOARD} 2 "--speed needs a positive number, not '0'" --speed 2 --speed 0)
check("board answers in its own case" ${BOARD} 2 "--answers needs every or promised, not 'PROMISED'" --answers PROMISED)
check("board flag given a value" ${BOARD} 2 "^fretlox-board: --log takes no value, not '1'${board_usage}" --log=1)
check("board lone dash" ${BOARD} 2 "unknown argument '-'" -)
check("board double dash" ${BOARD} 2 "unknown option '--'" --)
check("board negative number" ${BOARD} 2 "unknown option '-1'" -1)
# The words are read in their order: a fault before --help is refused, a
# fault after it is not reached.
check("board help before a fault" ${BOARD} 0 "^usage: fretlox-board" --help --bogus)
check("board unknown option before help" ${BOARD} 2 "unknown option '--bogus'" --bogus --help)
check("board stray name before help" ${BOARD} 2 "unknown argument 'extra'" extra --help)
check("board bad speed before help" ${BOARD} 2 "--speed needs a positive number, not 'x'" --speed x --help)
if(AVR)
  check("avr help" ${AVR} 0 "^usage: fretlox-avr" --help)
  check("avr no firmware" ${AVR} 2 "which firmware" --log)
  check("avr speed without a value" ${AVR} 2 "--speed needs a positive number\n" ${ELF} --speed)
  check("avr speed not a number" ${AVR} 2 "--speed needs a positive number, not '0.5x'" ${ELF} --speed 0.5x)
  check("avr two firmwares" ${AVR} 2 "'b.elf' is one too many" a.elf b.elf)
  check("avr unknown option" ${AVR} 2 "unknown option '--bogus'" ${ELF} --bogus)
  # The firmware answers as it answers.
  check("avr answers" ${AVR} 2 "unknown option '--answers'" ${ELF} --answers promised)
  set(avr_usage "\nusage: fretlox-avr [^\n]*--help[^\n]*\n$")
  check("avr short help" ${AVR} 0 "^usage: fretlox-avr" -h)
  check("avr version is no option of it" ${AVR} 2 "^fretlox-avr: unknown option '--version'${avr_usage}" --version)
  check("avr no firmware, one line of usage" ${AVR} 2 "^fretlox-avr: which firmware[^\n]*${avr_usage}" --speed 2)
  check("avr firmware that is not there" ${AVR} 1 "fretlox-avr: cannot read /nonexistent/firmware.elf" /nonexistent/firmware.elf)
  # A song only after --conform, and one.
  check("avr song before conform" ${AVR} 2 "'b' is one too many" a.elf b --conform)
  check("avr two songs" ${AVR} 2 "'c' is one too many" a.elf --conform b c)
  check("avr a song that is not there" ${AVR} 2 "the song /nonexistent.song cannot be read" ${ELF} --conform /nonexistent.song)
  check("avr help before a second name" ${AVR} 0 "^usage: fretlox-avr" a.elf --help b)
  check("avr second name before help" ${AVR} 2 "'b' is one too many" a.elf b --help)
endif()

if(failures)
  message(FATAL_ERROR "The board servers' command lines:\n${failures}")
endif()
