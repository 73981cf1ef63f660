# Holds the folders to the shape of the libraries: the core includes no Qt
# and nothing but its own headers and the standard library (no shell around
# it, and so none of the importer's MIDI reading), the shells reach the core
# only through its public headers, a public header includes only public headers
# (else a shell would reach a private one through it), and the shared
# lowest rooms (src/command, src/output) include nothing of the rest. Run
# by ctest as `layout.includes`.
#   cmake -DSOURCE_DIR=<repository> -P CheckLayout.cmake
cmake_minimum_required(VERSION 3.22)

set(public_core_headers
  core/Controller.h
  core/Messages.h
  core/Snapshot.h
  core/ViewState.h
  core/live/LiveInput.h
  core/live/PlayedNotes.h
  core/motion/ModePlayer.h
  core/motion/Pitch.h
  core/motion/Positions.h
  core/motion/RobotBelief.h
  core/motion/RobotSettings.h
  core/motion/StepEntry.h
  core/song/LoadedSong.h
  core/song/PlayerTimings.h
  core/song/ReadFile.h
  core/song/SongFile.h
  core/song/SongImporter.h
  core/song/TimeLeft.h
  core/wire/CommandFrame.h
  core/wire/Ports.h
  core/wire/ReportRoute.h
  core/wire/StrokeTable.h
  core/wire/Traffic.h
)

set(failures "")

file(GLOB_RECURSE core_files ${SOURCE_DIR}/src/core/*.h ${SOURCE_DIR}/src/core/*.cpp)
foreach(file ${core_files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "<Q[A-Za-z]*[>/]" OR NOT line MATCHES "\"core/|<")
      file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
      string(APPEND failures "  ${name}: ${line}\n")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE shell_files
  ${SOURCE_DIR}/src/qt/*.h ${SOURCE_DIR}/src/qt/*.cpp
  ${SOURCE_DIR}/src/sim/*.h ${SOURCE_DIR}/src/sim/*.cpp
  ${SOURCE_DIR}/src/timeline/*.h ${SOURCE_DIR}/src/timeline/*.cpp
  ${SOURCE_DIR}/src/sound/*.h ${SOURCE_DIR}/src/sound/*.cpp
  ${SOURCE_DIR}/src/import/*.h ${SOURCE_DIR}/src/import/*.cpp
  ${SOURCE_DIR}/src/tab/*.h ${SOURCE_DIR}/src/tab/*.cpp
  ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/tools/*.cpp)
foreach(file ${shell_files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"core/")
  foreach(line ${lines})
    string(REGEX REPLACE ".*\"(core/[^\"]*)\".*" "\\1" header "${line}")
    if(NOT header IN_LIST public_core_headers)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
      string(APPEND failures "  ${name}: ${header} is private to the core\n")
    endif()
  endforeach()
endforeach()

foreach(header ${public_core_headers})
  file(STRINGS ${SOURCE_DIR}/src/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"core/")
  foreach(line ${lines})
    string(REGEX REPLACE ".*\"(core/[^\"]*)\".*" "\\1" included "${line}")
    if(NOT included IN_LIST public_core_headers)
      string(APPEND failures "  src/${header}: a public header includes ${included}, which is private to the core\n")
    endif()
  endforeach()
endforeach()

# The lowest rooms, which every tool above them shares (the command-line
# reading on CLI11, the placing of written files), use nothing of the rest:
# each includes only its own headers and libraries' (<CLI/CLI.hpp>), and no Qt.
foreach(room command output)
  file(GLOB_RECURSE room_files ${SOURCE_DIR}/src/${room}/*.h ${SOURCE_DIR}/src/${room}/*.cpp)
  foreach(file ${room_files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "<Q[A-Za-z]*[>/]" OR (line MATCHES "\"[a-z]+/" AND NOT line MATCHES "\"${room}/"))
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        string(APPEND failures "  ${name}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes across the library boundaries:\n${failures}")
endif()
