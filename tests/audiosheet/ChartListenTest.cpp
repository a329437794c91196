// The listening adapter's meter rows, file types and kind captions.

#include "ChartListen.h"

#include <gtest/gtest.h>

using quorbel::listen::Kind;

// Compares the meter table row by row with a copy written out here, so a new, moved or changed row
// must be entered in both places.
TEST (ChartListenMeters, TenRowsInSheetOrderWithTheirPulses)
{
    struct Row
    {
        const char* name;
        int num, den, pulses;
        double quartersPerPulse;
    };
    // Pulses are not always the top number: 6/8 has 2 pulses of 1.5 quarters, which is 3 quarters,
    // the same as 6 * 4 / 8.
    const Row expected[] { { "2/4", 2, 4, 2, 1.0 }, { "3/4", 3, 4, 3, 1.0 }, { "4/4", 4, 4, 4, 1.0 },
                           { "5/4", 5, 4, 5, 1.0 }, { "7/4", 7, 4, 7, 1.0 }, { "5/8", 5, 8, 5, 0.5 },
                           { "6/8", 6, 8, 2, 1.5 }, { "7/8", 7, 8, 7, 0.5 }, { "9/8", 9, 8, 3, 1.5 },
                           { "12/8", 12, 8, 4, 1.5 } };
    const auto& meters = ChartListen::meters();
    // Stops the test on a wrong count, before the loop indexes rows that may not exist.
    ASSERT_EQ (meters.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& m = meters.getReference (i);
        const auto& e = expected[i];
        EXPECT_STREQ (m.name, e.name);
        EXPECT_EQ (m.num, e.num) << e.name;
        EXPECT_EQ (m.den, e.den) << e.name;
        EXPECT_EQ (m.pulses, e.pulses) << e.name;
        // Exact comparison works because 0.5, 1.0 and 1.5 have exact binary forms.
        EXPECT_EQ (m.quartersPerPulse, e.quartersPerPulse) << e.name;
        // A bar holds num notes of 1/den, the same length as its pulses.
        EXPECT_DOUBLE_EQ (m.pulses * m.quartersPerPulse, m.num * 4.0 / m.den) << e.name;
        // Compares addresses: the lookup must return the table's own row, not a copy.
        EXPECT_EQ (&ChartListen::meter (e.name), &m);
    }
    EXPECT_EQ (&ChartListen::meters(), &meters);
}

TEST (ChartListenMeters, AnyOtherNameGivesFourFour)
{
    // The names with a trailing space or tab show that nothing is trimmed, and "4/4/4" and "11/8"
    // that a well-formed look is not enough.
    for (const char* name : { "", "auto", "6/8 ", "11/8", "4/4/4", "6/8\t" })
        EXPECT_STREQ (ChartListen::meter (name).name, "4/4") << "'" << name << "'";
    // The exact name still finds its own row, so the fallback is not simply answering everything.
    EXPECT_EQ (ChartListen::meter ("6/8").pulses, 2);
    EXPECT_EQ (ChartListen::meter ("6/8").quartersPerPulse, 1.5);
}

// The test creates none of these files, so the answer has to come from the name.
TEST (ChartListenFiles, OnlyTheLastExtensionCountsInAnyCase)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory);
    struct Case
    {
        const char* name;
        bool audio;
    };
    for (const auto& c : { Case { "take.wav", true }, Case { "take.WAV", true }, Case { "take.Aif", true }, Case { "take.wave", true },
                           Case { "take.oga", true }, Case { "take.m4a", true }, Case { "song.mid", false },
                           Case { "take.wav.txt", false }, Case { "take", false }, Case { "wav", false }, Case { "take.wavx", false },
                           Case { "take.", false } })
        EXPECT_EQ (ChartListen::isAudioFile (dir.getChildFile (c.name)), c.audio) << c.name;
    // Empty tokens count too, so a trailing semicolon in the patterns would make this 14.
    EXPECT_EQ (juce::StringArray::fromTokens (ChartListen::kAudioPatterns, ";", "").size(), 13);
}

TEST (ChartListenKinds, FiveKindsAndTheirCaptions)
{
    // The order is part of the check, and Auto is not in the list.
    EXPECT_EQ (ChartListen::kinds(), (juce::Array<Kind> { Kind::Full, Kind::Drums, Kind::Bass, Kind::Keys, Kind::Melody }));
    EXPECT_EQ (ChartListen::kindCaption (Kind::Full), "FULL SONG");
    EXPECT_EQ (ChartListen::kindCaption (Kind::Drums), "DRUMS");
    EXPECT_EQ (ChartListen::kindCaption (Kind::Bass), "BASS");
    // fromUTF8 is needed because the two escaped bytes form one character outside ASCII.
    EXPECT_EQ (ChartListen::kindCaption (Kind::Keys), juce::String::fromUTF8 ("KEYS \xc2\xb7 GUITAR"));
    EXPECT_EQ (ChartListen::kindCaption (Kind::Melody), "MELODY");
    // Auto, and a number cast to Kind, share the caption of Full, so a caption is never empty for
    // them.
    EXPECT_EQ (ChartListen::kindCaption (Kind::Auto), "FULL SONG");
    EXPECT_EQ (ChartListen::kindCaption (static_cast<Kind> (6)), "FULL SONG");
}
