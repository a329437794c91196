// The canonical text of a written chart.

#include "BuildTestSongs.h"

#include <gtest/gtest.h>

using namespace BuildTestSongs;

// Both tests build a chart in memory and compare its whole dump, as one text, with expected lines,
// so a change to wording, order, indentation or number format fails them. The first takes an
// untouched chart and fixes the defaults; the second fills the record lists by hand, without the
// chart builder, so that odd field combinations also reach the dump.
TEST (Dump, DefaultChartShowsTheHeaderAndFrameOnly)
{
    // The meters line stays even with no entries, while the empty record lists (sections, bars,
    // noteBars, drumBars, chops, parts) leave no heading at all.
    EXPECT_EQ (dumpChart (Chart()), lines ({ "chart chordChart",
                                              "notice \"\"",
                                              "header",
                                              "  title \"Untitled\"",
                                              "  forWhom \"\"",
                                              "  composer \"\"",
                                              "  arranger \"\"",
                                              "  producer \"Halvane Multimedia\"",
                                              "  key \"C major\"",
                                              "  numbersFrom \"\"",
                                              "  writtenFor \"\"",
                                              "  soundingKey \"\"",
                                              "  meter 4/4",
                                              "  bpm 120",
                                              "  feel \"\"",
                                              "  bars 0",
                                              "  subtitle \"\"",
                                              "  source \"\"",
                                              "meters",
                                              "grid 16 swung no triplets no feelText \"\"",
                                              "shift 0" }));
}

// Values are chosen to differ from the defaults or to contradict each other, because the dump
// prints what each record holds: bar 2 shows its own 4/4 although the meter list gives 2/4 there.
TEST (Dump, ShowsEveryRecordWithItsFieldsAndEscapedTexts)
{
    Chart chart;
    chart.type = bassPart;
    // Holds the three characters that need escaping: quote, backslash and newline. The newline
    // comes out as a backslash and an n, which keeps the notice on one line.
    chart.notice = "Say \"hi\"\\\nnow";
    // The bytes are the UTF-8 flat sign, which must go through fromUTF8 to be read as one
    // character; the dump leaves it unescaped.
    chart.header.title = juce::String::fromUTF8 ("B\xe2\x99\xad Tune");
    chart.header.num = 6;
    chart.header.den = 8;
    chart.header.bpm = 92.125;
    chart.header.bars = 2;
    chart.meters.add ({ 1, 6, 8 });
    chart.meters.add ({ 2, 2, 4 });
    chart.grid = 8;
    chart.swung = true;
    chart.triplets = true;
    chart.feelText = "Swung 8ths";
    chart.shift = -12;
    chart.sections.add ({ "A", 1, 2, "C   F", "cue" });

    Bar bar;
    bar.bar = 2;
    // A fraction with no finite decimal form: it is written with six decimals as 0.333333, while
    // 1.5 keeps its short form.
    bar.beats = 1.0 / 3.0;
    // The name is set without sectionStart, so it appears as sectionName; the note bar below sets
    // both and prints section instead.
    bar.sectionName = "stray";
    ChordHit hit;
    hit.beat = 1.5;
    hit.root = "C#";
    hit.quality = "m7/G#";
    hit.number = "3";
    hit.numberQuality = "-7/7";
    // Flags print in the dump's own order, not the order set here: hold comes before push.
    hit.push = true;
    hit.hold = true;
    bar.chords.add (hit);
    chart.bars.add (bar);

    NoteBar noteBar;
    noteBar.num = 2;
    noteBar.den = 4;
    noteBar.beats = 2.0;
    noteBar.meterChange = true;
    noteBar.sectionStart = true;
    noteBar.sectionName = "A";
    ChordHit f;
    f.root = "F";
    noteBar.chords.add (f);
    Note n;
    n.start = 0.0;
    n.length = 1.5;
    n.pitch = 46;
    n.staffPos = 2;
    n.accidental = "b";
    n.value = 4;
    n.dots = 1;
    // Zero is a real beam index and must be printed; the rest below leaves beam unset and shows
    // none.
    n.beam = 0;
    n.tieToNext = true;
    noteBar.notes.add (n);
    Note rest;
    rest.start = 1.5;
    rest.length = 1.0 / 6.0;
    rest.rest = true;
    rest.value = 16;
    rest.tuplet = 3;
    // Index 0 is the first place in the tuplet, so it still prints, as 3/0.
    rest.tupletIndex = 0;
    rest.open = true;
    rest.tiedFromPrev = true;
    noteBar.notes.add (rest);
    chart.noteBars.add (noteBar);

    DrumBar drumBar;
    drumBar.simile = true;
    drumBar.joined = true;
    DrumHit grace;
    grace.start = 0.0;
    grace.pitch = 38;
    grace.staffPos = 5;
    grace.value = 0;
    grace.grace = true;
    grace.ghost = true;
    drumBar.hits.add (grace);
    DrumHit kick;
    kick.start = 0.0;
    kick.length = 4.0;
    kick.pitch = 42;
    kick.staffPos = 9;
    kick.xHead = true;
    kick.feet = true;
    kick.accent = true;
    kick.value = 1;
    // The flag changes the leading word from hit to rest, but pitch, position and the other marks
    // are still written.
    kick.rest = true;
    kick.wholeBar = true;
    kick.dots = 1;
    kick.beam = 2;
    kick.tuplet = 6;
    kick.tupletIndex = 1;
    drumBar.hits.add (kick);
    chart.drumBars.add (drumBar);

    Chop chop;
    chart.chops.add (chop);

    Part score;
    score.name = "DRUMS";
    score.type = drumChart;
    score.drumBars.add (DrumBar());
    chart.parts.add (score);
    // A part with no content still gets its own line, with the default type chordChart and nothing
    // beneath it.
    Part empty;
    empty.name = "KEYS";
    chart.parts.add (empty);

    const auto expected = lines ({
        "chart bassPart",
        "notice \"Say \\\"hi\\\"\\\\\\nnow\"",
        "header",
        "  title \"B\xe2\x99\xad Tune\"",
        "  forWhom \"\"",
        "  composer \"\"",
        "  arranger \"\"",
        "  producer \"Halvane Multimedia\"",
        "  key \"C major\"",
        "  numbersFrom \"\"",
        "  writtenFor \"\"",
        "  soundingKey \"\"",
        "  meter 6/8",
        "  bpm 92.125",
        "  feel \"\"",
        "  bars 2",
        "  subtitle \"\"",
        "  source \"\"",
        "meters 1:6/8 2:2/4",
        "grid 8 swung yes triplets yes feelText \"Swung 8ths\"",
        "shift -12",
        "sections",
        "  \"A\" bar 1 bars 2 chords \"C   F\" cue \"cue\"",
        "bars",
        "  bar 2 4/4 beats 0.333333 sectionName \"stray\"",
        "    chord 1.5 \"C#\" \"m7/G#\" number \"3\" \"-7/7\" hold push",
        "noteBars",
        "  bar 1 2/4 beats 2 meterChange section \"A\"",
        "    chord 0 \"F\" \"\" number \"\" \"\"",
        "    note 0 length 1.5 pitch 46 pos 2 value 4 dots 1 acc \"b\" beam 0 tieToNext",
        "    rest 1.5 length 0.166667 pitch -1 pos 4 value 16 open tiedFromPrev tuplet 3/0",
        "drumBars",
        "  bar 1 4/4 beats 4 simile joined",
        "    hit 0 length 1 pitch 38 pos 5 value 0 ghost grace",
        "    rest 0 length 4 pitch 42 pos 9 value 1 dots 1 x feet accent wholeBar beam 2 tuplet 6/1",
        "chops",
        "  chop bar 1 bars 1 pitch 48 pos 3 acc \"\" name \"\" label \"\" source \"\"",
        "parts",
        "  part \"DRUMS\" drumChart",
        "    drumBars",
        "      bar 1 4/4 beats 4",
        "  part \"KEYS\" chordChart",
    });
    EXPECT_EQ (dumpChart (chart), expected);
}
