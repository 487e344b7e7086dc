# End-to-end runs of the launcher on the real JDK. They start real virtual
# machines, so they carry the label "jdk" and stay out of sanitizer runs.

# One directory per entry class: each holds a kvel/plugin/vemb/motif/Quellorin,
# and the classes it needs.
set(JDK_TEST_CLASSES ${CMAKE_CURRENT_BINARY_DIR}/jdk_classes)
set(jdk_class_targets)
set(jdk_class_definitions)
foreach(kind probe thrower wrongsig image shutdown initializer extends unverifiable)
  file(GLOB kind_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/java/${kind}/kvel/plugin/vemb/motif/*.java)
  zumbrelkin_java_classes(jdk_${kind}_classes ${JDK_TEST_CLASSES}/${kind} ${kind_sources})
  list(APPEND jdk_class_targets jdk_${kind}_classes)
  string(TOUPPER ${kind} kind_upper)
  list(APPEND jdk_class_definitions JDK_${kind_upper}_CLASSES="${JDK_TEST_CLASSES}/${kind}")
endforeach()

add_executable(jdk_run_test jdk_run_test.cpp)
target_link_libraries(jdk_run_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(jdk_run_test PRIVATE ${jdk_class_definitions})
add_dependencies(jdk_run_test ${jdk_class_targets} sample_classes zumbrelkin jvm java awt)
gtest_discover_tests(jdk_run_test PROPERTIES LABELS jdk)
