/*
 * Pins how Kind converts to and from text, and the defaults of ListenResult; kindFromString gives
 * Auto for text it doesn't know, while guessKind gives Full for an empty file name.
 */
#include "Listen.h"

#include <gtest/gtest.h>

using namespace quorbel::listen;

TEST (ListenKinds, NamesOutsideTheEnumerationReadAuto)
{
    EXPECT_STREQ (kindName (static_cast<Kind> (0)), "auto");
    // Values with no enumerator, such as 6 and -1, must still yield printable text.
    EXPECT_STREQ (kindName (static_cast<Kind> (6)), "auto");
    EXPECT_STREQ (kindName (static_cast<Kind> (-1)), "auto");
    EXPECT_STREQ (kindName (Kind::Keys), "keys");
    EXPECT_STREQ (kindName (Kind::Melody), "melody");
}

TEST (ListenKinds, FromStringMatchesWholeTextCaseBlind)
{
    // Only a whole label counts: "full mix" reads Auto though "MIX" is Full, and the leading space
    // in " drums" isn't trimmed.
    const struct { const char* text; Kind kind; } cases[] = {
        { "Keys/Guitar", Kind::Keys }, { "full mix", Kind::Auto }, { " drums", Kind::Auto },
        { "MIX", Kind::Full }, { "Full Song", Kind::Full }, { "kit", Kind::Drums }, { "Vocal", Kind::Melody },
        { "chords", Kind::Keys }, { "", Kind::Auto }, { "bass", Kind::Bass },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kindFromString (c.text), c.kind) << c.text;
}

TEST (ListenKinds, GuessTriesTheWordListsInOrder)
{
    // Names matching several lists fix the order: "Bass Drum.wav" is Drums, so drums are tried
    // before bass, and "KeyBass.aif" puts bass before keys.
    const struct { const char* name; Kind kind; } cases[] = {
        { "Bass Drum.wav", Kind::Drums }, { "KeyBass.aif", Kind::Bass }, { "Subway Lead.wav", Kind::Bass },
        { "Song Mix.wav", Kind::Full }, { "Upbeat Vocal.wav", Kind::Drums }, { "RHODES take.wav", Kind::Keys },
        { "lead vox.flac", Kind::Melody }, { "", Kind::Full },
    };
    for (const auto& c : cases)
        EXPECT_EQ (guessKind (c.name), c.kind) << c.name;
}

TEST (ListenKinds, DefaultResultIsAFailedFourFourAtOneTwenty)
{
    const ListenResult r;
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.bpm, 120.0);
    // These three defaults must agree: 4 pulses of 1.0 quarter fill a 4/4 bar.
    EXPECT_EQ (r.meter, "4/4");
    EXPECT_EQ (r.pulsesPerBar, 4);
    EXPECT_EQ (r.quartersPerPulse, 1.0);
    EXPECT_EQ (r.swing.ratio, 0.5);
    EXPECT_EQ (r.swing.level, 0);
    EXPECT_EQ (static_cast<int> (KitPiece::Hat), 42);
}
