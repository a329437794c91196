#pragma once

// Note transcription: the note model run over a whole signal in overlapping windows, stitched into one
// note grid and one onset grid (kept with the heard file), and the grids turned into note events
// (detail::gridsToNotes in Listen.h), again whenever the user changes a file's kind.

#include "ListenTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace quorbel::listen::detail
{
class NoteModel;

/** Frames of the stitched grids for a signal of the given length: 142 per window hop of 36164 samples,
    rounded up so that the end of the signal is transcribed too; none below 257 samples. */
int gridFrames(std::size_t samples);

/** Runs the model over samples (mono, 22050 Hz) into out. Windows run on worker threads when the
    model allows it; progress (0 to 1) and shouldStop are called on the caller's thread only, shouldStop
    before the first window and after each finished one, and then also every 20 ms while windows run
    (a stop abandons the running windows). False with "cancelled" or the model's sentence in *error; out
    is then partly filled and must not be used. */
bool runNoteModel(NoteModel& model, const std::vector<float>& samples, Grids& out,
                  const std::function<void(float)>& progress, const std::function<bool()>& shouldStop,
                  std::string* error);

/** The time in seconds of frame f of the stitched grids. */
double frameToSeconds(int frame);
} // namespace quorbel::listen::detail
