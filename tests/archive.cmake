# The archive of the JDK's classes dumped under full verification: the
# identity of a JDK's virtual machine and the stamp beside the archive (unit
# tests, crafted files), and the launcher with and without a usable archive
# on the real JDK (label "jdk").
add_executable(jdk_identity_test jdk_identity_test.cpp)
target_link_libraries(jdk_identity_test PRIVATE vm_identity test_support GTest::gtest_main)
gtest_discover_tests(jdk_identity_test PROPERTIES LABELS unit)

add_executable(archive_test archive_test.cpp)
target_link_libraries(archive_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(archive_test PRIVATE
  ZUMBRELKIN_BUILD_DIR="${CMAKE_BINARY_DIR}"
  CMAKE_COMMAND_PATH="${CMAKE_COMMAND}")
add_dependencies(archive_test zumbrelkin jvm java awt sample_classes zumbrelkin_archive_stamp)
# The sanitizer build has no archive, and runs no test labelled "jdk".
if(TARGET jdk_archive)
  add_dependencies(archive_test jdk_archive)
endif()
gtest_discover_tests(archive_test PROPERTIES LABELS jdk)
