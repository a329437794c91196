#pragma once

// The listening engine's entry points. Callers use them in this order: guessKind preselects each file's
// kind; on a worker thread each decoded file goes through toModelRate and then hear runs once over all
// of them; on the message thread assemble runs with the user's choices, again on every change of meter,
// tempo, bar one or kind, without hearing again; toMidiFile and toJson write the result.
// No operation throws: failures come back as sentences for the user, a stop request as "cancelled".

#include "ListenTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorbel::listen
{

const char* kindName (Kind kind);
Kind kindFromString (const std::string& text);
Kind guessKind (const std::string& fileName);

// Mono at 22050 Hz: the channels mixed down and resampled. shouldStop, when given, is asked every 2^20
// samples mixed and every 0.37 s of output; a stop gives an empty vector.
std::vector<float> toModelRate (const float* const* channels, int numChannels, size_t numSamples, double sampleRate,
                                const std::function<bool()>& shouldStop = {});
std::vector<float> toModelRateInterleaved (const float* samples, int numChannels, size_t numFrames, double sampleRate,
                                           const std::function<bool()>& shouldStop = {});
// The same for one channel, whose buffer it takes: no second copy at the file's rate is made.
std::vector<float> monoToModelRate (std::vector<float> mono, double sampleRate,
                                    const std::function<bool()>& shouldStop = {});

bool noteModelAvailable (std::string* why);

std::shared_ptr<Heard> hear (const std::vector<Input>& inputs, const HearOptions& options,
                             std::function<void (float)> progress, std::function<bool()> shouldStop,
                             std::string* error);

ListenResult assemble (const Heard& heard, const ListenOptions& options);

ListenResult listen (const std::vector<Input>& inputs, const ListenOptions& options,
                     std::function<void (float)> progress, std::function<bool()> shouldStop,
                     const HearOptions& hearOptions);

std::vector<uint8_t> toMidiFile (const ListenResult& result);
std::string toJson (const ListenResult& result);

double beatAtSeconds (const ListenResult& result, double seconds);
double secondsAtBeat (const ListenResult& result, double beat);
std::vector<Note> hitsOf (const ListenResult& result, KitPiece piece);

namespace detail
{

// Note transcription from the stored activations; assembly runs it again whenever a file's kind changes.
NoteOptions noteOptionsFor (Kind kind);
std::vector<HeardNote> gridsToNotes (const Grids& grids, const NoteOptions& options);
// Stores the file's notes for its heard kind (after its grids are made).
void transcribeHeardNotes (HeardFile& file);
// The file's notes for kind, on the grids' time line: the stored ones where kind transcribes alike.
std::vector<HeardNote> notesFor (const HeardFile& file, Kind kind);

} // namespace detail

} // namespace quorbel::listen
