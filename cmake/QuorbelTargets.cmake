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

# quorbel_test(<name> [OWN_MAIN] [SOURCES ...] [ENVIRONMENT ...] LINKS ...): a GoogleTest executable from
# the given sources (by default the .cpp files of the current folder), registered with CTest. OWN_MAIN
# when the sources bring their own main (one that starts JUCE first, say).
function(quorbel_test name)
    cmake_parse_arguments(Q "OWN_MAIN" "" "LINKS;SOURCES;ENVIRONMENT" ${ARGN})
    set(sources ${Q_SOURCES})
    if(NOT sources)
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${Q_LINKS} GTest::gtest quorbel_warnings)
    if(NOT Q_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set(properties TIMEOUT 300)
    if(Q_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${Q_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Tests that draw text use real fonts from pinned folders, so pictures do not change with whatever else is
# installed. JUCE scans these folders instead of the system's font configuration.
set(QUORBEL_TEST_FONT_PATH
    "/usr/share/fonts/truetype/liberation2,/usr/share/fonts/truetype/roboto/unhinted,/usr/share/fonts/opentype/urw-base35,/usr/share/fonts/truetype/dejavu")
