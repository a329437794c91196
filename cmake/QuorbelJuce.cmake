# JUCE is compiled once, into one static library that every target links. Its configuration macros are
# PUBLIC so that every target sees the values the library was compiled with.
set(QUORBEL_JUCE_MODULES juce_core)
if(NOT QUORBEL_ENGINE_ONLY)
    list(APPEND QUORBEL_JUCE_MODULES
        juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
        juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors juce_audio_utils)
endif()

add_library(quorbel_juce STATIC)
foreach(module IN LISTS QUORBEL_JUCE_MODULES)
    target_link_libraries(quorbel_juce PRIVATE juce::${module})
endforeach()

target_compile_definitions(quorbel_juce PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0)

# Re-export what the modules add privately (include paths, module flags, standard definitions).
target_include_directories(quorbel_juce INTERFACE
    $<TARGET_PROPERTY:quorbel_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorbel_juce INTERFACE
    $<TARGET_PROPERTY:quorbel_juce,COMPILE_DEFINITIONS>)
target_link_libraries(quorbel_juce PUBLIC juce::juce_recommended_config_flags)
set_target_properties(quorbel_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The modules are amalgamated already and clash when batched together.
set_target_properties(quorbel_juce PROPERTIES UNITY_BUILD OFF)
# Under the sanitizers the tests spend most of their time in the framework's renderer, parsers and
# decoders: optimised, they take a fraction of it.
if(QUORBEL_SANITIZE OR QUORBEL_TSAN)
    target_compile_options(quorbel_juce PRIVATE $<$<CONFIG:Debug>:-O1>)
endif()

# The framework's GIF reader reads two bytes before its buffer on its first block (every window builds
# its dragging-hand cursor from a GIF). Its graphics unit reports undefined behaviour without stopping,
# so that this one case is suppressed by name (scripts/ubsan.supp, which scripts/test passes on);
# anything else there still halts a run with halt_on_error.
if(QUORBEL_SANITIZE AND NOT QUORBEL_ENGINE_ONLY)
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp" PROPERTIES
        COMPILE_OPTIONS "-fsanitize-recover=undefined")
endif()

if(NOT QUORBEL_ENGINE_ONLY)
    # Debian's JUCE uses the system FLAC and Vorbis but its CMake config does not link them.
    pkg_check_modules(QUORBEL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    target_link_libraries(quorbel_juce PUBLIC PkgConfig::QUORBEL_CODECS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

    # VST3 hosting, so that tests can load the built plug-in bundle.
    target_compile_definitions(quorbel_juce PUBLIC JUCE_PLUGINHOST_VST3=1)

    # MP3 is read by JUCE's own decoder; m4a, aac, mp4 and caf by FFmpeg's (src/plugin/FFmpegReader).
    target_compile_definitions(quorbel_juce PUBLIC JUCE_USE_MP3AUDIOFORMAT=1)
endif()

# Replaces every occurrence of from in the named text of a framework source; a text that is not found
# fails the configure, as the source is then not the one the patch was written for.
function(quorbel_patch_text text_var source from to)
    string(FIND "${${text_var}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${source} is not the file this patch was written for")
    endif()
    string(REPLACE "${from}" "${to}" patched "${${text_var}}")
    set(${text_var} "${patched}" PARENT_SCOPE)
endfunction()

if(NOT QUORBEL_ENGINE_ONLY)
    include(${CMAKE_CURRENT_LIST_DIR}/QuorbelVst3Wrapper.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/QuorbelMp3Decoder.cmake)
endif()
