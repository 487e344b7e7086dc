# In-process unit tests of the launcher's routines and of the virtual machine
# layer's translation of the initialization arguments.

# The launcher's objects refer to the invocation functions, so the real layer
# is linked; it loads a JDK only when a machine is created, which these tests
# never do.
add_executable(launcher_options_test ${CMAKE_CURRENT_SOURCE_DIR}/launcher_options_test.cpp)
target_link_libraries(launcher_options_test PRIVATE launcher_core jvm test_support GTest::gtest_main)
set_target_properties(launcher_options_test PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:jvm>")
gtest_discover_tests(launcher_options_test PROPERTIES LABELS unit)

add_executable(translation_test ${CMAKE_CURRENT_SOURCE_DIR}/translation_test.cpp)
target_link_libraries(translation_test PRIVATE vm_translation GTest::gtest_main)
gtest_discover_tests(translation_test PROPERTIES LABELS unit)
