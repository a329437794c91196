# The framework's MP3 decoder trusts a frame's side information in its intensity-stereo step: the band
# widths it walks from a frame's stated bounds can carry the index past the 576 lines of a granule, so a
# crafted file writes out of bounds. The module unit is compiled from a copy that includes a copy of the
# decoder whose every such loop stops at the granule's end (the frame then decodes wrongly, never out of
# bounds); everything else is the framework's own. The patch is noted in resources/THIRD-PARTY-NOTICES.txt.

set(formats_dir "${JUCE_MODULES_DIR}/juce_audio_formats")
set(mp3_source "${formats_dir}/codecs/juce_MP3AudioFormat.cpp")
set(formats_unit "${formats_dir}/juce_audio_formats.cpp")
file(READ "${mp3_source}" mp3_text)
file(READ "${formats_unit}" unit_text)

# The two short-block loops and the three long-block loops of the intensity-stereo step.
quorbel_patch_text(mp3_text "${mp3_source}"
    "for (; sb > 0; --sb, index += 3)"
    "for (; sb > 0 && index < 32 * 18; --sb, index += 3) // QUORBEL: bounded to the granule")
quorbel_patch_text(mp3_text "${mp3_source}"
    "for (; sb > 0; --sb, ++index)"
    "for (; sb > 0 && index < 32 * 18; --sb, ++index) // QUORBEL: bounded to the granule")
quorbel_patch_text(mp3_text "${mp3_source}"
    "for (int sb = bi.longDiff[21]; sb > 0; --sb, ++index)"
    "for (int sb = bi.longDiff[21]; sb > 0 && index < 32 * 18; --sb, ++index) // QUORBEL: bounded to the granule")
quorbel_patch_text(unit_text "${formats_unit}"
    [=[#include "codecs/juce_MP3AudioFormat.cpp"]=]
    [=[#include "juce_MP3AudioFormat.cpp"]=])

set(patched_dir "${CMAKE_BINARY_DIR}/juce_patched/audio_formats")
file(WRITE "${patched_dir}/juce_MP3AudioFormat.cpp.new" "${mp3_text}")
file(WRITE "${patched_dir}/juce_audio_formats.cpp.new" "${unit_text}")
foreach(name IN ITEMS juce_MP3AudioFormat.cpp juce_audio_formats.cpp)
    file(COPY_FILE "${patched_dir}/${name}.new" "${patched_dir}/${name}" ONLY_IF_DIFFERENT)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${mp3_source}" "${formats_unit}")

# The copy takes the place of the module unit; its other relative includes ("format/...") resolve
# against the framework's module folder.
get_target_property(formats_sources juce_audio_formats INTERFACE_SOURCES)
list(FILTER formats_sources EXCLUDE REGEX "juce_audio_formats\\.cpp$")
list(APPEND formats_sources "${patched_dir}/juce_audio_formats.cpp")
set_property(TARGET juce_audio_formats PROPERTY INTERFACE_SOURCES ${formats_sources})
target_include_directories(juce_audio_formats INTERFACE "${formats_dir}")
