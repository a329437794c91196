#include "BarOne.h"

#include "Analysis.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>
#include <utility>

namespace quorbel::listen::detail
{

namespace
{

constexpr double kAllowance = 0.07;

int64_t frameOf (double seconds)
{
    return static_cast<int64_t> (std::floor (seconds * kFramesPerSecond + 0.5));
}

void addAttacks (const Analysis& a, const std::vector<double>& pulses, std::vector<double>& low, std::vector<double>& mid)
{
    const auto frames = static_cast<int64_t> (a.frames);
    const auto usable = static_cast<int64_t> (std::min (a.lowRise.size(), a.midRise.size()));
    for (size_t m = 0; m < pulses.size(); ++m)
    {
        const auto f = frameOf (pulses[m]);
        for (int64_t k = std::max<int64_t> (f - 2, 2); k <= f + 2 && k < frames && k < usable; ++k)
        {
            low[m] = std::max (low[m], static_cast<double> (a.lowRise[static_cast<size_t> (k)]));
            mid[m] = std::max (mid[m], static_cast<double> (a.midRise[static_cast<size_t> (k)]));
        }
    }
}

// 1 - cosine between the chord-band sums of each pulse's segment and the last non-empty one before.
void addChordChange (const Analysis& a, const std::vector<double>& pulses, std::vector<double>& change)
{
    const auto width = static_cast<size_t> (std::max (0, a.chordBandCount));
    if (width == 0)
        return;
    const auto frames = static_cast<int64_t> (std::min<size_t> (static_cast<size_t> (std::max (0, a.frames)), a.chordBands.size() / width));
    std::vector<double> previous, current (width);
    for (size_t m = 0; m < pulses.size(); ++m)
    {
        const auto f = frameOf (pulses[m]);
        const auto next = m + 1 < pulses.size() ? frameOf (pulses[m + 1]) : f + 1;
        const auto from = std::max<int64_t> (f, 0);
        const auto to = std::min (next, frames);
        if (from >= to)
            continue;
        std::fill (current.begin(), current.end(), 0.0);
        for (auto k = from; k < to; ++k)
            for (size_t i = 0; i < width; ++i)
                current[i] += a.chordBands[static_cast<size_t> (k) * width + i];
        if (! previous.empty())
        {
            double dot = 0.0, pp = 0.0, cc = 0.0;
            for (size_t i = 0; i < width; ++i)
            {
                dot += previous[i] * current[i];
                pp += previous[i] * previous[i];
                cc += current[i] * current[i];
            }
            if (pp > 0.0 && cc > 0.0)
                change[m] += 1.0 - dot / std::sqrt (pp * cc);
        }
        previous = current;
    }
}

// Change from the notes themselves: attacks on the pulse, and how the pitch classes held over each
// pulse differ from those of the pulse before.
void noteChange (const std::vector<double>& pulses, const std::vector<HeardPart>& parts, std::vector<double>& change)
{
    const size_t n = pulses.size();
    std::fill (change.begin(), change.end(), 0.0);
    std::vector<std::bitset<12>> classes (n);
    const auto endOf = [&pulses, n] (size_t m)
    {
        return m + 1 < n ? pulses[m + 1] : 2.0 * pulses[m] - pulses[m - 1];
    };
    for (const auto& part : parts)
    {
        if (part.isDrums)
            continue;
        const double w = part.name == "BASS" ? 0.5 : 1.0;
        for (const auto& note : part.notes)
        {
            const double end = note.startSec + note.lengthSec;
            // Pulses within the allowance of the note's start.
            auto m = static_cast<size_t> (std::lower_bound (pulses.begin(), pulses.end(), note.startSec - kAllowance) - pulses.begin());
            for (; m < n && pulses[m] < note.startSec + kAllowance; ++m)
                if (std::abs (note.startSec - pulses[m]) < kAllowance)
                    change[m] += note.velocity / 127.0 * w;
            // Pulses whose span the note covers by more than half: it starts before the span ends and
            // ends after the span starts. The last pulse's span may reach past the next; start one back.
            auto first = static_cast<size_t> (std::upper_bound (pulses.begin(), pulses.end(), note.startSec) - pulses.begin());
            first = first > 0 ? first - 1 : 0;
            for (size_t k = first; k < n && pulses[k] < end; ++k)
            {
                const double o = pulses[k], t = endOf (k);
                if (std::min (end, t) - std::max (note.startSec, o) > (t - o) / 2.0)
                    classes[k].set (static_cast<size_t> (((note.pitch % 12) + 12) % 12));
            }
        }
    }
    for (size_t m = 1; m < n; ++m)
    {
        const auto& s = classes[m];
        const auto& t = classes[m - 1];
        if (s.none())
        {
            if (t.any())
                change[m] += 1.0;
        }
        else
            change[m] += 1.0 - static_cast<double> ((s & t).count()) / static_cast<double> ((s | t).count());
    }
}

// The earliest and the latest start of any note; infinities the wrong way round with no note.
std::pair<double, double> noteStarts (const std::vector<HeardPart>& parts)
{
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (const auto& part : parts)
        for (const auto& note : part.notes)
        {
            first = std::min (first, note.startSec);
            last = std::max (last, note.startSec);
        }
    return { first, last };
}

void divideByMean (std::vector<double>& values)
{
    double mean = 0.0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double> (values.size());
    if (mean > 0.0)
        for (auto& v : values)
            v /= mean;
}

} // namespace

std::vector<double> downbeatScores (const std::vector<const Analysis*>& analyses, const Grid& grid,
                                    int pulsesPerBar, const std::vector<HeardPart>& parts)
{
    const auto& pulses = grid.pulses;
    const size_t n = pulses.size();
    const int P = pulsesPerBar;
    if (P < 2 || n < 2 * static_cast<size_t> (P))
        return { 1.0 };
    std::vector<double> low (n, 0.0), mid (n, 0.0), change (n, 0.0);
    for (const auto* a : analyses)
    {
        addAttacks (*a, pulses, low, mid);
        addChordChange (*a, pulses, change);
    }
    const bool manyNotes = std::any_of (parts.begin(), parts.end(), [] (const HeardPart& p) { return ! p.isDrums && p.notes.size() > 7; });
    if (manyNotes)
        noteChange (pulses, parts, change);
    divideByMean (low);
    divideByMean (mid);
    divideByMean (change);

    // The means are taken over the pulses where the music sounds. The grid runs on into silence at both
    // ends (a lead-in, the pulses before 0 and past the end), and a position with fewer silent pulses
    // than another would score higher for nothing heard.
    const auto [firstStart, lastStart] = noteStarts (parts);
    const double from = firstStart - kAllowance, to = lastStart + kAllowance;
    const auto sounding = [&pulses, from, to, n, P]
    {
        for (size_t i = 0; i < static_cast<size_t> (P); ++i)
        {
            bool any = false;
            for (size_t m = i; m < n && ! any; m += static_cast<size_t> (P))
                any = pulses[m] >= from && pulses[m] <= to;
            if (! any)
                return false;
        }
        return true;
    }();
    std::vector<double> L (static_cast<size_t> (P)), M (static_cast<size_t> (P)), C (static_cast<size_t> (P));
    for (int i = 0; i < P; ++i)
    {
        double sl = 0.0, sm = 0.0, sc = 0.0;
        int count = 0;
        for (auto m = static_cast<size_t> (i); m < n; m += static_cast<size_t> (P))
        {
            if (sounding && (pulses[m] < from || pulses[m] > to))
                continue;
            sl += low[m];
            sm += mid[m];
            sc += change[m];
            ++count;
        }
        const auto ii = static_cast<size_t> (i);
        L[ii] = sl / count;
        M[ii] = sm / count;
        C[ii] = sc / count;
    }
    std::vector<double> scores (static_cast<size_t> (P));
    for (int i = 0; i < P; ++i)
    {
        const auto ii = static_cast<size_t> (i);
        double score = 0.5 * L[ii] + 2.0 * C[ii] - 0.3 * M[ii];
        if (P == 4)
            score += 0.15 * (M[static_cast<size_t> ((i + 1) % 4)] + M[static_cast<size_t> ((i + 3) % 4)]);
        else if (P == 2)
            score += 0.3 * M[static_cast<size_t> ((i + 1) % 2)];
        scores[ii] = score;
    }
    return scores;
}

double firstSound (const std::vector<HeardPart>& parts)
{
    const double first = noteStarts (parts).first;
    return std::isfinite (first) ? first : 0.0;
}

int barOneIndex (const Grid& grid, int offset, int pulsesPerBar, double time)
{
    const int P = std::max (1, pulsesPerBar);
    const int index = ((offset % P) + P) % P;
    const auto n = grid.pulses.size();
    if (static_cast<size_t> (index) >= n)
        return index;
    int last = index;
    for (auto k = static_cast<size_t> (index); k < n && grid.pulses[k] <= time + kAllowance; k += static_cast<size_t> (P))
        last = static_cast<int> (k);
    return last;
}

int chooseBarOne (const std::vector<const Analysis*>& analyses, const Grid& grid, int pulsesPerBar,
                  const std::vector<HeardPart>& parts)
{
    if (grid.pulses.empty())
        return 0;
    const double first = firstSound (parts);
    const auto scores = downbeatScores (analyses, grid, pulsesPerBar, parts);
    const auto [worstIt, bestIt] = std::minmax_element (scores.begin(), scores.end());
    const double best = *bestIt, worst = *worstIt;
    // Scores within a tenth of their spread count as equally good, and never less than the tenth that
    // equal scores allow: nearly equal scores (a groove with no downbeat evidence) would otherwise leave
    // noise to choose, not the first sound.
    const double tolerance = std::max (0.1, 0.1 * (best - worst));
    int chosen = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < scores.size(); ++i)
    {
        if (scores[i] < best - tolerance)
            continue;
        const int candidate = barOneIndex (grid, static_cast<int> (i), pulsesPerBar, first);
        if (static_cast<size_t> (candidate) >= grid.pulses.size())
            continue;
        const double distance = std::abs (first - grid.pulses[static_cast<size_t> (candidate)]);
        if (distance < nearest)
        {
            nearest = distance;
            chosen = candidate;
        }
    }
    return chosen;
}

} // namespace quorbel::listen::detail
