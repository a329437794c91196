// Measuring an accepted onset and naming it once its length is known.

#include "BeatBoxListener.h"

#include <algorithm>
#include <cmath>

namespace beatbox
{
namespace
{
constexpr int kSpectrumFrames = 15;     // 87 ms of spectra from the onset frame
constexpr int kExcerptStart = 661;      // 15 ms after the frame starts
constexpr int kExcerptLength = 2646;    // 60 ms
constexpr int kShortestLag = 88;        // 500 Hz
constexpr int kLongestLag = 734;        // just above 60 Hz
constexpr double kLongest = 0.46;       // seconds a hit is followed at most

double round2 (double v) { return std::floor (100.0 * v + 0.5) / 100.0; }

// Second-order Butterworth low-pass at 700 Hz, run forward and backward twice from rest each pass; the
// click's tones lie above it.
void lowPassBothWays (std::vector<double>& x)
{
    // The tangent prewarps the cutoff so that it lands on 700 Hz after the bilinear transform; Q
    // of 1/√2 makes the response Butterworth. Running backward as well cancels the phase shift.
    const double K = std::tan (M_PI * 700.0 / Listener::kRate), Q = 1.0 / std::sqrt (2.0);
    const double norm = 1.0 / (1.0 + K / Q + K * K);
    const double b0 = K * K * norm, b1 = 2.0 * b0, b2 = b0;
    const double a1 = 2.0 * (K * K - 1.0) * norm, a2 = (1.0 - K / Q + K * K) * norm;
    const auto pass = [&] (auto begin, auto end)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto it = begin; it != end; ++it)
        {
            const double in = *it;
            const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = y;
            *it = y;
        }
    };
    for (int round = 0; round < 2; ++round)
    {
        pass (x.begin(), x.end());
        pass (x.rbegin(), x.rend());
    }
}
} // namespace

// Sums the spectra from the onset, takes out the click if a beat is near, and derives centroid and
// band shares from what is left. Pitch and clarity come from an autocorrelation of the samples.
// Duration stays open until resolve().
Listener::Pending Listener::measure (int64_t f) const
{
    Pending p;
    p.frame = f;

    // Only frames and samples analysed so far count: at the end of a take the rings still hold older
    // audio beyond the newest frame.
    std::vector<double> S (kBins, 0.0);
    const int64_t lastFrame = std::min (f + kSpectrumFrames, framesDone);
    for (int64_t k = f; k < lastFrame; ++k)
    {
        const auto& s = spectra[slot (k, kSpectra)];
        for (size_t i = 0; i < S.size(); ++i)
            S[i] += s[i];
    }

    const auto beat = beatNear (f);
    if (beat.has_value())
    {
        // Bar starts and other beats have separate templates. The average click is subtracted from
        // the sum and the result held at 0, since a negative bin would distort the shares. Without
        // a template nothing is taken out.
        const auto& t = clickTemplate[*beat % beatsPerBar == 0 ? 0 : 1];
        if (t.has_value())
            for (size_t i = 0; i < S.size(); ++i)
                S[i] = std::max (0.0, S[i] - t->sum[i] / t->count);
    }

    // The tiny start value keeps silence from dividing by zero; centroid and shares then come out
    // as 0.
    double total = 1e-12, weighted = 0.0;
    for (size_t i = 0; i < S.size(); ++i)
    {
        total += S[i];
        weighted += binHz[i] * S[i];
    }
    p.centroid = static_cast<int> (weighted / total);
    for (size_t b = 0; b < featureBands.size(); ++b)
    {
        double sum = 0.0;
        for (const int k : featureBands[b])
            sum += S[static_cast<size_t> (k)];
        p.shares[b] = round2 (sum / total);
    }

    // The loudest of up to four frames from the onset, as the level may still be rising at f.
    // resolve() measures the decay from this value.
    p.peak = ringAt (level, f);
    for (int64_t k = f + 1; k <= f + 3 && k < framesDone; ++k)
        p.peak = std::max (p.peak, ringAt (level, k));

    const int64_t start = f * kHop + kExcerptStart;
    // Shorter than 60 ms if the samples have not arrived, down to an empty excerpt, which gives
    // clarity 0.
    const auto length = static_cast<int> (std::clamp<int64_t> (samplesIn - start, 0, kExcerptLength));
    std::vector<double> x (static_cast<size_t> (length));
    double mean = 0.0;
    for (int i = 0; i < length; ++i)
    {
        x[static_cast<size_t> (i)] = samples[slot (start + i, kSampleRing)];
        mean += x[static_cast<size_t> (i)];
    }
    // A constant offset would correlate at every lag and hide the pitch.
    if (length > 0)
        for (auto& v : x)
            v -= mean / length;
    if (beat.has_value())
        lowPassBothWays (x);

    double energy = 1e-9;
    for (const double v : x)
        energy += v * v;
    int best = kShortestLag;
    double bestR = -std::numeric_limits<double>::infinity();
    // The sums are not scaled by their number of terms, so longer lags have a slight handicap, and
    // the strict comparison keeps the shorter lag on a tie. Both favour the true period over its
    // multiples. At 44100 Hz a best lag of 441 means 100 Hz.
    for (int lag = kShortestLag; lag <= kLongestLag; ++lag)
    {
        double r = 0.0;
        for (int k = 0; k + lag < length; ++k)
            r += x[static_cast<size_t> (k)] * x[static_cast<size_t> (k + lag)];
        if (r > bestR)
        {
            bestR = r;
            best = lag;
        }
    }
    p.clarity = round2 (bestR / energy);
    p.pitch = static_cast<int> (kRate / best);
    // Levels are natural logs of power, so 10 / ln 10 turns the difference into decibels: -4.605
    // becomes -20 dB.
    p.loudness = round2 ((p.peak - peakLevel) * 10.0 / kLn10);
    return p;
}

// Works from the oldest onset and stops at the first whose end is not known yet, so hits come out
// in onset order. With final set, such an onset ends at the newest frame instead of waiting.
void Listener::resolve (std::vector<Hit>& out, bool final)
{
    const int64_t last = framesDone - 1;
    const double drop = 1.8 * kLn10;   // 18 dB
    while (! pending.empty())
    {
        Pending p = pending.front();
        const int64_t f = p.frame;
        std::optional<int64_t> end;
        for (int64_t k = f; k < last; ++k)
            if (ringAt (level, k) <= p.peak - drop || static_cast<double> (k - f) / kFramesPerSecond >= kLongest)
            {
                end = k;
                break;
            }
        if (! end.has_value())
        {
            if (! final)
                return;
            end = std::max (f, last);
        }
        pending.pop_front();
        // Capped again because rounding could lift the value above the limit.
        p.duration = std::min (kLongest, round2 (static_cast<double> (*end - f) / kFramesPerSecond));

        // Sums of two shares are taken to 0.01 like the shares, so that 0.30 + 0.25 counts as 0.55.
        Sound sound;
        const auto& s = p.shares;
        const double lowShare = round2 (s[0] + s[1]);
        // Table mode looks at the centroid alone. Otherwise the first match wins, so the order
        // matters: a hit with s[5] at 0.55 lasting 0.25 s is an open hat even if it has a clear
        // pitch. A hum at 180 Hz with clarity 0.6 and s[1] at 0.5 passes the hat and crash tests
        // and becomes the high tom.
        if (table)
            sound = p.centroid >= 220 ? Sound::Snare : Sound::Kick;
        else if (s[5] >= 0.5)
            sound = p.duration < 0.22 ? Sound::ClosedHat : Sound::OpenHat;
        else if (s[4] >= 0.55 && p.duration >= 0.3)
            sound = Sound::Crash;
        else if ((p.clarity >= 0.5 || p.duration >= 0.15) && p.pitch >= 55 && p.pitch <= 320
                 && (s[1] >= 0.45 || lowShare >= 0.6))
            sound = p.pitch >= 170 ? Sound::HighTom : p.pitch >= 110 ? Sound::MidTom : Sound::LowTom;
        else
            sound = p.centroid >= 450 || lowShare < 0.55 ? Sound::Snare : Sound::Kick;

        const double t = static_cast<double> (f) * kHop / kRate;
        const bool ringing = sound == Sound::Snare || sound == Sound::ClosedHat || sound == Sound::OpenHat || sound == Sound::Crash;
        // Drops noisy sounds that fall inside the tail of an open hat or crash; kicks and toms
        // still pass. A dropped hit does not lengthen the window.
        if (t < suppressUntil && ringing)
            continue;
        // A crash at 2.00 s lasting 0.46 s counts as 0.45 and suppresses until 2.42 s.
        if (sound == Sound::OpenHat || sound == Sound::Crash)
            suppressUntil = t + std::min (p.duration, 0.45) - 0.03;

        Hit hit;
        // Back from analysis frames to source samples, the unit BeatBoxTake::place() compares with
        // its anchor.
        hit.time = static_cast<int64_t> (std::floor (static_cast<double> (f) * kHop * sourceRate / kRate + 0.5));
        hit.sound = sound;
        hit.note = gmNote (sound);
        hit.shares = p.shares;
        hit.centroid = p.centroid;
        hit.clarity = p.clarity;
        hit.pitch = p.pitch;
        hit.loudness = p.loudness;
        hit.duration = p.duration;
        out.push_back (hit);
    }
}

} // namespace beatbox
