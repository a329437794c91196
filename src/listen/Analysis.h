#pragma once

// Signal analysis of one mono 22050 Hz signal: 40 log-spaced bands per 256-sample frame, split into
// percussive and harmonic parts, and from them the onset envelope, rise curves, chord-band levels,
// drum hits and tuning that hearing keeps and assembly reads again.

#include "ListenTypes.h"

#include <vector>

namespace quorbel::listen::detail
{

constexpr int kSampleRate = 22050;
constexpr int kHop = 256;
constexpr double kFramesPerSecond = 22050.0 / 256.0;

// One band of a 1024-point spectrum at 22050 Hz: bins loBin up to (not including) hiBin.
struct Band
{
    int loBin = 0;
    int hiBin = 0;
    double centreHz = 0.0;
};

const std::vector<Band>& bands();
std::vector<int> bandsBetween (double loHz, double hiHz);

// Frame count of a signal of the given length: frame m is centred on sample 256 m.
size_t frameCount (size_t samples);

Analysis analyseSignal (const std::vector<float>& samples);
std::vector<float> combinedEnvelope (const std::vector<const Analysis*>& analyses);

// Offset of the recording from A = 440 Hz in cents, -50 to 50; 0 when too short or without agreement.
int estimateTuning (const std::vector<float>& samples);

// The signal moved by -cents; *ratio (when given) receives the time ratio: a note at t seconds in the
// result sits at t × ratio in the input.
std::vector<float> retune (const std::vector<float>& samples, int cents, double* ratio);

// Drum hits of a percussive band-energy matrix (frames rows of bands values), by time, then note.
std::vector<DrumHit> detectDrums (const std::vector<float>& percussive, size_t frames, int bandCount);

} // namespace quorbel::listen::detail
