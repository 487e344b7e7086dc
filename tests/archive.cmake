# The archive of the JDK's classes dumped under full verification: the
# identity of a JDK's virtual machine and the stamp beside the archive (unit
# tests, crafted files), and the launcher with and without a usable archive,
# the archive's training on plug-ins and the build's re-dump, on the real JDK
# (label "jdk").
add_executable(jdk_identity_test jdk_identity_test.cpp)
target_link_libraries(jdk_identity_test PRIVATE vm_identity test_support GTest::gtest_main)
gtest_discover_tests(jdk_identity_test PROPERTIES LABELS unit)

# Plug-ins to train the archive on, one directory each.
set(archive_class_targets)
set(archive_class_definitions)
zumbrelkin_entry_classes(PLUGIN archive_class_targets archive_class_definitions
  image sleeper swing thrower)

add_executable(archive_test archive_test.cpp)
target_link_libraries(archive_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(archive_test PRIVATE
  ZUMBRELKIN_BUILD_DIR="${CMAKE_BINARY_DIR}"
  ZUMBRELKIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  CMAKE_COMMAND_PATH="${CMAKE_COMMAND}"
  ${archive_class_definitions})
add_dependencies(archive_test zumbrelkin jvm java awt sample_classes zumbrelkin_archive_stamp
                 ${archive_class_targets})
# The sanitizer build has no archive, and runs no test labelled "jdk".
if(TARGET jdk_archive)
  add_dependencies(archive_test jdk_archive)
endif()
gtest_discover_tests(archive_test PROPERTIES LABELS jdk)
