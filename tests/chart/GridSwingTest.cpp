#include "ChartBuild.h"

#include <gtest/gtest.h>

using namespace OstrelChart;
using namespace OstrelChart::Rhythm;

namespace
{
Played at (double start, double length = 0.25, int pitch = 42)
{
    Played p;
    p.start = start;
    p.length = length;
    p.pitch = pitch;
    return p;
}

// Beats 0 .. beats-1, each with notes at the given fractions of the beat; jitter alternates +/-.
juce::Array<Played> pattern (int beats, std::initializer_list<double> fractions, double jitter = 0.0)
{
    juce::Array<Played> notes;
    int i = 0;
    for (int b = 0; b < beats; ++b)
        for (auto f : fractions)
            notes.add (at (b + f + (f > 0.0 ? (i++ % 2 == 0 ? jitter : -jitter) : 0.0)));
    return notes;
}

SongPart drumPart (const juce::Array<Played>& notes)
{
    SongPart part;
    part.name = "DRUMS";
    part.channel = 9;
    part.isDrums = true;
    for (const auto& p : notes)
        part.notes.add ({ p.pitch, 100, p.start, p.length });
    return part;
}
} // namespace

struct FeelCase
{
    const char* name;
    juce::Array<Played> notes;
    int gridWanted;
    bool withSwing;            // a drum track's swing of 60 % eighths is offered
    int grid;
    bool triplets;
    const char* feel;
};

TEST (GridSwing, ChoosesGridAndFeel)
{
    const FeelCase cases[] = {
        { "sequenced eighths", pattern (8, { 0.0, 0.5 }), 0, false, 8, false, "" },
        { "sequenced sixteenths", pattern (8, { 0.0, 0.25, 0.5, 0.75 }), 0, false, 16, false, "" },
        { "sequenced thirty-seconds", pattern (4, { 0.0, 0.125, 0.25, 0.375, 0.5 }), 0, false, 32, false, "" },
        { "sixteenths played live", pattern (8, { 0.0, 0.25, 0.5, 0.75 }, 0.012), 0, false, 16, false, "" },
        { "eighths swung live at 62 %", pattern (8, { 0.0, 0.62 }, 0.004), 0, false, 8, false, "Swung 8ths \xc2\xb7 62%" },
        { "sixteenths swung at 60 %", pattern (8, { 0.0, 0.3, 0.5, 0.8 }, 0.003), 0, false, 16, false, "Swung 16ths \xc2\xb7 60%" },
        { "sequenced thirds are triplets, not swing", pattern (8, { 0.0, 1.0 / 3, 2.0 / 3 }), 0, false, 8, true, "" },
        { "a sequenced shuffle with some thirds is triplets", [] {
              auto notes = pattern (8, { 0.0, 2.0 / 3 });
              notes.add (at (0.0 + 1.0 / 3));
              notes.add (at (4.0 + 1.0 / 3));
              return notes; }(), 0, false, 8, true, "" },
        { "sextuplets", pattern (4, { 0.0, 1.0 / 6, 1.0 / 3, 0.5, 2.0 / 3, 5.0 / 6 }), 0, false, 8, true, "" },
        { "seven swung off-beats are counted, not measured", pattern (7, { 0.0, 0.64 }, 0.01), 0, false, 8, false, "Swung 8ths" },
        { "straight eighths with a few played late stay straight eighths", [] {
              auto notes = pattern (21, { 0.0, 0.5 }, 0.01);
              for (int beat = 21; beat < 27; ++beat)
                  notes.add (at (beat + 0.63 + (beat % 2 == 0 ? 0.02 : -0.02)));
              return notes; }(), 0, false, 8, false, "" },
        { "a live part with few off-beats takes the drummer's swing", pattern (4, { 0.0, 0.6 }), 0, true, 8, false, "Swung 8ths \xc2\xb7 60%" },
        { "a sequenced part stays straight despite the drummer", pattern (4, { 0.0, 0.5 }), 0, true, 8, false, "" },
        { "grid 32 asked for", pattern (8, { 0.0, 0.5 }), 32, false, 32, false, "" },
        { "grid 32 asked for leaves the swing", pattern (8, { 0.0, 0.62 }, 0.004), 32, false, 32, false, "Swung 8ths \xc2\xb7 62%" },
        { "no notes", {}, 0, false, 8, false, "" },
        { "no notes with the drummer's swing", {}, 0, true, 8, false, "Swung 8ths \xc2\xb7 60%" },
    };

    const Swing drummer { 0.6, 8 };
    for (const auto& c : cases)
    {
        const auto info = analyseGrid (c.notes, c.gridWanted, c.withSwing ? &drummer : nullptr);
        EXPECT_EQ (info.grid, c.grid) << c.name;
        EXPECT_EQ (info.triplets, c.triplets) << c.name;
        EXPECT_EQ (feelLine (info), juce::String::fromUTF8 (c.feel)) << c.name;
        if (info.triplets)
        {
            EXPECT_FALSE (info.swing8 || info.swing16 || info.fromSwing) << c.name;
        }
    }
}

TEST (GridSwing, MeasuresTheSwingRatio)
{
    const auto info = analyseGrid (pattern (8, { 0.0, 0.62 }), 0, nullptr);
    EXPECT_TRUE (info.swing8);
    EXPECT_FALSE (info.swing16);
    EXPECT_TRUE (info.fromSwing);
    EXPECT_NEAR (info.ratio, 0.62, 1e-9);
    EXPECT_EQ (info.swingGrid, 8);

    // Straightened, the swung off-beats fall on the eighths and the downbeats stay.
    EXPECT_NEAR (straighten (3.62, info), 3.5, 1e-9);
    EXPECT_NEAR (straighten (3.0, info), 3.0, 1e-9);
    EXPECT_NEAR (straighten (3.31, info), 3.25, 1e-9);

    // A straight eighth groove with one flam 0.1 beat before beat 4 stays straight: one stray note is no
    // evidence of swing.
    auto groove = pattern (8, { 0.0, 0.5 });
    groove.add (at (3.9, 0.1, 38));
    const auto straight = analyseGrid (groove, 0, nullptr);
    EXPECT_FALSE (straight.swing8);
    EXPECT_FALSE (straight.swing16);
    EXPECT_FALSE (straight.fromSwing);

    const auto none = analyseGrid ({}, 0, nullptr);
    EXPECT_EQ (none.grid, 8);
    EXPECT_FALSE (none.fromSwing);
    EXPECT_EQ (none.ratio, 0.5);
}

TEST (GridSwing, FeelLineTexts)
{
    GridInfo info;
    EXPECT_EQ (feelLine (info), "");
    info.swing16 = true;
    EXPECT_EQ (feelLine (info), "Swung 16ths");
    info.swing16 = false;
    info.swing8 = true;
    info.fromSwing = true;
    info.ratio = 0.665;
    EXPECT_EQ (feelLine (info), juce::String::fromUTF8 ("Swung 8ths \xc2\xb7 67%"));
}

TEST (GridSwing, SongFeelComesFromTheDrumKit)
{
    Song song;
    SongPart bass;
    bass.name = "BASS";
    bass.notes.add ({ 36, 100, 0.0, 1.0 });
    song.tracks.add (bass);
    song.tracks.add (drumPart (pattern (8, { 0.0, 0.62 })));

    Swing swing { 0.5, 8 };
    ASSERT_TRUE (songFeel (song, swing));
    EXPECT_NEAR (swing.ratio, 0.62, 1e-9);
    EXPECT_EQ (swing.grid, 8);

    // Transposing decides every part's kit; the drums stay the drums.
    Swing afterTranspose { 0.5, 8 };
    ASSERT_TRUE (songFeel (transposeSong (song, 5), afterTranspose));
    EXPECT_EQ (afterTranspose.ratio, swing.ratio);

    // A percussion track marked as no drum kit gives no feel, and out stays untouched.
    song.tracks.getReference (1).kit = 0;
    Swing untouched { 0.55, 16 };
    EXPECT_FALSE (songFeel (song, untouched));
    EXPECT_EQ (untouched.ratio, 0.55);
    EXPECT_EQ (untouched.grid, 16);

    // Straight drums have no measured swing.
    Song straight;
    straight.tracks.add (drumPart (pattern (8, { 0.0, 0.5 })));
    EXPECT_FALSE (songFeel (straight, untouched));
}

TEST (GridSwing, PositionsAreCountedFromTheBarStart)
{
    // Eight bars of a drum groove after a pickup bar: eighths (swung at 62 % or straight), played live,
    // with two pickup eighths. The feel is read from the bar lines the meters give.
    struct Row
    {
        const char* name;
        int pickupNum, pickupDen;
        double offBeat;
        const char* feel;
    };
    const Row rows[] = {
        { "3/8 pickup, swung", 3, 8, 0.62, "Swung 8ths \xc2\xb7 62%" },
        { "3/8 pickup, straight", 3, 8, 0.5, "" },
        { "2/4 pickup, swung", 2, 4, 0.62, "Swung 8ths \xc2\xb7 62%" },
        { "2/4 pickup, straight", 2, 4, 0.5, "" },
        { "5/8 pickup, swung", 5, 8, 0.62, "Swung 8ths \xc2\xb7 62%" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Song song;
        song.timeSigNum = row.pickupNum;
        song.timeSigDen = row.pickupDen;
        const double pickup = row.pickupNum * 4.0 / row.pickupDen;
        song.meters.add ({ 0.0, row.pickupNum, row.pickupDen });
        song.meters.add ({ pickup, 4, 4 });

        juce::Array<Played> notes { at (pickup - 1.0), at (pickup - 0.5) };
        for (int beat = 0; beat < 32; ++beat)
        {
            const double jitter = beat % 2 == 0 ? 0.004 : -0.004;
            notes.add (at (pickup + beat + jitter, 0.25, 36 + 2 * (beat % 2)));
            notes.add (at (pickup + beat + row.offBeat - jitter));
        }
        song.tracks.add (drumPart (notes));

        const auto chart = buildChart (song, drumChart, 0, {});
        EXPECT_EQ (chart.feelText, juce::String::fromUTF8 (row.feel));

        Swing swing;
        EXPECT_EQ (songFeel (song, swing), row.offBeat != 0.5);
    }
}

TEST (GridSwing, ATakePlayedUniformlyEarlyOrLateIsNotSwung)
{
    // Eight bars of eighths, straight or swung at 62 %, every note moved by the same time, with 2 ms of
    // jitter, at tempos from 80 to 160 BPM: the straight take reads straight, the swung one keeps its
    // swing.
    for (const double bpm : { 80.0, 120.0, 160.0 })
        for (const double ms : { -30.0, -15.0, 15.0, 30.0 })
            for (const double offBeat : { 0.5, 0.62 })
            {
                SCOPED_TRACE (juce::String (bpm) + " BPM, " + juce::String (ms) + " ms, off-beat " + juce::String (offBeat));
                const double shift = ms * bpm / 60000.0;
                const double jitter = 2.0 * bpm / 60000.0;
                juce::Array<Played> notes;
                for (int beat = 0; beat < 32; ++beat)
                {
                    notes.add (at (beat + shift + (beat % 2 == 0 ? jitter : -jitter)));
                    notes.add (at (beat + offBeat + shift + (beat % 3 == 0 ? jitter : -jitter)));
                }

                const auto info = analyseGrid (notes, 0, nullptr);
                EXPECT_EQ (feelLine (info), offBeat == 0.5 ? juce::String() : juce::String::fromUTF8 ("Swung 8ths \xc2\xb7 62%"));
                EXPECT_EQ (info.grid, 8);

                // Written, every note lies on its eighth.
                const auto written = quantise (notes, info, false);
                ASSERT_EQ (written.size(), notes.size());
                for (int i = 0; i < written.size(); ++i)
                    EXPECT_EQ (written[i].start, i * 12) << i;
            }
}

TEST (GridSwing, LiveSextupletsNeedMoreThanThreeAndThreeTenthsOfTheOffBeats)
{
    // Eight played beats (downbeats, a few notes a sixth into the beat, some eighths), a little off the
    // sequencer grid: sextuplets are read from four sixths when they are at least 3/10 of the off-beats.
    struct Row
    {
        int sixths;
        int eighths;
        bool sextuplets;
    };
    const Row rows[] = { { 4, 9, true }, { 4, 10, false }, { 3, 0, false }, { 6, 14, true }, { 6, 15, false } };

    for (const auto& row : rows)
    {
        juce::Array<Played> notes;
        for (int beat = 0; beat < 16; ++beat)
        {
            const double jitter = beat % 2 == 0 ? 0.006 : -0.006;
            notes.add (at (beat + jitter));
            if (beat < row.sixths)
                notes.add (at (beat + 1.0 / 6 - jitter));
            if (beat < row.eighths)
                notes.add (at (beat + 0.5 + jitter));
        }

        const auto info = analyseGrid (notes, 0, nullptr);
        EXPECT_EQ (info.sextuplets, row.sextuplets) << row.sixths << " sixths, " << row.eighths << " eighths";
        EXPECT_EQ (info.triplets, row.sextuplets);
    }
}
