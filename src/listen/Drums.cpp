#include "Analysis.h"

#include <algorithm>

namespace quorbel::listen::detail
{

namespace
{

constexpr int kKick = 36;
constexpr int kSnare = 38;
constexpr int kHat = 42;
constexpr double kHatSpanFrames = 0.6 * kFramesPerSecond;

struct PeakOpts
{
    int minGap = 4;
    double riseFactor = 0.3;
    double riseFloor = 0.5;
    double levelFactor = 0.05;
    double lift = 0.6;
};

constexpr PeakOpts kKickPeaks { 4, 0.3, 0.5, 0.05, 0.6 };
constexpr PeakOpts kSnarePeaks { 4, 0.3, 0.5, 0.03, 0.6 };
constexpr PeakOpts kHatPeaks { 4, 0.15, 0.5, 0.025, 0.3 };

struct Peaks
{
    std::vector<int> frames;
    double scale = 1.0;
};

struct Hit
{
    int frame = 0;
    int note = kKick;
    double strength = 0.0;
};

// A curve's value, with frames past the end and values that are not numbers read as 0.
double at (const std::vector<float>& c, size_t i)
{
    if (i >= c.size() || std::isnan (c[i]))
        return 0.0;
    return c[i];
}

double peakLevel (const std::vector<float>& c, size_t i)
{
    return std::max ({ at (c, i), at (c, i + 1), at (c, i + 2) });
}

// Largest value of the frames 3 to 10 before i.
double baseline (const std::vector<float>& c, size_t i)
{
    double largest = 0.0;
    if (i >= 3)
        for (size_t j = i >= 10 ? i - 10 : 0; j + 3 <= i; ++j)
            largest = std::max (largest, static_cast<double> (c[j]));
    return largest + 1.0e-20;
}

double liftAt (const std::vector<float>& c, size_t i)
{
    return std::log (peakLevel (c, i) + 1.0e-20) - std::log (baseline (c, i));
}

Peaks pickPeaks (const std::vector<float>& rise, const std::vector<float>& curve, const PeakOpts& o)
{
    Peaks peaks;
    const size_t n = rise.size();
    if (n < 5)
        return peaks;
    std::vector<size_t> candidates;
    for (size_t i = 2; i + 3 <= n; ++i)
        if (rise[i] > rise[i - 1] && rise[i] >= rise[i + 1] && rise[i] >= rise[i - 2] && rise[i] >= rise[i + 2])
            candidates.push_back (i);
    if (! candidates.empty())
    {
        const size_t step = std::max<size_t> (1, candidates.size() / 20000);
        std::vector<double> values;
        for (size_t i = 0; i < candidates.size(); i += step)
            values.push_back (rise[candidates[i]]);
        std::sort (values.begin(), values.end());
        const auto k = values.size();
        const double typical = values[std::min (k - 1, static_cast<size_t> (std::floor ((k - 1) * 0.9)))];
        peaks.scale = typical != 0.0 ? typical : 1.0;
    }
    const double level = percentile (curve, 0.995);
    const double minRise = std::max (o.riseFactor * peaks.scale, o.riseFloor);
    for (auto i : candidates)
    {
        if (rise[i] < minRise || peakLevel (curve, i) < o.levelFactor * level || liftAt (curve, i) < o.lift)
            continue;
        const auto frame = static_cast<int> (i);
        if (peaks.frames.empty() || frame - peaks.frames.back() >= o.minGap)
            peaks.frames.push_back (frame);
        else if (rise[i] > rise[static_cast<size_t> (peaks.frames.back())])
            peaks.frames.back() = frame;
    }
    return peaks;
}

// Rise of a curve at frame i over the frame pair before it.
double riseBefore (const std::vector<float>& c, size_t i)
{
    const double before = std::min (at (c, i >= 3 ? i - 3 : i - 2), at (c, i - 2));
    return std::max (0.0, std::max (at (c, i), at (c, i + 1)) - before);
}

bool near (int a, int b)
{
    return std::abs (a - b) < 3;
}

} // namespace

std::vector<DrumHit> detectDrums (const std::vector<float>& percussive, size_t frames, int bandCount)
{
    const auto kick = groupCurve (percussive, frames, bandCount, kickBands());
    const auto mid = groupCurve (percussive, frames, bandCount, midBands());
    const auto crack = groupCurve (percussive, frames, bandCount, crackBands());
    const auto top = groupCurve (percussive, frames, bandCount, topBands());
    const auto upper = groupCurve (percussive, frames, bandCount, upperBands());
    const auto kickRise = riseCurve (kick);
    const auto upperRise = riseCurve (upper);
    const auto topRise = riseCurve (top);

    std::vector<Hit> hits;
    const auto kicks = pickPeaks (kickRise, kick, kKickPeaks);
    for (int f : kicks.frames)
        hits.push_back ({ f, kKick, kickRise[static_cast<size_t> (f)] / kicks.scale });

    const auto snareCandidates = pickPeaks (upperRise, upper, kSnarePeaks);
    double crackLevel = percentile (crack, 0.995);
    if (crackLevel == 0.0)
        crackLevel = 1.0;
    std::vector<int> snares;
    for (int f : snareCandidates.frames)
    {
        const auto i = static_cast<size_t> (f);
        const double midRise = riseBefore (mid, i), crackRise = riseBefore (crack, i), topRise2 = riseBefore (top, i);
        double total = midRise + crackRise + topRise2;
        if (total == 0.0)
            total = 1.0;
        const double strength = upperRise[i] / snareCandidates.scale;
        const bool nearKick = std::any_of (kicks.frames.begin(), kicks.frames.end(), [f] (int k) { return near (f, k); });
        if (peakLevel (crack, i) / crackLevel < (nearKick ? 0.3 : 0.1))
            continue;
        if (! (midRise / total >= 0.18 || (topRise2 / total < 0.45 && strength > 0.8)))
            continue;
        if (liftAt (mid, i) < 0.6 && liftAt (crack, i) < 0.9)
            continue;
        snares.push_back (f);
        hits.push_back ({ f, kSnare, strength });
    }

    const auto hats = pickPeaks (topRise, top, kHatPeaks);
    std::vector<int> heldBack, hatFrames;
    for (int h : hats.frames)
    {
        if (std::any_of (snares.begin(), snares.end(), [h] (int s) { return near (h, s); }))
            heldBack.push_back (h);
        else
        {
            hatFrames.push_back (h);
            hits.push_back ({ h, kHat, topRise[static_cast<size_t> (h)] / hats.scale });
        }
    }
    if (! snares.empty())
    {
        const auto hatWithin = [&hatFrames] (double lo, double hi)
        {
            return std::any_of (hatFrames.begin(), hatFrames.end(), [lo, hi] (int x) { return x > lo && x < hi; });
        };
        for (int h : heldBack)
            if (hatWithin (h - kHatSpanFrames, h - 4.0) && hatWithin (h + 4.0, h + kHatSpanFrames))
                hits.push_back ({ h, kHat, topRise[static_cast<size_t> (h)] / hats.scale });
    }

    std::vector<DrumHit> out;
    out.reserve (hits.size());
    for (const auto& hit : hits)
    {
        DrumHit d;
        d.time = hit.frame / kFramesPerSecond;
        d.length = 0.1;
        d.note = hit.note;
        d.velocity = std::clamp (static_cast<int> (std::round (std::min (hit.strength, 1.0) * 72.0 + 55.0)), 40, 127);
        out.push_back (d);
    }
    std::stable_sort (out.begin(), out.end(), [] (const DrumHit& a, const DrumHit& b)
    {
        return a.time != b.time ? a.time < b.time : a.note < b.note;
    });
    return out;
}

} // namespace quorbel::listen::detail
