// The click in the room: its bleed is never a note, hits on the beat are kept, and a click too faint to
// locate leaves the take on the device's round-trip figure.

#include "ClickTake.h"

#include <gtest/gtest.h>

namespace
{
BeatBoxTake::Settings fourFour (int bars)
{
    BeatBoxTake::Settings s;
    s.bpm = 90;
    s.countInBars = bars;
    return s;
}

// The plan's hits replaced by the given sounds on the given sixteenths.
clicktake::Made withHits (takemaker::Plan plan, const std::vector<std::pair<int, takemaker::Voice>>& hits, double clickDb)
{
    clicktake::Made made { plan, {}, {} };
    for (const auto& [sixteenth, voice] : hits)
        made.score.push_back ({ sixteenth, takemaker::meantNote (voice), voice, takemaker::sixteenthTime (plan, sixteenth) });
    made.samples = takemaker::renderHits (plan, made.score);
    clicktake::addClick (made.samples, plan, 0.025, clickDb);
    return made;
}

std::set<std::pair<int, int>> notesOf (const BeatBoxTake& take)
{
    std::set<std::pair<int, int>> notes;
    for (const auto& n : take.notes)
        notes.insert ({ static_cast<int> (std::lround (n.startBeat * 4)), n.pitch });
    return notes;
}
} // namespace

TEST (Click, BleedAloneForEightBarsGivesNoNote)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        auto plan = clicktake::planFor (fourFour (1), rate, 1, true, 0.0);
        plan.bars = 8;
        const auto made = withHits (plan, {}, -12.0);

        BeatBoxTake take (fourFour (1), rate);
        clicktake::run (take, made.samples, plan.zero, 0.0);
        ASSERT_TRUE (take.listener.clickOffset.has_value()) << rate;
        EXPECT_TRUE (take.notes.isEmpty()) << rate << ": " << take.notes.size() << " notes";
    }
}

TEST (Click, HitsOnTheBeatWithTheBleedAreKept)
{
    using V = takemaker::Voice;
    auto plan = clicktake::planFor (fourFour (2), 48000, 1, true, 0.0);
    plan.bars = 2;
    const auto made = withHits (plan, { { 0, V::Kick }, { 4, V::Snare }, { 8, V::Kick }, { 12, V::Snare }, { 16, V::ClosedHat },
                                        { 20, V::HighTom }, { 24, V::MidTom }, { 28, V::LowTom } },
                                -12.0);
    BeatBoxTake take (fourFour (2), 48000);
    clicktake::run (take, made.samples, plan.zero, 0.0);
    ASSERT_TRUE (take.listener.clickOffset.has_value());
    EXPECT_EQ (notesOf (take), (std::set<std::pair<int, int>> { { 0, 36 }, { 4, 38 }, { 8, 36 }, { 12, 38 }, { 16, 42 },
                                                               { 20, 50 }, { 24, 47 }, { 28, 43 } }));
}

TEST (Click, AFaintClickLeavesTheDelayToTheRoundTrip)
{
    // The click 50 dB under its speaker level stands only a few dB over the noise in its own bins. The
    // hits land a round trip of 150 ms after their beats, most of a sixteenth at 90: only the round trip
    // puts them back.
    using V = takemaker::Voice;
    const double roundTrip = 0.15;
    auto plan = clicktake::planFor (fourFour (1), 44100, 1, false, roundTrip);
    plan.bars = 2;
    const auto made = withHits (plan, { { 0, V::Kick }, { 6, V::Snare }, { 12, V::Kick }, { 22, V::Snare } }, -62.0);

    BeatBoxTake take (fourFour (1), 44100);
    clicktake::run (take, made.samples, plan.zero, roundTrip);
    EXPECT_FALSE (take.listener.clickOffset.has_value());
    EXPECT_TRUE (take.listener.clickOffsets.empty());
    EXPECT_FALSE (take.listener.clickTemplate[0].has_value() || take.listener.clickTemplate[1].has_value());
    EXPECT_EQ (notesOf (take), (std::set<std::pair<int, int>> { { 0, 36 }, { 6, 38 }, { 12, 36 }, { 22, 38 } }));
}

TEST (Click, AClickArrivingLateInItsWindowIsStillLocated)
{
    // A wireless speaker 250 ms late: the click is found near the end of its 0.3 s search and the hits
    // still land on their sixteenths.
    using V = takemaker::Voice;
    auto plan = clicktake::planFor (fourFour (1), 44100, 3, true, 0.0);
    plan.bars = 2;
    plan.delay = 0.25;
    clicktake::Made made { plan, {}, {} };
    for (const auto& [sixteenth, voice] : std::vector<std::pair<int, V>> { { 0, V::Kick }, { 4, V::Snare }, { 10, V::HighTom }, { 16, V::Kick } })
        made.score.push_back ({ sixteenth, takemaker::meantNote (voice), voice, takemaker::sixteenthTime (plan, sixteenth) });
    made.samples = takemaker::renderHits (plan, made.score);
    clicktake::addClick (made.samples, plan, 0.25, -12.0);

    BeatBoxTake take (fourFour (1), 44100);
    clicktake::run (take, made.samples, plan.zero, 0.0);

    // Located at the start of a frame that holds the click's onset.
    ASSERT_TRUE (take.listener.clickOffset.has_value());
    EXPECT_GE (*take.listener.clickOffset, 0.25 - 1024.0 / 44100.0);
    EXPECT_LE (*take.listener.clickOffset, 0.25);
    EXPECT_EQ (take.listener.clickOffsets.size(), 4u);
    ASSERT_TRUE (take.listener.clickTemplate[0].has_value() && take.listener.clickTemplate[1].has_value());
    EXPECT_EQ (take.listener.clickTemplate[0]->count, 1);
    EXPECT_EQ (take.listener.clickTemplate[1]->count, 3);
    EXPECT_EQ (notesOf (take), (std::set<std::pair<int, int>> { { 0, 36 }, { 4, 38 }, { 10, 50 }, { 16, 36 } }));
}
