#pragma once

// The beat box's ear: finds drum hits in a mono stream while a click plays into the same room. The
// stream is analysed at 44100 Hz in frames of 1024 samples every 256; spectral flux over the bins
// outside the click's tones, an adaptive threshold and a noise floor find onsets; the count-in clicks
// teach it how late the click arrives and what it sounds like, so that the click itself is not taken
// for a hit. Accepted onsets are measured at once and classified once their length is known.
//
// Levels are natural logarithms of power sums: X dB is X * ln(10) / 10 in these units. All storage is
// sized at construction; the members are open so that the take and the tests can read the state.
// Standard library only; one thread at a time.

#include "BeatBoxResampler.h"
#include "BeatBoxSound.h"

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace beatbox
{

constexpr double kLn10 = 2.302585092994046;

class Listener
{
public:
    static constexpr int kFrameLength = 1024;
    static constexpr int kHop = 256;
    static constexpr int kBins = 513;
    static constexpr int kHistory = 512;        // frames kept in the curve rings
    static constexpr int kSpectra = 128;        // frames kept in the spectrum ring
    static constexpr int kSampleRing = 131072;  // analysed samples kept (2.97 s)
    static constexpr double kRate = 44100.0;
    static constexpr double kFramesPerSecond = kRate / kHop;

    enum Band { low = 0, mid = 1, high = 2 };

    struct Click
    {
        double time = 0.0;   // scheduled, in analysed (44100 Hz) samples
        bool accent = false;
    };

    struct Template
    {
        std::vector<double> sum;
        int count = 0;
    };

    struct Pending
    {
        int64_t frame = 0;
        double peak = 0.0;
        std::array<double, kFeatureBandCount> shares {};
        int centroid = 0;
        double clarity = 0.0;
        int pitch = 0;
        double loudness = 0.0;
        double duration = 0.0;
    };

    Listener (double sourceRate, bool table);
    Listener (const Listener&) = delete;
    Listener& operator= (const Listener&) = delete;

    // Analyses n source samples, appending every hit classified meanwhile to out. Non-finite samples
    // count as 0; long pushes are taken in chunks the resampler can hold.
    void push (const float* data, int n, std::vector<Hit>& out);

    // The end of a take: tests the frames not yet tested (all but the last four) and classifies every
    // pending onset with the length it has so far.
    void finish (std::vector<Hit>& out);

    // Opens the click gate: from now on onsets near a beat must stand out above the click.
    void openGate (double zero, double perBeat, int perBar);

    void testOnset (int64_t frame, int64_t frames);
    int nearClick (int64_t frame) const;
    std::optional<int64_t> beatNear (int64_t frame) const;   // the beat within 1024 samples, once the gate is open
    bool clearOfClick (int64_t frame, int kind) const;
    Pending measure (int64_t frame) const;
    void resolve (std::vector<Hit>& out, bool final);

    // Index of a frame in a ring of the given size; negative frames wrap too.
    static size_t slot (int64_t frame, int size)
    {
        const auto m = frame % size;
        return static_cast<size_t> (m < 0 ? m + size : m);
    }

    double sourceRate;
    bool table;
    std::unique_ptr<Resampler> resampler;
    std::vector<float> resampled;

    std::vector<double> window, binHz;
    std::vector<bool> allowed;
    std::array<std::vector<int>, 3> onsetBands;
    std::array<std::vector<int>, kFeatureBandCount> featureBands;
    std::vector<int> clickBins;

    std::vector<double> level, novelty, floorCurve, clickEnergy, clickRise, gap;
    std::array<std::vector<double>, 3> bandLevel;
    std::vector<std::vector<double>> spectra;
    std::vector<float> samples;
    int64_t samplesIn = 0;
    int64_t framesDone = 0;

    std::vector<double> clickPrev;
    double clickPeakPower = 0.0;
    double peakPower = 1e-10;
    double peakLevel;
    bool floorSet = false;
    double floorPower = 0.0, floorLevel = 0.0;
    double noveltySum = 0.0;
    int64_t noveltyCount = 0;
    int64_t nextTest = 17;
    int64_t lastOnset = -999;
    std::deque<Pending> pending;
    double suppressUntil = -1.0;

    std::deque<Click> clicks;
    std::vector<double> clickOffsets;
    std::optional<double> clickOffset;
    std::array<std::array<double, 3>, 2> clickBandPeak;   // [accented, plain][low, mid, high]
    std::array<std::optional<Template>, 2> clickTemplate;

    bool gateOn = false;
    double clickZero = 0.0, samplesPerBeat = 0.0;
    int beatsPerBar = 4;

private:
    void analyse (float sample, std::vector<Hit>& out);
    void frameStep (int64_t f, std::vector<Hit>& out);
    void calibrate (int64_t f);
    double bandPrior (int band, int64_t frame) const;
    double bandPeak (int band, int64_t frame) const;
    double ringAt (const std::vector<double>& ring, int64_t frame) const { return ring[slot (frame, kHistory)]; }

    std::vector<double> re, im, power, masked, medianWork;
    std::vector<float> chunk;
};

} // namespace beatbox
