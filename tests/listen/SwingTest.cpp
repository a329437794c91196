#include "Swing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorbel::listen;
using namespace quorbel::listen::detail;

namespace
{

// Notes at the given positions in the beat, one beat after another.
std::vector<Note> at (const std::vector<double>& positions, int beats)
{
    std::vector<Note> notes;
    for (int b = 0; b < beats; ++b)
        for (double x : positions)
        {
            Note n;
            n.startBeat = b + x;
            notes.push_back (n);
        }
    return notes;
}

} // namespace

TEST (Swing, NoNotesIsStraight)
{
    const auto s = swingOf ({});
    EXPECT_FALSE (s.swung8 || s.swung16 || s.triplets || s.measured);
    EXPECT_EQ (s.ratio, 0.5);
    EXPECT_EQ (s.level, 0);
}

TEST (Swing, SwungEighthsAreMeasured)
{
    // Played off-beats at 0.66 of the beat (not locked to a grid): swung eighths of ratio 0.66.
    for (double r : { 0.66, 0.58, 0.7 })
    {
        const auto s = swingOf (at ({ 0.0, r }, 16));
        EXPECT_TRUE (s.swung8) << r;
        EXPECT_FALSE (s.swung16 || s.triplets);
        EXPECT_TRUE (s.measured);
        EXPECT_NEAR (s.ratio, r, 0.0025);
        EXPECT_EQ (s.level, 8);
    }
}

TEST (Swing, SwungSixteenthsAreMeasured)
{
    const double r = 0.62;
    const auto s = swingOf (at ({ 0.0, r / 2.0, 0.5, 0.5 + r / 2.0 }, 8));
    EXPECT_TRUE (s.swung16);
    EXPECT_FALSE (s.swung8);
    EXPECT_TRUE (s.measured);
    EXPECT_EQ (s.level, 16);
    EXPECT_NEAR (s.ratio, r, 0.0025);
}

TEST (Swing, SevenOffBeatsAreCountedButNotMeasured)
{
    const auto s = swingOf (at ({ 0.0, 0.66 }, 7));
    EXPECT_FALSE (s.measured);
    EXPECT_TRUE (s.swung8);
    EXPECT_EQ (s.ratio, 0.5);
    EXPECT_EQ (s.level, 0);
}

TEST (Swing, GridLockedSixteenthsAreStraight)
{
    const auto s = swingOf (at ({ 0.0, 0.25, 0.5, 0.75 }, 8));
    EXPECT_FALSE (s.measured || s.swung8 || s.swung16 || s.triplets);
}

TEST (Swing, TripletFeels)
{
    // Grid-locked notes with two at 1/6 of the beat settle at once.
    auto locked = at ({ 0.0, 0.5 }, 8);
    for (double x : { 2.0 + 1.0 / 6.0, 5.0 + 1.0 / 6.0 })
    {
        Note n;
        n.startBeat = std::round (x * 96.0) / 96.0;
        locked.push_back (n);
    }
    const auto t = swingOf (locked);
    EXPECT_TRUE (t.triplets);
    EXPECT_FALSE (t.measured || t.swung8);

    // Played shuffle eighths on the last triplet of each beat: the two-to-one swing.
    const auto played = swingOf (at ({ 0.003, 2.0 / 3.0 - 0.004 }, 12));
    EXPECT_TRUE (played.swung8);
    EXPECT_TRUE (played.measured);
    EXPECT_NEAR (played.ratio, 2.0 / 3.0, 0.0051);
}
