# Dumps the build's archive of the JDK's classes again when its stamp no
# longer matches the JDK, whatever the files' dates say. A missing archive
# or stamp is left to the build's own rule, which makes them.
#
#   cmake -DSTAMP_TOOL=... -DJAVA_HOME=... -DARCHIVE=... -DSTAMP=...
#         -DDUMP_SCRIPT=... -P check-archive-stamp.cmake
if(NOT EXISTS "${ARCHIVE}" OR NOT EXISTS "${STAMP}")
  return()
endif()
execute_process(COMMAND "${STAMP_TOOL}" "${JAVA_HOME}" "${ARCHIVE}"
  OUTPUT_VARIABLE current RESULT_VARIABLE status ERROR_QUIET)
file(READ "${STAMP}" kept)
if(status EQUAL 0 AND current STREQUAL kept)
  return()
endif()
message(STATUS "The archive of the JDK's classes was dumped for another JDK: dumping it again")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "JAVA_HOME=${JAVA_HOME}" "${DUMP_SCRIPT}"
  COMMAND_ERROR_IS_FATAL ANY)
