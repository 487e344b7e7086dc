# The archive of the JDK's classes dumped under full verification: the
# identity of a JDK's virtual machine and the stamp beside the archive (unit
# tests, crafted files), and the launcher with and without a usable archive
# on the real JDK (label "jdk").
add_executable(jdk_identity_test jdk_identity_test.cpp)
target_link_libraries(jdk_identity_test PRIVATE vm_identity test_support GTest::gtest_main)
gtest_discover_tests(jdk_identity_test PROPERTIES LABELS unit)
