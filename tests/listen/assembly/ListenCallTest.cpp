/*
 * Runs the one-call path from rendered drum audio to assembled tracks, checking first how a run
 * that yields nothing reports why, then what a full run hears.
 */
#include "Listen.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

using namespace quorbel::listen;

TEST (OneCallListening, StopsAndFailuresComeBackInTheResult)
{
    const auto truth = listentest::makeGroove ({ 100.0, 4, 2, 0.5, 0.0, 0, 4 });
    const std::vector<Input> inputs { { listentest::render (truth.events, truth.seconds), Kind::Drums, "Kit.wav" } };
    // The callback answers true at once, so the run must end as cancelled, not merely failed.
    const auto stopped = listen (inputs, {}, {}, [] { return true; }, {});
    EXPECT_FALSE (stopped.ok);
    EXPECT_TRUE (stopped.cancelled);
    EXPECT_EQ (stopped.error, "cancelled");

    // No inputs is a failure with its own message, and cancelled stays false so callers can tell
    // the two apart.
    const auto nothing = listen ({}, {}, {}, {}, {});
    EXPECT_FALSE (nothing.ok);
    EXPECT_FALSE (nothing.cancelled);
    EXPECT_EQ (nothing.error, "Nothing to hear.");
}

TEST (OneCallListening, HearsAndAssemblesADrumKit)
{
    const auto truth = listentest::makeGroove ({ 100.0, 4, 2, 0.5, 0.0, 0, 8 });
    const std::vector<Input> inputs { { listentest::render (truth.events, truth.seconds), Kind::Auto, "Kit.wav" } };
    ListenOptions o;
    o.kinds = { Kind::Drums, Kind::Bass, Kind::Keys }; // entries beyond the inputs are ignored
    const auto r = listen (inputs, o, {}, {}, {});
    ASSERT_TRUE (r.ok) << r.error;
    // ASSERT, not EXPECT: tracks[0] is read next and must exist.
    ASSERT_EQ (r.tracks.size(), 1u);
    EXPECT_TRUE (r.tracks[0].isDrums);
    EXPECT_NEAR (r.bpm, 100.0, 1.0);
    std::vector<double> kicks;
    for (const auto& n : hitsOf (r, KitPiece::Kick))
        kicks.push_back (n.startSec);
    // An F-measure drops for missed kicks and for invented ones alike.
    EXPECT_GE (listentest::fMeasure (listentest::timesOf (truth.events, 36), kicks, 0.05), 0.9);
}
