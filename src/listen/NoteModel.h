#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace quorbel::listen::detail
{
/** Identifies the note model compiled into the program: the first 16 hexadecimal digits of its weight
    file's SHA-256, empty when the program was built without it. */
extern const char* const kNoteModelHash;

/** The note network behind one interface: one window of 43844 samples at 22050 Hz in, 172 x 88 note
    and onset activations (0 to 1, frame by frame, key k = MIDI note 21 + k) out. */
class NoteModel
{
public:
    virtual ~NoteModel() = default;

    /** False with a sentence in *error (when error is not null) when the prediction failed, or with
        "cancelled" once abandon (when not null) is set: a model may read it while it runs, so that a
        stop request need not wait for the whole window. */
    virtual bool predict(const float* input, float* notes, float* onsets, std::string* error,
                         const std::atomic<bool>* abandon) = 0;

    /** Whether predict may run on several threads at once. */
    virtual bool concurrent() const { return false; }
};

/** The note model of the weight file at modelPath (the file, or a folder holding
    "group1-shard1of1.bin"), or the one compiled into the program when modelPath is empty. Null on
    failure, with a sentence in *error when error is not null. */
std::unique_ptr<NoteModel> openNoteModel(const std::string& modelPath, std::string* error);
} // namespace quorbel::listen::detail
