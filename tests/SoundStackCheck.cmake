# The console loads the sound stack only when the simulated robot is heard:
# the program itself needs none of its libraries, and the plugin that holds
# them lies beside it.
#   cmake -DREADELF=<readelf> -DFRETLOX=<fretlox> -DPLUGIN=<fretlox-sound.so> -P SoundStackCheck.cmake
cmake_minimum_required(VERSION 3.22)

execute_process(COMMAND ${READELF} -d ${FRETLOX} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${FRETLOX}")
endif()
set(failures "")
foreach(library Qt6Multimedia pulse sndfile stk asound jack)
  if(dynamic MATCHES "NEEDED[^\n]*\\[lib${library}[.-]")
    string(APPEND failures "  fretlox needs lib${library} at start\n")
  endif()
endforeach()
execute_process(COMMAND ${READELF} -d ${PLUGIN} OUTPUT_VARIABLE plugin RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT plugin MATCHES "NEEDED[^\n]*\\[libQt6Multimedia")
  string(APPEND failures "  the sound plugin ${PLUGIN} is missing or holds no audio output\n")
endif()
if(failures)
  message(FATAL_ERROR "The sound stack:\n${failures}")
endif()
