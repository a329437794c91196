#pragma once

// Signal analysis of one mono 22050 Hz signal: 40 log-spaced bands per 256-sample frame, split into
// percussive and harmonic parts, and from them the onset envelope, rise curves, chord-band levels,
// drum hits and tuning that hearing keeps and assembly reads again.

#include "ListenTypes.h"

#include <cmath>
#include <functional>
#include <vector>

namespace quorbel::listen::detail
{

constexpr int kSampleRate = 22050;
constexpr int kHop = 256;
constexpr double kFramesPerSecond = 22050.0 / 256.0;
// The frames after a hit (70 ms) over which a drum's sound, unlike a pitched note's, has not rung on.
constexpr size_t kUnringingFrames = 6;

// One band of a 1024-point spectrum at 22050 Hz: bins loBin up to (not including) hiBin.
struct Band
{
    int loBin = 0;
    int hiBin = 0;
    double centreHz = 0.0;
};

const std::vector<Band>& bands();
std::vector<int> bandsBetween (double loHz, double hiHz);

// Band groups, ascending band indexes.
const std::vector<int>& kickBands();   // 30 to 130 Hz
const std::vector<int>& midBands();    // 150 to 1500 Hz
const std::vector<int>& chordGroup();  // 100 to 2000 Hz
const std::vector<int>& crackBands();  // 1500 to 5000 Hz
const std::vector<int>& topBands();    // 5000 to 11025 Hz
const std::vector<int>& upperBands();  // 150 to 11025 Hz

// The share of the hits (on the signal's time line) that bring noise up to 11 kHz, as a kit's hats and
// snares do: at their onset the sound from 8 to 11 kHz rises by a tenth and more of its rise at 1.5-5 kHz.
double airyHitShare (const std::vector<float>& samples, const std::vector<DrumHit>& hits);

// Per-frame sum of a frames x bandCount matrix over a band group.
std::vector<float> groupCurve (const std::vector<float>& matrix, size_t frames, int bandCount,
                               const std::vector<int>& group);

// A sample as the analysis reads it: not-a-number and infinities as silence, anything louder than
// any real recording held to +-1000, so that no energy overflows.
inline double cleanSample (float x)
{
    if (! std::isfinite (x))
        return 0.0;
    return std::fmax (-1000.0, std::fmin (1000.0, static_cast<double> (x)));
}

// The value at quantile q of at most about 20000 evenly spaced values; 0 for no values.
double percentile (const std::vector<float>& values, double q);

// Rise over two frames of the curve's logarithm, never negative.
std::vector<float> riseCurve (const std::vector<float>& curve);

// Frame count of a signal of the given length: frame m is centred on sample 256 m.
size_t frameCount (size_t samples);

Analysis analyseSignal (const std::vector<float>& samples);

// The same, asking shouldStop (when given) every 512 frames of its long passes and between its other
// steps (no gap over about 30 ms for 12 minutes on one core); false once it says yes, with out left
// incomplete.
bool analyseSignal (const std::vector<float>& samples, const std::function<bool()>& shouldStop, Analysis& out);
std::vector<float> combinedEnvelope (const std::vector<const Analysis*>& analyses);

// Offset of the recording from A = 440 Hz in cents, -50 to 50; 0 when too short or without agreement.
// shouldStop, when given, is asked every 16 of its at most 200 transforms; 0 once it says yes.
int estimateTuning (const std::vector<float>& samples, const std::function<bool()>& shouldStop = {});

// The signal moved by -cents; *ratio (when given) receives the time ratio: a note at t seconds in the
// result sits at t × ratio in the input. shouldStop, when given, is asked every 2^20 samples; a stop
// gives an empty vector.
std::vector<float> retune (const std::vector<float>& samples, int cents, double* ratio,
                           const std::function<bool()>& shouldStop = {});

// Drum hits of a percussive band-energy matrix (frames rows of bands values), by time, then note; whole is
// the matrix of the whole sound, percussive and harmonic. unnamed, when given, gets as hats the rises above
// 5 kHz that the levels alone would take for hats but whose sound is no hat's (a snare's own wires): struck
// all the same, they show a kit and its beat as its hits do.
std::vector<DrumHit> detectDrums (const std::vector<float>& percussive, const std::vector<float>& whole, size_t frames, int bandCount,
                                  std::vector<DrumHit>* unnamed = nullptr);

} // namespace quorbel::listen::detail
