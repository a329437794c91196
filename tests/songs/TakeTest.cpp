/*
 * These tests check how a ChartTake converts between beats and seconds along its grid of beat
 * times, and how a ChartBookmark finds a file again after it has moved. The conversions share one
 * idea: barOne is the index of the time where beat 0 falls, and quarters is how many quarter notes
 * lie between two neighbouring times. Input that gives no usable grid, or no usable bookmark, must
 * lead to a plain default, namely 0.0 or the null File.
 */
#include "ChartBookmark.h"
#include "ChartTake.h"
#include "SongsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ChartTake, SecondsAtBeatFollowsTheBeatGrid)
{
    ChartTake take;
    // The position in the grid is barOne + beat / quarters. Beat 1.5 at 1 quarter is position 2.5,
    // halfway between 11.0 and 11.5, so 11.25. Beat -2 is position -1, one interval of 0.5 before
    // 10.0, so 9.5.
    take.times = { 10.0, 10.5, 11.0, 11.5 };
    take.barOne = 1;

    struct Case { double quarters, beat, seconds; };
    const Case cases[] = {
        { 1.0, 0.0, 10.5 }, { 1.0, 1.5, 11.25 }, { 1.0, -2.0, 9.5 }, { 1.0, 3.0, 12.0 },
        { 0.5, 1.0, 11.5 },   // two entries per quarter note
        { 1.5, 3.0, 11.5 },   // a dotted-quarter beat
    };
    for (const auto& c : cases)
    {
        take.quarters = c.quarters;
        EXPECT_DOUBLE_EQ (take.secondsAtBeat (c.beat), c.seconds) << c.quarters << " " << c.beat;
    }

    take.quarters = 1.0;
    EXPECT_EQ (take.secondsAtBeat (std::nan ("")), 0.0);

    // Quarters is a divisor, so zero, negative and NaN values all give 0.0.
    for (const double q : { 0.0, -1.0, std::nan ("") })
    {
        take.quarters = q;
        EXPECT_EQ (take.secondsAtBeat (1.0), 0.0);
    }

    // Valid again, so that the zeros below come from the lack of an interval alone.
    take.quarters = 1.0;
    take.times = { 4.0 };
    EXPECT_EQ (take.secondsAtBeat (2.0), 0.0);
    take.times.clear();
    EXPECT_EQ (take.secondsAtBeat (2.0), 0.0);
}

TEST (ChartTake, BeatAtSecondsIsTheInverseAlongTheWholeGrid)
{
    ChartTake take;
    // The uneven interval shows that each one is measured by its own length: 11.0 is halfway
    // through the second-long one from 10.5, so beat 0.5.
    take.times = { 10.0, 10.5, 11.5, 12.0 };   // a slower beat in the middle
    take.barOne = 1;

    struct Case { double quarters, seconds, beat; };
    const Case cases[] = {
        { 1.0, 10.5, 0.0 }, { 1.0, 11.0, 0.5 }, { 1.0, 11.5, 1.0 }, { 1.0, 11.75, 1.5 },
        { 1.0, 9.5, -2.0 },    // before the first beat: the first interval extended
        { 1.0, 13.0, 4.0 },    // after the last: the last interval extended
        { 0.5, 12.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        take.quarters = c.quarters;
        EXPECT_DOUBLE_EQ (take.beatAtSeconds (c.seconds), c.beat) << c.quarters << " " << c.seconds;
        // The same pair backwards: both directions must agree, outside the grid too.
        EXPECT_DOUBLE_EQ (take.secondsAtBeat (c.beat), c.seconds) << c.quarters << " " << c.beat;
    }

    take.quarters = 1.0;
    for (const double x : { std::nan (""), HUGE_VAL, -HUGE_VAL })
        EXPECT_EQ (take.beatAtSeconds (x), 0.0);
    take.times = { 4.0 };
    EXPECT_EQ (take.beatAtSeconds (5.0), 0.0);
}

TEST (ChartTake, OnlyFiniteStrictlyRisingTimesMakeAGrid)
{
    using T = std::vector<double>;
    // No times at all count as rising, so this check alone does not promise a usable grid.
    EXPECT_TRUE (ChartTake::isRising (T {}));
    EXPECT_TRUE (ChartTake::isRising (T { 0.0, 0.5, 1.0 }));
    // Equal, falling, NaN and infinite at either end. NaN compares false with everything, so a
    // test for "not falling" would let it pass.
    for (const auto& times : { T { 1, 1, 2 }, T { 3, 2, 1 }, T { 0, std::nan (""), 2 }, T { 0, HUGE_VAL }, T { -HUGE_VAL, 0 } })
        EXPECT_FALSE (ChartTake::isRising (times));
}

TEST (ChartBookmark, FindsAMovedOrRenamedFileAgain)
{
    songs_test::TempFolder temp;
    const auto songs = temp / "songs";
    const auto first = songs.getChildFile ("take one").getChildFile ("mix.wav");
    ASSERT_TRUE (first.getParentDirectory().createDirectory());
    ASSERT_TRUE (first.replaceWithText ("RIFF audio"));

    const auto bookmark = ChartBookmark::make (first);
    ASSERT_TRUE (bookmark.isNotEmpty());
    EXPECT_EQ (ChartBookmark::resolve (bookmark), first);

    const auto renamed = first.getSiblingFile ("mix (final).wav");
    ASSERT_TRUE (first.moveFileTo (renamed));
    EXPECT_EQ (ChartBookmark::resolve (bookmark), renamed);

    const auto moved = songs.getChildFile ("archive").getChildFile ("old.wav");
    ASSERT_TRUE (moved.getParentDirectory().createDirectory());
    // Now the folder has changed as well as the name, and the bookmark is still the one made at
    // the start.
    ASSERT_TRUE (renamed.moveFileTo (moved));
    EXPECT_EQ (ChartBookmark::resolve (bookmark), moved);

    // Another file now under the old name is not the bookmarked one.
    ASSERT_TRUE (first.replaceWithText ("another recording entirely"));
    EXPECT_EQ (ChartBookmark::resolve (bookmark), moved);

    ASSERT_TRUE (moved.deleteFile());
    // The other recording still stands under the first name and must not be returned in place of
    // the deleted file.
    EXPECT_FALSE (ChartBookmark::resolve (bookmark).existsAsFile());
}

TEST (ChartBookmark, AnythingElseResolvesToNoFile)
{
    songs_test::TempFolder temp;
    // Only an existing file gets a bookmark; a missing one, a folder and the null File give an
    // empty text.
    EXPECT_EQ (ChartBookmark::make (temp / "missing.wav"), "");
    EXPECT_EQ (ChartBookmark::make (temp.folder), "");
    EXPECT_EQ (ChartBookmark::make (juce::File()), "");

    const auto base64 = [] (const juce::String& s) { return juce::Base64::toBase64 (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    const auto path = (temp / "a.wav").getFullPathName();
    // Each text spoils something different: the encoding, the header's version, the count of
    // numbers, a number that is none, a relative path, a number too large for 64 bits, or sheer
    // length at 400000 characters.
    const juce::String texts[] = {
        "", "not base64 at all!", base64 ("book\x01\x02 macOS bookmark bytes"),
        base64 ("QUORBEL-BOOKMARK 2\n1\n2\n3\n" + path), base64 ("QUORBEL-BOOKMARK 1\n1\n2\n" + path),
        base64 ("QUORBEL-BOOKMARK 1\n1\nx\n3\n" + path), base64 ("QUORBEL-BOOKMARK 1\n1\n2\n3\nrelative/a.wav"),
        base64 ("QUORBEL-BOOKMARK 1\n99999999999999999999999\n2\n3\n" + path),
        juce::String::repeatedString ("QUJD", 100000),
    };
    for (const auto& t : texts)
        EXPECT_EQ (ChartBookmark::resolve (t), juce::File()) << t.substring (0, 60);
}
