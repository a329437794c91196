/*
 * Checks queries on hand-built results: mapping between seconds and beats, and gathering one
 * drum's hits across tracks. Beats count quarter notes from the bar-one pulse, so earlier times
 * have negative beats. Expected values can be worked out from the literals in each test.
 */
#include "Listen.h"

#include <gtest/gtest.h>

using namespace quorbel::listen;

namespace
{

ListenResult onGrid (std::vector<double> pulses, int barOne, double quartersPerPulse)
{
    ListenResult r;
    r.beatTimes = std::move (pulses);
    r.barOneIndex = barOne;
    // Reads beatTimes because pulses has been moved from. barOne must be a valid index unless the
    // grid is empty.
    r.barOneSec = r.beatTimes.empty() ? 0.0 : r.beatTimes[static_cast<size_t> (barOne)];
    r.quartersPerPulse = quartersPerPulse;
    return r;
}

} // namespace

TEST (ResultQueries, SecondsAndBeatsMapBothWays)
{
    const auto r = onGrid ({ -1.0, -0.5, 0.0, 0.5, 1.0, 1.6, 2.2 }, 2, 1.0);
    EXPECT_EQ (secondsAtBeat (r, 0.0), 0.0);
    // Beat 3.5 falls at pulse index 2 + 3.5 = 5.5, halfway between 1.6 and 2.2.
    EXPECT_NEAR (secondsAtBeat (r, 3.5), 1.9, 1.0e-12);
    EXPECT_NEAR (secondsAtBeat (r, -3.0), -1.5, 1.0e-12); // the first interval extended backwards
    EXPECT_NEAR (secondsAtBeat (r, 6.0), 3.4, 1.0e-12);   // the last extended forwards
    for (double b : { -1.75, 0.0, 0.3, 2.5, 3.99 })
        EXPECT_NEAR (beatAtSeconds (r, secondsAtBeat (r, b)), b, 1.0e-12) << b;

    const auto sixEight = onGrid ({ 0.0, 0.9, 1.8, 2.7 }, 1, 1.5);
    // A pulse spans 1.5 quarters here, so beat 1.5 is one pulse after bar one at 0.9.
    EXPECT_EQ (secondsAtBeat (sixEight, 1.5), 1.8);
    EXPECT_NEAR (beatAtSeconds (sixEight, 0.0), -1.5, 1.0e-12);

    // A single pulse has no interval to extend, and zero quarters per pulse cannot be divided by;
    // both give 0.0.
    EXPECT_EQ (secondsAtBeat (onGrid ({ 3.0 }, 0, 1.0), 2.0), 0.0);
    EXPECT_EQ (secondsAtBeat (onGrid ({ 0.0, 1.0 }, 0, 0.0), 2.0), 0.0);
}

TEST (ResultQueries, HitsOfOneDrumMergeDrumTracksByStart)
{
    ListenResult r;
    const auto hit = [] (int pitch, double beat)
    {
        Note n;
        n.pitch = pitch;
        n.startBeat = beat;
        return n;
    };
    Part kit1 { "DRUMS", 9, true, { hit (36, 0.0), hit (38, 1.0), hit (38, 3.0) } };
    Part bass { "BASS", 1, false, { hit (38, 0.5) } };
    Part kit2 { "DRUMS 2", 9, true, { hit (38, 1.0), hit (38, 2.0) } };
    r.tracks = { kit1, bass, kit2 };
    const auto snares = hitsOf (r, KitPiece::Snare);
    std::vector<double> beats;
    for (const auto& n : snares)
        beats.push_back (n.startBeat);
    // Both hits at 1.0 are kept, while the bass note at 0.5 is left out despite its matching
    // pitch.
    EXPECT_EQ (beats, (std::vector<double> { 1.0, 1.0, 2.0, 3.0 }));
    EXPECT_EQ (hitsOf (r, KitPiece::Kick).size(), 1u);
    EXPECT_TRUE (hitsOf (r, KitPiece::Hat).empty());
}
