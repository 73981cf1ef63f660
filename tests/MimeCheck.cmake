# The song file type as the desktop's database takes it: the file is
# accepted and *.song maps to text/x-fretlox-song.
#   cmake -DUPDATE_MIME_DATABASE=<tool> -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -P MimeCheck.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/packages)
configure_file(${SOURCE_DIR}/assets/fretlox-song.xml ${WORK_DIR}/packages/fretlox.xml COPYONLY)
execute_process(COMMAND ${UPDATE_MIME_DATABASE} ${WORK_DIR} RESULT_VARIABLE result ERROR_VARIABLE err)
# It warns that the scratch folder is not one a desktop searches; that is all right here.
if(NOT result EQUAL 0 OR err MATCHES "[Ee]rror|[Ii]nvalid|[Uu]nknown")
  message(FATAL_ERROR "update-mime-database refuses the song type (${result}): ${err}")
endif()
file(READ ${WORK_DIR}/globs globs)
if(NOT globs MATCHES "text/x-fretlox-song:\\*\\.song")
  message(FATAL_ERROR "*.song is not text/x-fretlox-song:\n${globs}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
