// Voice drawing: events from written notes, stems, beams, flags, ties, tuplets, dots, accidentals and
// rests, checked through the stem fields the drawing writes back and through the ink it leaves.

#include "ChartNotation.h"
#include "TestPages.h"

#include <gtest/gtest.h>

using namespace ChartRenderer;
using TestPages::inkBounds;
using TestPages::sketch;

namespace
{

constexpr float kNotationScale = 4.0f;
constexpr float kSp = 10.0f;

// A staff of space 10 with its top line at y 60, from x 20 to 380; y(4) = 80.
const juce::Rectangle<float> kNotationCanvas (0, 0, 400, 160);

struct Drawn
{
    juce::Image image;
    juce::Array<VoiceEvent> events;

    bool inked (juce::Rectangle<float> area) const { return ! inkBounds (image, kNotationScale, area).isEmpty(); }
    juce::Rectangle<float> ink (juce::Rectangle<float> area = kNotationCanvas) const { return inkBounds (image, kNotationScale, area); }
};

float yOf (float pos) { return 60.0f + 4.0f * kSp - pos * kSp / 2.0f; }

GlyphItem item (double beat, int value, int staffPos, int beam = -1, int pitch = -1)
{
    GlyphItem i;
    i.beat = beat;
    i.value = value;
    i.staffPos = staffPos;
    i.beam = beam;
    i.pitch = pitch;
    return i;
}

// Events placed at x = 60 + 60 per beat, drawn on the staff.
Drawn draw (const juce::Array<GlyphItem>& items, VoiceOpts opts = { 0, 3.5f, 40.0f, 360.0f, -1 })
{
    SlotMap slots;

    for (const auto& i : items)
        slots[slotKey (i.beat)] = 60.0f + 60.0f * (float) i.beat;

    Drawn d;
    d.events = noteEvents (items, slots);
    d.image = sketch (kNotationCanvas.getWidth(), kNotationCanvas.getHeight(), kNotationScale, [&] (juce::Graphics& g)
    {
        const Staff staff { g, 20.0f, 60.0f, 360.0f, kSp };
        drawVoice (staff, d.events, opts);
    });
    return d;
}

// A small area centred on a point.
juce::Rectangle<float> around (float x, float y, float w = 1.0f, float h = 1.0f)
{
    return { x - w / 2.0f, y - h / 2.0f, w, h };
}

bool reddish (juce::Colour c)
{
    return c.getRed() > 120 && c.getGreen() < 120 && c.getBlue() < 120;
}

} // namespace

TEST (VoiceEvents, OneEventPerOnsetWithTheLastValuedNoteWinning)
{
    auto rest = item (0.0, 4, 4);
    rest.rest = true;
    auto under = item (0.0, 8, 2);               // shares the rest's onset: the rest still wins
    auto grace = item (1.0, 0, 5);
    grace.grace = true;
    auto first = item (1.0, 8, 5, 0, 62);
    first.accent = true;
    auto second = item (1.0, 16, 7, 3, 65);
    second.tieToNext = true;
    auto unvalued = item (1.0, 0, 9);            // adds a head, keeps the value

    const auto events = noteEvents ({ second, rest, under, grace, first, unvalued, item (1.0 + 1.0 / 400.0, 4, 4) },
                                    { { 0, 11.0f }, { 96, 22.0f } });

    ASSERT_EQ (events.size(), 2);
    EXPECT_TRUE (events[0].rest);
    EXPECT_EQ (events[0].x, 11.0f);
    EXPECT_EQ (events[0].heads.size(), 1);   // the note under the rest still adds its head

    const auto& e = events.getReference (1);
    EXPECT_FALSE (e.rest);
    EXPECT_EQ (e.x, 22.0f);
    EXPECT_EQ (e.value, 4);                       // the later quarter on the same 1/96 key wins
    EXPECT_EQ (e.beam, -1);
    EXPECT_EQ (e.heads.size(), 4);
    EXPECT_EQ (e.graces.size(), 1);
    EXPECT_TRUE (e.accent);
    EXPECT_TRUE (e.tieToNext);
    EXPECT_FALSE (e.tiedFromPrev);
    EXPECT_TRUE (e.heads[0].open == false && e.heads[3].open == false);
}

TEST (VoiceEvents, SlotsAreStretchedToTheBar)
{
    SlotLayout layout;
    layout.slots.add ({ 0.0, 0.0f, 10.0f, 5.0f });
    layout.slots.add ({ 2.0, 0.0f, 10.0f, 25.0f });
    layout.total = 50.0f;

    const auto map = slotXs (layout, 100.0f, 200.0f);
    EXPECT_FLOAT_EQ (map.at (0), 120.0f);
    EXPECT_FLOAT_EQ (map.at (192), 200.0f);
    EXPECT_TRUE (slotXs ({}, 0.0f, 10.0f).empty());
}

TEST (VoiceStems, ChordSharesOneStemFromItsFarthestHead)
{
    // Three heads low on the staff: one stem up from the lowest, ending 3.5 spaces above the highest.
    const auto d = draw ({ item (0.0, 8, 0), item (0.0, 8, 2), item (0.0, 8, 4) });
    const auto& e = d.events.getReference (0);
    ASSERT_TRUE (e.hasStem);
    EXPECT_TRUE (e.stemUp);
    EXPECT_FLOAT_EQ (e.stemEnd, yOf (4) - 35.0f);

    const float stemX = 60.0f + 5.8f;
    EXPECT_TRUE (d.inked (around (stemX, yOf (4) - 30.0f)));
    EXPECT_TRUE (d.inked (around (stemX, yOf (0) - 3.0f)));
    EXPECT_FALSE (d.inked (around (stemX, yOf (4) - 38.0f)));
    EXPECT_TRUE (d.inked (around (stemX + 7.0f, yOf (4) - 20.0f, 2.0f, 6.0f)));   // its flag, to the right
}

TEST (VoiceStems, DirectionFromTheMeanPositionOrTheOption)
{
    struct Case { juce::Array<int> positions; int option; bool up; };
    const Case cases[] = {
        { { 4 }, -1, false },        // the middle line: down
        { { 3 }, -1, true },
        { { 2, 6 }, -1, false },     // mean 4
        { { 1, 6 }, -1, true },      // mean 3.5
        { { 8 }, 1, true },
        { { 0 }, 0, false },
    };

    for (const auto& c : cases)
    {
        juce::Array<GlyphItem> items;

        for (const int pos : c.positions)
            items.add (item (0.0, 4, pos));

        const auto d = draw (items, { 0, 3.5f, 40.0f, 360.0f, c.option });
        EXPECT_EQ (d.events[0].stemUp, c.up) << c.positions[0] << " option " << c.option;
        EXPECT_FLOAT_EQ (d.events[0].stemEnd, c.up ? yOf ((float) c.positions.getLast()) - 35.0f
                                                   : yOf ((float) c.positions.getFirst()) + 35.0f);
    }
}

TEST (VoiceBeams, FlatAtTheOutermostStemEndAndOneNoteGroupsAreSingles)
{
    const auto d = draw ({ item (0.0, 8, 0, 1), item (0.5, 8, 4, 1), item (1.0, 8, 2, 1), item (2.0, 8, 3, 7) });

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (d.events[i].stemUp);
        EXPECT_FLOAT_EQ (d.events[i].stemEnd, yOf (4) - 35.0f);
        EXPECT_FLOAT_EQ (d.events[i].beamY, yOf (4) - 35.0f);
    }

    // The beam runs from the first stem to the last, 0.5 spaces thick under its top edge.
    EXPECT_TRUE (d.inked (around (60.0f + 5.8f + 12.0f, yOf (4) - 35.0f + 2.5f)));
    EXPECT_FALSE (d.inked (around (60.0f + 5.8f + 12.0f, yOf (4) - 35.0f + 7.5f)));

    // A beam id used once is a single with a flag, and no beam line of its own.
    const auto& single = d.events.getReference (3);
    EXPECT_FLOAT_EQ (single.stemEnd, yOf (3) - 35.0f);
    EXPECT_FLOAT_EQ (single.beamY, 0.0f);
    EXPECT_TRUE (d.inked (around (180.0f + 5.8f + 7.0f, yOf (3) - 35.0f + 12.0f, 4.0f, 8.0f)));
}

TEST (VoiceBeams, PartialBeamsPointLeftExceptOnTheFirstNote)
{
    // Eighth, sixteenth, eighth: the sixteenth's second beam points left.
    const auto middle = draw ({ item (0.0, 8, 2, 0), item (1.0, 16, 2, 0), item (1.5, 8, 2, 0) });
    const float beamY = yOf (2) - 35.0f;
    const float second = beamY + 7.5f + 2.5f;
    const float stem16 = 120.0f + 5.8f;
    EXPECT_TRUE (middle.inked (around (stem16 - 5.0f, second)));
    EXPECT_FALSE (middle.inked (around (stem16 + 5.0f, second)));
    EXPECT_FALSE (middle.inked (around (60.0f + 5.8f + 10.0f, second)));

    // A sixteenth that opens the group before an eighth: its partial beam points right.
    const auto first = draw ({ item (0.0, 16, 2, 0), item (0.25, 8, 2, 0), item (1.0, 8, 2, 0) });
    EXPECT_TRUE (first.inked (around (60.0f + 5.8f + 5.0f, second)));
    EXPECT_FALSE (first.inked (around (60.0f + 5.8f - 5.0f, second)));

    // Two sixteenths side by side share a full second beam.
    const auto pair = draw ({ item (0.0, 8, 2, 0), item (1.0, 16, 2, 0), item (2.0, 16, 2, 0) });
    EXPECT_TRUE (pair.inked (around (stem16 + 30.0f, second)));
}

TEST (VoiceTies, EndAtTheSamePitchOrTheFirstHeadAndRunOverTheBarEdges)
{
    auto a = item (0.0, 4, 2, -1, 50);
    a.tieToNext = true;
    auto b = item (0.0, 4, 6, -1, 57);
    b.tieToNext = true;
    // The next onset holds 57 (position 6) and 60 (position 8): 50's tie ends at its first head.
    const auto d = draw ({ a, b, item (2.0, 4, 8, -1, 60), item (2.0, 4, 6, -1, 57) });

    // The first onset's mean position is 4: its stem goes down and its ties curve above the heads.
    ASSERT_FALSE (d.events[0].stemUp);
    const float mid = (60.0f + 180.0f) / 2.0f;
    EXPECT_TRUE (d.inked (around (mid, yOf (6) - 6.2f - 7.0f, 1.0f, 6.0f)));   // 57 to 57
    EXPECT_TRUE (d.inked (around (mid, yOf (8) - 6.2f - 7.0f, 1.0f, 6.0f)));   // 50 to the first head, 60
    EXPECT_FALSE (d.inked (around (mid, yOf (2) - 6.2f - 7.0f, 1.0f, 6.0f)));

    // The last note's tie runs 0.95 spaces past the bar's right edge; the first note's from before the left.
    auto last = item (3.0, 4, 3, -1, 55);
    last.tieToNext = true;
    last.tiedFromPrev = true;
    const auto edge = draw ({ last }, { 0, 3.5f, 200.0f, 300.0f, -1 });
    EXPECT_TRUE (edge.inked (around (305.0f, yOf (3) + 6.2f + 4.0f, 2.0f, 6.0f)));
    EXPECT_FALSE (edge.inked (around (312.0f, yOf (3) + 6.2f + 4.0f, 2.0f, 6.0f)));
    EXPECT_TRUE (edge.inked (around (200.0f, yOf (3) + 6.2f + 4.0f, 2.0f, 6.0f)));
    EXPECT_FALSE (edge.inked (around (184.0f, yOf (3) + 6.2f + 4.0f, 2.0f, 6.0f)));

    // Onsets too close for a tie of 0.6 spaces: none.
    auto near = item (0.0, 4, 3, -1, 55);
    near.tieToNext = true;
    SlotMap slots { { 0, 100.0f }, { 24, 116.5f } };
    auto events = noteEvents ({ near, item (0.25, 4, 3, -1, 55) }, slots);
    const auto image = sketch (kNotationCanvas.getWidth(), kNotationCanvas.getHeight(), kNotationScale, [&] (juce::Graphics& g)
    {
        drawVoice ({ g, 20.0f, 60.0f, 360.0f, kSp }, events, { 0, 3.5f, 40.0f, 360.0f, -1 });
    });
    EXPECT_TRUE (inkBounds (image, kNotationScale, around (108.25f, yOf (3) + 9.0f, 1.0f, 4.0f)).isEmpty());
}

TEST (VoiceTuplets, NumberAloneOverABeamElseABracket)
{
    auto triplet = [] (double beat, int value, int pos, int beam, bool rest = false)
    {
        auto i = item (beat, value, pos, beam);
        i.tuplet = 3;
        i.tupletIndex = 0;
        i.rest = rest;
        return i;
    };

    const float hookX = 60.0f - 5.0f;

    // Three beamed eighths below the middle: stems and number above the beam, no bracket.
    const auto beamed = draw ({ triplet (0.0, 8, 2, 0), triplet (1.0 / 3.0, 8, 2, 0), triplet (2.0 / 3.0, 8, 2, 0) });
    const float beamY = beamed.events[0].beamY;
    EXPECT_TRUE (beamed.inked ({ 60.0f, beamY - 13.5f - 7.0f, 40.0f, 14.0f }));
    EXPECT_FALSE (beamed.inked ({ hookX - 1.0f, beamY - 30.0f, 2.0f, 30.0f }));

    // Quarters, and a group with a rest: a bracket with hooks toward the notes.
    for (const auto& group : { juce::Array<GlyphItem> { triplet (0.0, 4, 2, -1), triplet (2.0 / 3.0, 4, 2, -1), triplet (4.0 / 3.0, 4, 2, -1) },
                               juce::Array<GlyphItem> { triplet (0.0, 8, 2, 0), triplet (1.0 / 3.0, 8, 2, 0, true), triplet (2.0 / 3.0, 8, 2, 0) } })
    {
        const auto d = draw (group);
        const float top = yOf (2) - 35.0f - 10.0f;   // above the stem ends
        EXPECT_TRUE (d.inked (around (hookX, top + 3.5f, 1.0f, 4.0f)));
        EXPECT_TRUE (d.inked (around (hookX + 3.0f, top, 2.0f, 1.0f)));
    }
}

TEST (VoiceHeads, DotsAccidentalsGhostsAndAccents)
{
    auto dotted = item (0.0, 4, 4);
    dotted.dots = 1;
    auto spaced = item (1.0, 4, 3);
    spaced.dots = 1;
    auto ghost = item (2.0, 4, 5);
    ghost.ghost = true;
    auto accented = item (3.0, 4, 2);
    accented.accent = true;

    const auto d = draw ({ dotted, spaced, ghost, accented });
    EXPECT_TRUE (d.inked (around (60.0f + 10.5f, yOf (5))));       // a note on a line: dot in the space above
    EXPECT_FALSE (d.inked (around (60.0f + 10.5f, yOf (4))));
    EXPECT_TRUE (d.inked (around (120.0f + 10.5f, yOf (3))));      // in a space: kept there
    EXPECT_TRUE (d.inked (around (180.0f - 10.0f, yOf (5), 2.0f, 2.0f)));   // the brackets
    EXPECT_TRUE (d.inked (around (180.0f + 10.0f, yOf (5), 2.0f, 2.0f)));

    const auto& up = d.events.getReference (3);
    ASSERT_TRUE (up.stemUp);
    EXPECT_TRUE (reddish (d.image.getPixelAt (juce::roundToInt (245.0f * kNotationScale), juce::roundToInt ((up.stemEnd - 10.0f) * kNotationScale))));
}

TEST (VoiceHeads, SharpFlatAndNaturalSigns)
{
    const auto sign = [] (const juce::String& text)
    {
        const auto image = sketch (60, 60, kNotationScale, [&] (juce::Graphics& g) { accidentalFor (g, text, 30.0f, 30.0f, 10.0f); });
        return inkBounds (image, kNotationScale, { 0, 0, 60, 60 });
    };

    EXPECT_TRUE (sign ({}).isEmpty());

    const auto flat = sign ("b");
    EXPECT_NEAR (flat.getY(), 30.0f - 13.5f, 1.0f);
    EXPECT_LT (flat.getBottom(), 30.0f + 6.5f);
    EXPECT_EQ (sign ("x"), flat);   // any other text is a flat

    const auto natural = sign ("n");
    EXPECT_NEAR (natural.getY(), 30.0f - 10.0f, 1.0f);
    EXPECT_NEAR (natural.getBottom(), 30.0f + 10.0f, 1.0f);
    EXPECT_LT (natural.getWidth(), 6.0f);

    const auto sharp = sign ("#");
    EXPECT_NEAR (sharp.getWidth(), 8.8f, 0.8f);
    EXPECT_NEAR (sharp.getBottom(), 30.0f + 9.2f, 1.0f);
}

TEST (VoiceRests, PlacedByVoiceMode)
{
    // The feet's rests stand below the snare's space (position 5): a quarter rest reaches three steps
    // above its centre.
    for (const auto& [mode, centre] : { std::pair<int, float> { 0, 4.0f }, { 1, 7.0f }, { 2, -1.0f } })
    {
        auto quarter = item (0.0, 4, 4);
        quarter.rest = true;
        auto eighth = item (2.0, 8, 4);
        eighth.rest = true;
        auto whole = item (4.0, 1, 4);
        whole.rest = true;

        const auto d = draw ({ quarter, eighth, whole }, { mode, 3.5f, 40.0f, 360.0f, -1 });
        EXPECT_FLOAT_EQ (d.events[0].restPos, centre);

        const auto q = d.ink ({ 50, 0, 20, 160 });
        EXPECT_NEAR (q.getCentreY(), yOf (centre), 3.0f) << mode;
        EXPECT_NEAR (q.getHeight(), 29.5f + 3.4f, 2.0f);

        const float hang = mode == 0 ? 6.0f : mode == 1 ? 8.0f : 2.0f;
        const auto w = d.ink ({ 290, 0, 40, 160 });
        EXPECT_NEAR (w.getY(), yOf (hang), 0.5f) << mode;
        EXPECT_NEAR (w.getHeight(), 5.0f, 0.5f);
    }
}

TEST (VoiceGraces, SlashedSingleGraceAndASlurUnderTwo)
{
    auto grace = [] (int pos)
    {
        auto g = item (1.0, 0, pos);
        g.grace = true;
        return g;
    };

    // A flam: one grace head 1.2 spaces before the note, its stem rising 2.3 spaces, a slash; too
    // close to the note for a slur.
    const VoiceOpts up { 1, 3.2f, 40.0f, 360.0f, 1 };
    const auto flam = draw ({ grace (5), item (1.0, 8, 5) }, up);
    EXPECT_TRUE (flam.inked (around (120.0f - 12.0f, yOf (5))));
    EXPECT_TRUE (flam.inked (around (120.0f - 12.0f + 3.6f, yOf (5) - 18.0f)));
    EXPECT_TRUE (flam.inked (around (120.0f - 12.0f + 3.6f + 4.0f, yOf (5) - 23.0f + 6.5f, 2.0f, 2.0f)));
    EXPECT_FALSE (flam.inked (around (112.0f, yOf (5) + 14.2f, 4.0f, 3.0f)));

    // A drag: two beamed graces and a slur under them.
    const auto drag = draw ({ grace (5), grace (5), item (1.0, 8, 5) }, up);
    EXPECT_TRUE (drag.inked (around (120.0f - 20.5f, yOf (5))));
    EXPECT_TRUE (drag.inked (around (108.75f, yOf (5) + 14.2f, 2.0f, 3.0f)));
}

// The feet's quarter rests on beats 2 and 4 stay clear of the snare heads struck there.
TEST (VoiceRests, FeetRestsKeepClearOfTheSnare)
{
    auto handsAndFeet = [] (bool rests)
    {
        return sketch (kNotationCanvas.getWidth(), kNotationCanvas.getHeight(), kNotationScale, [rests] (juce::Graphics& g)
        {
            const Staff staff { g, 20.0f, 60.0f, 360.0f, kSp };
            SlotMap slots;

            for (int beat = 0; beat < 4; ++beat)
                slots[slotKey (beat)] = 60.0f + 60.0f * (float) beat;

            juce::Array<GlyphItem> hands, feet;

            for (int beat = 0; beat < 4; ++beat)
            {
                hands.add (item (beat, 4, beat % 2 == 1 ? 5 : 9));   // hi-hat, snare on 2 and 4
                auto foot = item (beat, 4, 1);
                foot.rest = beat % 2 == 1;

                if (rests || ! foot.rest)
                    feet.add (foot);
            }

            auto h = noteEvents (hands, slots);
            drawVoice (staff, h, { 1, 3.2f, 40.0f, 360.0f, 1 });
            auto f = noteEvents (feet, slots);
            drawVoice (staff, f, { 2, 3.2f, 40.0f, 360.0f, 0 });
        });
    };

    const TestPages::Rendered with { handsAndFeet (true), {}, kNotationScale }, without { handsAndFeet (false), {}, kNotationScale };
    int marks = 0;
    EXPECT_EQ (TestPages::marksTouchingInk (with, without, 1.0f, &marks), 0);
    EXPECT_GT (marks, 100);
}

// Heads a step apart on one stem sit on both sides of it: a crash over a hi-hat with the stem up, and
// two pitched seconds with the stem down.
TEST (VoiceHeads, SecondsSitOnBothSidesOfTheStem)
{
    auto hat = item (1.0, 8, 9);
    hat.xHead = true;
    auto crash = item (1.0, 8, 10);
    crash.xHead = true;
    const auto cymbals = draw ({ hat, crash }, { 1, 3.2f, 40.0f, 360.0f, 1 });
    const float x = 120.0f;

    EXPECT_TRUE (cymbals.inked (around (x + 1.16f * kSp, yOf (10))));          // the crash right of the stem
    EXPECT_FALSE (cymbals.inked (around (x - 0.3f * kSp, yOf (10) - 0.3f * kSp)));   // and not over the hi-hat
    EXPECT_TRUE (cymbals.inked (around (x, yOf (9))));

    // Stem down: the lower of the second goes left of the stem, the others stay on its right side.
    const auto seconds = draw ({ item (1.0, 4, 8), item (1.0, 4, 7), item (1.0, 4, 5) }, { 0, 3.5f, 40.0f, 360.0f, 0 });
    EXPECT_TRUE (seconds.inked (around (x - 1.16f * kSp, yOf (7))));
    EXPECT_FALSE (seconds.inked (around (x + 0.3f * kSp, yOf (7))));
    EXPECT_TRUE (seconds.inked (around (x, yOf (8))));
    EXPECT_TRUE (seconds.inked (around (x, yOf (5))));
}

// A flam's grace note before a snare struck with the hi-hat keeps clear of the hi-hat.
TEST (VoiceGraces, AFlamKeepsClearOfTheHiHatAbove)
{
    auto hat = item (1.0, 8, 9);
    hat.xHead = true;
    auto grace = item (1.0, 0, 5);
    grace.grace = true;
    const VoiceOpts up { 1, 3.2f, 40.0f, 360.0f, 1 };

    const TestPages::Rendered with { draw ({ grace, item (1.0, 8, 5), hat }, up).image, {}, kNotationScale };
    const TestPages::Rendered without { draw ({ item (1.0, 8, 5), hat }, up).image, {}, kNotationScale };
    int marks = 0;
    EXPECT_EQ (TestPages::marksTouchingInk (with, without, 1.0f, &marks), 0);
    EXPECT_GT (marks, 30);
}

// A tie keeps clear of what stands beside the heads: it starts past a dotted note's dot and ends
// before the accidental of the note it reaches.
TEST (VoiceTies, StartPastADotAndEndBeforeAnAccidental)
{
    // Notes on the fourth line (stems down, ties over the heads, the dot in the space above): a dotted
    // quarter tied to an eighth with a flat.
    auto dotted = item (0.0, 4, 6, -1, 57);
    dotted.dots = 1;
    auto flat = item (1.5, 8, 6, -1, 57);
    flat.accidental = "b";

    auto tied = dotted;
    tied.tieToNext = true;
    auto into = flat;
    into.tiedFromPrev = true;

    const auto with = draw ({ tied, into });
    const auto without = draw ({ dotted, flat });
    ASSERT_FALSE (with.events[0].stemUp);

    // The dot and the flat, as drawn without the tie.
    const auto dot = without.ink (around (60.0f + 1.05f * kSp, yOf (7), 6.0f, 6.0f));
    const auto sign = without.ink (around (150.0f - 1.35f * kSp, yOf (6), 8.0f, 26.0f));
    ASSERT_FALSE (dot.isEmpty());
    ASSERT_FALSE (sign.isEmpty());

    // The tie's ink: what the tied notes add.
    juce::Rectangle<float> tie;
    for (float y = yOf (6) - 20.0f; y < yOf (6); y += 0.25f)
        for (float x = 60.0f; x < 150.0f; x += 0.25f)
            if (with.inked ({ x, y, 0.25f, 0.25f }) && ! without.inked ({ x, y, 0.25f, 0.25f }))
                tie = tie.isEmpty() ? juce::Rectangle<float> (x, y, 0.25f, 0.25f) : tie.getUnion ({ x, y, 0.25f, 0.25f });

    ASSERT_FALSE (tie.isEmpty());
    EXPECT_GT (tie.getX(), dot.getRight() + 0.5f);
    EXPECT_LT (tie.getRight(), sign.getX() - 0.5f);
    EXPECT_GT (tie.getWidth(), 3.0f * kSp);
}
