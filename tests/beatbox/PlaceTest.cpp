// Hits on the grid: the nearest sixteenth from the click's zero and the delay, count-in hits dropped,
// one note per sound per sixteenth; the bar counter, the part and song made from a take, and the
// listed meter of a song.

#include "BeatBoxTake.h"

#include <gtest/gtest.h>

namespace
{
BeatBoxTake::Settings settings (const char* meter, double bpm, int countInBars, bool table = false)
{
    BeatBoxTake::Settings s;
    s.mode = table ? BeatBoxTake::Settings::table : BeatBoxTake::Settings::beatBox;
    s.meter = meter;
    s.bpm = bpm;
    s.countInBars = countInBars;
    return s;
}

// Turns stream seconds into a hit at the nearest sample. The seconds count from the stream's
// start, so callers add the click's zero, the count-in and the delay themselves.
beatbox::Hit hitAt (double seconds, double rate, beatbox::Sound sound)
{
    beatbox::Hit h;
    h.time = static_cast<int64_t> (std::llround (seconds * rate));
    h.sound = sound;
    h.note = beatbox::gmNote (sound);
    return h;
}

struct PlaceCase
{
    const char* what;
    const char* meter;
    double bpm;
    int countInBars;
    double latency;          // the source's round trip
    double measured;         // the click's measured delay, below 0 when none
    double secondsAfterBar1; // where the hit sounds, before any delay
    int sixteenth;           // -1: dropped
};

class Place : public ::testing::TestWithParam<PlaceCase> {};
} // namespace

TEST_P (Place, NearestSixteenthFromBarOne)
{
    const auto c = GetParam();
    const double rate = 48000, zero = 1000.5;
    BeatBoxTake take (settings (c.meter, c.bpm, c.countInBars), rate);
    take.latency = c.latency;
    take.clickStarted (zero);
    if (c.measured >= 0)
        take.listener.clickOffset = c.measured;

    // Mirrors the rule under test: a measured delay replaces the round trip and is not added to
    // it. In the case with 0.2 and 0.01, subtracting the round trip would leave 0.31 s, which is
    // sixteenth 2 at 120, not 4.
    const double delay = c.measured >= 0 ? c.measured : c.latency;
    const double bar1 = zero / rate + take.countInPulses() * 60.0 / c.bpm;
    take.place (hitAt (bar1 + delay + c.secondsAfterBar1, rate, beatbox::Sound::Kick));

    if (c.sixteenth < 0)
    {
        EXPECT_TRUE (take.notes.isEmpty()) << c.what;
        EXPECT_FALSE (take.changed) << c.what;
    }
    else
    {
        ASSERT_EQ (take.notes.size(), 1) << c.what;
        // startBeat is in quarters whatever the meter's pulse, so sixteenth 6 is beat 1.5.
        EXPECT_EQ (take.notes[0].startBeat, c.sixteenth * 0.25) << c.what;
        EXPECT_EQ (take.notes[0].pitch, 36);
        EXPECT_TRUE (take.changed);
    }
    EXPECT_EQ (take.fresh, std::vector<beatbox::Sound> { beatbox::Sound::Kick }) << "the strip lights even for a dropped hit";
}

// The limits follow from the length of a sixteenth. At 4/4 and 120 it is 125 ms, so 62 ms late
// still rounds to 0 and 63 ms rounds to 1. At 90 it is 166.7 ms, so 20 ms early rounds to 0, while
// 160 ms early rounds to -1 and is dropped. A 6/8 pulse is a dotted quarter of six sixteenths, one
// second at 60; a 7/8 pulse is an eighth, so three of them make sixteenth 6.
INSTANTIATE_TEST_SUITE_P (
    Grid, Place,
    ::testing::Values (PlaceCase { "6/8 at 60, 1 s in: beat 1.5", "6/8", 60, 1, 0, -1, 1.0, 6 },
                       PlaceCase { "6/8 at 60, two bars in", "6/8", 60, 2, 0, -1, 1.0, 6 },
                       PlaceCase { "20 ms early lands on bar 1", "4/4", 90, 1, 0, -1, -0.02, 0 },
                       PlaceCase { "a whole sixteenth early is count-in", "4/4", 90, 1, 0, -1, -0.16, -1 },
                       PlaceCase { "the last count-in beat", "4/4", 90, 2, 0, -1, -0.667, -1 },
                       PlaceCase { "beat 2 of 4/4 at 120", "4/4", 120, 1, 0, -1, 0.5, 4 },
                       PlaceCase { "a round trip of 30 ms", "4/4", 120, 1, 0.03, -1, 0.5, 4 },
                       PlaceCase { "the measured delay wins over the round trip", "4/4", 120, 1, 0.2, 0.01, 0.5, 4 },
                       PlaceCase { "just under half a sixteenth late", "4/4", 120, 1, 0, -1, 0.062, 0 },
                       PlaceCase { "just over half a sixteenth late", "4/4", 120, 1, 0, -1, 0.063, 1 },
                       PlaceCase { "7/8 at 210: eighth pulses", "7/8", 210, 1, 0, -1, 60.0 / 210 * 3, 6 },
                       PlaceCase { "an unlisted meter is 4/4", "11/8", 120, 1, 0, -1, 2.0, 16 }));

TEST (Place, OneNotePerSoundPerSixteenthAndNothingBeforeTheClick)
{
    const double rate = 44100;
    BeatBoxTake take (settings ("4/4", 120, 1), rate);
    // Without a click zero there is no grid, so the hit is ignored entirely: unlike a count-in
    // hit, it doesn't even enter fresh.
    take.place (hitAt (5.0, rate, beatbox::Sound::Kick));
    EXPECT_TRUE (take.notes.isEmpty());
    EXPECT_TRUE (take.fresh.empty());
    EXPECT_EQ (take.bar(), 0);

    take.clickStarted (0.0);
    take.clickStarted (rate);   // later calls change nothing
    EXPECT_EQ (*take.anchor, 0.0);
    // One count-in bar gives four clicks, 22050 samples apart at 120, with the accent on the
    // first. The assert stops the test before the indexing below if the list is short.
    ASSERT_EQ (take.listener.clicks.size(), 4u);
    EXPECT_TRUE (take.listener.clicks[0].accent);
    EXPECT_FALSE (take.listener.clicks[1].accent);
    EXPECT_EQ (take.listener.clicks[3].time, 3 * 22050.0);
    EXPECT_TRUE (take.listener.gateOn);
    EXPECT_EQ (take.listener.beatsPerBar, 4);

    // Bar 1 starts at 2 s: a kick, a second kick 10 ms later, a snare with it; then a snare on beat 2.
    take.place (hitAt (3.0, rate, beatbox::Sound::Snare));
    take.place (hitAt (2.0, rate, beatbox::Sound::Kick));
    take.place (hitAt (2.01, rate, beatbox::Sound::Kick));
    take.place (hitAt (2.0, rate, beatbox::Sound::Snare));
    take.place (hitAt (2.5, rate, beatbox::Sound::Snare));
    // Five hits make four notes: at 120 a sixteenth is 125 ms, so the kick at 2.01 s rounds to the
    // same sixteenth as the one at 2.0 s. The snare there stays, being another sound.
    ASSERT_EQ (take.notes.size(), 4);
    EXPECT_EQ (take.notes[0].startBeat, 2.0) << "placing order kept";

    // part sorts by time while take.notes keeps the order of placing, so the snare at beat 2,
    // placed first, comes out last.
    const auto part = take.part ("Groove");
    EXPECT_EQ (part.name, "Groove");
    EXPECT_EQ (part.channel, 9);
    EXPECT_TRUE (part.isDrums);
    EXPECT_EQ (part.kit, 1);
    const std::pair<double, int> sorted[] { { 0.0, 36 }, { 0.0, 38 }, { 1.0, 38 }, { 2.0, 38 } };
    ASSERT_EQ (part.notes.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (part.notes[i].startBeat, sorted[i].first);
        EXPECT_EQ (part.notes[i].pitch, sorted[i].second);
        EXPECT_EQ (part.notes[i].lengthBeats, 0.25);
        EXPECT_EQ (part.notes[i].velocity, 100);
    }
}

TEST (Bar, CountsFromOneAfterTheCountIn)
{
    // 4/4 at 120 with two bars in: half a second a pulse; bar 1 from 4 s after the click's zero.
    const double rate = 44100;
    BeatBoxTake take (settings ("4/4", 120, 2), rate);
    const std::vector<float> silence (static_cast<size_t> (rate / 2), 0.0f);
    const auto pushSeconds = [&] (double seconds)
    {
        for (int i = 0; i < static_cast<int> (seconds * 2); ++i)
            take.push (silence.data(), static_cast<int> (silence.size()));
    };
    pushSeconds (1.0);
    EXPECT_EQ (take.bar(), 0);
    // The zero lies half a second into a stream that already holds one second, so bar 1 starts at
    // stream second 4.5 and bar 2 at 6.5.
    take.clickStarted (rate * 0.5);
    pushSeconds (3.0);
    EXPECT_EQ (take.bar(), 0);   // 3.5 s of click: the count-in
    // This push ends exactly where bar 1 starts, and that position already counts as the bar.
    take.push (silence.data(), 22050);
    EXPECT_EQ (take.bar(), 1);
    pushSeconds (1.5);
    EXPECT_EQ (take.bar(), 1);
    take.push (silence.data(), 22050);
    EXPECT_EQ (take.bar(), 2);
    EXPECT_EQ (take.pushed, static_cast<int64_t> (rate * 6.5));
    take.push (silence.data(), 0);
    EXPECT_EQ (take.pushed, static_cast<int64_t> (rate * 6.5));
}

TEST (Song, TempoInQuartersAndTheMeter)
{
    struct Case
    {
        const char* meter;
        double bpm;
        // The pulse tempo turned into quarters and rounded to two decimals: 175 eighths give 87.5,
        // and 40.005 dotted quarters give 60.0075, hence 60.01.
        double quarterBpm;
        int num, den;
    };
    for (const auto& c : { Case { "6/8", 60, 90, 6, 8 }, Case { "7/8", 175, 87.5, 7, 8 }, Case { "3/4", 97.333, 97.33, 3, 4 },
                           Case { "12/8", 40.005, 60.01, 12, 8 }, Case { "nonsense", 100, 100, 4, 4 } })
    {
        BeatBoxTake take (settings (c.meter, c.bpm, 1), 44100);
        const auto song = take.song ("Take 1");
        EXPECT_EQ (song.title, "Take 1");
        EXPECT_DOUBLE_EQ (song.bpm, c.quarterBpm) << c.meter;
        EXPECT_EQ (song.timeSigNum, c.num) << c.meter;
        EXPECT_EQ (song.timeSigDen, c.den) << c.meter;
        EXPECT_FALSE (song.heard);
        EXPECT_TRUE (song.meters.isEmpty());
        EXPECT_TRUE (song.markers.isEmpty());
        ASSERT_EQ (song.tracks.size(), 1);
        EXPECT_EQ (song.tracks[0].name, "Take 1");
        EXPECT_TRUE (song.tracks[0].isDrums);
    }
}

TEST (Song, ListedMeterOfASong)
{
    struct Case
    {
        int num, den;
        const char* meter;   // nullptr: none
    };
    // A zero or negative numerator and a zero denominator are read as 4, so 3/0 becomes 3/4 and
    // -2/4 becomes 4/4. A meter outside the list, such as 11/8, gives no value here, whereas a
    // take set to it falls back to 4/4.
    for (const auto& c : { Case { 6, 8, "6/8" }, Case { 12, 8, "12/8" }, Case { 11, 8, nullptr }, Case { 0, 0, "4/4" },
                           Case { 3, 0, "3/4" }, Case { -2, 4, "4/4" }, Case { 6, 4, nullptr }, Case { 2, 4, "2/4" } })
    {
        OstrelChart::Song song;
        song.timeSigNum = c.num;
        song.timeSigDen = c.den;
        const auto meter = BeatBoxTake::meterOfSong (song);
        if (c.meter == nullptr)
        {
            EXPECT_FALSE (meter.has_value()) << c.num << "/" << c.den;
        }
        else
        {
            ASSERT_TRUE (meter.has_value()) << c.num << "/" << c.den;
            EXPECT_EQ (*meter, c.meter);
        }
    }
}

// A pulse of 60 / 0 seconds has no finite length, so neither a sixteenth nor a bar can be worked
// out; the take stays empty and at bar 0 even after the click has started.
TEST (Place, ATempoOfZeroPlacesNothing)
{
    BeatBoxTake take (settings ("4/4", 0.0, 1), 44100);
    take.clickStarted (0.0);
    take.place (hitAt (3.0, 44100, beatbox::Sound::Kick));
    EXPECT_TRUE (take.notes.isEmpty());
    EXPECT_EQ (take.bar(), 0);
}
