/*
 * Judges the feel by where notes start within their beat. Exact triplets are looked for first,
 * then swung grids are fitted to the off-beats, then loose triplets are sought among the notes the
 * fitted grid leaves unexplained, and plain counts decide last. The first test that succeeds
 * returns, so the order of the tests is part of the result.
 */
#include "Swing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace quorbel::listen::detail
{

namespace
{

using Points = std::array<double, 5>;

// Rounding down keeps the position from 0 up to 1 for notes before beat zero too: -0.25 gives
// 0.75.
double positionInBeat (const Note& n)
{
    return n.startBeat - std::floor (n.startBeat);
}

bool near (double x, std::initializer_list<double> points, double tolerance)
{
    return std::any_of (points.begin(), points.end(), [x, tolerance] (double p) { return std::abs (x - p) <= tolerance; });
}

// Sums squared distances to the nearest grid point. Each is capped at 0.0036, the square of 0.06,
// so that a few stray notes cannot outweigh the rest.
double error (const std::vector<double>& positions, const Points& grid)
{
    double sum = 0.0;
    for (double x : positions)
    {
        double nearest = 1.0;
        for (double p : grid)
            nearest = std::min (nearest, std::abs (x - p));
        sum += std::min (0.0036, nearest * nearest);
    }
    return sum;
}

// The second eighth falls at r, and each part is halved: r = 2/3 gives 0, 1/3, 2/3, 5/6, 1. The
// sixteenth grid below swings inside each half beat instead: 0, 1/3, 1/2, 5/6, 1.
Points eighthSwing (double r)    { return { 0.0, r / 2.0, r, (1.0 + r) / 2.0, 1.0 }; }
Points sixteenthSwing (double r) { return { 0.0, r / 2.0, 0.5, 0.5 + r / 2.0, 1.0 }; }

} // namespace

Swing swingOf (const std::vector<Note>& notes)
{
    Swing swing;
    const double third = 1.0 / 3.0, twoThirds = 2.0 / 3.0, sixth = 1.0 / 6.0, fiveSixths = 5.0 / 6.0;

    int thirds = 0, firstThirds = 0, sixths = 0, onGrid = 0;
    std::vector<double> offBeats;
    for (const auto& n : notes)
    {
        const double x = positionInBeat (n);
        thirds += near (x, { third, twoThirds }, 0.01);
        firstThirds += near (x, { third }, 0.01);
        sixths += near (x, { sixth, fiveSixths }, 0.01);
        // Notes close to a beat fit every grid and would say nothing about swing.
        if (std::abs (x) > 0.04 && std::abs (x - 1.0) > 0.04)
            offBeats.push_back (x);
        // Counts notes within a tenth of a step of 96 to the beat, where sixteenths, sixths and
        // thirds all fall on whole steps (24, 16 and 32).
        onGrid += std::abs (x * 96.0 - std::round (x * 96.0)) <= 0.1;
    }
    const bool gridLocked = onGrid >= 0.9 * static_cast<double> (notes.size());
    // Two thirds alone may be a swung eighth, so thirds count as triplets only with a note on the
    // first third.
    if (gridLocked && (sixths >= 2 || (thirds >= 2 && firstThirds >= 1)))
    {
        swing.triplets = true;
        return swing;
    }

    bool measured = false;
    double ratio = 0.5;
    int level = 0;
    if (offBeats.size() >= 8)
    {
        // A swung grid must bring the error below 0.6 of the straight one: 0.010 straight needs
        // less than 0.006. Exactly straight notes give 0, which nothing can beat.
        const double straight = 0.6 * error (offBeats, { 0.0, 0.25, 0.5, 0.75, 1.0 });
        double best = 0.0;
        bool first = true;
        // The small addition keeps rounding in the repeated steps from dropping the last ratio,
        // 0.72.
        for (double r = 0.53; r <= 0.72 + 1.0e-9; r += 0.005)
        {
            const double e = error (offBeats, eighthSwing (r));
            if (first || e < best)
            {
                best = e;
                ratio = r;
                level = 8;
                first = false;
            }
        }
        for (double r = 0.53; r <= 0.72 + 1.0e-9; r += 0.005)
        {
            const double e = error (offBeats, sixteenthSwing (r));
            // On a tie the eighth grid found above stays.
            if (e < best)
            {
                best = e;
                ratio = r;
                level = 16;
            }
        }
        measured = best < straight;
    }

    const Points winning = level == 16 ? sixteenthSwing (ratio) : eighthSwing (ratio);
    int tripletThirds = 0, tripletFirstThirds = 0, tripletSixths = 0;
    int sixteenthOffBeats = 0, lateEighths = 0, straightThirtySeconds = 0, lateSixteenths = 0;
    for (const auto& n : notes)
    {
        const double x = positionInBeat (n);
        // Notes the measured swing explains are no evidence of triplets: eighths swung at 0.66
        // have grid points at 0.33 and 0.66, which would otherwise pass for thirds.
        if (! (measured && near (x, { winning[0], winning[1], winning[2], winning[3], winning[4] }, 0.03)))
        {
            tripletThirds += near (x, { third, twoThirds }, 0.035);
            tripletFirstThirds += near (x, { third }, 0.035);
            tripletSixths += near (x, { sixth, fiveSixths }, 0.035);
        }
        sixteenthOffBeats += near (x, { 0.25, 0.75 }, 0.06);
        // The windows may overlap: a note at 0.70 counts both as a late eighth and as a sixteenth
        // off-beat.
        lateEighths += x >= 0.58 && x <= 0.72;
        straightThirtySeconds += near (x, { 0.125, 0.375, 0.625, 0.875 }, 0.04);
        lateSixteenths += (x >= 0.31 && x <= 0.38) || (x >= 0.81 && x <= 0.88);
    }

    // Grid-locked notes have already had the stricter test. Of 20 off-beats here, 6 near the
    // sixths are enough, or 5 near the thirds with at least one on the first.
    if (! gridLocked)
    {
        const auto offBeatCount = static_cast<double> (offBeats.size());
        if (tripletSixths >= 4 && tripletSixths >= 0.3 * offBeatCount)
        {
            swing.triplets = true;
            return swing;
        }
        if (tripletThirds > 3 && tripletFirstThirds > 0 && tripletThirds >= 0.25 * offBeatCount)
        {
            swing.triplets = true;
            return swing;
        }
    }
    if (measured)
    {
        swing.swung8 = level == 8;
        swing.swung16 = level == 16;
        swing.measured = true;
        swing.ratio = ratio;
        swing.level = level;
        return swing;
    }
    // Without a measured ratio, at least three late notes must outnumber their straight rivals.
    // Eighths take precedence, so both flags are never set together.
    swing.swung8 = lateEighths > sixteenthOffBeats && lateEighths > 2;
    swing.swung16 = ! swing.swung8 && lateSixteenths > straightThirtySeconds && lateSixteenths > 2;
    return swing;
}

} // namespace quorbel::listen::detail
