/*
 * Builds the charts that the render tests draw: a drum chart, a melody part, a bass part and a
 * music director's score. Small builders fill in one note, hit or bar, and the chart functions set
 * flags on the returned copies before adding them. Starts and lengths are in quarter-note beats
 * from the beginning of the bar, and bars are numbered from 1. The score takes its music from the
 * bass chart and the groove and fill bars, so a change to those shows up there too.
 */
#include "TestPages.h"

namespace TestPages
{

using namespace OstrelChart;

// Notes of a bar given the same beam number form one beamed group.
Note beamed (double start, int value, int staffPos, int beam, const juce::String& accidental)
{
    auto n = note (start, value, staffPos, accidental);
    n.beam = beam;
    return n;
}

namespace
{

// Staff positions count half spaces up from the bottom line at 0, so the top line is 8 and the
// crash at 10 sits on the first ledger line above.
constexpr int kKick = 1, kSnare = 5, kHat = 9, kCrash = 10, kHighTom = 7, kFloorTom = 3;

Note rest (double start, int value)
{
    auto n = note (start, value);
    n.rest = true;
    n.pitch = -1;
    return n;
}

// The feet flag keeps the rest in the lower voice, at the kick's position.
DrumHit feetRest (double start, int value)
{
    auto h = hit (start, value, 1, false, true);
    h.rest = true;
    return h;
}

DrumBar fillBar (int bar)
{
    DrumBar b;
    b.bar = bar;

    for (int i = 0; i < 4; ++i)
    {
        auto h = hit (i * 0.25, 16, i < 2 ? kHighTom : kFloorTom);
        h.beam = 0;
        h.accent = i == 0;
        b.hits.add (h);
    }

    for (int i = 0; i < 3; ++i)
    {
        // The triplet starts at 2.0, 2.33 and 2.67, while each hit keeps the written eighth's
        // length of 0.5. All three share tuplet index 0, which marks them as one group.
        auto h = hit (2.0 + i / 3.0, 8, kSnare);
        h.beam = 1;
        h.tuplet = 3;
        h.tupletIndex = 0;
        b.hits.add (h);
    }

    auto crash = hit (3.0, 4, kCrash, true);
    crash.accent = true;
    b.hits.add (crash);

    b.hits.add (hit (0.0, 2, kKick, false, true));
    b.hits.add (hit (2.0, 4, kKick, false, true));
    b.hits.add (hit (3.0, 4, kKick, false, true));
    return b;
}

// The bar count only goes into the header; the caller must add that many bars itself.
Chart named (Type kind, const juce::String& title, int bars)
{
    Chart chart;
    chart.type = kind;
    chart.header.title = title;
    chart.header.subtitle = typeName (kind);
    chart.header.bars = bars;
    chart.header.key = "F major";
    chart.header.bpm = 104.0;
    return chart;
}

} // namespace

DrumHit hit (double start, int value, int staffPos, bool xHead, bool feet)
{
    DrumHit h;
    h.start = start;
    h.value = value;
    // The value is the note's denominator: 8 gives 0.5 beats and 16 gives 0.25. Zero means no
    // written value and must not reach the division.
    h.length = value > 0 ? 4.0 / value : 0.0;
    h.staffPos = staffPos;
    h.xHead = xHead;
    h.feet = feet;
    // Feet win over the cross head, so a foot hit with a cross head still gets 36. The staff
    // position plays no part: toms get 38 like the snare.
    h.pitch = feet ? 36 : xHead ? 42 : 38;
    return h;
}

DrumBar grooveBar (int bar)
{
    DrumBar b;
    b.bar = bar;

    // Hi-hat eighths over a backbeat, a ghost note before beat 3 and a flam on beat 4.
    for (int i = 0; i < 8; ++i)
    {
        // The hat on 1.5 is a sixteenth, ending at 1.75 where the ghost note takes over under the
        // same beam.
        auto h = hit (i * 0.5, i == 3 ? 16 : 8, kHat, true);
        h.beam = i < 4 ? 0 : 1;
        h.accent = i == 0;
        b.hits.add (h);
    }

    // Same start and beam as the hat on beat 2, so the two sound together within one group.
    auto backbeat = hit (1.0, 8, kSnare);
    backbeat.beam = 0;
    b.hits.add (backbeat);

    auto ghost = hit (1.75, 16, kSnare);
    ghost.beam = 0;
    ghost.ghost = true;
    b.hits.add (ghost);

    // The grace note shares its start with the main stroke and comes before it in the list; value
    // 0 gives it no time of its own.
    auto grace = hit (3.0, 0, kSnare);
    grace.grace = true;
    grace.length = 0.0;
    b.hits.add (grace);

    auto flam = hit (3.0, 8, kSnare);
    flam.beam = 1;
    flam.accent = true;
    b.hits.add (flam);

    b.hits.add (hit (0.0, 4, kKick, false, true));
    b.hits.add (feetRest (1.0, 4));
    auto k1 = hit (2.0, 8, kKick, false, true);
    // Beams 0 and 1 belong to the hands, so the kicks need a number of their own.
    k1.beam = 2;
    auto k2 = hit (2.5, 8, kKick, false, true);
    k2.beam = 2;
    b.hits.add (k1);
    b.hits.add (k2);
    b.hits.add (hit (3.0, 4, -1, true, true));
    return b;
}

Chart drumChart()
{
    // The qualifier is needed because this function's own name hides the chart type of the same
    // name.
    auto chart = named (OstrelChart::drumChart, "Harbour Lights", 9);
    chart.header.subtitle = typeName (OstrelChart::drumChart) + "  -  DRUMS";

    for (int bar = 1; bar <= 9; ++bar)
    {
        DrumBar b;

        if (bar == 1 || bar == 5)
        {
            b = grooveBar (bar);
        }
        else if (bar == 4 || bar == 8)
        {
            b = fillBar (bar);
        }
        else if (bar == 9)
        {
            b.bar = bar;
            auto rest = hit (0.0, 1, 4);
            rest.rest = true;
            rest.wholeBar = true;
            b.hits.add (rest);
        }
        else
        {
            b.bar = bar;
            // Bars 2, 3, 6 and 7 hold no hits, only the repeat sign.
            b.simile = true;
        }

        b.sectionStart = bar == 1 || bar == 5;
        b.sectionName = bar == 1 ? "INTRO" : bar == 5 ? "VERSE" : "";
        chart.drumBars.add (b);
    }

    return chart;
}

Chart melodyChart()
{
    auto chart = named (melodyPart, "Harbour Lights", 6);
    // The page test expects a footnote worded from this text and the sounding key, so changing
    // either affects it.
    chart.header.writtenFor = "B" + flatSign() + " INSTRUMENTS";
    chart.header.soundingKey = "Eb major";
    chart.header.subtitle = typeName (melodyPart) + "  -  " + chart.header.writtenFor;
    chart.header.key = "G major";

    NoteBar b1;
    b1.bar = 1;
    b1.sectionStart = true;
    b1.sectionName = "A";
    b1.chords.add (chordAt (0.0, "G", "maj7"));
    b1.notes.add (note (0.0, 4, 5));
    b1.notes.add (beamed (1.0, 8, 6, 0));
    b1.notes.add (beamed (1.5, 8, 7, 0));
    b1.notes.add (note (2.0, 4, 8, "#"));
    auto tied = note (3.0, 4, 7);
    // A tie is flagged at both ends: here, and on the first note of the next bar at the same
    // position.
    tied.tieToNext = true;
    b1.notes.add (tied);

    NoteBar b2;
    b2.bar = 2;
    b2.chords.add (chordAt (0.0, "E", "m"));
    auto held = note (0.0, 2, 7);
    held.tiedFromPrev = true;
    held.open = true;
    b2.notes.add (held);

    for (int i = 0; i < 3; ++i)
    {
        auto t = beamed (2.0 + i / 3.0, 8, 6 - i, 1);
        t.tuplet = 3;
        t.tupletIndex = 0;
        b2.notes.add (t);
    }

    b2.notes.add (rest (3.0, 4));

    NoteBar b3;
    b3.bar = 3;
    b3.chords.add (chordAt (0.0, "C"));
    auto dotted = note (0.0, 4, 4);
    dotted.dots = 1;
    b3.notes.add (dotted);
    b3.notes.add (note (1.5, 8, 3, "b"));
    b3.notes.add (beamed (2.0, 16, 2, 0));
    // The natural cancels the flat set on this position at beat 1.5.
    b3.notes.add (beamed (2.25, 16, 3, 0, "n"));
    b3.notes.add (beamed (2.5, 16, 4, 0));
    b3.notes.add (beamed (2.75, 16, 5, 0));
    b3.notes.add (note (3.0, 4, -2));

    NoteBar b4;
    b4.bar = 4;
    b4.chords.add (chordAt (0.0, "D", "7"));
    b4.notes.add (rest (0.0, 8));
    b4.notes.add (note (0.5, 8, 5));
    b4.notes.add (note (1.0, 4, 6));

    for (int i = 0; i < 3; ++i)
    {
        // Three quarters in the time of two: starts 2.0, 2.67 and 3.33 fill beats 3 and 4.
        auto t = note (2.0 + i * 2.0 / 3.0, 4, 7 + i);
        t.tuplet = 3;
        t.tupletIndex = 0;
        b4.notes.add (t);
    }

    NoteBar b5;
    b5.bar = 5;
    b5.chords.add (chordAt (0.0, "G"));
    auto whole = note (0.0, 1, 9);
    whole.open = true;
    whole.tieToNext = true;
    b5.notes.add (whole);

    NoteBar b6;
    b6.bar = 6;
    auto end = note (0.0, 2, 9);
    end.open = true;
    end.tiedFromPrev = true;
    b6.notes.add (end);
    b6.notes.add (rest (2.0, 2));

    chart.noteBars = { b1, b2, b3, b4, b5, b6 };
    return chart;
}

Chart bassChart()
{
    auto chart = named (bassPart, "Harbour Lights", 7);
    chart.header.subtitle = typeName (bassPart) + "  -  BASS";
    static const int line[] = { 1, 3, 5, 6, 4, 3, 2, 0 };

    for (int i = 0; i < 7; ++i)
    {
        NoteBar bar;
        bar.bar = i + 1;
        bar.chords.add (chordAt (0.0, i % 2 == 0 ? "F" : "Bb"));

        for (int beat = 0; beat < 4; ++beat)
            bar.notes.add (note (beat, 4, line[(i + beat) % 8]));

        chart.noteBars.add (bar);
    }

    return chart;
}

Chart scoreChart()
{
    auto chart = named (mdScore, "Harbour Lights", 8);
    chart.header.subtitle = typeName (mdScore) + "  -  MUSIC DIRECTOR";
    chart.sections.add ({ "INTRO", 1, 4, {}, {} });
    chart.sections.add ({ "VERSE", 5, 4, {}, {} });

    Part keys;
    keys.name = "KEYS";
    keys.type = OstrelChart::chordChart;

    Part bass;
    bass.name = "BASS";
    bass.type = bassPart;

    Part drums;
    drums.name = "DRUMS";
    drums.type = OstrelChart::drumChart;

    const auto bassLine = bassChart();

    for (int n = 1; n <= 8; ++n)
    {
        Bar bar;
        bar.bar = n;
        ChordHit chord;
        chord.root = n % 2 == 1 ? "F" : "Bb";
        chord.quality = n % 2 == 1 ? "" : "maj7";
        chord.hold = n == 8;
        bar.chords.add (chord);
        keys.bars.add (bar);

        // The bass chart has seven bars, so bar 8 reuses the first one and must be renumbered.
        auto notes = bassLine.noteBars[(n - 1) % 7];
        notes.bar = n;
        bass.noteBars.add (notes);

        DrumBar beat = n == 4 || n == 8 ? fillBar (n) : n == 1 || n == 5 ? grooveBar (n) : DrumBar {};
        // Repeat bars start out as an empty bar without a number, so it is set here for every
        // case.
        beat.bar = n;
        beat.simile = ! (n == 1 || n == 4 || n == 5 || n == 8);
        drums.drumBars.add (beat);
    }

    // The tests reach the keys as part 0 and the bass as part 1, so this order must stay.
    chart.parts = { keys, bass, drums };
    return chart;
}

} // namespace TestPages
