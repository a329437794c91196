#include "Tempo.h"

#include "Analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <regex>

namespace quorbel::listen::detail
{

namespace
{

constexpr double kFallbackTempo = 120.0;
// Tempo hints beyond what music plays would make grids of absurd sizes. The fastest is the fastest
// eighth-note pulse the audio sheet takes (480 in 5/8 and 7/8).
constexpr double kSlowestHint = 20.0;
constexpr double kFastestHint = 480.0;
// The tempo guess prefers tempi near this one, within about this many octaves. Centred on 100, a
// four-on-the-floor groove at 124 and a backbeat at 140 read at half their tempo.
constexpr double kPreferredTempo = 110.0;
constexpr double kPreferenceOctaves = 0.9;
// Below this tempo the beat is chosen again on the onset envelope raised to this power.
constexpr double kSlowestPlainTempo = 60.0;
constexpr double kCompression = 0.5;
// Doubling the guessed tempo: only up to 200 per minute (a chosen lag of 52 frames or more), and only
// when the half lag repeats at least this share as well as the chosen lag (eighth-note ghost notes
// under a beat of 88 reach 0.85; a backbeat read at half its tempo, 0.92 and more).
constexpr int kShortestHalvedLag = 52;
constexpr double kHalfLagShare = 0.9;
// Taking two thirds of the guessed lag: only up to 200 per minute.
constexpr size_t kShortestTwoThirdsLag = 26;

// The drums' octave check: most snares between pulses (further than this share of a pulse from one),
// the hats on the sixteenths, and the doubled tempo still one a beat is counted at.
constexpr double kPhaseReach = 0.12;
constexpr double kBetweenShare = 0.4;
constexpr int kFewestSnares = 6;
constexpr double kFastestDoubledTempo = 200.0;
constexpr double kSlowestHalvedTempo = 60.0;
// Hats on every pulse of a grid this fast are eighth notes.
constexpr double kSlowestEighthsTempo = 160.0;
// The drums' three-halves check: a share of the snares a third of a pulse either side of one (closer
// than this share of a pulse, which keeps them apart from the quarters of a pulse), and most snares on
// one pulse of the grid at three halves the tempo.
constexpr double kThirdReach = 0.06;
constexpr double kLinedUpShare = 0.8;
// The bar's repetition: a reading at another ratio is taken only when its bar repeats clearly (at least
// this correlation) and clearly better than the reading's own (which reaches at most this share of it).
// The slowest dotted quarter counted in a compound meter.
constexpr double kBarRepeats = 0.5;
constexpr double kBarShare = 0.8;
constexpr double kSlowestDottedQuarter = 40.0;
// A pulse and a half repeating better than one, two or four pulses by at least this share is a bar of
// three beats read two beats to the pulse (waltzes at 144 to 160 read at half: 1.15 to 2.0; a syncopated
// groove that repeats after a beat and a half as well as after its bar: 1.12 at most). A country waltz
// strums two and three as loud as its bass strikes one, and its envelope repeats after two beats about
// as well as after its bar (0.78 to 1.15); its low attacks, the bass and the kick on one alone, repeat
// after the bar 1.64 to 2.6 times better, where grooves in four reach 0.99 at most.
constexpr double kThreeHalvesShare = 1.15;
// A 4/4 groove whose kick and bass strike one and the "and" of two (3 + 3 + 2 eighths: rock with a
// syncopated kick, bossa nova) may be read at two thirds of its tempo, a pulse of a dotted quarter. Its
// low attacks and its whole sound then repeat after two of its beats (four thirds of the pulse read) at
// least this share as well as after the pulse (0.94 to 2.1 over such renders at 120 and 126; grooves
// read at their tempo, 6/8 and swing among them, 0.56 at most), the low attacks at least kDottedRepeat.
constexpr double kDottedShare = 0.9;
constexpr double kDottedRepeat = 0.3;
// Snares an eighth of a pulse apart: within this share of a pulse of it; and this share of them on the
// eighths.
constexpr double kEighthReach = 0.125;
constexpr double kOnEighthsShare = 2.0 / 3.0;
// Snares a whole number of pulses apart: within this share of a pulse of one.
constexpr double kSnarePulseReach = 0.15;
// The low attacks' beat: a grid whose tempo doubled is at most this, read where the bass and the kick
// strike on at least this share of its pulses and of the points halfway between them, and on at most
// this share of the points a quarter and a third of a pulse from one. A slot is struck where the low
// attacks reach this share of their loud level (the 90th percentile over the pulses and halves). At
// least this many pulses, from the first struck to the last, are looked at. Snares softer than this
// share of their mean are ghost notes, no backbeat.
constexpr double kFastestEvenLowTempo = 170.0;
constexpr double kStruckShare = 0.7;
constexpr double kBetweenStruckShare = 0.35;
constexpr double kStruckLevel = 0.25;
constexpr size_t kFewestEvenSpans = 8;
constexpr double kGhostShare = 0.7;
// The two-beat feel: a reading at most half this, whose onsets strike on at least kStruckShare of its
// pulses and this share of the points halfway between them, and on both thirds of the pulse only with
// its sixths. The hat or chords on two and four sound softer than the kick and bass on one and three:
// a point is struck at this share of the loud level. Up to kFastestEvenLowTempo doubled, the pulse must
// also be divided as the beat doubled divides, in its own eighths.
constexpr double kFastestTwoFeelTempo = 130.0;
constexpr double kHalvesStruckShare = 0.5;
constexpr double kTwoFeelStruckLevel = 0.15;
// Beats that lie on a line within this root mean square (seconds) are a steady beat. Of a chain's
// beats, at most this many at its ends may be left out of the line, each further off it than this
// (seconds), and at least this many stay in it.
constexpr double kStraightRms = 0.015;
constexpr int kBentEnds = 3;
constexpr double kBentBeat = 0.04;
constexpr size_t kFewestFitted = 8;

const std::vector<Meter> kMeters {
    { "2/4", 2, 4, 2, 1.0 }, { "3/4", 3, 4, 3, 1.0 }, { "4/4", 4, 4, 4, 1.0 }, { "5/4", 5, 4, 5, 1.0 },
    { "7/4", 7, 4, 7, 1.0 }, { "5/8", 5, 8, 5, 0.5 }, { "6/8", 6, 8, 2, 1.5 }, { "7/8", 7, 8, 7, 0.5 },
    { "9/8", 9, 8, 3, 1.5 }, { "12/8", 12, 8, 4, 1.5 },
};

Grid makeStraight (double offset, double period, double durationSec, double bpm)
{
    Grid grid;
    grid.bpm = bpm;
    grid.steady = true;
    const double first = offset - std::ceil ((offset + 2.0 * period) / period) * period;
    const double end = durationSec + 2.0 * period;
    for (int64_t k = 0;; ++k)
    {
        const double t = first + static_cast<double> (k) * period;
        if (! (t < end))
            break;
        grid.pulses.push_back (t);
    }
    return grid;
}

// Offset of the top of the parabola through three values, held to -0.5..0.5.
double parabolaOffset (double left, double centre, double right)
{
    const double d = left - 2.0 * centre + right;
    if (d == 0.0)
        return 0.0;
    return std::clamp (0.5 * (left - right) / d, -0.5, 0.5);
}

// A tempo within 0.04 of a half step is taken as that half step.
double snapped (double tempo)
{
    const double z = std::round (2.0 * tempo) / 2.0;
    return std::abs (tempo - z) < 0.04 ? z : tempo;
}


double correlation (const std::vector<float>& e, int64_t lag)
{
    const auto n = static_cast<int64_t> (e.size());
    if (lag < 1 || static_cast<double> (lag) >= static_cast<double> (n) - kFramesPerSecond)
        return 0.0;
    const double mean = std::accumulate (e.begin(), e.end(), 0.0) / static_cast<double> (n);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int64_t i = 0; i + lag < n; ++i)
    {
        const double a = e[static_cast<size_t> (i)] - mean;
        const double b = e[static_cast<size_t> (i + lag)] - mean;
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }
    return aa == 0.0 || bb == 0.0 ? 0.0 : ab / std::sqrt (aa * bb);
}

// The gaps between the snares in seconds, in order, leaving out those closer than a flam.
std::vector<double> snareGaps (const std::vector<DrumHit>& hits)
{
    std::vector<double> times;
    for (const auto& h : hits)
        if (h.note == static_cast<int> (KitPiece::Snare))
            times.push_back (h.time);
    std::sort (times.begin(), times.end());
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] >= 0.05)
            gaps.push_back (times[i] - times[i - 1]);
    return gaps;
}

// How well a bar of the meter at a tempo repeats in the envelope.
double barRepeats (const std::vector<float>& e, const Meter& meter, double tempo)
{
    return correlation (e, std::llround (meter.pulsesPerBar * 60.0 / tempo * kFramesPerSecond));
}

// The least-squares line t = slope k + intercept through the beats k from first up to before last.
struct Line
{
    double slope = 0.0, intercept = 0.0, rms = 0.0;
    double residual (const std::vector<double>& beats, size_t k) const
    {
        return beats[k] - (slope * static_cast<double> (k) + intercept);
    }
};

Line lineThrough (const std::vector<double>& beats, size_t first, size_t last)
{
    const auto m = static_cast<double> (last - first);
    double sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
    for (size_t k = first; k < last; ++k)
    {
        const auto kd = static_cast<double> (k);
        sk += kd;
        st += beats[k];
        skk += kd * kd;
        skt += kd * beats[k];
    }
    Line line;
    line.slope = (m * skt - sk * st) / (m * skk - sk * sk);
    line.intercept = (st - line.slope * sk) / m;
    double residuals = 0.0;
    for (size_t k = first; k < last; ++k)
        residuals += line.residual (beats, k) * line.residual (beats, k);
    line.rms = std::sqrt (residuals / m);
    return line;
}

// The straight grid along the least-squares line through the beats, leaving out of the line up to
// bentEnds beats at its ends that lie furthest off it (more than kBentBeat); false when the rest do
// not lie on a line.
bool straightAlong (const std::vector<double>& beats, int bentEnds, double durationSec, Grid& straight)
{
    size_t first = 0, last = beats.size();
    auto line = lineThrough (beats, first, last);
    for (int left = 0; left < bentEnds && last - first > kFewestFitted; ++left)
    {
        const double atFirst = std::abs (line.residual (beats, first));
        const double atLast = std::abs (line.residual (beats, last - 1));
        if (std::max (atFirst, atLast) <= kBentBeat)
            break;
        if (atFirst > atLast)
            ++first;
        else
            --last;
        line = lineThrough (beats, first, last);
    }
    if (! (line.rms < kStraightRms && line.slope > 0.0))
        return false;
    const double straightTempo = snapped (60.0 / line.slope);
    const double period = 60.0 / straightTempo;
    double offset = 0.0;
    for (size_t k = first; k < last; ++k)
        offset += beats[k] - static_cast<double> (k) * period;
    straight = makeStraight (offset / static_cast<double> (last - first), period, durationSec, straightTempo);
    return true;
}

// A curve's largest value within reach frames of a time; 0 outside the curve.
double largestNear (const std::vector<float>& c, double seconds, int reach)
{
    const auto f = static_cast<int64_t> (std::llround (seconds * kFramesPerSecond));
    double v = 0.0;
    for (int64_t k = f - reach; k <= f + reach; ++k)
        if (k >= 0 && k < static_cast<int64_t> (c.size()))
            v = std::max (v, static_cast<double> (c[static_cast<size_t> (k)]));
    return v;
}

// Where the beats may be steady although the tracker wandered: a straight grid that the envelope
// agrees with window by window. Returns false when the envelope does not support one.
bool steadyGridSearch (const std::vector<float>& e, const std::vector<double>& beats, double searchPeriod,
                       double& period, double& phase)
{
    const auto n = static_cast<int64_t> (e.size());
    const double length = static_cast<double> (n) / kFramesPerSecond;
    const double step = 128.0 / 22050.0;
    const auto gridValue = [&e] (double t) { return largestNear (e, t, 1); };
    const auto score = [&gridValue] (double from, double every, double before)
    {
        double sum = 0.0;
        int64_t count = 0;
        for (double t = from; t < before; t += every, ++count)
            sum += gridValue (t);
        return count > 0 ? sum / static_cast<double> (count) : 0.0;
    };

    double best = -std::numeric_limits<double>::infinity();
    bool scored = false;
    for (int r = -30; r <= 30; ++r)
    {
        const double v = (1.0 + r * 0.0002) * searchPeriod;
        for (int64_t k = 0;; ++k)
        {
            const double offset = static_cast<double> (k) * step;
            if (! (offset < v))
                break;
            const double s = score (offset, v, length);
            if (! scored || s > best)
            {
                best = s;
                period = v;
                phase = offset;
                scored = true;
            }
        }
    }
    const double meanE = std::accumulate (e.begin(), e.end(), 0.0) / static_cast<double> (n);
    if (! scored || ! (best > 1.5 * meanE) || length < 8.0 * period)
        return false;

    int counted = 0, agreed = 0;
    for (double w0 = 0.0; w0 + 8.0 * period <= length; w0 += 8.0 * period)
    {
        const double w1 = w0 + 8.0 * period;
        const auto firstIn = [w0] (double start, double every)
        {
            return start + std::ceil ((w0 - start) / every) * every;
        };
        if (score (firstIn (phase, period / 4.0), period / 4.0, w1) < 0.5 * meanE)
            continue;
        ++counted;
        double bestLocal = -1.0, local = 0.0;
        for (int64_t k = 0;; ++k)
        {
            const double psi = -period / 2.0 + static_cast<double> (k) * step;
            if (! (psi < period / 2.0))
                break;
            const double s = score (firstIn (phase + psi, period), period, w1);
            if (s > bestLocal)
            {
                bestLocal = s;
                local = psi;
            }
        }
        if (std::min (std::abs (local), std::abs (std::abs (local) - period / 2.0)) <= 0.02)
            ++agreed;
    }
    if (counted < 6 || agreed < 0.8 * counted)
        return false;
    const auto wandering = std::count_if (beats.begin(), beats.end(), [period, phase] (double t)
    {
        const double x = (t - phase) / period;
        return std::abs (x - std::round (x)) > 0.25;
    });
    return static_cast<double> (wandering) >= 0.15 * static_cast<double> (beats.size());
}

// Hats on the thirds of the pulse: a compound pulse, eighths under a beat read at two thirds of its
// tempo, or sixteenths under a beat read at four thirds (kicks a dotted eighth apart repeat like a
// pulse). The accented snares tell: a backbeat over sixteenths falls every eight hats, never a multiple
// of three. Takes the hats' times in order and the gaps between them in seconds; returns the tempo of
// four hats a beat, or bpm.
double beatOfHats (const std::vector<DrumHit>& hits, const std::vector<double>& hatTimes,
                   const std::vector<double>& hatGaps, double bpm)
{
    if (hatGaps.empty() || std::abs (median (hatGaps) * bpm / 60.0 - 1.0 / 3.0) > kThirdReach
        || 0.75 * bpm < kSlowestHalvedTempo)
        return bpm;
    std::vector<const DrumHit*> snares;
    double loudness = 0.0;
    for (const auto& h : hits)
        if (h.note == static_cast<int> (KitPiece::Snare))
        {
            snares.push_back (&h);
            loudness += h.velocity;
        }
    if (snares.empty())
        return bpm;
    loudness /= static_cast<double> (snares.size());
    std::vector<double> accents;
    for (const auto* h : snares)
        if (h->velocity >= loudness)
            accents.push_back (h->time);
    std::sort (accents.begin(), accents.end());
    // The hats from one accent to the next: hat steps counted where they sound, not from a spacing that
    // drifts over the piece.
    const auto hatsBefore = [&hatTimes] (double t)
    {
        return std::lower_bound (hatTimes.begin(), hatTimes.end(), t - 0.03) - hatTimes.begin();
    };
    int gaps = 0, byEight = 0;
    for (size_t i = 1; i < accents.size(); ++i)
    {
        const auto steps = hatsBefore (accents[i]) - hatsBefore (accents[i - 1]);
        if (steps <= 0)
            continue;
        ++gaps;
        if (steps % 8 == 0 && steps % 3 != 0)
            ++byEight;
    }
    return gaps >= kFewestSnares && byEight >= kLinedUpShare * gaps ? 0.75 * bpm : bpm;
}

} // namespace

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

const std::vector<Meter>& meters()
{
    return kMeters;
}

const Meter* meterNamed (const std::string& name)
{
    for (const auto& m : kMeters)
        if (name == m.name)
            return &m;
    return nullptr;
}

double guessTempo (const std::vector<float>& envelope)
{
    const auto n = static_cast<int64_t> (envelope.size());
    if (n < 345)
        return kFallbackTempo;
    // The autocorrelation of the envelope, raised to a power, at lags 24 to 105 frames.
    const auto autocorrelation = [&envelope, n] (double power)
    {
        std::vector<double> x (envelope.size());
        for (size_t i = 0; i < x.size(); ++i)
            // Held to a float, so that a flat envelope keeps no rounding once its mean is taken away.
            x[i] = static_cast<float> (std::pow (std::max (0.0f, envelope[i]), power));
        const double mean = std::accumulate (x.begin(), x.end(), 0.0) / static_cast<double> (n);
        for (auto& v : x)
            v -= mean;
        std::vector<double> out (106, 0.0);
        for (int64_t lag = 24; lag <= 105; ++lag)
        {
            double sum = 0.0;
            for (int64_t i = 0; i + lag < n; ++i)
                sum += x[static_cast<size_t> (i)] * x[static_cast<size_t> (i + lag)];
            out[static_cast<size_t> (lag)] = sum / static_cast<double> (n - lag);
        }
        return out;
    };
    const auto ac = autocorrelation (1.0);
    // The lag of the peak that repeats best, weighted by the prior; -1 for none.
    const auto bestOf = [] (const std::vector<double>& c, double& score)
    {
        int best = -1;
        score = 0.0;
        for (int lag = 25; lag <= 104; ++lag)
        {
            const auto l = static_cast<size_t> (lag);
            if (c[l] < c[l - 1] || c[l] < c[l + 1])
                continue;
            const double tempo = kTempoFrames / lag;
            const double octaves = std::log2 (tempo / kPreferredTempo) / kPreferenceOctaves;
            const double weighted = std::exp (-0.5 * octaves * octaves) * c[l];
            if (best < 0 || weighted > score)
            {
                best = lag;
                score = weighted;
            }
        }
        return best;
    };
    double bestScore = 0.0;
    int bestLag = bestOf (ac, bestScore);
    // A beat slower than 60 may be every other beat of a march or a two-beat feel, whose loud beats
    // outweigh the soft ones between them: where the compressed envelope, in which loud attacks weigh
    // less, says a faster beat, that one is taken.
    if (bestLag > 0 && bestScore > 0.0 && kTempoFrames / bestLag < kSlowestPlainTempo)
    {
        double score = 0.0;
        if (const int faster = bestOf (autocorrelation (kCompression), score); faster > 0 && faster < bestLag && score > 0.0)
            bestLag = faster;
    }
    // No repetition in the envelope (silence, or no onsets): nothing was heard to take a tempo from.
    if (bestLag < 0 || ! (bestScore > 0.0))
        return kFallbackTempo;
    // The prior leans slow: a backbeat at 150 repeats as well every two beats as every beat. When the
    // half lag repeats nearly as well as the chosen one, the beat is the faster one (up to 200).
    auto lag = static_cast<size_t> (bestLag);
    const auto isPeak = [&ac] (size_t l) { return ac[l] >= ac[l - 1] && ac[l] >= ac[l + 1]; };
    if (bestLag >= kShortestHalvedLag)
    {
        const auto half = ac[lag / 2] >= ac[(lag + 1) / 2] ? lag / 2 : (lag + 1) / 2;
        if (ac[half] >= kHalfLagShare * ac[lag] && isPeak (half))
            lag = half;
    }
    // Kicks on one, the "and" of two and the "and" of three repeat every beat and a half as well as
    // every beat, and the prior takes the slower: a syncopated groove at 168 read 112. When the lag of
    // two thirds repeats at least as well as the chosen one, the beat is the faster one (up to 200).
    if (lag == static_cast<size_t> (bestLag) && 2 * lag >= 3 * kShortestTwoThirdsLag)
    {
        const auto near = static_cast<size_t> (std::lround (bestLag * 2.0 / 3.0));
        auto twoThirds = near;
        for (auto l : { near - 1, near + 1 })
            if (ac[l] > ac[twoThirds])
                twoThirds = l;
        if (twoThirds >= kShortestTwoThirdsLag && ac[twoThirds] >= ac[lag] && isPeak (twoThirds))
            lag = twoThirds;
    }
    return kTempoFrames / (static_cast<double> (lag) + parabolaOffset (ac[lag - 1], ac[lag], ac[lag + 1]));
}

Grid beatGrid (const std::vector<float>& e, double durationSec, double bpm)
{
    const double hint = bpm > 0.0 ? std::clamp (bpm, kSlowestHint, kFastestHint) : 0.0;
    const double tempo = hint > 0.0 ? hint : guessTempo (e);
    const double p = kTempoFrames / tempo;
    const auto n = static_cast<int64_t> (e.size());

    double squares = 0.0;
    for (auto v : e)
        squares += static_cast<double> (v) * v;
    double rms = std::sqrt (squares / (n < 2 ? 1.0 : static_cast<double> (n)));
    if (rms == 0.0)
        rms = 1.0;

    const double sigma = std::max (p / 32.0, 0.5);
    const auto reach = static_cast<int64_t> (std::ceil (4.0 * sigma));
    std::vector<double> kernel (static_cast<size_t> (2 * reach + 1));
    for (int64_t k = -reach; k <= reach; ++k)
        kernel[static_cast<size_t> (k + reach)] = std::exp (-0.5 * (k / sigma) * (k / sigma));
    std::vector<double> s (e.size(), 0.0);
    double largest = 0.0;
    for (int64_t j = 0; j < n; ++j)
    {
        double sum = 0.0;
        for (int64_t k = std::max (-reach, -j); k <= reach && j + k < n; ++k)
            sum += e[static_cast<size_t> (j + k)] * kernel[static_cast<size_t> (k + reach)];
        s[static_cast<size_t> (j)] = sum / rms;
        largest = std::max (largest, s[static_cast<size_t> (j)]);
    }

    const auto lo = std::max<int64_t> (1, static_cast<int64_t> (std::llround (p / 2.0)));
    const auto hi = static_cast<int64_t> (std::llround (2.0 * p));
    std::vector<double> penalty (static_cast<size_t> (std::max<int64_t> (hi + 1, 1)), 0.0);
    for (int64_t L = lo; L <= hi; ++L)
        penalty[static_cast<size_t> (L)] = -100.0 * std::pow (std::log (static_cast<double> (L) / p), 2.0);
    const double threshold = 0.01 * largest;

    std::vector<double> cum (e.size(), 0.0);
    std::vector<int64_t> back (e.size(), -1);
    bool started = false;
    for (int64_t j = 0; j < n; ++j)
    {
        const auto jj = static_cast<size_t> (j);
        double best = -std::numeric_limits<double>::infinity();
        int64_t arg = -1;
        if (j >= lo)
            for (int64_t L = lo; L <= std::min (hi, j); ++L)
            {
                const double value = cum[static_cast<size_t> (j - L)] + penalty[static_cast<size_t> (L)];
                if (value > best)
                {
                    best = value;
                    arg = j - L;
                }
            }
        cum[jj] = s[jj];
        if ((started || s[jj] > threshold) && arg >= 0)
        {
            back[jj] = arg;
            cum[jj] = s[jj] + best;
        }
        if (s[jj] > threshold)
            started = true;
    }

    std::vector<int64_t> beatFrames;
    std::vector<size_t> ends;
    for (int64_t k = 1; k + 1 < n; ++k)
    {
        const auto kk = static_cast<size_t> (k);
        if (cum[kk] > cum[kk - 1] && cum[kk] >= cum[kk + 1])
            ends.push_back (kk);
    }
    if (! ends.empty())
    {
        std::vector<double> values;
        for (auto k : ends)
            values.push_back (cum[k]);
        const double endThreshold = median (values) / 2.0;
        size_t end = ends.back();
        for (auto it = ends.rbegin(); it != ends.rend(); ++it)
            if (cum[*it] >= endThreshold)
            {
                end = *it;
                break;
            }
        // A recording's last onset is often off the beat (a hat on the "and", a pushed hit), and the
        // chain that ends on it squeezes its last beats to get there. Of the ends less than a period
        // before that one, the best chain is taken.
        const size_t last = end;
        for (auto k : ends)
            if (k < last && static_cast<double> (last - k) < p && cum[k] > cum[end])
                end = k;
        for (auto f = static_cast<int64_t> (end); f != -1; f = back[static_cast<size_t> (f)])
            beatFrames.push_back (f);
        std::reverse (beatFrames.begin(), beatFrames.end());

        double strength = 0.0;
        for (auto f : beatFrames)
            strength += s[static_cast<size_t> (f)] * s[static_cast<size_t> (f)];
        const double weak = 0.25 * std::sqrt (strength / static_cast<double> (beatFrames.size()));
        if (beatFrames.size() >= 3)
        {
            size_t front = 0;
            while (beatFrames.size() - front > 2 && s[static_cast<size_t> (beatFrames[front])] < weak)
                ++front;
            beatFrames.erase (beatFrames.begin(), beatFrames.begin() + static_cast<std::ptrdiff_t> (front));
            while (beatFrames.size() > 2 && s[static_cast<size_t> (beatFrames.back())] < weak)
                beatFrames.pop_back();
        }
    }

    std::vector<double> beats;
    for (auto f : beatFrames)
    {
        const auto ff = static_cast<size_t> (f);
        const double delta = f > 0 && f < n - 1 ? parabolaOffset (s[ff - 1], s[ff], s[ff + 1]) : 0.0;
        beats.push_back ((static_cast<double> (f) + delta) / kFramesPerSecond);
    }
    if (beats.size() < 4)
        return makeStraight (0.0, 60.0 / tempo, durationSec, tempo);

    // Least-squares line through the beats: a steady beat becomes a straight grid. A chain's first and
    // last beats may bend to reach the first and last onsets (a lead-in, a hat on the last "and"): a few
    // beats at its ends that lie furthest off the line are left out of it.
    if (Grid straight; straightAlong (beats, kBentEnds, durationSec, straight))
        return straight;

    std::vector<double> intervals;
    for (size_t k = 1; k < beats.size(); ++k)
        intervals.push_back (beats[k] - beats[k - 1]);
    const double typical = median (intervals);
    const double searchPeriod = hint > 0.0 ? 60.0 / hint : typical;
    double period = 0.0, phase = 0.0;
    if (n > 689 && steadyGridSearch (e, beats, searchPeriod, period, phase))
    {
        const double straightTempo = snapped (60.0 / period);
        return makeStraight (phase, 60.0 / straightTempo, durationSec, straightTempo);
    }

    Grid grid;
    grid.steady = false;
    grid.bpm = hint > 0.0 ? hint : std::round (60.0 / typical);
    std::vector<double> before;
    for (double t = beats.front() - typical; t > -2.0 * typical; t -= typical)
        before.push_back (t);
    grid.pulses.assign (before.rbegin(), before.rend());
    grid.pulses.insert (grid.pulses.end(), beats.begin(), beats.end());
    for (double t = beats.back() + typical; t < durationSec + 2.0 * typical; t += typical)
        grid.pulses.push_back (t);
    return grid;
}

Grid straightened (const Grid& grid, double durationSec, int looseEnds)
{
    if (grid.steady || grid.pulses.size() < kFewestFitted + 2 * static_cast<size_t> (std::max (0, looseEnds)))
        return grid;
    Grid straight;
    return straightAlong (grid.pulses, looseEnds, durationSec, straight) ? straight : grid;
}

double halfBarTempo (const std::vector<float>& envelope, const std::vector<float>& low, double bpm)
{
    if (! (bpm > 0.0) || 2.0 * bpm > kFastestDoubledTempo)
        return bpm;
    const double pulse = 60.0 / bpm;
    const auto barOfThreeHalves = [pulse] (const std::vector<float>& curve)
    {
        const double threeHalves = repeatsAfter (curve, 1.5 * pulse);
        for (double pulses : { 1.0, 2.0, 4.0 })
            if (! (threeHalves > kThreeHalvesShare * repeatsAfter (curve, pulses * pulse)))
                return false;
        return true;
    };
    return barOfThreeHalves (envelope) || barOfThreeHalves (low) ? 2.0 * bpm : bpm;
}

double dottedTempo (const std::vector<float>& envelope, const std::vector<float>& low, double bpm)
{
    if (! (bpm > 0.0) || 1.5 * bpm > kFastestDoubledTempo)
        return bpm;
    const double pulse = 60.0 / bpm;
    const double lowTwoBeats = repeatsAfter (low, 4.0 / 3.0 * pulse);
    const bool beatsRepeat = lowTwoBeats >= kDottedRepeat && lowTwoBeats >= kDottedShare * repeatsAfter (low, pulse)
                             && repeatsAfter (envelope, 4.0 / 3.0 * pulse) >= kDottedShare * repeatsAfter (envelope, pulse);
    return beatsRepeat ? 1.5 * bpm : bpm;
}

namespace
{

// A backbeat on the pulses says they are the beats, whatever the bass plays (a ballad's bass may pump
// eighths): the snares but the ghost notes on the pulses, not halfway between, every other pulse, and
// the kicks seldom halfway (a kick on every beat of the tempo doubled is its four on the floor).
bool backbeatOnPulses (const std::vector<DrumHit>& hits, const Grid& grid)
{
    const double bpm = grid.bpm;
    const auto& p = grid.pulses;
    double loudness = 0.0;
    int snares = 0, kicks = 0, kicksHalfway = 0;
    for (const auto& h : hits)
        if (h.note == static_cast<int> (KitPiece::Snare))
        {
            loudness += h.velocity;
            ++snares;
        }
    std::vector<DrumHit> accents;
    int onPulse = 0, halfway = 0;
    for (const auto& h : hits)
    {
        const double x = pulseAt (p, h.time);
        const double phase = x - std::floor (x);
        const bool on = std::min (phase, 1.0 - phase) < kPhaseReach, between = std::abs (phase - 0.5) < kPhaseReach;
        if (h.note == static_cast<int> (KitPiece::Kick))
        {
            ++kicks;
            kicksHalfway += between ? 1 : 0;
        }
        if (h.note == static_cast<int> (KitPiece::Snare) && h.velocity * snares >= kGhostShare * loudness)
        {
            accents.push_back (h);
            onPulse += on ? 1 : 0;
            halfway += between ? 1 : 0;
        }
    }
    const auto gaps = snareGaps (accents);
    return static_cast<int> (gaps.size()) + 1 >= kFewestSnares && onPulse >= 2 * halfway
           && std::abs (median (gaps) * bpm / 60.0 - 2.0) < 0.25 && kicksHalfway <= kBetweenShare * kicks;
}

// Points of a pulse's span: on it, halfway, a quarter and three quarters, a third and two thirds, a sixth
// and five sixths of the way to the next.
enum SpanPoint : size_t
{
    atPulse, atHalf, atQuarter, atThreeQuarters, atThird, atTwoThirds, atSixth, atFiveSixths, spanPoints
};

// The share of the pulses at whose points of the span the curve strikes (reaches the level given of its
// loud level, the 90th percentile over the pulses and halves), over the pulses from the first struck to the
// last (a lead-in or a fade says nothing); false with fewer than kFewestEvenSpans of them.
bool struckShares (const std::vector<float>& curve, const std::vector<double>& p, std::array<double, spanPoints>& share,
                   double level = kStruckLevel)
{
    if (p.size() < 2 || curve.empty())
        return false;
    // The curve at a point of the grid: its largest value within two frames of it.
    const auto at = [&curve] (double t) { return largestNear (curve, t, 2); };
    const double lastFrame = static_cast<double> (curve.size() - 1) / kFramesPerSecond;
    constexpr double kPoints[spanPoints] { 0.0, 0.5, 0.25, 0.75, 1.0 / 3.0, 2.0 / 3.0, 1.0 / 6.0, 5.0 / 6.0 };
    std::vector<std::array<double, spanPoints>> spans;
    for (size_t k = 0; k + 1 < p.size(); ++k)
        if (p[k] >= 0.0 && p[k + 1] <= lastFrame)
        {
            std::array<double, spanPoints> v {};
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = at (p[k] + kPoints[i] * (p[k + 1] - p[k]));
            spans.push_back (v);
        }
    std::vector<double> onAndHalf;
    for (const auto& v : spans)
        onAndHalf.insert (onAndHalf.end(), { v[atPulse], v[atHalf] });
    if (spans.size() < kFewestEvenSpans)
        return false;
    std::sort (onAndHalf.begin(), onAndHalf.end());
    const double struck = level * onAndHalf[onAndHalf.size() * 9 / 10];
    if (! (struck > 0.0))
        return false;
    size_t first = 0, last = spans.size();
    while (first < last && spans[first][atPulse] < struck && spans[first][atHalf] < struck)
        ++first;
    while (last > first && spans[last - 1][atPulse] < struck && spans[last - 1][atHalf] < struck)
        --last;
    if (last - first < kFewestEvenSpans)
        return false;
    share = {};
    for (size_t k = first; k < last; ++k)
        for (size_t i = 0; i < share.size(); ++i)
            share[i] += spans[k][i] >= struck ? 1.0 : 0.0;
    for (auto& x : share)
        x /= static_cast<double> (last - first);
    return true;
}

} // namespace

double evenLowTempo (const std::vector<float>& low, const std::vector<DrumHit>& hits, const Grid& grid)
{
    const double bpm = grid.bpm;
    if (! (bpm > 0.0) || 2.0 * bpm > kFastestEvenLowTempo || grid.pulses.size() < 2 || low.empty()
        || backbeatOnPulses (hits, grid))
        return bpm;
    std::array<double, spanPoints> share {};
    if (! struckShares (low, grid.pulses, share))
        return bpm;
    const bool evenBeats = share[atPulse] >= kStruckShare && share[atHalf] >= kStruckShare;
    const bool nothingBetween =
        std::max ({ share[atQuarter], share[atThreeQuarters], share[atThird], share[atTwoThirds] }) <= kBetweenStruckShare;
    return evenBeats && nothingBetween ? 2.0 * bpm : bpm;
}

double twoFeelTempo (const std::vector<float>& envelope, const std::vector<DrumHit>& hits, const Grid& grid)
{
    const double bpm = grid.bpm;
    if (! (bpm > 0.0) || 2.0 * bpm > kFastestEvenLowTempo || grid.pulses.size() < 2 || backbeatOnPulses (hits, grid))
        return bpm;
    std::array<double, spanPoints> share {};
    if (! struckShares (envelope, grid.pulses, share, kTwoFeelStruckLevel))
        return bpm;
    // Triplets of the beat doubled strike the sixths of the pulse with its thirds; a slow 12/8 its thirds
    // alone.
    const auto struck = [&share] (SpanPoint a) { return share[a] > kBetweenStruckShare; };
    const bool halvesStruck = share[atPulse] >= kStruckShare && share[atHalf] >= kHalvesStruckShare;
    const bool inThrees = struck (atThird) && struck (atTwoThirds) && ! (struck (atSixth) && struck (atFiveSixths));
    if (! halvesStruck || inThrees)
        return bpm;
    // A faster reading needs the eighths of the beat doubled: straight on a quarter of the pulse, or swung
    // on a third or five sixths of it (a ride's skip note), and none on its two thirds, where the swung
    // eighth of a slow beat falls. A slow beat's own eighths strike its halves alone.
    const bool eighthsOfTheBeatDoubled =
        ! struck (atTwoThirds) && (struck (atQuarter) || struck (atThreeQuarters) || struck (atThird) || struck (atFiveSixths));
    return 2.0 * bpm <= kFastestTwoFeelTempo || eighthsOfTheBeatDoubled ? 2.0 * bpm : bpm;
}

double recount (const std::vector<float>& envelope, double bpm, const Meter& meter, bool doubled)
{
    const double hi = doubled ? 2.0 * bpm : bpm;
    const double lo = doubled ? bpm : bpm / 2.0;
    return barRepeats (envelope, meter, hi) >= 0.8 * barRepeats (envelope, meter, lo) ? hi : lo;
}

double barTempo (const std::vector<float>& envelope, const std::vector<DrumHit>& hits, double bpm, const Meter& meter,
                 double otherReading)
{
    if (! (bpm > 0.0))
        return bpm;
    std::vector<double> others;
    for (double reading : { bpm, otherReading })
    {
        if (! (reading > 0.0))
            continue;
        if (meter.quartersPerPulse == 1.5 && reading / 3.0 >= kSlowestDottedQuarter)
            others.push_back (reading / 3.0);
        if (meter.quartersPerPulse == 1.0)
        {
            if (1.5 * reading <= kFastestDoubledTempo)
                others.push_back (1.5 * reading);
            if (0.75 * reading >= kSlowestHalvedTempo)
                others.push_back (0.75 * reading);
        }
    }
    // The snares fall on beats: at the tempo played the gaps between them are whole numbers of pulses.
    // The share of the gaps that are at a tempo; 0 with too few snares to say.
    const auto gaps = snareGaps (hits);
    const auto snaresOnPulses = [&gaps] (double tempo)
    {
        if (static_cast<int> (gaps.size()) + 1 < kFewestSnares)
            return 0.0;
        const auto whole = std::count_if (gaps.begin(), gaps.end(), [tempo] (double gap)
        {
            const double pulses = gap * tempo / 60.0;
            return pulses >= 1.0 - kSnarePulseReach && std::abs (pulses - std::round (pulses)) < kSnarePulseReach;
        });
        return static_cast<double> (whole) / static_cast<double> (gaps.size());
    };
    const double ownSnares = snaresOnPulses (bpm);
    const double own = barRepeats (envelope, meter, bpm);
    double best = bpm, bestRepeat = own;
    bool bestLinedUp = false;
    for (double other : others)
    {
        // Snares between the pulses of the reading and on those of the other tempo: the bar need only
        // repeat better there, not clearly better. Of two other tempi whose bars repeat, one on whose
        // pulses the snares fall is taken before one on whose they do not.
        const bool linedUp = snaresOnPulses (other) >= kLinedUpShare;
        const bool snaresSay = ownSnares < 1.0 - kLinedUpShare && linedUp;
        const double r = barRepeats (envelope, meter, other);
        if (r >= kBarRepeats && own < (snaresSay ? 1.0 : kBarShare) * r
            && (best == bpm || (linedUp && ! bestLinedUp) || (linedUp == bestLinedUp && r > bestRepeat)))
        {
            best = other;
            bestRepeat = r;
            bestLinedUp = linedUp;
        }
    }
    return best;
}

Grid meterGrid (const std::vector<float>& envelope, double durationSec, const Meter& meter, double bpm)
{
    if (meter.quartersPerPulse != 0.5 || bpm > 0.0)
        return beatGrid (envelope, durationSec, bpm);
    const auto free = beatGrid (envelope, durationSec, 0.0);
    return beatGrid (envelope, durationSec, recount (envelope, free.bpm, meter, true));
}

double repeatsAfter (const std::vector<float>& envelope, double seconds)
{
    return correlation (envelope, std::llround (seconds * kFramesPerSecond));
}

double pulseAt (const std::vector<double>& pulses, double seconds)
{
    const auto n = pulses.size();
    if (n < 2)
        return 0.0;
    if (seconds <= pulses[0])
        return (seconds - pulses[0]) / (pulses[1] - pulses[0]);
    if (seconds >= pulses[n - 1])
        return static_cast<double> (n - 1) + (seconds - pulses[n - 1]) / (pulses[n - 1] - pulses[n - 2]);
    const auto i = static_cast<size_t> (std::upper_bound (pulses.begin(), pulses.end(), seconds) - pulses.begin()) - 1;
    return static_cast<double> (i) + (seconds - pulses[i]) / (pulses[i + 1] - pulses[i]);
}

double tempoFromName (const std::vector<std::string>& names, double detectedBpm)
{
    if (detectedBpm <= 0.0)
        return 0.0;
    static const std::regex ext ("\\.[a-z0-9]{2,4}$", std::regex::ECMAScript | std::regex::icase);
    static const std::regex num ("(?:^|[^\\d.])(\\d{2,3}(?:\\.\\d)?)(?=\\s*(?:bpm)?(?:[^\\d]|$))",
                                 std::regex::ECMAScript | std::regex::icase);
    for (const auto& name : names)
    {
        const auto stem = std::regex_replace (name, ext, "", std::regex_constants::format_first_only);
        for (std::sregex_iterator it (stem.begin(), stem.end(), num), end; it != end; ++it)
        {
            // Digits read by hand: the C library's number parsing follows the process locale.
            double v = 0.0, scale = 0.0;
            for (char c : (*it)[1].str())
            {
                if (c == '.')
                    scale = 1.0;
                else if (scale > 0.0)
                    v += (c - '0') * (scale /= 10.0);
                else
                    v = v * 10.0 + (c - '0');
            }
            if (v < 50.0 || v > 250.0)
                continue;
            for (double x : { detectedBpm, 2.0 * detectedBpm, detectedBpm / 2.0 })
                if (std::abs (v / x - 1.0) < 0.04)
                    return v;
        }
    }
    return 0.0;
}

double drumTempo (const std::vector<DrumHit>& hits, const Grid& grid, bool quarterPulses)
{
    const double bpm = grid.bpm;
    if (! (bpm > 0.0) || grid.pulses.size() < 2)
        return bpm;
    // Where in its pulse each snare falls: on it, or between pulses (halfway, or a quarter of the way
    // when the slow grid sits on the off-beat eighths).
    int onPulse = 0, offPulse = 0, onThirds = 0, onEighths = 0, snares = 0, kicks = 0, kicksHalfway = 0;
    std::vector<double> hatTimes, fastPhases;
    for (const auto& h : hits)
    {
        if (h.note == static_cast<int> (KitPiece::Hat))
            hatTimes.push_back (h.time);
        const double x = pulseAt (grid.pulses, h.time);
        const double phase = x - std::floor (x);
        if (h.note == static_cast<int> (KitPiece::Kick))
        {
            ++kicks;
            if (std::abs (phase - 0.5) < kPhaseReach)
                ++kicksHalfway;
        }
        if (h.note != static_cast<int> (KitPiece::Snare))
            continue;
        ++snares;
        if (std::min (phase, 1.0 - phase) < kPhaseReach)
            ++onPulse;
        else
            ++offPulse;
        if (std::min (std::abs (phase - 1.0 / 3.0), std::abs (phase - 2.0 / 3.0)) < kThirdReach)
            ++onThirds;
        if (const double half = 2.0 * x - std::floor (2.0 * x); std::min (half, 1.0 - half) < kPhaseReach)
            ++onEighths;
        fastPhases.push_back (1.5 * x - std::floor (1.5 * x));
    }
    if (snares < kFewestSnares)
        return bpm;
    std::sort (hatTimes.begin(), hatTimes.end());
    std::vector<double> hatGaps;
    for (size_t i = 1; i < hatTimes.size(); ++i)
        if (hatTimes[i] - hatTimes[i - 1] >= 0.05)
            hatGaps.push_back (hatTimes[i] - hatTimes[i - 1]);
    if (const double beat = beatOfHats (hits, hatTimes, hatGaps, bpm); beat != bpm)
        return beat;
    const bool hatsOnSixteenths = ! hatGaps.empty() && median (hatGaps) < 0.3 * 60.0 / bpm;
    const bool backbeatBetween = offPulse >= kBetweenShare * snares && offPulse >= 2 * onPulse;
    // The slow grid on the backbeat itself: a snare on every pulse and the kicks halfway between.
    const auto gaps = snareGaps (hits);
    const double snareGap = gaps.empty() ? 0.0 : median (gaps) * bpm / 60.0;
    const bool snareEveryPulse = ! gaps.empty() && std::abs (snareGap - 1.0) < 0.25;
    const bool backbeatOnPulses = snareEveryPulse && onPulse >= 2 * offPulse && kicks >= kFewestSnares
                                  && kicksHalfway >= kBetweenShare * kicks;
    // Snares an eighth of the slow grid apart, most of them on its eighths, are snares on the beats of the
    // grid twice as fast, as a two-beat feel plays them; syncopated snares fall on its sixteenths.
    const bool snareEveryEighth = ! gaps.empty() && std::abs (snareGap - 0.5) < kEighthReach && onEighths >= kOnEighthsShare * snares;
    if (hatsOnSixteenths && (backbeatBetween || backbeatOnPulses || snareEveryEighth) && 2.0 * bpm <= kFastestDoubledTempo)
        return 2.0 * bpm;
    // The fast grid on the eighths of a slow backbeat: the hats on every pulse and the snare on every
    // fourth (two and four of the beat half as fast) or every eighth (its three, a half-time feel).
    // At the tempo played, the snare falls every other beat, as a backbeat does. At 160 and more, hats
    // on every pulse are eighths whatever the kick and snare play between the beats, as most grooves
    // play them; a meter whose pulse is no quarter (6/8, 7/8) keeps them.
    std::vector<double> hatPulses;
    for (auto gap : hatGaps)
        hatPulses.push_back (gap * bpm / 60.0);
    const bool hatsOnPulses = ! hatPulses.empty() && std::abs (median (hatPulses) - 1.0) < 0.25;
    const bool slowBackbeat = std::abs (snareGap - 4.0) < 0.25 || std::abs (snareGap - 8.0) < 0.25;
    // Snares on neighbouring pulses as often as a waltz's two and three are on the beats themselves.
    const auto neighbours = std::count_if (gaps.begin(), gaps.end(), [bpm] (double g) { return std::abs (g * bpm / 60.0 - 1.0) < 0.25; });
    const bool eighthsAsBeats = quarterPulses && bpm >= kSlowestEighthsTempo && static_cast<double> (neighbours) < kBetweenShare * static_cast<double> (gaps.size());
    if (hatsOnPulses && (slowBackbeat || eighthsAsBeats) && onPulse >= 2 * offPulse && bpm / 2.0 >= kSlowestHalvedTempo)
        return bpm / 2.0;
    // Kicks on one and the "and"s of two and three repeat every beat and a half as well as every beat,
    // and a syncopated groove may be read at two thirds of its tempo: its snares then fall a third of
    // a pulse off the grid, where at the tempo played they line up on the beats.
    if (onThirds < kBetweenShare * snares || onThirds <= onPulse || 1.5 * bpm > kFastestDoubledTempo)
        return bpm;
    double c = 0.0, s = 0.0;
    for (auto p : fastPhases)
    {
        c += std::cos (2.0 * M_PI * p);
        s += std::sin (2.0 * M_PI * p);
    }
    const double centre = std::atan2 (s, c) / (2.0 * M_PI);
    const auto linedUp = std::count_if (fastPhases.begin(), fastPhases.end(), [centre] (double p)
    {
        const double d = std::abs (p - centre - std::round (p - centre));
        return d < kPhaseReach;
    });
    return static_cast<double> (linedUp) >= kLinedUpShare * snares ? 1.5 * bpm : bpm;
}

} // namespace quorbel::listen::detail
