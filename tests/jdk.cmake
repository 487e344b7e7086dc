# End-to-end runs of the launcher on the real JDK. They start real virtual
# machines, so they carry the label "jdk" and stay out of sanitizer runs.

# One directory per entry class: each holds a kvel/plugin/vemb/motif/Quellorin,
# and the classes it needs.
set(jdk_class_targets)
set(jdk_class_definitions)
zumbrelkin_entry_classes(JDK jdk_class_targets jdk_class_definitions
  probe thrower wrongsig image shutdown initializer extends unverifiable)

add_executable(jdk_run_test jdk_run_test.cpp)
target_link_libraries(jdk_run_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(jdk_run_test PRIVATE ${jdk_class_definitions})
add_dependencies(jdk_run_test ${jdk_class_targets} sample_classes zumbrelkin jvm java awt)
gtest_discover_tests(jdk_run_test PROPERTIES LABELS jdk)
