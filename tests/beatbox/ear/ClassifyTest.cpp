// The decision rules on measured values, the ring-out of open hi-hats and crashes, and how long an
// onset waits for its length.

#include "BeatBoxListener.h"

#include <gtest/gtest.h>

using beatbox::Listener;
using beatbox::Sound;

namespace
{
// These tests skip the audio: they write levels and measured onsets straight into a Listener, then
// call resolve, which turns finished onsets into hits with a length, a sound and a note. How far
// analysis has come is set by framesDone, so a test can hold an onset back or let it finish. The
// second argument of resolve marks the closing sweep, which also takes onsets that are still
// ringing.
constexpr int64_t kFrame = 100;

// A listener holding one measured onset at frame f whose level stays at its peak for `frames` frames
// and then falls 20 dB; 300 frames are analysed.
void addOnset (Listener& ear, int64_t f, int frames, const Listener::Pending& measured)
{
    // With the onset at frame 100 this leaves 300 frames from it on, far more than the longest
    // case of 90 needs. A test that wants fewer must set framesDone after this call.
    ear.framesDone = 400;
    auto p = measured;
    p.frame = f;
    p.peak = 0.0;
    for (int64_t k = f; k < f + frames; ++k)
        ear.level[Listener::slot (k, Listener::kHistory)] = 0.0;
    // Levels are natural logarithms of power, so 20 dB, a factor of 100, is 2 ln 10 or about 4.6.
    // That passes the 18 dB fall that ends a sound, exactly on frame f + frames.
    ear.level[Listener::slot (f + frames, Listener::kHistory)] = -2.0 * 2.302585092994046;
    ear.pending.push_back (p);
}

// One row of the rule table. Rows mostly come in pairs on either side of a limit: pitch 170 is a
// high tom and 169 a mid tom, and a hat share of 0.5 makes a hi-hat where 0.49 makes a snare.
struct Measured
{
    const char* what;
    bool table;
    std::array<double, 6> shares;
    int centroid;
    double clarity;
    int pitch;
    int frames;      // frames until the level fell 18 dB
    // For example, 36 frames of 256 samples at 44100 Hz last 0.209 s, given as 0.21. The rows with
    // 90 frames expect 0.46, which is what 80 frames come to, so the measured length stops growing
    // before 90.
    double duration; // what those frames come to, seconds to 0.01
    Sound sound;
};

class Rules : public ::testing::TestWithParam<Measured> {};
} // namespace

TEST_P (Rules, NameTheSound)
{
    const auto c = GetParam();
    Listener ear (44100.0, c.table);
    Listener::Pending p;
    p.shares = c.shares;
    p.centroid = c.centroid;
    p.clarity = c.clarity;
    p.pitch = c.pitch;
    addOnset (ear, kFrame, c.frames, p);

    std::vector<beatbox::Hit> out;
    // Not a closing sweep: the fall lies within the analysed frames, so the onset must resolve by
    // itself.
    ear.resolve (out, false);
    ASSERT_EQ (out.size(), 1u) << c.what;
    // Exact equality works because the length is rounded to hundredths; the limits, such as 0.21
    // against 0.22 s for the hi-hats, sit on those rounded values.
    EXPECT_EQ (out[0].duration, c.duration) << c.what;
    EXPECT_EQ (out[0].sound, c.sound) << c.what;
    // The note table is indexed by the value of the sound, so the two must keep the same order.
    EXPECT_EQ (out[0].note, beatbox::kGmNotes[static_cast<size_t> (c.sound)]) << c.what;
    // A hit's time counts input samples from the start of its frame: 100 hops of 256 give 25600.
    EXPECT_EQ (out[0].time, kFrame * 256) << c.what;
}

// Shares: 40-120, 120-300, 300-800, 800-2000, 2000-5000, 5000-16000 Hz.
INSTANTIATE_TEST_SUITE_P (
    Boundaries, Rules,
    ::testing::Values (
        Measured { "table 219 Hz", true, { 0.5, 0.3, 0.2, 0, 0, 0 }, 219, 0.9, 200, 20, 0.12, Sound::Kick },
        Measured { "table 220 Hz", true, { 0.5, 0.3, 0.2, 0, 0, 0 }, 220, 0.9, 200, 20, 0.12, Sound::Snare },
        Measured { "table, all hi-hat", true, { 0, 0, 0, 0, 0, 1.0 }, 8000, 0.0, 400, 80, 0.46, Sound::Snare },
        Measured { "table, a long hum", true, { 0, 0.9, 0.1, 0, 0, 0 }, 200, 0.9, 200, 80, 0.46, Sound::Kick },
        Measured { "hat share 0.5, 0.21 s", false, { 0, 0, 0, 0, 0.5, 0.5 }, 5000, 0, 400, 36, 0.21, Sound::ClosedHat },
        Measured { "hat share 0.5, 0.22 s", false, { 0, 0, 0, 0, 0.5, 0.5 }, 5000, 0, 400, 38, 0.22, Sound::OpenHat },
        Measured { "hat share 0.49", false, { 0, 0, 0, 0, 0.51, 0.49 }, 5000, 0, 400, 20, 0.12, Sound::Snare },
        Measured { "crash band 0.6, 0.29 s", false, { 0, 0, 0, 0, 0.6, 0.4 }, 4000, 0, 400, 50, 0.29, Sound::Snare },
        Measured { "crash band 0.6, 0.30 s", false, { 0, 0, 0, 0, 0.6, 0.4 }, 4000, 0, 400, 52, 0.30, Sound::Crash },
        Measured { "crash band 0.55, 0.46 s", false, { 0, 0, 0.05, 0, 0.55, 0.4 }, 4000, 0, 400, 90, 0.46, Sound::Crash },
        Measured { "crash band 0.54", false, { 0, 0, 0.06, 0, 0.54, 0.4 }, 4000, 0, 400, 90, 0.46, Sound::Snare },
        Measured { "pitch 320", false, { 0, 0.6, 0.4, 0, 0, 0 }, 300, 0.8, 320, 20, 0.12, Sound::HighTom },
        Measured { "pitch 321", false, { 0, 0.6, 0.4, 0, 0, 0 }, 300, 0.8, 321, 20, 0.12, Sound::Kick },
        Measured { "pitch 170", false, { 0, 0.6, 0.4, 0, 0, 0 }, 300, 0.8, 170, 20, 0.12, Sound::HighTom },
        Measured { "pitch 169", false, { 0, 0.6, 0.4, 0, 0, 0 }, 300, 0.8, 169, 20, 0.12, Sound::MidTom },
        Measured { "pitch 110", false, { 0, 0.6, 0.4, 0, 0, 0 }, 300, 0.8, 110, 20, 0.12, Sound::MidTom },
        Measured { "pitch 109", false, { 0, 0.6, 0.4, 0, 0, 0 }, 300, 0.8, 109, 20, 0.12, Sound::LowTom },
        Measured { "pitch 55", false, { 0.7, 0.3, 0, 0, 0, 0 }, 100, 0.8, 55, 20, 0.12, Sound::LowTom },
        Measured { "pitch 54", false, { 0.7, 0.3, 0, 0, 0, 0 }, 100, 0.8, 54, 20, 0.12, Sound::Kick },
        Measured { "unclear, 0.14 s", false, { 0.7, 0.3, 0, 0, 0, 0 }, 100, 0.49, 90, 24, 0.14, Sound::Kick },
        Measured { "unclear, 0.15 s", false, { 0.7, 0.3, 0, 0, 0, 0 }, 100, 0.49, 90, 26, 0.15, Sound::LowTom },
        Measured { "low band 0.45 alone", false, { 0, 0.45, 0.55, 0, 0, 0 }, 400, 0.8, 200, 20, 0.12, Sound::HighTom },
        Measured { "low bands 0.59", false, { 0.15, 0.44, 0.41, 0, 0, 0 }, 300, 0.8, 200, 20, 0.12, Sound::Kick },
        Measured { "low bands 0.6", false, { 0.3, 0.3, 0.4, 0, 0, 0 }, 300, 0.8, 200, 20, 0.12, Sound::HighTom },
        Measured { "centroid 449", false, { 0.3, 0.25, 0.45, 0, 0, 0 }, 449, 0.1, 400, 10, 0.06, Sound::Kick },
        Measured { "centroid 450", false, { 0.3, 0.25, 0.45, 0, 0, 0 }, 450, 0.1, 400, 10, 0.06, Sound::Snare },
        Measured { "low bands 0.54", false, { 0.3, 0.24, 0.46, 0, 0, 0 }, 300, 0.1, 400, 10, 0.06, Sound::Snare }));

TEST (RingOut, AnOpenHatDropsASnareButNotAKickInsideItsWindow)
{
    // An open hi-hat of 0.30 s keeps snares and cymbals out for 0.27 s.
    struct Case
    {
        Sound follower;
        int framesAfter;
        bool kept;
    };
    const Listener::Pending hat { 0, 0, { 0, 0, 0, 0, 0, 0.9 }, 8000, 0, 400, 0, 0 };
    // A share of 0.7 in the 2000-5000 Hz band would suit a crash, but the follower lasts at most
    // 17 frames, about 0.10 s, and so stays a snare.
    const Listener::Pending snare { 0, 0, { 0, 0, 0, 0, 0.7, 0.3 }, 3000, 0, 400, 0, 0 };
    const Listener::Pending kick { 0, 0, { 0.7, 0.3, 0, 0, 0, 0 }, 100, 0.2, 400, 0, 0 };
    for (const auto& c : { Case { Sound::Snare, 35, false }, Case { Sound::Kick, 35, true }, Case { Sound::Snare, 49, true } })
    {
        Listener ear (44100.0, false);
        addOnset (ear, kFrame, 52, hat);
        auto follower = c.follower == Sound::Snare ? snare : kick;
        follower.frame = kFrame + c.framesAfter;   // it ends where the hat ends
        // Goes in behind the hat, which keeps the pending onsets in order of time.
        ear.pending.push_back (follower);
        std::vector<beatbox::Hit> out;
        ear.resolve (out, false);
        ASSERT_FALSE (out.empty());
        EXPECT_EQ (out[0].sound, Sound::OpenHat);
        EXPECT_EQ (out.size(), c.kept ? 2u : 1u) << c.framesAfter;
        if (c.kept)
        {
            EXPECT_EQ (out[1].sound, c.follower);
        }
    }
}

TEST (Length, AnOnsetStillRingingWaitsAndTheClosingSweepTakesItsLengthSoFar)
{
    Listener ear (44100.0, false);
    Listener::Pending p;
    p.shares = { 0.6, 0.4, 0, 0, 0, 0 };
    p.centroid = 100;
    p.clarity = 0.8;
    p.pitch = 90;
    addOnset (ear, kFrame, 80, p);
    // Frame 120 is now the newest. The fall written at frame 180 is already in the ring but counts
    // as not analysed, so it must not end the sound.
    ear.framesDone = kFrame + 21;   // 20 frames on, the level has not fallen yet

    std::vector<beatbox::Hit> out;
    ear.resolve (out, false);
    EXPECT_TRUE (out.empty());
    // An onset that waits has to stay in the list, or the closing sweep would find nothing to
    // take.
    EXPECT_EQ (ear.pending.size(), 1u);

    ear.resolve (out, true);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].duration, 0.12);   // 20 frames of 256 samples at 44100 Hz
    // The length so far goes through the same rules as a finished one: a clear pitch of 90 is a
    // low tom.
    EXPECT_EQ (out[0].sound, Sound::LowTom);
    EXPECT_TRUE (ear.pending.empty());
}

TEST (Length, AnOnsetOnTheNewestFrameEndsWhereItStartsWhenTheTakeCloses)
{
    Listener ear (44100.0, false);
    addOnset (ear, kFrame, 80, {});
    // The onset's own frame is the newest, so no later frame exists to measure a length from. The
    // closing sweep must still give a hit, with length zero.
    ear.framesDone = kFrame + 1;
    std::vector<beatbox::Hit> out;
    ear.resolve (out, false);
    EXPECT_TRUE (out.empty());
    ear.resolve (out, true);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].duration, 0.0);
}

TEST (Sounds, ModesTablesAndRingSlots)
{
    EXPECT_EQ (beatbox::soundsFor (true), (std::vector<Sound> { Sound::Kick, Sound::Snare }));
    const auto& mouth = beatbox::soundsFor (false);
    ASSERT_EQ (mouth.size(), 8u);
    // The values run from 0 to 7 without gaps, which lets a sound index the note and label tables
    // directly.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (static_cast<int> (mouth[static_cast<size_t> (i)]), i);
    // The same object comes back on each call, so a caller may keep the reference.
    EXPECT_EQ (&beatbox::soundsFor (false), &mouth);
    EXPECT_EQ (beatbox::gmNote (Sound::OpenHat), 46);
    EXPECT_EQ (beatbox::gmNote (Sound::LowTom), 43);
    EXPECT_STREQ (beatbox::kSoundLabels[static_cast<size_t> (Sound::LowTom)], "FLOOR");

    // In C++ the remainder of -1 by 512 is -1, which is no valid index, so slot has to wrap
    // negative frames: -1 and -513 both land on 511.
    EXPECT_EQ (Listener::slot (-1, 512), 511u);
    EXPECT_EQ (Listener::slot (-513, 512), 511u);
    EXPECT_EQ (Listener::slot (512, 512), 0u);
}
