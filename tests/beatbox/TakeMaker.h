#pragma once

// Takes made in code: mouth-like drum sounds and table knocks at known sixteenths over a noise floor,
// with the score a player meant. The click is added by the caller (the play-in synth renders it). The
// sounds follow what a mouth or a hand makes, not what the classifier looks for. Standard library only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace takemaker
{

enum class Voice { Kick, Snare, ClosedHat, OpenHat, Crash, HighTom, MidTom, LowTom, LowKnock, HighKnock };

// The drum a player means by each sound (General MIDI): a low knock is a kick, a high one a snare.
inline int meantNote (Voice v)
{
    static constexpr int notes[] { 36, 38, 42, 46, 49, 50, 47, 43, 36, 38 };
    return notes[static_cast<int> (v)];
}

inline const char* voiceName (Voice v)
{
    static constexpr const char* names[] { "kick", "snare", "closed hat", "open hat", "crash",
                                           "high tom", "mid tom", "low tom", "low knock", "high knock" };
    return names[static_cast<int> (v)];
}

// Seconds a sound lasts.
inline double voiceLength (Voice v)
{
    static constexpr double lengths[] { 0.12, 0.18, 0.05, 0.35, 0.6, 0.27, 0.27, 0.27, 0.1, 0.08 };
    return lengths[static_cast<int> (v)];
}

inline std::vector<Voice> voicesFor (bool table)
{
    if (table)
        return { Voice::LowKnock, Voice::HighKnock };
    return { Voice::Kick, Voice::Snare, Voice::ClosedHat, Voice::OpenHat, Voice::Crash, Voice::HighTom, Voice::MidTom, Voice::LowTom };
}

struct Plan
{
    double rate = 44100.0;
    double bpm = 90.0;              // pulses a minute
    int pulsesPerBar = 4;
    double quartersPerPulse = 1.0;
    int countInBars = 1;
    int bars = 4;                   // played after the count-in
    double zero = 0.0;              // stream sample where the click clock stands at 0
    double delay = 0.025;           // seconds from a scheduled beat to where the player's hits land
    bool table = false;
    uint32_t seed = 1;
};

struct ScoredHit
{
    int sixteenth = 0;              // from the first beat of bar 1
    int note = 0;
    Voice voice = Voice::Kick;
    int64_t time = 0;               // where the sound starts in the stream
};

inline double samplesPerSixteenth (const Plan& plan)
{
    return plan.rate * 60.0 / plan.bpm / (plan.quartersPerPulse * 4.0);
}

inline int64_t sixteenthTime (const Plan& plan, int sixteenth)
{
    const double firstBeat = plan.zero + plan.countInBars * plan.pulsesPerBar * plan.rate * 60.0 / plan.bpm;
    return static_cast<int64_t> (std::llround (firstBeat + sixteenth * samplesPerSixteenth (plan) + plan.delay * plan.rate));
}

// Total stream length: the count-in, the bars and a second to let the last sound die.
inline int64_t takeLength (const Plan& plan)
{
    const double sixteenths = plan.bars * plan.pulsesPerBar * plan.quartersPerPulse * 4.0;
    return sixteenthTime (plan, static_cast<int> (std::ceil (sixteenths))) + static_cast<int64_t> (plan.rate);
}

// Hits drawn from the seed: on each sixteenth, once the previous sound is over, a hit of a random
// sound with even odds.
inline std::vector<ScoredHit> drawScore (const Plan& plan)
{
    std::mt19937 rng (plan.seed);
    const auto voices = voicesFor (plan.table);
    const int sixteenths = static_cast<int> (std::lround (plan.bars * plan.pulsesPerBar * plan.quartersPerPulse * 4.0));
    std::vector<ScoredHit> score;
    int64_t freeFrom = 0;
    for (int s = 0; s < sixteenths; ++s)
    {
        const auto t = sixteenthTime (plan, s);
        const bool play = std::uniform_real_distribution<double> (0, 1) (rng) < 0.5;
        const auto v = voices[std::uniform_int_distribution<size_t> (0, voices.size() - 1) (rng)];
        if (! play || t < freeFrom)
            continue;
        score.push_back ({ s, meantNote (v), v, t });
        freeFrom = t + static_cast<int64_t> ((voiceLength (v) + 0.06) * plan.rate);
    }
    return score;
}

// A band of noise made of many sines at random frequencies and phases, about unit power.
struct BandNoise
{
    BandNoise (double lo, double hi, double rate, std::mt19937& rng, int count = 64)
    {
        std::uniform_real_distribution<double> hz (lo, hi), phase (0, 2 * M_PI);
        for (int i = 0; i < count; ++i)
            partials.push_back ({ 2 * M_PI * hz (rng) / rate, phase (rng) });
        scale = std::sqrt (2.0 / count);
    }

    double at (int64_t i) const
    {
        double sum = 0;
        for (const auto& p : partials)
            sum += std::sin (p.step * static_cast<double> (i) + p.phase);
        return sum * scale;
    }

    struct Partial
    {
        double step, phase;
    };
    std::vector<Partial> partials;
    double scale;
};

// Adds one sound of peak level about gain at sample start.
inline void addSound (std::vector<float>& out, int64_t start, Voice v, double rate, double gain, std::mt19937& rng)
{
    const auto length = static_cast<int64_t> (voiceLength (v) * rate);
    const auto fadeLength = static_cast<int64_t> (0.02 * rate);
    const auto put = [&] (auto sample)
    {
        for (int64_t i = 0; i < length && start + i < static_cast<int64_t> (out.size()); ++i)
        {
            const double t = static_cast<double> (i) / rate;
            const double attack = std::min (1.0, t / 0.002);
            const double fade = std::min (1.0, static_cast<double> (length - i) / static_cast<double> (fadeLength));
            out[static_cast<size_t> (start + i)] += static_cast<float> (gain * attack * fade * sample (i, t));
        }
    };
    const auto noiseBurst = [&] (double lo, double hi, double tau, double level)
    {
        const BandNoise noise (lo, hi, rate, rng);
        put ([&] (int64_t i, double t) { return level * 0.4 * noise.at (i) * std::exp (-t / tau); });
    };

    switch (v)
    {
        case Voice::Kick:
        case Voice::LowKnock:
        {
            // A lip or knuckle thump: a falling low sine over a puff of low noise.
            const double top = v == Voice::Kick ? 110.0 : 130.0, bottom = v == Voice::Kick ? 60.0 : 80.0;
            const double tau = v == Voice::Kick ? 0.01 : 0.015;
            double phase = 0;
            put ([&] (int64_t, double t)
            {
                phase += 2 * M_PI * (bottom + (top - bottom) * std::exp (-t / 0.03)) / rate;
                return std::sin (phase) * std::exp (-t / tau);
            });
            noiseBurst (40, 400, 0.008, 1.2);
            break;
        }
        case Voice::Snare: noiseBurst (1200, 6000, 0.04, 2.0); break;
        case Voice::ClosedHat: noiseBurst (7000, 15000, 0.012, 2.0); break;
        case Voice::OpenHat: noiseBurst (7000, 15000, 0.14, 2.0); break;
        case Voice::Crash: noiseBurst (2500, 4800, 0.24, 2.0); break;
        case Voice::HighKnock:
        {
            noiseBurst (2500, 6000, 0.015, 2.0);
            put ([&] (int64_t i, double t) { return 0.3 * std::sin (2 * M_PI * 400.0 * static_cast<double> (i) / rate) * std::exp (-t / 0.01); });
            break;
        }
        case Voice::HighTom:
        case Voice::MidTom:
        case Voice::LowTom:
        {
            // A hum: a fundamental with two weaker harmonics, held and let go.
            const double base = v == Voice::HighTom ? 220.0 : v == Voice::MidTom ? 140.0 : 90.0;
            const double f0 = base * std::uniform_real_distribution<double> (0.97, 1.03) (rng);
            put ([&] (int64_t i, double t)
            {
                const double w = 2 * M_PI * f0 * static_cast<double> (i) / rate;
                const double hold = t < 0.2 ? 1.0 : std::exp (-(t - 0.2) / 0.02);
                return hold * (0.8 * std::sin (w) + 0.25 * std::sin (2 * w) + 0.12 * std::sin (3 * w));
            });
            break;
        }
    }
}

// White noise of the given RMS level.
inline void addNoise (std::vector<float>& out, double rms, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u (-std::sqrt (3.0) * rms, std::sqrt (3.0) * rms);
    for (auto& x : out)
        x += static_cast<float> (u (rng));
}

// The take without its click: the noise floor near -60 dBFS and the scored hits, each 3 dB louder or
// softer at random around -8 dBFS.
inline std::vector<float> renderHits (const Plan& plan, const std::vector<ScoredHit>& score)
{
    std::vector<float> out (static_cast<size_t> (takeLength (plan)), 0.0f);
    std::mt19937 rng (plan.seed * 7919u + 17u);
    addNoise (out, 0.001, rng);
    for (const auto& hit : score)
    {
        const double gain = std::pow (10.0, (-8.0 + std::uniform_real_distribution<double> (-3, 3) (rng)) / 20.0);
        addSound (out, hit.time, hit.voice, plan.rate, gain, rng);
    }
    return out;
}

} // namespace takemaker
