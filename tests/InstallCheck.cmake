# An install into a fresh prefix, run from another folder: it finds its
# pictures (built in, or the current folder's own) and its example songs,
# and the desktop's files are where a desktop looks for them.
#   cmake -DBUILD_DIR=<build tree> -DSOURCE_DIR=<repository> [-DAVR=1] [-DELF=<firmware .elf>]
#         -P InstallCheck.cmake
cmake_minimum_required(VERSION 3.22)

set(work ${BUILD_DIR}/install-check)
set(prefix ${work}/prefix)
set(elsewhere ${work}/elsewhere)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${elsewhere})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(failures "")
foreach(file bin/fretlox bin/fretlox-board share/applications/fretlox.desktop
             share/icons/hicolor/scalable/apps/fretlox.svg share/mime/packages/fretlox.xml
             share/metainfo/org.fretlox.fretlox.metainfo.xml share/man/man1/fretlox.1.gz
             share/man/man1/fretlox-board.1.gz share/man/man1/fretlox-import.1.gz
             share/man/man1/fretlox-render.1.gz bin/fretlox-import bin/fretlox-render
             share/doc/fretlox/copyright share/doc/fretlox/changelog.gz
             share/fretlox/songs/frere-jacques.song)
  if(NOT EXISTS ${prefix}/${file})
    string(APPEND failures "  not installed: ${file}\n")
  endif()
endforeach()

# The emulator and the firmware, for a builder without the source: built
# (and so installed) wherever the build found libsimavr and avr-gcc.
set(firmware_files "")
if(AVR)
  list(APPEND firmware_files bin/fretlox-avr share/man/man1/fretlox-avr.1.gz)
endif()
if(ELF)
  list(APPEND firmware_files share/fretlox/firmware/fretlox-board.hex share/fretlox/firmware/fretlox-board.elf
       share/lintian/overrides/fretlox)
endif()
foreach(file ${firmware_files})
  if(NOT EXISTS ${prefix}/${file})
    string(APPEND failures "  not installed: ${file}\n")
  endif()
endforeach()
if(ELF AND EXISTS ${prefix}/share/fretlox/firmware/fretlox-board.hex)
  file(READ ${prefix}/share/fretlox/firmware/fretlox-board.hex hex)
  if(NOT hex MATCHES "^:[0-9A-F]+\r?\n" OR NOT hex MATCHES ":00000001FF\r?\n$")
    string(APPEND failures "  the installed fretlox-board.hex is not an Intel hex file\n")
  endif()
endif()
# The installed emulator runs the installed firmware.
if(AVR AND ELF AND EXISTS ${prefix}/bin/fretlox-avr)
  # It loads and is served on a pseudo-terminal, until the timeout stops it.
  set(installed_elf ${prefix}/share/fretlox/firmware/fretlox-board.elf)
  execute_process(COMMAND ${prefix}/bin/fretlox-avr ${installed_elf} WORKING_DIRECTORY ${elsewhere}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 3)
  if(NOT out MATCHES "Firmware ${installed_elf} on /dev/")
    string(APPEND failures "  fretlox-avr does not serve the installed firmware:\n${out}${err}\n")
  endif()
endif()

# The settings of this run go to a folder of its own, not the user's.
set(run ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=${work}/config ${prefix}/bin/fretlox --check)
execute_process(COMMAND ${run} WORKING_DIRECTORY ${elsewhere} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  string(APPEND failures "  --check exits ${result}:\n${out}${err}\n")
endif()
foreach(picture wood.jpg wood8.jpg wood9.jpg wood10.jpg)
  if(NOT out MATCHES "picture ${picture}: built in\n")
    string(APPEND failures "  ${picture} is not found built in:\n${out}\n")
  endif()
endforeach()
if(NOT out MATCHES "example songs: ${prefix}/share/fretlox/songs \\([^)]*frere-jacques\\.song")
  string(APPEND failures "  the example songs are not found in the prefix:\n${out}\n")
endif()

if(NOT out MATCHES "sound plugin: ${prefix}/lib[^\n]*/fretlox/plugins/fretlox-sound\\.so\n")
  string(APPEND failures "  the sound plugin is not found in the prefix:\n${out}\n")
endif()

# A picture of the same name in the current folder is the one shown.
file(COPY ${SOURCE_DIR}/assets/wood9.jpg DESTINATION ${elsewhere})
file(RENAME ${elsewhere}/wood9.jpg ${elsewhere}/wood.jpg)
execute_process(COMMAND ${run} WORKING_DIRECTORY ${elsewhere} OUTPUT_VARIABLE out)
if(NOT out MATCHES "picture wood.jpg: ${elsewhere}/wood.jpg\n" OR NOT out MATCHES "picture wood8.jpg: built in\n")
  string(APPEND failures "  the current folder's wood.jpg does not win:\n${out}\n")
endif()

# Without the songs, --check says so and fails.
file(REMOVE_RECURSE ${prefix}/share/fretlox)
execute_process(COMMAND ${run} WORKING_DIRECTORY ${elsewhere} RESULT_VARIABLE result OUTPUT_VARIABLE out)
if(NOT result EQUAL 1 OR NOT out MATCHES "example songs: missing")
  string(APPEND failures "  missing songs give status ${result}:\n${out}\n")
endif()

file(REMOVE_RECURSE ${work})
if(failures)
  message(FATAL_ERROR "The installed program:\n${failures}")
endif()
