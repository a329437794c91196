// The onset test on prepared curves: spacing, ties and the click gate.

#include "BeatBoxListener.h"

#include <gtest/gtest.h>

#include <limits>

using beatbox::Listener;

namespace
{
// 400 frames analysed, no floor yet and a quiet mean; each given frame a clear onset: novelty 10 over
// nothing, and every band 5 over its past.
void prime (Listener& ear, const std::vector<int64_t>& onsets)
{
    ear.framesDone = 400;
    ear.noveltyCount = 1;
    std::fill (ear.floorCurve.begin(), ear.floorCurve.end(), -std::numeric_limits<double>::infinity());
    for (const auto f : onsets)
    {
        ear.novelty[Listener::slot (f, Listener::kHistory)] = 10.0;
        for (int64_t k = f; k <= f + 2; ++k)
        {
            ear.level[Listener::slot (k, Listener::kHistory)] = 5.0;
            for (auto& band : ear.bandLevel)
                band[Listener::slot (k, Listener::kHistory)] = 5.0;
        }
    }
}
} // namespace

TEST (Onsets, TenFramesApartBothCountNineApartOnlyTheFirst)
{
    for (const int apart : { 9, 10 })
    {
        Listener ear (44100.0, false);
        prime (ear, { 100, 100 + apart });
        ear.testOnset (100, ear.framesDone);
        ear.testOnset (100 + apart, ear.framesDone);
        EXPECT_EQ (ear.pending.size(), apart == 10 ? 2u : 1u) << apart;
        EXPECT_EQ (ear.pending.front().frame, 100);
    }
}

TEST (Onsets, ANoveltyEqualToItsNeighbourStillPeaks)
{
    Listener ear (44100.0, false);
    prime (ear, { 100 });
    ear.novelty[101] = 10.0;
    ear.testOnset (100, ear.framesDone);
    ASSERT_EQ (ear.pending.size(), 1u);
    EXPECT_EQ (ear.lastOnset, 100);
}

TEST (Onsets, NearABeatOnlyWhatStandsOutAboveTheClickIsKept)
{
    // Beats every 100 frames from frame 0; frame 200 is beat 2 of 4 (a plain click), frame 400 a bar's
    // first beat. The onset's bands peak at 5; it must reach the click's peak plus 6 dB (1.38).
    struct Case
    {
        const char* what;
        int64_t frame;
        std::array<double, 3> accented, plain;
        bool kept;
    };
    constexpr double none = -std::numeric_limits<double>::infinity();
    for (const auto& c : { Case { "plain click at 4", 200, { 0, 0, 0 }, { 4, 4, 4 }, false },
                           Case { "plain click at 3.6", 200, { 9, 9, 9 }, { 3.6, 9, 9 }, true },
                           Case { "plain click unknown, accented at 4", 200, { 4, 4, 4 }, { none, none, none }, false },
                           Case { "plain click unknown, accented at 3", 200, { 3, 3, 3 }, { none, none, none }, true },
                           Case { "between beats", 150, { 9, 9, 9 }, { 9, 9, 9 }, true },
                           Case { "4 frames from a beat", 204, { 9, 9, 9 }, { 9, 9, 9 }, false },
                           Case { "5 frames from a beat", 205, { 9, 9, 9 }, { 9, 9, 9 }, true } })
    {
        Listener ear (44100.0, false);
        prime (ear, { c.frame });
        ear.openGate (0.0, 100.0 * Listener::kHop, 4);
        ear.clickOffset = 0.0;
        ear.clickBandPeak = { c.accented, c.plain };
        ear.testOnset (c.frame, ear.framesDone);
        EXPECT_EQ (ear.pending.size(), c.kept ? 1u : 0u) << c.what;
    }

    Listener ear (44100.0, false);
    ear.openGate (0.0, 100.0 * Listener::kHop, 4);
    EXPECT_EQ (ear.nearClick (400), 0) << "no delay measured yet";
    ear.clickOffset = 0.0;
    EXPECT_EQ (ear.nearClick (400), 1);
    EXPECT_EQ (ear.nearClick (-400), 1);
    EXPECT_EQ (ear.nearClick (-100), 2);
    EXPECT_EQ (ear.nearClick (300), 2);
}
