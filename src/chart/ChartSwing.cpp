#include "ChartRhythm.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace OstrelChart
{
namespace Rhythm
{

namespace
{
// Where a start lies inside its quarter beat, 0 <= f < 1.
double fractionOf (double beat)
{
    return beat - std::floor (beat);
}

bool within (double f, double target, double tolerance)
{
    return std::abs (f - target) <= tolerance;
}

bool withinAny (double f, std::initializer_list<double> targets, double tolerance)
{
    for (auto t : targets)
        if (within (f, t, tolerance))
            return true;
    return false;
}

bool isOffBeat (double f)
{
    return std::abs (f) > 0.04 && std::abs (f - 1.0) > 0.04;
}

bool inRange (double f, double low, double high)
{
    return f >= low && f <= high;
}

struct FoundSwing
{
    bool found = false;
    double ratio = 0.5;
    int grid = 8;
};

// The straight sixteenths of a beat, and the positions of a swing: for eighths the off-beat at r and the
// sixteenths halfway to it, for sixteenths each half beat swung the same way.
using Positions = std::array<double, 5>;
constexpr Positions kStraight { 0.0, 0.25, 0.5, 0.75, 1.0 };

Positions swungPositions (double r, int grid)
{
    if (grid == 16)
        return { 0.0, r / 2, 0.5, r / 2 + 0.5, 1.0 };
    return { 0.0, r / 2, r, (r + 1.0) / 2, 1.0 };
}

bool withinAny (double f, const Positions& targets, double tolerance)
{
    for (auto t : targets)
        if (within (f, t, tolerance))
            return true;
    return false;
}

double distanceToNearest (double f, const Positions& positions)
{
    double nearest = std::numeric_limits<double>::max();
    for (auto p : positions)
        nearest = std::min (nearest, std::abs (f - p));
    return nearest;
}

// The fractions with how often each occurs: a sequenced part repeats a few positions hundreds of times.
using Counted = std::vector<std::pair<double, int>>;

Counted counted (std::vector<double> fractions)
{
    std::sort (fractions.begin(), fractions.end());
    Counted out;
    for (auto f : fractions)
    {
        if (! out.empty() && out.back().first == f)
            ++out.back().second;
        else
            out.push_back ({ f, 1 });
    }
    return out;
}

// Sum of squared distances to the nearest position, a miss costing at most 0.06 squared.
double costOf (const Counted& fractions, const Positions& positions)
{
    double sum = 0.0;
    for (const auto& [f, count] : fractions)
    {
        const double nearest = distanceToNearest (f, positions);
        sum += count * std::min (0.0036, nearest * nearest);
    }
    return sum;
}

constexpr size_t kSwingEvidence = 8;

FoundSwing searchSwing (const std::vector<double>& offBeats)
{
    if (offBeats.size() < kSwingEvidence)
        return {};

    const auto distinct = counted (offBeats);
    const double straight = costOf (distinct, kStraight);
    FoundSwing best;
    double bestCost = std::numeric_limits<double>::max();

    // Eighth swings first: a sixteenth swing wins only when strictly cheaper.
    for (int grid : { 8, 16 })
    {
        for (double r = 0.53; r <= 0.72 + 1e-9; r += 0.005)
        {
            const double cost = costOf (distinct, swungPositions (r, grid));
            if (cost < bestCost)
            {
                bestCost = cost;
                best = { true, r, grid };
            }
        }
    }

    if (bestCost >= 0.6 * straight)
        return {};

    // The swing must explain as many notes as the search needs to start, so that one stray note (a flam
    // just before a beat) cannot swing a part that is otherwise played straight.
    const auto swung = swungPositions (best.ratio, best.grid);
    size_t explained = 0;
    for (auto f : offBeats)
        if (distanceToNearest (f, swung) < distanceToNearest (f, kStraight))
            ++explained;

    return explained >= kSwingEvidence ? best : FoundSwing {};
}

// Where a beat lies from the start of its bar (from song beat 0 without a map).
double fromBarStart (double beat, const BarMap* map)
{
    return map != nullptr ? beat - map->startOf (map->barOf (beat)) : beat;
}

// A played take's lean: the median distance of the notes near a beat from it, when at least four are
// (a note counts within a tenth of a beat: 30 ms at 200 BPM, and clear of every swing and sixteenth).
double leanOf (const std::vector<double>& positions)
{
    std::vector<double> near;
    for (auto x : positions)
    {
        const double d = x - std::floor (x + 0.5);
        if (std::abs (d) <= 0.1)
            near.push_back (d);
    }
    if (near.size() < 4)
        return 0.0;

    std::nth_element (near.begin(), near.begin() + (long) (near.size() / 2), near.end());
    return near[near.size() / 2];
}

double straightenFraction (double f, const GridInfo& info)
{
    const double r = info.ratio;

    if (info.fromSwing && r > 0.0 && r < 1.0)
    {
        auto map = [r] (double u) { return u < r ? u * 0.5 / r : (u - r) * 0.5 / (1.0 - r) + 0.5; };

        if (info.swingGrid == 16)
        {
            const double half = f < 0.5 ? 0.0 : 0.5;
            return half + 0.5 * map ((f - half) * 2.0);
        }
        return map (f);
    }

    if (info.swing8)
        return inRange (f, 0.58, 0.72) ? 0.5 : f;

    if (info.swing16)
    {
        if (inRange (f, 0.31, 0.38)) return 0.25;
        if (inRange (f, 0.81, 0.88)) return 0.75;
    }
    return f;
}
} // namespace

double straighten (double beat, const GridInfo& info, const BarMap* map)
{
    if (! std::isfinite (beat) || std::abs (beat) > 1.0e9)
        return beat;

    const double fromStart = fromBarStart (beat, map);
    const double inBar = fromStart - info.lean;
    const double base = std::floor (inBar);
    return beat - fromStart + base + straightenFraction (inBar - base, info);
}

GridInfo analyseGrid (const juce::Array<Played>& notes, int gridWanted, const Swing* swing, const BarMap* map)
{
    std::vector<double> positions, fractions, offBeatFractions;
    positions.reserve ((size_t) notes.size());
    fractions.reserve ((size_t) notes.size());
    for (const auto& n : notes)
    {
        if (! std::isfinite (n.start) || std::abs (n.start) > 1.0e9)
            continue;
        positions.push_back (fromBarStart (n.start, map));
    }

    // First look: sequenced or played.
    const int count = (int) positions.size();
    int gridded = 0;
    for (auto x : positions)
    {
        const double on96 = 96.0 * fractionOf (x);
        if (std::abs (on96 - std::floor (on96 + 0.5)) <= 0.1) ++gridded;
    }
    const bool live = count == 0 || gridded < 0.9 * count;

    // A played take is read against its own beat.
    const double lean = live ? leanOf (positions) : 0.0;
    for (auto& x : positions)
    {
        x -= lean;
        fractions.push_back (fractionOf (x));
    }

    // What a sequencer's triplets look like.
    int offBeats = 0, sixths1 = 0, thirds1 = 0, firstThirds1 = 0;

    for (auto f : fractions)
    {
        if (isOffBeat (f))
        {
            ++offBeats;
            offBeatFractions.push_back (f);
        }

        if (withinAny (f, { 1.0 / 6, 5.0 / 6 }, 0.01)) ++sixths1;
        if (within (f, 1.0 / 3, 0.01)) { ++thirds1; ++firstThirds1; }
        if (within (f, 2.0 / 3, 0.01)) ++thirds1;
    }

    // Swing and triplet evidence.
    bool tripletsSeen = false, sextupletsSeen = false, known = false;
    double r = 0.5;
    int g = 8;

    if (! live && sixths1 > 1)
    {
        sextupletsSeen = tripletsSeen = true;
    }
    else if (! live && thirds1 >= 2 && firstThirds1 >= 1)
    {
        tripletsSeen = true;
    }
    else
    {
        const auto found = searchSwing (offBeatFractions);
        if (found.found)
        {
            known = true;
            r = found.ratio;
            g = found.grid;
        }
        else if (live && swing != nullptr)
        {
            known = true;
            r = swing->ratio;
            g = swing->grid;
        }
    }

    // Second look, past the swing positions.
    int thirds2 = 0, firstThirds2 = 0, sixths2 = 0, sixteenths2 = 0, thirtySeconds2 = 0, late16 = 0, late8 = 0, straight8 = 0;
    const auto swingPositions = swungPositions (r, g);

    for (auto f : fractions)
    {
        const bool onSwing = known && withinAny (f, swingPositions, 0.03);
        if (! onSwing)
        {
            if (withinAny (f, { 1.0 / 3, 2.0 / 3 }, 0.035)) ++thirds2;
            if (within (f, 1.0 / 3, 0.035)) ++firstThirds2;
            if (withinAny (f, { 1.0 / 6, 5.0 / 6 }, 0.035)) ++sixths2;
        }

        if (withinAny (f, { 0.25, 0.75 }, 0.06)) ++sixteenths2;
        if (withinAny (f, { 0.125, 0.375, 0.625, 0.875 }, 0.04)) ++thirtySeconds2;
        if (inRange (f, 0.31, 0.38) || inRange (f, 0.81, 0.88)) ++late16;
        if (inRange (f, 0.58, 0.72)) ++late8;
        if (within (f, 0.5, 0.06)) ++straight8;
    }

    // The feel.
    GridInfo info;
    bool lateEighths = false;
    info.lean = lean;
    if (! live)
    {
        info.sextuplets = sextupletsSeen;
        info.triplets = tripletsSeen || sextupletsSeen;
    }
    else
    {
        info.sextuplets = sixths2 > 3 && sixths2 >= 0.3 * offBeats;
        info.triplets = info.sextuplets || (thirds2 > 3 && firstThirds2 >= 1 && thirds2 >= 0.25 * offBeats);
    }

    // A triplet feel is written as triplets, never as swing.
    if (info.triplets)
        known = false;

    if (known)
    {
        info.swing8 = g == 8;
        info.swing16 = g == 16;
        info.fromSwing = true;
        info.ratio = r;
        info.swingGrid = g;
    }
    else if (! info.triplets)
    {
        // Late eighths among more straight ones are a straight part played a little late, not swing.
        info.swing8 = late8 > 2 && sixteenths2 < late8 && straight8 < late8;
        lateEighths = late8 > 2 && sixteenths2 < late8 && ! info.swing8;
        info.swing16 = late16 > 2 && thirtySeconds2 < late16 && ! info.swing8;
    }

    // Third look: what is left off the eighths once the swing is taken out.
    int sixteenths3 = 0, thirtySeconds3 = 0;
    for (auto x : positions)
    {
        const double base = std::floor (x);
        const double f = fractionOf (base + straightenFraction (x - base, info));

        if (info.triplets && withinAny (f, { 1.0 / 3, 2.0 / 3 }, 0.035)) continue;
        if (info.sextuplets && (withinAny (f, { 1.0 / 6, 5.0 / 6 }, 0.035) || within (f, 0.0, 0.06))) continue;
        if (withinAny (f, { 0.0, 0.5, 1.0 }, 0.06) || (lateEighths && inRange (f, 0.58, 0.72))) continue;

        if (withinAny (f, { 0.25, 0.75 }, 0.06))
            ++sixteenths3;
        else if (withinAny (f, { 0.125, 0.375, 0.625, 0.875 }, 0.04))
            ++thirtySeconds3;
    }

    if (gridWanted == 8 || gridWanted == 16 || gridWanted == 32)
        info.grid = gridWanted;
    else if (! live)
        info.grid = thirtySeconds3 > 1 ? 32 : (sixteenths3 == 0 ? 8 : 16);
    else if (thirtySeconds3 > 1 && thirtySeconds3 >= 0.15 * offBeats)
        info.grid = 32;
    else
        info.grid = (sixteenths3 < 2 || sixteenths3 < 0.08 * offBeats) ? 8 : 16;

    return info;
}

} // namespace Rhythm

//==============================================================================
bool songFeel (const Song& song, Rhythm::Swing& out, const Rhythm::BarMap* map)
{
    const auto own = map == nullptr ? barsOf (song, {}) : Rhythm::BarMap();
    // The drum kit is the one the drum chart is written from: the first kit that has notes.
    for (int i = 0; i < song.tracks.size(); ++i)
    {
        const auto& part = song.tracks.getReference (i);
        if (part.notes.isEmpty() || ! isDrumKit (song, i))
            continue;

        const auto info = Rhythm::analyseGrid (toPlayed (part.notes), 0, nullptr, map != nullptr ? map : &own);
        if (! info.fromSwing)
            return false;

        out = { info.ratio, info.swingGrid };
        return true;
    }
    return false;
}

juce::String feelLine (const Rhythm::GridInfo& info)
{
    if (! info.swing8 && ! info.swing16)
        return {};

    juce::String line (info.swing16 ? "Swung 16ths" : "Swung 8ths");
    if (info.fromSwing)
        line << " " << middleDot() << " " << (int) std::floor (info.ratio * 100.0 + 0.5) << "%";
    return line;
}

} // namespace OstrelChart
