/*
 * Checks how the notes of one bar are turned into written music: note values, dots, ties, rests,
 * tuplets and beams. Time runs in ticks, 24 to a quarter, so a 4/4 bar has 96. Events go into
 * writeVoice with a meter and options, and the glyphs that come back are flattened to a short text
 * or a list of beam numbers, so that one string states a whole bar. The rest tiling and the tuplet
 * detection that must agree with it are also called directly.
 */
#include "ChartRhythm.h"

#include <gtest/gtest.h>

using namespace OstrelChart;
using namespace OstrelChart::Rhythm;

namespace
{
// The tie flags keep their defaults; tests that need a tie set tieOut or tiedIn on the returned
// event.
Event note (int start, int length, int pitch = 60)
{
    Event e;
    e.start = start;
    e.length = length;
    Head h;
    h.pitch = pitch;
    e.heads.add (h);
    return e;
}

const WriteOpts pitched { false, 0, false, 16 };
// With these options a hit ends at the next beat at the latest, whatever its length, and is
// written without ties.
const WriteOpts drumOptions { true, 24, true, 16 };

// One word per glyph: start, ":", value, "." when dotted, "r" for a rest, "~" tied on, "^" tied from
// the previous glyph, "/3" or "/6" inside a tuplet.
std::string written (const juce::Array<Glyph>& glyphs)
{
    std::string out;
    for (const auto& g : glyphs)
    {
        if (! out.empty()) out += " ";
        out += std::to_string (g.start) + ":" + std::to_string (g.value);
        if (g.dots) out += ".";
        if (g.rest) out += "r";
        // The order of the marks is part of the expected strings: a glyph tied on both sides reads
        // "^~", and the tuplet number comes last, as in "64:8~/3".
        if (g.tiedFromPrev) out += "^";
        if (g.tieToNext) out += "~";
        if (g.tuplet) out += "/" + std::to_string (g.tuplet);
    }
    return out;
}

// Glyphs with the same number share a beam. Numbers count up from 0 within the bar, and -1 means
// no beam.
juce::Array<int> beamsOf (const juce::Array<Glyph>& glyphs)
{
    juce::Array<int> beams;
    for (const auto& g : glyphs)
        beams.add (g.beam);
    return beams;
}
} // namespace

struct VoiceCase
{
    const char* name;
    int num, den;
    std::vector<std::pair<int, int>> notes;    // start, length in ticks
    WriteOpts opts;
    const char* expected;
};

TEST (Voices, WritesTheBarsOfMusic)
{
    // A note is split only where the beat would be hidden. Ticks 24 to 72 cross the half bar at 48
    // and become two tied quarters, while a quarter from 12 to 36 between two eighths stays whole.
    // Where no tuplet fits, starts move to the sixteenth grid of 6 ticks: 8 goes to 6 and 16 to
    // 18. With 32 as the last option the grid is 3 ticks, so a length of 2 fills 3 and the rests
    // begin there.
    const VoiceCase cases[] = {
        { "two tied quarters across the half bar", 4, 4, { { 24, 48 } }, pitched, "0:4r 24:4~ 48:4^ 72:4r" },
        { "a dotted half from the bar start", 4, 4, { { 0, 72 } }, pitched, "0:2. 72:4r" },
        { "eighth, quarter, eighth without ties", 4, 4, { { 0, 12 }, { 12, 24 }, { 36, 12 } }, pitched, "0:8 12:4 36:8 48:2r" },
        { "a dotted eighth tied to a dotted eighth", 4, 4, { { 6, 36 } }, pitched, "0:16r 6:8.~ 24:8.^ 42:16r 48:2r" },
        { "a half note on beat 2 of 3/4 stays whole", 3, 4, { { 0, 24 }, { 24, 48 } }, pitched, "0:4 24:2" },
        { "a dotted quarter rest fills a group of 6/8", 6, 8, { { 36, 36 } }, pitched, "0:4.r 36:4." },
        { "a drum hit stops at its beat and rests follow", 4, 4, { { 12, 48 } }, drumOptions, "0:8r 12:8 24:4r 48:2r" },
        { "a drum hit from the beat lasts one beat", 4, 4, { { 0, 96 } }, drumOptions, "0:4 24:4r 48:2r" },
        { "a capped length of two ticks is a thirty-second", 4, 4, { { 0, 2 } }, WriteOpts { false, 0, false, 32 }, "0:32 3:16r 9:32r 12:8r 24:4r 48:2r" },
        { "one beamed eighth-note triplet", 4, 4, { { 0, 8 }, { 8, 8 }, { 16, 8 } }, pitched, "0:8/3 8:8/3 16:8/3 24:4r 48:2r" },
        { "a beat mixing a triplet and an eighth is written straight", 4, 4, { { 0, 8 }, { 8, 4 }, { 12, 12 } }, pitched, "0:16 6:16 12:8 24:4r 48:2r" },
        { "a sextuplet beat", 4, 4, { { 0, 4 }, { 4, 4 }, { 8, 4 }, { 12, 4 }, { 16, 4 }, { 20, 4 } }, pitched,
          "0:16/6 4:16/6 8:16/6 12:16/6 16:16/6 20:16/6 24:4r 48:2r" },
        { "quarter-note triplets over the first half", 4, 4, { { 0, 16 }, { 16, 16 }, { 32, 16 } }, pitched, "0:4/3 16:4/3 32:4/3 48:2r" },
        { "a triplet in 6/8 is written on the straight grid", 6, 8, { { 0, 8 }, { 8, 8 }, { 16, 20 } }, pitched, "0:16 6:8 18:8. 36:4.r" },
    };

    for (const auto& c : cases)
    {
        juce::Array<Event> events;
        for (const auto& [start, length] : c.notes)
            events.add (note (start, length));

        EXPECT_EQ (written (writeVoice (events, meterFor (c.num, c.den), c.opts)), c.expected) << c.name;
    }
}

TEST (Voices, AnEmptyBarIsOneWholeBarRest)
{
    const auto glyphs = writeVoice ({}, meterFor (7, 8), pitched);
    ASSERT_EQ (glyphs.size(), 1);
    EXPECT_TRUE (glyphs[0].rest);
    EXPECT_TRUE (glyphs[0].wholeBar);
    EXPECT_EQ (glyphs[0].value, 1);
    EXPECT_EQ (glyphs[0].start, 0);
    // Seven eighths of 12 ticks. The value 1 is just the whole-rest sign, which would be 96 ticks
    // as a note; the length comes from the meter.
    EXPECT_EQ (glyphs[0].length, 84);

    // tileRests gives the same whole-bar rest when asked directly for the full span of a bar.
    const auto rests = tileRests (0, 84, meterFor (7, 8), {});
    ASSERT_EQ (rests.size(), 1);
    EXPECT_TRUE (rests[0].wholeBar);
}

TEST (Voices, EighthsAreBeamedByHalfBarOrByGroup)
{
    juce::Array<Event> eight, six;
    for (int i = 0; i < 8; ++i) eight.add (note (i * 12, 12));
    for (int i = 0; i < 6; ++i) six.add (note (i * 12, 12));

    // Four eighths to a beam in 4/4, split at the half bar; three in 6/8, by dotted quarter; all
    // six under one beam in 3/4.
    EXPECT_EQ (beamsOf (writeVoice (eight, meterFor (4, 4), pitched)), juce::Array<int> ({ 0, 0, 0, 0, 1, 1, 1, 1 }));
    EXPECT_EQ (beamsOf (writeVoice (six, meterFor (6, 8), pitched)), juce::Array<int> ({ 0, 0, 0, 1, 1, 1 }));
    EXPECT_EQ (beamsOf (writeVoice (six, meterFor (3, 4), pitched)), juce::Array<int> ({ 0, 0, 0, 0, 0, 0 }));

    // Sixteenths beam by beat.
    juce::Array<Event> sixteenths;
    // Eight sixteenths fill only 48 ticks. The half rest that completes the bar is the ninth
    // glyph, with beam -1.
    for (int i = 0; i < 8; ++i) sixteenths.add (note (i * 6, 6));
    EXPECT_EQ (beamsOf (writeVoice (sixteenths, meterFor (4, 4), pitched)),
               juce::Array<int> ({ 0, 0, 0, 0, 1, 1, 1, 1, -1 }));
}

TEST (Voices, ATripletIsOneGroupWithOneBeam)
{
    // The triplet sits on beat 2, between a quarter rest and a half rest. Its index and beam are
    // still 0, since they count groups in the bar and not beats.
    const auto glyphs = writeVoice ({ note (24, 8), note (32, 8), note (40, 8) }, meterFor (4, 4), pitched);
    int inTuplet = 0;
    for (const auto& g : glyphs)
    {
        if (g.tuplet == 0)
        {
            EXPECT_EQ (g.tupletIndex, -1);
            continue;
        }
        ++inTuplet;
        EXPECT_EQ (g.tuplet, 3);
        EXPECT_EQ (g.tupletIndex, 0);
        EXPECT_EQ (g.beam, 0);
        EXPECT_EQ (g.value, 8);
    }
    EXPECT_EQ (inTuplet, 3);

    const auto regions = tupletRegions ({ note (24, 8), note (32, 8), note (40, 8) }, meterFor (4, 4));
    ASSERT_EQ (regions.size(), 1);
    EXPECT_EQ (regions[0].start, 24);
    EXPECT_EQ (regions[0].length, 24);
    // The unit is the length of one slot in ticks: 3 slots of 8 fill the 24 of the region.
    EXPECT_EQ (regions[0].unit, 8);
    EXPECT_EQ (regions[0].count, 3);

    // In 6/8 the same spacing is no triplet, which is why writeVoice puts it on the straight grid
    // in the table above.
    EXPECT_TRUE (tupletRegions ({ note (0, 8), note (8, 8), note (16, 8) }, meterFor (6, 8)).isEmpty());
}

TEST (Voices, TiesFollowTheEventsAcrossBarLines)
{
    // Ends exactly at the bar line, so the tie leaves from its last glyph with nothing in this bar
    // to receive it.
    auto held = note (48, 48);
    held.tieOut = true;
    EXPECT_EQ (written (writeVoice ({ held }, meterFor (4, 4), pitched)), "0:2r 48:2~");

    auto continued = note (0, 48);
    continued.tiedIn = true;
    EXPECT_EQ (written (writeVoice ({ continued }, meterFor (4, 4), pitched)), "0:2^ 48:2r");

    // A note that goes on into the next bar after a triplet is held to the bar's end.
    auto last = note (64, 32);
    // Runs from 64 to 96. The bracket ends at 72, so the note is an eighth inside it tied to a
    // quarter outside, and that quarter carries the tie into the next bar.
    last.tieOut = true;
    EXPECT_EQ (written (writeVoice ({ note (48, 8), note (56, 8), last }, meterFor (4, 4), pitched)),
               "0:2r 48:8/3 56:8/3 64:8~/3 72:4^~");

    // Drums never tie, whatever the events say.
    continued.tieOut = true;
    for (const auto& g : writeVoice ({ continued }, meterFor (4, 4), drumOptions))
        EXPECT_FALSE (g.tieToNext || g.tiedFromPrev);
}

TEST (Voices, RestsShowTheBeat)
{
    // The first two arguments are start and end, not start and length: 6 + 12 + 24 ticks fill the
    // span from 6 to 48.
    EXPECT_EQ (written (tileRests (6, 48, meterFor (4, 4), {})), "6:16r 12:8r 24:4r");
    EXPECT_EQ (written (tileRests (0, 48, meterFor (4, 4), {})), "0:2r");
    EXPECT_EQ (written (tileRests (0, 72, meterFor (12, 8), {})), "0:2.r");
    // The last argument lists ticks where a rest must break, so the half rest of the line before
    // splits at 24.
    EXPECT_EQ (written (tileRests (0, 48, meterFor (4, 4), { 24 })), "0:4r 24:4r");
    // In 7/8 these 36 ticks are written as a quarter and an eighth rest, where 6/8 uses one dotted
    // quarter.
    EXPECT_EQ (written (tileRests (0, 36, meterFor (7, 8), {})), "0:4r 24:8r");
}

// In the first triplet units 0 and 1 are silent and merge into one quarter rest of 16 ticks. In
// the last sextuplet the note fills units 1 and 2; the rest at unit 3 starts on an odd unit and
// stays single, then units 4 and 5 pair up as an eighth rest.
TEST (Voices, RestsInsideTupletsPairUpFromEvenUnits)
{
    // Inside a tuplet, rests take two units at once from an even unit of the bracket, else one.
    const VoiceCase cases[] = {
        { "triplet with only its last note: one paired rest", 4, 4, { { 16, 8 } }, pitched, "0:4r/3 16:8/3 24:4r 48:2r" },
        { "triplet with its middle note: single rests", 4, 4, { { 8, 8 } }, pitched, "0:8r/3 8:8/3 16:8r/3 24:4r 48:2r" },
        { "sextuplet with its second note: a single rest, then pairs", 4, 4, { { 4, 4 } }, pitched,
          "0:16r/6 4:16/6 8:8r/6 16:8r/6 24:4r 48:2r" },
        { "sextuplet note ending on an odd unit: a single rest, then a pair", 4, 4, { { 4, 8 } }, pitched,
          "0:16r/6 4:8/6 12:16r/6 16:8r/6 24:4r 48:2r" },
    };

    for (const auto& c : cases)
    {
        juce::Array<Event> events;
        for (const auto& [start, length] : c.notes)
            events.add (note (start, length));
        EXPECT_EQ (written (writeVoice (events, meterFor (c.num, c.den), c.opts)), c.expected) << c.name;
    }
}
