#include "TestPages.h"

#include <gtest/gtest.h>

using namespace ChartRenderer;
using TestPages::inkBounds;
using TestPages::sketch;

namespace
{

constexpr float kScale = 4.0f;
const juce::Rectangle<float> kCanvas (0, 0, 200, 120);

// A staff of space 10 with its top line at y 40, from x 20 to 180.
template <typename Drawing>
juce::Image onStaff (Drawing drawing)
{
    return sketch (kCanvas.getWidth(), kCanvas.getHeight(), kScale, [&] (juce::Graphics& g)
    {
        const Staff staff { g, 20.0f, 40.0f, 160.0f, 10.0f };
        drawing (staff);
    });
}

juce::Rectangle<float> inkBox (const juce::Image& image, juce::Rectangle<float> area = kCanvas)
{
    return inkBounds (image, kScale, area);
}

bool inkedAt (const juce::Image& image, float x, float y)
{
    return ! inkBox (image, { x - 0.2f, y - 0.2f, 0.4f, 0.4f }).isEmpty();
}

} // namespace

TEST (StaffGlyphs, StaffPositionsCountHalfSpacesFromTheBottomLine)
{
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    const Staff staff { g, 0.0f, 40.0f, 100.0f, 10.0f };
    EXPECT_FLOAT_EQ (staff.y (0), 80.0f);
    EXPECT_FLOAT_EQ (staff.y (4), 60.0f);
    EXPECT_FLOAT_EQ (staff.y (8), 40.0f);
    EXPECT_FLOAT_EQ (staff.y (-2), 90.0f);
    EXPECT_FLOAT_EQ (staff.y (11), 25.0f);
}

TEST (StaffGlyphs, NoteheadsOfEachKind)
{
    const float x = 100, pos = 4, y = 60;

    const auto filled = onStaff ([&] (const Staff& s) { notehead (s, x, pos, Head::filled); });
    EXPECT_TRUE (inkedAt (filled, x, y));
    const auto box = inkBox (filled);
    EXPECT_NEAR (box.getCentreX(), x, 0.3f);
    EXPECT_NEAR (box.getCentreY(), y, 0.3f);
    EXPECT_GT (box.getWidth(), box.getHeight());   // tilted oval, wider than tall
    EXPECT_LT (box.getWidth(), 13.0f);

    // Tilted so that its long axis rises to the right: the upper right is inked, the upper left not.
    EXPECT_TRUE (inkedAt (filled, x + 5.0f, y - 3.0f));
    EXPECT_FALSE (inkedAt (filled, x - 5.0f, y - 3.0f));

    const auto open = onStaff ([&] (const Staff& s) { notehead (s, x, pos, Head::open); });
    EXPECT_FALSE (inkedAt (open, x, y));
    EXPECT_TRUE (inkedAt (open, x + 6.0f, y - 2.3f));

    const auto cross = onStaff ([&] (const Staff& s) { notehead (s, x, pos, Head::cross); });
    EXPECT_TRUE (inkedAt (cross, x, y));
    EXPECT_TRUE (inkedAt (cross, x + 4.0f, y + 4.0f));
    EXPECT_FALSE (inkedAt (cross, x + 4.0f, y));

    const auto diamond = onStaff ([&] (const Staff& s) { notehead (s, x, pos, Head::diamond); });
    EXPECT_FALSE (inkedAt (diamond, x, y));
    EXPECT_TRUE (inkedAt (diamond, x + 6.0f, y));
    EXPECT_TRUE (inkedAt (diamond, x, y - 4.7f));
}

TEST (StaffGlyphs, SharpAndFlatShapes)
{
    const auto sharp = sketch (40, 40, kScale, [] (juce::Graphics& g) { accidental_ (g, 20, 20, 10, true); });
    EXPECT_TRUE (inkedAt (sharp, 20 - 1.9f, 20 - 8.0f));    // left stroke starts higher ...
    EXPECT_FALSE (inkedAt (sharp, 20 + 1.9f, 20 - 8.0f));   // ... than the right one
    EXPECT_TRUE (inkedAt (sharp, 20 + 1.9f, 20 + 8.0f));
    EXPECT_NEAR (inkBox (sharp, { 0, 0, 40, 40 }).getWidth(), 8.8f, 0.6f);

    const auto flat = sketch (40, 40, kScale, [] (juce::Graphics& g) { accidental_ (g, 20, 20, 10, false); });
    const auto box = inkBox (flat, { 0, 0, 40, 40 });
    EXPECT_NEAR (box.getY(), 20 - 13.5f, 0.3f);
    EXPECT_NEAR (box.getBottom(), 20 + 5.6f, 0.5f);
    EXPECT_TRUE (inkedAt (flat, 20 + 1.5f, 20 + 2.0f));   // the bowl
}

TEST (StaffGlyphs, LedgerLinesBeyondTheStaffOnly)
{
    const float x = 100;

    const auto high = onStaff ([&] (const Staff& s) { ledgerLines (s, x, 13); });
    EXPECT_TRUE (inkedAt (high, x, 30));    // position 10
    EXPECT_TRUE (inkedAt (high, x, 20));    // position 12
    EXPECT_FALSE (inkedAt (high, x, 15));   // position 13 is a space
    EXPECT_NEAR (inkBox (high).getWidth(), 19.0f, 0.5f);

    const auto low = onStaff ([&] (const Staff& s) { ledgerLines (s, x, -4); });
    EXPECT_TRUE (inkedAt (low, x, 90));
    EXPECT_TRUE (inkedAt (low, x, 100));
    EXPECT_FALSE (inkedAt (low, x, 80));    // the bottom line is the staff's own

    const auto inside = onStaff ([&] (const Staff& s) { ledgerLines (s, x, 9); ledgerLines (s, x, -1); });
    EXPECT_TRUE (inkBox (inside).isEmpty());
}

TEST (StaffGlyphs, ChordSymbolsSplitRootLetterAndAccidental)
{
    const auto widthOf = [] (const juce::String& root, const juce::String& quality)
    {
        return inkBox (sketch (120, 60, kScale, [&] (juce::Graphics& g) { chordSymbol (g, 10, 40, 10, root, quality); }),
                    { 0, 0, 120, 60 });
    };

    const auto b = widthOf ("B", {});
    const auto bFlat = widthOf ("Bb", {});
    EXPECT_NEAR (bFlat.getX(), b.getX(), 0.3f);
    EXPECT_GT (bFlat.getRight(), b.getRight() + 3.0f);
    EXPECT_EQ (widthOf ("B" + OstrelChart::flatSign(), {}), bFlat);   // any rest but "#" is a flat

    EXPECT_GT (widthOf ("F#", {}).getRight(), widthOf ("F", {}).getRight() + 3.0f);

    // A Nashville "b7" puts the flat before the digit; "bb" is the letter b and a flat.
    const auto seven = widthOf ("7", {});
    const auto flatSeven = widthOf ("b7", {});
    EXPECT_LT (flatSeven.getX(), seven.getX() + 1.0f);
    EXPECT_GT (flatSeven.getRight(), seven.getRight() + 4.0f);
    EXPECT_GT (widthOf ("bb", {}).getRight(), widthOf ("b", {}).getRight() + 3.0f);

    // The quality stands raised after the letter.
    const auto withQuality = widthOf ("C", "maj7");
    const auto letter = widthOf ("C", {});
    EXPECT_GT (withQuality.getRight(), letter.getRight() + 10.0f);
    EXPECT_LT (withQuality.getY(), letter.getY());
}

// Flats and sharps of chord symbols and Nashville numbers stand on the baseline of the letter or digit
// beside them, with paper between; a slash bass carries them as the root does, at the quality's size
// (C/Bb, D/F#, 7/b6); the minus of a minor number is as heavy as the number's strokes.
TEST (StaffGlyphs, ChordSymbolSignsStandOnTheBaselineClearOfTheLetter)
{
    const juce::Rectangle<float> all { 0, 0, 120, 60 };
    const auto draw = [] (const juce::String& root, const juce::String& quality)
    {
        return sketch (120, 60, kScale, [&] (juce::Graphics& g) { chordSymbol (g, 10, 40, 10, root, quality); });
    };

    struct Case
    {
        const char* root;
        const char* alone;       // the letter or digit without its sign: the root, or the quality with the bass
        const char* withSign;
        bool signFirst;
        const char* upToBass;    // for a slash bass, the quality up to it
        float gap;               // the least paper between sign and letter
    };
    const Case cases[] = { { "B", "B", "Bb", false, nullptr, 0.5f }, { "E", "E", "Eb", false, nullptr, 0.5f },
                           { "F", "F", "F#", false, nullptr, 0.5f }, { "C", "C", "C#", false, nullptr, 0.5f },
                           { "7", "7", "b7", true, nullptr, 0.5f },  { "3", "3", "b3", true, nullptr, 0.5f },
                           { "4", "4", "#4", true, nullptr, 0.5f },
                           { "C", "/B", "/Bb", false, "/", 0.3f },   { "D", "/F", "/F#", false, "/", 0.3f },
                           { "5", "7/6", "7/b6", true, "7/", 0.3f }, { "1", "/4", "/#4", true, "/", 0.3f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.withSign);
        const bool bass = c.upToBass != nullptr;
        const auto symbol = [&] (const char* text) { return bass ? draw (c.root, text) : draw (text, {}); };

        // Only what lies after the slash, for a slash bass.
        const float from = bass ? inkBox (draw (c.root, c.upToBass), all).getRight() + 0.1f : 0.0f;
        const juce::Rectangle<float> area { from, 0, 120 - from, 60 };
        const auto letter = inkBox (symbol (c.alone), area);
        const auto image = symbol (c.withSign);
        const auto whole = inkBox (image, area);
        ASSERT_FALSE (letter.isEmpty());

        // Where the letter lies in the signed symbol: where it stood, or pushed right by a leading sign.
        const float letterX = c.signFirst ? whole.getRight() - letter.getWidth() : letter.getX();
        const auto sign = c.signFirst ? inkBox (image, { from, 0, letterX - from - 0.1f, 60 })
                                      : inkBox (image, { letter.getRight() + 0.1f, 0, 60, 60 });
        ASSERT_FALSE (sign.isEmpty());

        const auto between = c.signFirst ? juce::Rectangle<float> (sign.getRight(), 0, letterX - sign.getRight(), 60)
                                         : juce::Rectangle<float> (letter.getRight(), 0, sign.getX() - letter.getRight(), 60);
        EXPECT_GE (between.getWidth(), c.gap);
        EXPECT_TRUE (inkBox (image, between.reduced (0.1f, 0.0f)).isEmpty());

        EXPECT_NEAR (sign.getBottom(), letter.getBottom(), 0.6f);
        EXPECT_GT (sign.getHeight(), 0.9f * letter.getHeight());
        EXPECT_LT (sign.getHeight(), 1.6f * letter.getHeight());
    }

    // The upright of a "1" halfway up, against the minus after it.
    const auto one = inkBox (draw ("1", {}), all);
    const auto upright = inkBox (draw ("1", {}), { 0, one.getCentreY() - 0.1f, 120, 0.2f });
    const auto minus = inkBox (draw ("1", "-"), { one.getRight() + 0.3f, 0, 60, 60 });
    ASSERT_FALSE (minus.isEmpty());
    EXPECT_NEAR (minus.getHeight(), upright.getWidth(), 0.25f * upright.getWidth());
    EXPECT_GT (minus.getY(), one.getY());
    EXPECT_LT (minus.getBottom(), one.getBottom());
}

TEST (StaffGlyphs, BarNumbersAndSectionLabels)
{
    const auto number = [] (int n)
    {
        return inkBox (onStaff ([&] (const Staff& s) { barNumber (s, n); }));
    };

    const auto three = number (3);
    const auto minus = number (-3);
    ASSERT_FALSE (three.isEmpty());
    EXPECT_LE (three.getRight(), 20.0f - 50.0f + 41.0f + 0.5f);    // right-aligned in its box left of the staff
    EXPECT_NEAR (minus.getRight(), three.getRight(), 0.5f);
    EXPECT_LT (minus.getX(), three.getX() - 2.0f);
    EXPECT_FALSE (number (0).isEmpty());

    const auto label = inkBox (onStaff ([] (const Staff& s) { sectionLabel (s, 30, "VERSE", {}, 2.0f); }));
    EXPECT_NEAR (label.getX(), 30.0f, 0.3f);                        // the outlined box
    EXPECT_NEAR (label.getY(), 40.0f - 20.0f - 12.4f, 0.3f);
    EXPECT_NEAR (label.getHeight(), 17.5f, 0.3f);

    const auto withCue = inkBox (onStaff ([] (const Staff& s) { sectionLabel (s, 30, "VERSE", "drums in", 2.0f); }));
    EXPECT_GT (withCue.getRight(), label.getRight() + 10.0f);

    EXPECT_TRUE (inkBox (onStaff ([] (const Staff& s) { sectionLabel (s, 30, {}, "drums in", 2.0f); })).isEmpty());
}

TEST (StaffGlyphs, ClefsRestsAndRepeatSignSitOnTheStaff)
{
    const auto bass = onStaff ([] (const Staff& s) { bassClef (s, 40); });
    const float u = 7.8f;
    EXPECT_TRUE (inkedAt (bass, 40 + 2.05f * u, 45));   // dot in the space above the fourth line
    EXPECT_TRUE (inkedAt (bass, 40 + 2.05f * u, 55));   // and below it
    EXPECT_TRUE (inkedAt (bass, 40 - 0.2f * u, 50 - 0.2f * u));   // the head on the fourth line

    const auto treble = inkBox (onStaff ([] (const Staff& s) { trebleClef (s, 60); }));
    EXPECT_LT (treble.getY(), 40.0f - 5.0f);        // rises above the staff
    EXPECT_GT (treble.getBottom(), 80.0f + 10.0f);  // and ends below it

    const auto percussion = onStaff ([] (const Staff& s) { percussionClef (s, 40); });
    EXPECT_TRUE (inkedAt (percussion, 41.5f, 60));
    EXPECT_TRUE (inkedAt (percussion, 48.0f, 60));
    EXPECT_FALSE (inkedAt (percussion, 45.0f, 60));

    const auto rest = inkBox (onStaff ([] (const Staff& s) { wholeBarRest (s, 60, 80); }));
    EXPECT_NEAR (rest.getCentreX(), 100.0f, 0.3f);
    EXPECT_NEAR (rest.getY(), 50.0f, 0.3f);          // hangs from the fourth line
    EXPECT_NEAR (rest.getHeight(), 5.0f, 0.3f);

    const auto repeat = onStaff ([] (const Staff& s) { repeatSign (s, 60, 80); });
    EXPECT_TRUE (inkedAt (repeat, 100, 60));
    EXPECT_TRUE (inkedAt (repeat, 100 - 7.2f, 60 - 6.2f));
    EXPECT_TRUE (inkedAt (repeat, 100 + 7.2f, 60 + 6.2f));
}

TEST (StaffGlyphs, BarlinesAndTheFinalBarline)
{
    const auto lines = onStaff ([] (const Staff& s) { staffLines (s); barline (s, 100, 1.5f); finalBarline (s, 180); });

    for (const float y : { 40.0f, 50.0f, 60.0f, 70.0f, 80.0f })
        EXPECT_TRUE (inkedAt (lines, 60, y));

    EXPECT_FALSE (inkedAt (lines, 60, 45));
    EXPECT_TRUE (inkedAt (lines, 100, 45));
    EXPECT_TRUE (inkedAt (lines, 175, 45));      // thin line at right - 5
    EXPECT_FALSE (inkedAt (lines, 173.5f, 45));
    EXPECT_TRUE (inkedAt (lines, 179, 45));      // thick bar from right - 2.6
    EXPECT_FALSE (inkedAt (lines, 176.7f, 45));
    EXPECT_FALSE (inkedAt (lines, 100, 35));     // barlines stay within the staff
}
