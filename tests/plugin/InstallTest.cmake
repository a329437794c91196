# cmake -DBUILD=<build tree> -DPREFIX=<prefix> -DHOST=<plugin_vst3_host> -P InstallTest.cmake
# Installs the build into the prefix, checks what a user and a host find there and runs the VST3 host
# test against the installed bundle.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

set(bundle "${PREFIX}/lib/vst3/QUORBEL.vst3")
foreach(path
        "${bundle}/Contents/x86_64-linux/QUORBEL.so"
        "${PREFIX}/bin/quorbel"
        "${PREFIX}/share/applications/quorbel.desktop"
        "${PREFIX}/share/icons/hicolor/scalable/apps/quorbel.svg")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

find_program(validate desktop-file-validate)
if(validate)
    execute_process(COMMAND "${validate}" "${PREFIX}/share/applications/quorbel.desktop" RESULT_VARIABLE valid)
    if(NOT valid EQUAL 0)
        message(FATAL_ERROR "the desktop entry is not valid")
    endif()
endif()

set(ENV{QUORBEL_VST3_BUNDLE} "${bundle}")
execute_process(COMMAND "${HOST}" RESULT_VARIABLE hosted)
if(NOT hosted EQUAL 0)
    message(FATAL_ERROR "the VST3 host test failed on the installed bundle")
endif()
