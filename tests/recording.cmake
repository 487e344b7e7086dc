# Tests that run the launcher against a recording stand-in for libjvm.so. No
# real Java virtual machine is involved, so they also run under sanitizers.

# The stand-in, named libjvm.so in a directory of its own. The tests preload
# it (LD_PRELOAD): the executable's run path puts the layers ahead of
# LD_LIBRARY_PATH, but a preloaded library comes before them all, and its
# soname, libjvm.so, answers the executable's need of that name, so the layer
# is not loaded beside it.
add_library(recording_jvm SHARED ${CMAKE_CURRENT_SOURCE_DIR}/recording_jvm.cpp)
target_link_libraries(recording_jvm PRIVATE vm_translation)
if(NOT ZUMBRELKIN_SANITIZE)  # the sanitizer runtime comes from the executable
  target_link_options(recording_jvm PRIVATE -Wl,--no-undefined)
endif()
set_target_properties(recording_jvm PROPERTIES
  OUTPUT_NAME jvm
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/recording)

add_executable(recording_tests ${CMAKE_CURRENT_SOURCE_DIR}/recording_run_test.cpp)
target_link_libraries(recording_tests PRIVATE test_support GTest::gtest_main)
target_compile_definitions(recording_tests PRIVATE RECORDING_JVM="$<TARGET_FILE:recording_jvm>")
add_dependencies(recording_tests recording_jvm zumbrelkin)

gtest_discover_tests(recording_tests PROPERTIES LABELS recording)
