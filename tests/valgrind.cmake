# A few runs of the launcher against the recording stand-in under valgrind's
# memcheck: the options file's reading and parsing, the record and the
# hand-off, with no invalid access.
find_program(VALGRIND valgrind)
# (valgrind 3.19 cannot read the debug information clang 14 writes.)
if(VALGRIND AND NOT ZUMBRELKIN_SANITIZE AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(cases
    "properties|-Dprobe.a=1 -Dprobe.b=2 -Dprobe.c=3 -Dprobe.d=4 -Dprobe.e=5 -nojit -verbosegc\n"
    "classpaths|-cp first -classpath second -cp third -cp fourth -mx 64m -ss 2m -oss 512k\n"
    "illegal|-Djava.compiler=none -noverify -mx 99999999999 -bogus -Dlost=1\n"
    "crlf|other=1\r\nzumbrelkin.brel.params=-v -verifyremote -ms 1000\r\n")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 options)
    set(home ${CMAKE_CURRENT_BINARY_DIR}/valgrind-homes/${name})
    if(name STREQUAL "crlf")
      file(WRITE ${home}/.java/properties "${options}")
    else()
      file(WRITE ${home}/.java/properties "zumbrelkin.brel.params=${options}")
    endif()
    add_test(NAME valgrind_${name}
      COMMAND ${CMAKE_COMMAND} -E env HOME=${home} CLASSPATH=from/environment
              LD_PRELOAD=$<TARGET_FILE:recording_jvm> RECORDING_JVM_LOG=${home}/record.log
              ${VALGRIND} --error-exitcode=99 --leak-check=no -q $<TARGET_FILE:zumbrelkin> -t)
    set_tests_properties(valgrind_${name} PROPERTIES LABELS "valgrind" DEPENDS recording_jvm)
  endforeach()
endif()
