# The note model's trained weights, compiled into the listening library as data. scripts/setup fetches
# the weight file and checks it; a build without it (or with a file of another SHA-256) still succeeds,
# and the program then reports the note model as missing.
#
# Included by the listening library's CMakeLists: quorbel_note_model(<target>). Also run as a script by
# the build step it adds (cmake -DWEIGHTS=... -DSHA256=... -DOUT=... -P NoteModelWeights.cmake).

set(QUORBEL_NOTE_MODEL_SHA256 b142a95737a52e1e412d5f92e73d8bb80dfe8d04941acc0702f11f4524fb377c)

if(CMAKE_SCRIPT_MODE_FILE)
    set(words "0")
    set(count 0)
    set(hash "")
    if(EXISTS "${WEIGHTS}")
        file(SHA256 "${WEIGHTS}" actual)
        if(actual STREQUAL SHA256)
            file(READ "${WEIGHTS}" hex HEX)
            # Little-endian words, so the values are right on any machine.
            string(REGEX REPLACE "([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])"
                   "0x\\4\\3\\2\\1u,\n" words "${hex}")
            string(LENGTH "${hex}" length)
            math(EXPR count "${length} / 8")
            string(SUBSTRING "${actual}" 0 16 hash)
        else()
            message(WARNING "${WEIGHTS} is not the note model's weight file (SHA-256 ${actual}); building without it")
        endif()
    endif()
    # The path as a C++ string literal.
    string(REPLACE "\\" "\\\\" source "${WEIGHTS}")
    string(REPLACE "\"" "\\\"" source "${source}")
    file(WRITE "${OUT}.tmp" "// Made by the build from the note model's weight file; do not edit.
#include <cstddef>
#include <cstdint>

namespace quorbel::listen::detail
{
extern const std::uint32_t kNoteModelWeightWords[];
extern const std::size_t kNoteModelWeightWordCount;
extern const char* const kNoteModelSource;
extern const char* const kNoteModelHash;

alignas(64) const std::uint32_t kNoteModelWeightWords[] = {
${words}};
const std::size_t kNoteModelWeightWordCount = ${count};
const char* const kNoteModelSource = \"${source}\";
const char* const kNoteModelHash = \"${hash}\";
} // namespace quorbel::listen::detail
")
    file(RENAME "${OUT}.tmp" "${OUT}")
    return()
endif()

set(QUORBEL_NOTE_MODEL_WEIGHTS "${PROJECT_SOURCE_DIR}/build/cache/note-model/package/model/group1-shard1of1.bin"
    CACHE FILEPATH "The note model's weight file (scripts/setup fetches it)")

function(quorbel_note_model target)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/NoteModelWeights.cpp")
    set(depends "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    if(EXISTS "${QUORBEL_NOTE_MODEL_WEIGHTS}")
        list(APPEND depends "${QUORBEL_NOTE_MODEL_WEIGHTS}")
    else()
        message(STATUS "No note model weights at ${QUORBEL_NOTE_MODEL_WEIGHTS} (run scripts/setup): building without them")
    endif()
    add_custom_command(OUTPUT "${out}"
        COMMAND "${CMAKE_COMMAND}" "-DWEIGHTS=${QUORBEL_NOTE_MODEL_WEIGHTS}" "-DSHA256=${QUORBEL_NOTE_MODEL_SHA256}"
                "-DOUT=${out}" -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
        DEPENDS ${depends}
        COMMENT "Embedding the note model's weights"
        VERBATIM)
    target_sources(${target} PRIVATE "${out}")
    # The network's loops are only fast when vectorised: optimise them in every build type, so that
    # Debug test runs stay quick.
    set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/NoteNetwork.cpp" PROPERTIES COMPILE_OPTIONS "-O3")
endfunction()
