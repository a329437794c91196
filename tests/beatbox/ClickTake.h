#pragma once

// A whole take as the microphone hears it: the play-in synth's click rendered offline at the take's
// tempo, meter and count-in, delayed and mixed under the player's hits (speakers), or left out
// (headphones), and the take run through a BeatBoxTake as the run feeds it.

#include "BeatBoxTake.h"
#include "PlayInSynth.h"
#include "TakeMaker.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace clicktake
{

struct Made
{
    takemaker::Plan plan;
    std::vector<takemaker::ScoredHit> score;
    std::vector<float> samples;
};

// Adds the click, starting at plan.zero and delayed by delay seconds, at the given level in dB.
inline void addClick (std::vector<float>& out, const takemaker::Plan& plan, double delay, double levelDb)
{
    PlayInSynth synth;
    synth.prepare (plan.rate);
    synth.startClick (plan.bpm, plan.pulsesPerBar, plan.countInBars);
    const int block = 512;
    juce::AudioBuffer<float> buffer (1, block);
    const double gain = std::pow (10.0, levelDb / 20.0);
    const auto start = static_cast<int64_t> (std::llround (plan.zero + delay * plan.rate));
    for (int64_t at = start; at < static_cast<int64_t> (out.size()); at += block)
    {
        buffer.clear();
        synth.process ({}, buffer, false);
        for (int i = 0; i < block && at + i < static_cast<int64_t> (out.size()); ++i)
            out[static_cast<size_t> (at + i)] += static_cast<float> (gain * buffer.getSample (0, i));
    }
}

inline takemaker::Plan planFor (const BeatBoxTake::Settings& settings, double rate, uint32_t seed, bool speakers,
                                double roundTrip)
{
    const auto& meter = ChartListen::meter (settings.meter);
    takemaker::Plan plan;
    plan.rate = rate;
    plan.bpm = settings.bpm;
    plan.pulsesPerBar = meter.pulses;
    plan.quartersPerPulse = meter.quartersPerPulse;
    plan.countInBars = settings.countInBars;
    plan.zero = std::floor (0.4 * rate) + 0.5;
    plan.delay = speakers ? 0.025 : roundTrip;
    plan.table = settings.mode == BeatBoxTake::Settings::table;
    plan.seed = seed;
    return plan;
}

inline Made make (const takemaker::Plan& plan, bool speakers)
{
    Made made { plan, takemaker::drawScore (plan), {} };
    made.samples = takemaker::renderHits (plan, made.score);
    if (speakers)
        addClick (made.samples, plan, 0.025, -12.0);
    return made;
}

// Feeds the take as the run does: the click's zero once the stream passed it, then pushes of 30 ms,
// then the closing sweep. Returns every hit the take classified, with its time before quantising.
inline std::vector<beatbox::Hit> run (BeatBoxTake& take, const std::vector<float>& samples, double zero, double roundTrip)
{
    std::vector<beatbox::Hit> all;
    take.latency = roundTrip;
    const int chunk = static_cast<int> (take.rate * 0.03);
    for (size_t at = 0; at < samples.size(); at += static_cast<size_t> (chunk))
    {
        if (static_cast<double> (at) >= zero)
            take.clickStarted (zero);
        take.push (samples.data() + at, static_cast<int> (std::min (samples.size() - at, static_cast<size_t> (chunk))));
        all.insert (all.end(), take.hits.begin(), take.hits.end());
    }
    take.finish();
    all.insert (all.end(), take.hits.begin(), take.hits.end());
    return all;
}

} // namespace clicktake
