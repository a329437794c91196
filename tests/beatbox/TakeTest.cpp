// Whole takes made in code, with the play-in synth's click in the room or in headphones: the take's
// part must hold exactly the notes the player meant, each on its sixteenth.

#include "ClickTake.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace
{
// Each case renders a seeded performance, plays it into a BeatBoxTake and compares what the take
// placed with what the score asked for, both as sets of sixteenth and pitch. One set of settings
// and one rate feed the plan and the take, so both count bars and samples alike. Cases are filled
// by position, so the order of these fields matters to the list at the end.
struct TakeCase
{
    double rate;
    bool table;
    const char* meter;
    double bpm;
    int countInBars;
    bool speakers;
    uint32_t seed;
};

// Googletest finds this by argument-dependent lookup and prints a failing case with it, so it must
// stay in the namespace of TakeCase.
std::ostream& operator<< (std::ostream& os, const TakeCase& c)
{
    return os << c.rate << " Hz " << (c.table ? "TABLE " : "BEAT BOX ") << c.meter << " at " << c.bpm << ", "
              << c.countInBars << " bar(s) in, " << (c.speakers ? "speakers" : "headphones") << ", seed " << c.seed;
}

BeatBoxTake::Settings settingsOf (const TakeCase& c)
{
    BeatBoxTake::Settings s;
    s.mode = c.table ? BeatBoxTake::Settings::table : BeatBoxTake::Settings::beatBox;
    s.bpm = c.bpm;
    s.meter = c.meter;
    s.countInBars = c.countInBars;
    return s;
}

// Goes to both planFor and run, which have to assume the same delay.
constexpr double kRoundTrip = 0.012;

// What the take heard, for a failing case.
std::string heard (const BeatBoxTake& take, const clicktake::Made& made)
{
    std::ostringstream os;
    os << "scored:";
    for (const auto& h : made.score)
        os << " " << h.sixteenth << ":" << takemaker::voiceName (h.voice);
    os << "\nplaced:";
    for (const auto& n : take.part ("x").notes)
        os << " " << n.startBeat * 4 << ":" << n.pitch;
    return os.str();
}

using Notes = std::set<std::pair<int, int>>;

// A set ignores order and counts equal pairs once, so the comparison is about which notes exist,
// not how they are listed.
Notes scoredNotes (const clicktake::Made& made)
{
    Notes notes;
    for (const auto& h : made.score)
        notes.insert ({ h.sixteenth, h.note });
    return notes;
}

// Four sixteenths make a beat, so a start of 0.75 is sixteenth 3. Rounding keeps a start a hair
// below 0.75 on 3, where a bare cast would give 2.
Notes placedNotes (const BeatBoxTake& take)
{
    Notes notes;
    for (const auto& n : take.part ("x").notes)
        notes.insert ({ static_cast<int> (std::lround (n.startBeat * 4)), n.pitch });
    return notes;
}

class Take : public ::testing::TestWithParam<TakeCase> {};
} // namespace

TEST_P (Take, HoldsExactlyTheScoredNotes)
{
    const auto c = GetParam();
    const auto settings = settingsOf (c);
    const auto plan = clicktake::planFor (settings, c.rate, c.seed, c.speakers, kRoundTrip);
    const auto made = clicktake::make (plan, c.speakers);

    BeatBoxTake take (settings, c.rate);
    clicktake::run (take, made.samples, plan.zero, kRoundTrip);

    // Two empty sets would compare equal, so a score without hits must stop the test here.
    ASSERT_FALSE (made.score.empty());
    EXPECT_EQ (placedNotes (take), scoredNotes (made)) << heard (take, made);
    // Only a take played over speakers has the click in its samples, so only there may a delay be
    // measured.
    EXPECT_EQ (take.listener.clickOffset.has_value(), c.speakers);
    for (const auto& n : take.notes)
    {
        EXPECT_EQ (n.velocity, 100);
        EXPECT_EQ (n.lengthBeats, 0.25);
        if (c.table)
        {
            EXPECT_TRUE (n.pitch == 36 || n.pitch == 38) << n.pitch;
        }
    }
}

// Both modes meet all four meters, with speakers and with headphones; 96 kHz is tried for the beat
// box alone.
INSTANTIATE_TEST_SUITE_P (
    BeatBox, Take,
    ::testing::Values (TakeCase { 44100, false, "4/4", 90, 1, true, 1 }, TakeCase { 48000, false, "4/4", 100, 2, true, 2 },
                       TakeCase { 44100, false, "3/4", 96, 1, false, 3 }, TakeCase { 48000, false, "6/8", 60, 1, true, 4 },
                       TakeCase { 44100, false, "7/8", 180, 2, true, 5 }, TakeCase { 48000, false, "7/8", 160, 1, false, 6 },
                       TakeCase { 44100, true, "4/4", 90, 2, true, 7 }, TakeCase { 48000, true, "3/4", 110, 1, true, 8 },
                       TakeCase { 44100, true, "6/8", 70, 2, false, 9 }, TakeCase { 48000, true, "7/8", 190, 1, false, 10 },
                       TakeCase { 96000, false, "4/4", 90, 1, true, 11 }));
