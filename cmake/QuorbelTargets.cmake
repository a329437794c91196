# Warnings for the project's own code.
add_library(quorbel_warnings INTERFACE)
target_compile_options(quorbel_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-sign-conversion)
target_link_libraries(quorbel_warnings INTERFACE juce::juce_recommended_warning_flags)

# quorbel_library(<name> SOURCES... LINKS ...): one static library per subsystem.
function(quorbel_library name)
    cmake_parse_arguments(Q "" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${Q_LINKS} PRIVATE quorbel_warnings)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# quorbel_test(<name> LINKS ...): a GoogleTest executable from the .cpp files of the current folder.
function(quorbel_test name)
    cmake_parse_arguments(Q "" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${Q_LINKS} GTest::gtest GTest::gtest_main quorbel_warnings)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
