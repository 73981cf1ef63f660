# What makes Fretlox a desktop program people install: the pictures built
# into the executable, the example songs where an installed program finds
# them (share/fretlox/songs beside bin/), the desktop entry with its icon and
# song file type, the AppStream metadata, the manual pages, and a Debian
# package of it all.

# The fretboard pictures, built in; a file of the same name in the current
# folder still wins.
set(FRETLOX_PICTURES wood.jpg wood8.jpg wood9.jpg wood10.jpg)
list(TRANSFORM FRETLOX_PICTURES PREPEND ${PROJECT_SOURCE_DIR}/assets/ OUTPUT_VARIABLE FRETLOX_PICTURE_FILES)
qt_add_resources(fretlox_qt fretlox_pictures PREFIX /pictures BASE ${PROJECT_SOURCE_DIR}/assets
                 FILES ${FRETLOX_PICTURE_FILES})

# In a build tree the songs lie in songs/ beside the executables, as in an
# installed tree they lie in share/fretlox/songs beside bin/.
file(GLOB FRETLOX_SONGS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/songs/*.song)
foreach(song ${FRETLOX_SONGS})
  get_filename_component(name ${song} NAME)
  configure_file(${song} ${PROJECT_BINARY_DIR}/songs/${name} COPYONLY)
endforeach()

install(FILES ${FRETLOX_SONGS} DESTINATION ${CMAKE_INSTALL_DATADIR}/fretlox/songs)
install(FILES assets/fretlox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES assets/fretlox.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES assets/fretlox-song.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME fretlox.xml)
install(FILES assets/org.fretlox.fretlox.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The board firmware for a builder with the package and not the source: the
# .hex that avrdude writes to the board, and the .elf that fretlox-avr runs
# in the emulator, in share/fretlox/firmware. Without the AVR cross compiler
# the firmware is not built, and the package is made without it.
if(FRETLOX_FIRMWARE_ELF)
  get_filename_component(FRETLOX_FIRMWARE_DIR ${FRETLOX_FIRMWARE_ELF} DIRECTORY)
  install(FILES ${FRETLOX_FIRMWARE_DIR}/fretlox-board.hex ${FRETLOX_FIRMWARE_ELF}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fretlox/firmware)
  # lintian takes the AVR ELF for a host program in the wrong place; the
  # overrides say why it is where it is.
  install(FILES assets/fretlox.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME fretlox)
else()
  message(STATUS "The package is made without the board firmware (no avr-gcc)")
endif()

# Manual pages (one for each program) and changelog compressed, as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(FRETLOX_MANUAL_PAGES fretlox fretlox-board fretlox-import fretlox-render)
# The emulator is built only with libsimavr; its dependency on the library
# comes into the package with the rest, through dpkg-shlibdeps.
if(FRETLOX_AVR_FOUND)
  install(TARGETS fretlox-avr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND FRETLOX_MANUAL_PAGES fretlox-avr)
endif()
configure_file(assets/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(FRETLOX_PACKAGING_FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP} -9n -c ${PROJECT_BINARY_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  VERBATIM)
foreach(page ${FRETLOX_MANUAL_PAGES})
  set(gz ${PROJECT_BINARY_DIR}/packaging/${page}.1.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/${page}.1 > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.1
    VERBATIM)
  list(APPEND FRETLOX_PACKAGING_FILES ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(fretlox_packaging_files ALL DEPENDS ${FRETLOX_PACKAGING_FILES})
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz assets/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ./dev package: a .deb whose dependencies are the shared libraries the
# programs link against, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fretlox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Fretlox maintainers <maintainers@fretlox.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console of the guitar-playing robot")
# The summary is the first line of the package's description; this follows it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Fretlox drives a guitar-playing robot, a board with four stepper motors on
a guitar, over one serial line. It plays song files with a karaoke display,
plays single notes from a clickable fretboard and tests each motor by hand.
A built-in simulated board, drawn live, lets you use all of it without the
robot.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's narrow face and the song display's face; without them the
# captions are drawn in whatever the desktop has.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-extra, fonts-comic-neue")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
