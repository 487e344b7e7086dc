# The executable's arrangement with the toolkit and the virtual machine's
# libraries, its run paths, and the installed tree.
add_executable(toolkit_test toolkit_test.cpp)
target_link_libraries(toolkit_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(toolkit_test PRIVATE
  ZUMBRELKIN_BUILD_DIR="${CMAKE_BINARY_DIR}"
  ZUMBRELKIN_LAYER="$<TARGET_FILE:jvm>"
  CMAKE_COMMAND_PATH="${CMAKE_COMMAND}")
add_dependencies(toolkit_test zumbrelkin jvm java awt sample_classes)
gtest_discover_tests(toolkit_test TEST_FILTER "-InstalledTree.*" PROPERTIES LABELS toolkit)
# The installed tree runs the real virtual machine.
gtest_discover_tests(toolkit_test TEST_FILTER "InstalledTree.*" PROPERTIES LABELS jdk)

# The record's layout, checked by the compiler for 32-bit x86 too.
foreach(bits 32 64)
  add_test(NAME record_layout_m${bits}
    COMMAND ${CMAKE_CXX_COMPILER} -m${bits} -std=c++20 -fsyntax-only -Wall -Werror
            -I${PROJECT_SOURCE_DIR}/launcher -I${ZUMBRELKIN_JAVA_HOME}/include
            -I${ZUMBRELKIN_JAVA_HOME}/include/linux
            ${CMAKE_CURRENT_SOURCE_DIR}/record_layout_check.cpp)
  set_tests_properties(record_layout_m${bits} PROPERTIES LABELS toolkit)
endforeach()
