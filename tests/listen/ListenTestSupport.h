#pragma once

// Signals made in code for the listening tests: sines, synthesised drum sounds and grooves, and the
// F-measure of found event times against the truth they were rendered from.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace listentest
{

constexpr double kRate = 22050.0;

inline std::vector<float> sine (double hz, double seconds, double amplitude = 0.5, double rate = kRate)
{
    std::vector<float> out (static_cast<size_t> (seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float> (amplitude * std::sin (2.0 * M_PI * hz * static_cast<double> (i) / rate));
    return out;
}

// A small deterministic noise source (same sequence on every platform).
struct Noise
{
    uint32_t state = 12345u;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double> (state) / 4294967295.0 * 2.0 - 1.0;
    }
};

struct DrumEvent
{
    double time = 0.0;
    int note = 36; // 36 kick, 38 snare, 42 closed hat
    double gain = 1.0;
};

// Adds one drum sound at its time: a kick is a falling sine, a snare a tone with a noise burst, a hat
// a short burst of high noise.
inline void addDrum (std::vector<float>& out, const DrumEvent& e, Noise& noise)
{
    const auto start = static_cast<int64_t> (std::llround (e.time * kRate));
    const auto length = static_cast<int64_t> (0.25 * kRate);
    double phase = 0.0, previousNoise = 0.0;
    for (int64_t i = 0; i < length; ++i)
    {
        const auto at = start + i;
        const double t = static_cast<double> (i) / kRate;
        const double white = noise.next();
        double v = 0.0;
        if (e.note == 36)
        {
            const double hz = 50.0 + 100.0 * std::exp (-t / 0.03);
            phase += 2.0 * M_PI * hz / kRate;
            v = 0.9 * std::sin (phase) * std::exp (-t / 0.12);
        }
        else if (e.note == 38)
        {
            phase += 2.0 * M_PI * 190.0 / kRate;
            v = 0.35 * std::sin (phase) * std::exp (-t / 0.05) + 0.5 * white * std::exp (-t / 0.09);
        }
        else
        {
            v = 0.25 * (white - previousNoise) * std::exp (-t / 0.025);
        }
        previousNoise = white;
        if (at >= 0 && at < static_cast<int64_t> (out.size()))
            out[static_cast<size_t> (at)] += static_cast<float> (e.gain * v);
    }
}

inline std::vector<float> render (const std::vector<DrumEvent>& events, double seconds)
{
    std::vector<float> out (static_cast<size_t> (seconds * kRate), 0.0f);
    Noise noise;
    for (const auto& e : events)
        addDrum (out, e, noise);
    return out;
}

// The noise floor of a recording, over all of it: none (digital silence between the sounds), the
// dither of a 16-bit or of an 8-bit file (triangular, a step either way), or white noise at -60 dB.
enum class Floor
{
    none,
    dither16,
    dither8,
    noise60,
};

inline void addFloor (std::vector<float>& out, Floor floor)
{
    Noise noise { 777u };
    const double step = floor == Floor::dither16 ? 1.0 / 32768.0 : floor == Floor::dither8 ? 1.0 / 128.0 : 0.0;
    for (auto& v : out)
    {
        const double a = noise.next(), b = noise.next();
        if (floor == Floor::noise60)
            v += static_cast<float> (0.001 * std::sqrt (3.0) * a);
        else
            v += static_cast<float> (step * 0.5 * (a + b));
    }
}

// Notes played as decaying sines (pitch, startSec, lengthSec, amplitude) in a signal of the given length.
template <typename Note>
std::vector<float> decayingSines (const std::vector<Note>& played, double seconds)
{
    std::vector<float> audio (static_cast<size_t> (seconds * kRate), 0.0f);
    for (const auto& n : played)
    {
        const double hz = 440.0 * std::pow (2.0, (n.pitch - 69) / 12.0);
        const auto from = static_cast<size_t> (n.startSec * kRate);
        const auto count = static_cast<size_t> (n.lengthSec * kRate);
        for (size_t i = 0; i < count && from + i < audio.size(); ++i)
        {
            const double t = static_cast<double> (i) / kRate;
            audio[from + i] += static_cast<float> (n.amplitude * std::exp (-t / 0.2) * std::sin (2.0 * M_PI * hz * t));
        }
    }
    return audio;
}

// Times of the events of one drum.
inline std::vector<double> timesOf (const std::vector<DrumEvent>& events, int note)
{
    std::vector<double> out;
    for (const auto& e : events)
        if (e.note == note)
            out.push_back (e.time);
    return out;
}

// F-measure of found times against true ones, each true time matched at most once within tolerance.
inline double fMeasure (const std::vector<double>& truth, const std::vector<double>& found, double tolerance)
{
    if (truth.empty() && found.empty())
        return 1.0;
    std::vector<bool> used (found.size(), false);
    size_t hits = 0;
    for (double t : truth)
    {
        size_t best = found.size();
        for (size_t j = 0; j < found.size(); ++j)
            if (! used[j] && std::abs (found[j] - t) <= tolerance
                && (best == found.size() || std::abs (found[j] - t) < std::abs (found[best] - t)))
                best = j;
        if (best < found.size())
        {
            used[best] = true;
            ++hits;
        }
    }
    const double precision = found.empty() ? 0.0 : static_cast<double> (hits) / static_cast<double> (found.size());
    const double recall = static_cast<double> (hits) / static_cast<double> (truth.size());
    return precision + recall > 0.0 ? 2.0 * precision * recall / (precision + recall) : 0.0;
}

} // namespace listentest

namespace listentest
{

// A drum groove with known pulses and bar one. bpm is the pulse tempo; the meter is given by pulses
// per bar and the eighths in one pulse (2 for a quarter pulse, 3 for a dotted quarter).
struct Groove
{
    double bpm = 120.0;
    int pulsesPerBar = 4;
    int eighthsPerPulse = 2;
    double swing = 0.5;     // where the off-beat eighth falls in its pair (quarter pulses only)
    double leadIn = 0.0;    // seconds of silence before the first sound
    int pickupPulses = 0;   // pulses of fill before bar one
    int bars = 8;
};

struct GrooveTruth
{
    std::vector<DrumEvent> events;
    std::vector<double> pulses; // every pulse from the first sound on
    double barOne = 0.0;
    double seconds = 0.0;
};

inline GrooveTruth makeGroove (const Groove& g)
{
    GrooveTruth truth;
    const double period = 60.0 / g.bpm;
    truth.barOne = g.leadIn + g.pickupPulses * period;
    const int totalPulses = g.pickupPulses + g.bars * g.pulsesPerBar;
    for (int p = 0; p < totalPulses; ++p)
    {
        const double t = g.leadIn + p * period;
        truth.pulses.push_back (t);
        const int inBar = p - g.pickupPulses;
        if (inBar < 0)
        {
            truth.events.push_back ({ t, 38, 0.7 });
            continue;
        }
        const int pos = inBar % g.pulsesPerBar;
        bool kick = false, snare = false;
        if (g.pulsesPerBar == 4)
        {
            kick = pos == 0 || pos == 2;
            snare = pos == 1 || pos == 3;
        }
        else if (g.pulsesPerBar == 3)
        {
            kick = pos == 0;
            snare = pos != 0;
        }
        else
        {
            kick = pos == 0;
            snare = pos == 1;
        }
        if (kick)
            truth.events.push_back ({ t, 36, 1.0 });
        if (snare)
            truth.events.push_back ({ t, 38, 1.0 });
        for (int e = 0; e < g.eighthsPerPulse; ++e)
        {
            const double offset = g.eighthsPerPulse == 2 ? (e == 0 ? 0.0 : g.swing) : e / 3.0;
            truth.events.push_back ({ t + offset * period, 42, e == 0 ? 0.8 : 0.6 });
        }
    }
    std::sort (truth.events.begin(), truth.events.end(), [] (const DrumEvent& a, const DrumEvent& b) { return a.time < b.time; });
    truth.seconds = g.leadIn + totalPulses * period + 1.0;
    return truth;
}

// Held chords over a groove, changing on every bar line from bar one on (C, A minor, F, G in turn),
// as the band around a drum kit plays them.
inline void addChords (std::vector<float>& audio, const GrooveTruth& truth, const Groove& g)
{
    const double barSeconds = g.pulsesPerBar * 60.0 / g.bpm;
    const int chords[4][3] = { { 0, 4, 7 }, { -3, 0, 4 }, { -7, -3, 0 }, { -5, -1, 2 } };
    const double fade = 0.015;
    for (int bar = 0; bar < g.bars; ++bar)
    {
        const double start = truth.barOne + bar * barSeconds;
        for (int semitones : chords[bar % 4])
        {
            const double hz = 261.63 * std::pow (2.0, semitones / 12.0);
            const auto first = static_cast<size_t> (start * kRate);
            const auto count = static_cast<size_t> (barSeconds * kRate);
            for (size_t i = 0; i < count && first + i < audio.size(); ++i)
            {
                const double t = static_cast<double> (i) / kRate;
                const double envelope = std::min ({ 1.0, t / fade, (barSeconds - t) / fade });
                audio[first + i] += static_cast<float> (0.06 * envelope * std::sin (2.0 * M_PI * hz * t));
            }
        }
    }
}

} // namespace listentest
