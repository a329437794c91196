#include "Listen.h"
#include "Parts.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

using namespace quorbel::listen;
using namespace quorbel::listen::detail;

namespace
{

HeardNote note (int pitch, double start, double length, double amplitude)
{
    return { start, length, pitch, amplitude };
}

std::vector<int> pitchesOf (const HeardPart& part)
{
    std::vector<int> out;
    for (const auto& n : part.notes)
        out.push_back (n.pitch);
    return out;
}

std::vector<std::string> namesOf (const std::vector<HeardPart>& parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.push_back (p.name);
    return out;
}

// Notes plucked hard, as an electric or slap bass pops them: every harmonic up to 5 kHz at 1/h, the upper
// ones dying sooner, from a 2 ms rise; nothing reaches the top octave.
std::vector<float> plucked (const std::vector<HeardNote>& notes, double seconds)
{
    std::vector<float> out (static_cast<size_t> (seconds * listentest::kRate), 0.0f);
    for (const auto& n : notes)
    {
        const double hz = 440.0 * std::pow (2.0, (n.pitch - 69) / 12.0);
        const auto first = static_cast<size_t> (n.startSec * listentest::kRate);
        const auto count = std::min (static_cast<size_t> (n.lengthSec * listentest::kRate), out.size() - std::min (first, out.size()));
        for (int h = 1; h * hz < 5000.0; ++h)
        {
            // The harmonic as a decaying phasor turned once a sample.
            const auto step = std::polar (std::exp (-h / (0.4 * listentest::kRate)), 2.0 * M_PI * hz * h / listentest::kRate);
            std::complex<double> z (0.0, 0.3 * n.amplitude / h);
            for (size_t i = 0; i < count; ++i, z *= step)
                out[first + i] += static_cast<float> (std::min (1.0, static_cast<double> (i) / (0.002 * listentest::kRate)) * z.real());
        }
    }
    return out;
}

} // namespace

TEST (HeardParts, AFullMixSplitsIntoDrumsBassAndKeys)
{
    const std::vector<HeardNote> notes {
        note (46, 1.0, 0.5, 0.9),                          // the bass line takes it: not repeated in keys
        note (33, 2.0, 0.5, 0.9), note (45, 2.0, 0.5, 0.3), // the bass takes 33; 45 goes to keys
        note (28, 3.0, 0.5, 0.9), note (40, 3.0, 0.5, 0.3), // the bass takes 28; 40 is lost
        note (64, 4.0, 0.5, 0.6),
    };
    const std::vector<DrumHit> hits { { 0.5, 0.1, 36, 100 } };
    const auto parts = partsFor (Kind::Full, notes, hits);
    ASSERT_EQ (namesOf (parts), (std::vector<std::string> { "DRUMS", "BASS", "KEYS / GUITAR" }));
    EXPECT_EQ (parts[0].channel, 9);
    EXPECT_TRUE (parts[0].isDrums);
    EXPECT_EQ (parts[1].channel, 1);
    EXPECT_EQ (parts[2].channel, 0);
    EXPECT_EQ (pitchesOf (parts[1]), (std::vector<int> { 46, 33, 28 }));
    EXPECT_EQ (pitchesOf (parts[2]), (std::vector<int> { 45, 64 }));

    EXPECT_EQ (namesOf (partsFor (Kind::Auto, notes, {})), (std::vector<std::string> { "BASS", "KEYS / GUITAR" }));
    const auto kitOnly = partsFor (Kind::Drums, notes, {});
    ASSERT_EQ (kitOnly.size(), 1u);
    EXPECT_EQ (kitOnly[0].name, "DRUMS");
    EXPECT_TRUE (kitOnly[0].notes.empty());
}

TEST (HeardParts, StemKindsGiveExactlyOnePart)
{
    const std::vector<HeardNote> notes { note (40, 1.0, 0.5, 0.9), note (70, 1.0, 0.5, 0.4) };
    const std::vector<DrumHit> hits { { 0.5, 0.1, 36, 100 }, { 1.0, 0.1, 38, 90 } };
    const struct { Kind kind; const char* name; int channel; } cases[] = {
        { Kind::Bass, "BASS", 1 }, { Kind::Keys, "KEYS / GUITAR", 0 }, { Kind::Melody, "MELODY", 2 }, { Kind::Drums, "DRUMS", 9 },
    };
    for (const auto& c : cases)
    {
        const auto parts = partsFor (c.kind, notes, hits);
        ASSERT_EQ (parts.size(), 1u) << c.name;
        EXPECT_EQ (parts[0].name, c.name);
        EXPECT_EQ (parts[0].channel, c.channel);
    }
}

TEST (HeardParts, DrumBleedIsDroppedFromFullMixesOnly)
{
    const std::vector<DrumHit> hits { { 1.0, 0.1, 36, 100 } };
    const std::vector<HeardNote> bleed { note (60, 1.03, 0.1, 0.49) };
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, bleed, hits)) == std::vector<std::string> { "DRUMS" });
    EXPECT_EQ (partsFor (Kind::Keys, bleed, hits)[0].notes.size(), 1u);
    // Loud enough, long enough or far enough from the hit, it stays.
    for (const auto& kept : { note (60, 1.03, 0.1, 0.5), note (60, 1.03, 0.15, 0.4), note (60, 1.04, 0.1, 0.4) })
        EXPECT_EQ (partsFor (Kind::Full, { kept }, hits).size(), 2u);
    // A palm-muted power chord struck with the kick is the guitar's; two drums ringing together, or one
    // heard with its octaves, are still bleed.
    const std::vector<HeardNote> powerChord { note (52, 1.01, 0.1, 0.4), note (59, 1.02, 0.1, 0.4), note (64, 1.03, 0.1, 0.4) };
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, powerChord, hits)) == (std::vector<std::string> { "DRUMS", "KEYS / GUITAR" }));
    for (const auto& rings : { std::vector<HeardNote> { note (32, 1.01, 0.1, 0.4), note (48, 1.02, 0.1, 0.4) },
                               std::vector<HeardNote> { note (40, 1.01, 0.1, 0.4), note (52, 1.02, 0.1, 0.4), note (64, 1.02, 0.1, 0.4) } })
        EXPECT_TRUE (namesOf (partsFor (Kind::Full, rings, hits)) == std::vector<std::string> { "DRUMS" });
}

TEST (HeardParts, AKitAloneGivesNoPitchedPart)
{
    // Kick on one and three, snare on two and four, hats on the eighths, for two bars at 120.
    std::vector<DrumHit> kit;
    for (int beat = 0; beat < 8; ++beat)
    {
        kit.push_back ({ beat * 0.5, 0.1, beat % 2 == 0 ? 36 : 38, 100 });
        kit.push_back ({ beat * 0.5, 0.1, 42, 90 });
        kit.push_back ({ beat * 0.5 + 0.25, 0.1, 42, 90 });
    }
    // The snare shell rings as C3 and the kick as G#1, each a little under a fifth of a second.
    std::vector<HeardNote> rings;
    for (int beat = 0; beat < 8; ++beat)
        rings.push_back (note (beat % 2 == 0 ? 32 : 48, beat * 0.5 + 0.01, 0.17, 0.4));
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, rings, kit)) == std::vector<std::string> { "DRUMS" });
    // A cymbal's tail heard as one longer, louder note far from any kick or snare is no bass line either.
    auto withTail = rings;
    withTail.push_back (note (48, 5.0, 0.33, 0.56));
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, withTail, kit)) == std::vector<std::string> { "DRUMS" });
    // A tom in a fill, heard as one B2 between the hits, with no shell rung elsewhere: no bass line.
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, { note (47, 3.63, 0.21, 0.45) }, kit)) == std::vector<std::string> { "DRUMS" });
    // Congas between the hits heard as a dozen short quiet C4s and D4s, with a longer one among them: no keys.
    std::vector<HeardNote> congas;
    for (int i = 0; i < 12; ++i)
        congas.push_back (note (i % 3 == 0 ? 62 : 60, 0.125 + i * 0.33, i == 5 ? 0.4 : 0.18, 0.35));
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, congas, kit)) == std::vector<std::string> { "DRUMS" });

    // The kick's boom heard as G#2, wavering to G2, and the snare's as C3, quiet but ringing up to four
    // fifths of a second: a kit's own pitches, no bass line. A bass line as quiet and as long that moves
    // through C, A, F and G is a band's: it stays.
    std::vector<HeardNote> booms, quietBass;
    for (int beat = 0; beat < 8; ++beat)
    {
        const double length = 0.35 + 0.06 * beat;
        booms.push_back (note (beat % 2 == 1 ? 48 : beat % 4 == 0 ? 44 : 43, beat * 0.5 - 0.06, length, 0.35));
        quietBass.push_back (note (std::array { 36, 33, 29, 31 }[static_cast<size_t> (beat / 2)], beat * 0.5, length, 0.35));
    }
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, booms, kit)) == std::vector<std::string> { "DRUMS" });
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, quietBass, kit)) == (std::vector<std::string> { "DRUMS", "BASS" }));

    // A bass line playing the same short quiet notes on the kicks over a held chord is a band: it stays.
    auto band = rings;
    for (const int pitch : { 60, 64, 67 })
        for (int bar = 0; bar < 2; ++bar)
            band.push_back (note (pitch, bar * 2.0, 1.9, 0.7));
    const auto parts = partsFor (Kind::Full, band, kit);
    EXPECT_TRUE (namesOf (parts) == (std::vector<std::string> { "DRUMS", "BASS", "KEYS / GUITAR" }));
}

// Hand percussion and an electronic kick's boom heard as pitches, louder or longer than a shell's ring, keep
// to the drums' own tunings whatever the chords do: alone, a kit gives no pitched part. Under a band moving
// through C, A, F and G, the band's bass line and chords stay.
TEST (HeardParts, HandPercussionOrABoomAloneGivesNoPitchedPart)
{
    // Eight bars at 120: snare on two and four, hats on the eighths; the kick on one and three, or on every
    // beat under the boom.
    const auto kitOf = [] (bool fourOnTheFloor)
    {
        std::vector<DrumHit> kit;
        for (int beat = 0; beat < 32; ++beat)
        {
            if (fourOnTheFloor || beat % 2 == 0)
                kit.push_back ({ beat * 0.5, 0.1, 36, 100 });
            if (beat % 2 == 1)
                kit.push_back ({ beat * 0.5, 0.1, 38, 100 });
            kit.push_back ({ beat * 0.5 + 0.25, 0.1, 42, 90 });
        }
        return kit;
    };
    // Congas in a tumbao: the slap heard as G#3 on two, the open tones as F4 on four and its "and", with a
    // low conga's C3 once and a cowbell's C#5 twice.
    std::vector<HeardNote> congas { note (48, 9.0, 0.2, 0.35), note (73, 3.25, 0.3, 0.4), note (73, 11.25, 0.3, 0.4) };
    for (int bar = 0; bar < 8; ++bar)
    {
        congas.push_back (note (56, bar * 2.0 + 0.5, 0.13, 0.55));
        congas.push_back (note (65, bar * 2.0 + 1.5, 0.25, 0.45));
        congas.push_back (note (65, bar * 2.0 + 1.75, 0.35, 0.4));
    }
    // The same congas with a fill's low tom, conga and cowbell struck together once, heard as three pitches.
    auto congasAndAFill = congas;
    for (const int pitch : { 44, 66, 73 })
        congasAndAFill.push_back (note (pitch, 14.0 + (pitch - 44) * 0.0005, 0.2, 0.45));
    // An electronic kick's boom on every beat heard as G#2, wavering to G2, rising a little ahead of the hit
    // and ringing up to a third of a second, with C#3 twice and a cymbal's B4 twice.
    std::vector<HeardNote> boom { note (49, 4.5, 0.2, 0.3), note (49, 12.5, 0.2, 0.3), note (71, 6.3, 0.3, 0.4), note (71, 14.3, 0.25, 0.5) };
    for (int beat = 0; beat < 32; ++beat)
        boom.push_back (note (beat % 4 == 3 ? 43 : 44, beat * 0.5 - 0.06, std::array { 0.24, 0.28, 0.32 }[static_cast<size_t> (beat % 3)], 0.35 + 0.03 * (beat % 3)));

    // The band: a bass on the roots on one and three, and triads held through each bar.
    std::vector<HeardNote> band;
    for (int bar = 0; bar < 8; ++bar)
    {
        const int root = std::array { 36, 33, 29, 31 }[static_cast<size_t> (bar % 4)];
        for (const double beat : { 0.0, 2.0 })
            band.push_back (note (root, bar * 2.0 + beat * 0.5, 0.9, 0.8));
        for (const int step : { 24, 28, 31 })
            band.push_back (note (root + step, bar * 2.0, 1.9, 0.6));
    }

    const struct
    {
        const char* name;
        std::vector<HeardNote> percussion;
        bool fourOnTheFloor;
    } cases[] = {
        { "congas and a cowbell", congas, false },
        { "a boom on every beat", boom, true },
        { "congas and a fill struck together", congasAndAFill, false },
    };
    for (const auto& c : cases)
    {
        const auto kit = kitOf (c.fourOnTheFloor);
        EXPECT_TRUE (namesOf (partsFor (Kind::Full, c.percussion, kit)) == std::vector<std::string> { "DRUMS" }) << c.name;
        auto withBand = c.percussion;
        withBand.insert (withBand.end(), band.begin(), band.end());
        EXPECT_TRUE (namesOf (partsFor (Kind::Full, withBand, kit)) == (std::vector<std::string> { "DRUMS", "BASS", "KEYS / GUITAR" })) << c.name;
    }
}

TEST (HeardParts, AFewLowNotesUnderAWholePieceAreNoBassLine)
{
    // A piano tune of 120 notes from C4 up, with four notes two octaves and more below it where the
    // model heard an upper note's fifth partial as its fundamental: no BASS part. A short take whose bass
    // plays four notes under a dozen chord tones keeps its bass.
    std::vector<HeardNote> tune;
    for (int i = 0; i < 120; ++i)
        tune.push_back (note (60 + (i * 5) % 17, i * 0.5, 0.45, 0.7));
    auto withLowNotes = tune;
    for (const auto& [pitch, start] : { std::pair { 44, 30.1 }, { 43, 30.7 }, { 45, 61.2 }, { 45, 61.9 } })
        withLowNotes.push_back (note (pitch, start, 0.3, 0.35));
    const auto piano = partsFor (Kind::Full, withLowNotes, {});
    ASSERT_TRUE (namesOf (piano) == std::vector<std::string> { "KEYS / GUITAR" });
    EXPECT_EQ (piano[0].notes.size(), tune.size());

    std::vector<HeardNote> take;
    for (int bar = 0; bar < 4; ++bar)
    {
        take.push_back (note (36 + bar * 2, bar * 2.0, 1.9, 0.8));
        for (const int pitch : { 60, 64, 67 })
            take.push_back (note (pitch + bar * 2, bar * 2.0, 1.9, 0.6));
    }
    const auto parts = partsFor (Kind::Full, take, {});
    ASSERT_TRUE (namesOf (parts) == (std::vector<std::string> { "BASS", "KEYS / GUITAR" }));
    EXPECT_EQ (pitchesOf (parts[0]), (std::vector<int> { 36, 38, 40, 42 }));
}

TEST (HeardParts, ABassAloneGivesNoPartFromItsOvertones)
{
    // A finger bass alone, root and fifth in quarters over C | A | F | G from C2, where the model also heard
    // the octave of most notes and the double octave or twelfth of some, softer and dying sooner: BASS alone.
    // Keys over the same line, a triad from C4 struck with every bass note and held as long, keep their part.
    const int roots[] { 36, 33, 29, 31 };
    std::vector<HeardNote> bass, keys;
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat)
        {
            const double start = (bar * 4 + beat) * 0.5;
            const int pitch = roots[bar] + (beat % 2 == 0 ? 0 : 7);
            bass.push_back (note (pitch, start, 0.45, 0.75));
            if (beat != 3)
                bass.push_back (note (pitch + 12, start + 0.01, 0.2, 0.35));
            if (beat == 0)
                bass.push_back (note (pitch + 24, start + 0.02, 0.15, 0.3));
            if (beat == 2)
                bass.push_back (note (pitch + 19, start, 0.12, 0.3));
            keys.push_back (note (pitch + 12, start, 0.45, 0.5));
            for (int step : { 24, 28, 31 })
                keys.push_back (note (roots[bar] + step, start, 0.45, 0.5));
        }
    const auto alone = partsFor (Kind::Full, bass, {});
    ASSERT_TRUE (namesOf (alone) == std::vector<std::string> { "BASS" });
    EXPECT_EQ (alone[0].notes.size(), 16u);

    auto band = bass;
    band.insert (band.end(), keys.begin(), keys.end());
    const auto parts = partsFor (Kind::Full, band, {});
    ASSERT_TRUE (namesOf (parts) == (std::vector<std::string> { "BASS", "KEYS / GUITAR" }));

    // A funk bass alone over A | E | D | E: root and fifth on the beats, held under the octave it pops on
    // the last sixteenth of each beat. From A2 the fifth and the pops lie above D3; they are the bass's.
    // Each note is cut where the next starts, the pops of D2 too, which lie no higher than D3.
    std::vector<HeardNote> funk;
    std::vector<int> line;
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat)
        {
            const int root = bar == 0 ? 45 : bar == 2 ? 38 : 40, pitch = root + (beat % 2 == 0 ? 0 : 7);
            const double start = (bar * 4 + beat) * 0.5;
            funk.push_back (note (pitch, start, 0.45, 0.75));
            funk.push_back (note (root + 12, start + 0.375, 0.1, 0.7));
            line.insert (line.end(), { pitch, root + 12 });
        }
    // A cello's tune over a bass holding each root for a bar, its notes lone and up to an octave above
    // the root: no bass notes, however near.
    std::vector<HeardNote> duet;
    for (int bar = 0; bar < 8; ++bar)
    {
        const int root = bar % 2 == 0 ? 45 : 40;
        duet.push_back (note (root, bar * 2.0, 1.95, 0.7));
        for (int beat = 0; beat < 4; ++beat)
            duet.push_back (note (root + 3 + (beat * 2) % 9, bar * 2.0 + beat * 0.5 + 0.25, 0.45, 0.6));
    }
    EXPECT_TRUE (namesOf (partsFor (Kind::Full, duet, {})) == (std::vector<std::string> { "BASS", "KEYS / GUITAR" }));
    const auto popping = partsFor (Kind::Full, funk, {});
    ASSERT_TRUE (namesOf (popping) == std::vector<std::string> { "BASS" });
    EXPECT_EQ (pitchesOf (popping[0]), line);
    EXPECT_NEAR (popping[0].notes[0].lengthSec, 0.375, 1.0e-9);
}

TEST (HeardParts, BassLinePrefersTheOctaveBelow)
{
    const struct { double lowAmplitude; int expected; } cases[] = { { 0.5, 36 }, { 0.4, 48 } };
    for (const auto& c : cases)
    {
        const auto line = oneLine ({ note (48, 1.0, 0.5, 0.9), note (36, 1.01, 0.5, c.lowAmplitude) }, true);
        ASSERT_EQ (line.size(), 1u);
        EXPECT_EQ (line[0].pitch, c.expected);
    }
    // Overlapping bass notes join only when they do not climb.
    const auto line = oneLine ({ note (40, 1.0, 1.0, 0.9), note (43, 1.5, 0.5, 0.9), note (38, 1.7, 0.5, 0.9) }, true);
    ASSERT_EQ (line.size(), 2u);
    EXPECT_EQ (line[0].pitch, 40);
    EXPECT_NEAR (line[0].lengthSec, 0.7, 1.0e-12);
    EXPECT_EQ (line[1].pitch, 38);
}

TEST (HeardParts, MelodyLineCutsOverlapsAndDropsWeakIntruders)
{
    const auto joined = oneLine ({ note (72, 1.0, 1.0, 0.6), note (74, 1.5, 0.5, 0.9) }, false);
    ASSERT_EQ (joined.size(), 2u);
    EXPECT_NEAR (joined[0].lengthSec, 0.5, 1.0e-12);
    const auto left = oneLine ({ note (72, 1.0, 1.0, 0.6), note (74, 1.5, 0.5, 0.47) }, false);
    ASSERT_EQ (left.size(), 1u);
    EXPECT_EQ (left[0].lengthSec, 1.0);
    // A note that starts within 0.03 s of the last one's end always joins.
    EXPECT_EQ (oneLine ({ note (72, 1.0, 1.0, 0.9), note (74, 1.98, 0.5, 0.1) }, false).size(), 2u);
    // Cut below 0.05 s, a note vanishes from a line; a keys part keeps every note.
    const std::vector<HeardNote> quick { note (72, 1.0, 1.0, 0.5), note (74, 1.04, 0.5, 0.9) };
    // 73 wins its group (with 72) and is cut to 0.02 s by 74.
    const auto cut = oneLine ({ note (72, 1.0, 0.5, 0.5), note (73, 1.04, 0.5, 0.6), note (74, 1.06, 0.5, 0.9) }, false);
    ASSERT_EQ (cut.size(), 1u);
    EXPECT_EQ (cut[0].pitch, 74);
    EXPECT_EQ (partsFor (Kind::Keys, quick, {})[0].notes.size(), 2u);
    EXPECT_EQ (partsFor (Kind::Keys, { note (60, 1.0, 0.01, 0.5) }, {})[0].notes.size(), 1u);
}

TEST (HeardParts, VelocityFromAmplitude)
{
    const struct { double amplitude; int velocity; } cases[] = { { 0.0, 30 }, { 1.0, 127 }, { 0.5, 79 }, { 2.0, 127 }, { -1.0, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (asPart ("KEYS / GUITAR", 0, { note (60, 0.0, 1.0, c.amplitude) }).notes[0].velocity, c.velocity) << c.amplitude;
    const auto kit = kitPart ({ { 0.25, 0.1, 42, 77 } });
    ASSERT_EQ (kit.notes.size(), 1u);
    EXPECT_EQ (kit.notes[0].pitch, 42);
    EXPECT_EQ (kit.notes[0].velocity, 77);
    EXPECT_EQ (kit.notes[0].lengthSec, 0.1);
}

// Drum hits that are kicks starting with heard notes are a bass line's attacks (an upright bass's plucks);
// a kit has snares, struck with the band's notes or apart from them. Hats do not count: a hat rides on the
// band's eighths as often as not.
TEST (HeardParts, KicksThatAllStartWithANoteAreABassLinesAttacks)
{
    std::vector<HeardNote> bass;
    std::vector<DrumHit> plucks;
    for (int i = 0; i < 40; ++i)
    {
        bass.push_back (note (40 + i % 5, 0.5 * i, 0.4, 0.8));
        plucks.push_back ({ 0.5 * i + 0.02, 0.1, i % 3 == 0 ? 42 : 36, 90 });
    }
    // Snares on the "and"s, where no note starts, or on the notes as a backbeat with the bass.
    const auto withSnares = [&plucks] (int count, double offset)
    {
        auto hits = plucks;
        for (int i = 0; i < count; ++i)
            hits.push_back ({ 0.5 * (2 * i) + offset, 0.1, 38, 90 });
        return hits;
    };
    // The note model may hear a retuned signal, 3 % slower here: its starts times the ratio are the hits'.
    const struct
    {
        const char* name;
        std::vector<DrumHit> hits;
        double slower, ratio;
        bool attacks;
    } cases[] = {
        { "every kick on a note", plucks, 1.0, 1.0, true },
        { "one snare apart among 28 kicks and snares", withSnares (1, 0.25), 1.0, 1.0, true },
        { "four snares apart", withSnares (4, 0.25), 1.0, 1.0, false },
        { "four snares on the notes", withSnares (4, 0.0), 1.0, 1.0, false },
        { "notes of a retuned signal put back on the hits' time line", plucks, 1.03, 1.03, true },
        { "notes of a retuned signal left on their own", plucks, 1.03, 1.0, false },
        { "no kick or snare at all", { { 1.0, 0.1, 42, 90 } }, 1.0, 1.0, false },
    };
    for (const auto& c : cases)
    {
        auto notes = bass;
        for (auto& n : notes)
            n.startSec /= c.slower;
        EXPECT_EQ (hitsRideOnNotes (c.hits, notes, c.ratio), c.attacks) << c.name;
    }
}

// A piano alone comping in eighths about middle C, heard as a kit: "kicks" with its chords, "snares" and
// "hats" with its single notes, every one struck with a note. A band has a bass line under the chords; a kit
// alone has only its kicks heard as low notes; a kit beside a piano holding its chords for a half bar plays
// its hats and snares between them. A bass line alone whose plucks are heard as hits is told from a kit
// playing along with it by the noise the kit's snares bring up to 11 kHz, and so is a piano whose chords'
// roots are heard below them, softer than the chords, from a kit playing along with it.
TEST (HeardParts, HitsOnEveryNoteOfAnInstrumentAboveTheBassAreItsAttacks)
{
    std::vector<HeardNote> piano, bass, held;
    std::vector<DrumHit> attacks, kit, plucks;
    const int chord[] { 60, 64, 67 };
    for (int eighth = 0; eighth < 64; ++eighth)
    {
        const double at = 0.25 * eighth;
        const int step = eighth % 4;
        if (step == 0 || step == 3)
        {
            for (int pitch : chord)
                piano.push_back (note (pitch, at, 0.2, 0.6));
            attacks.push_back ({ at + 0.02, 0.1, 36, 90 });
        }
        else
        {
            piano.push_back (note (chord[step], at, 0.2, 0.6));
            attacks.push_back ({ at + 0.02, 0.1, step == 1 ? 38 : 42, 90 });
        }
        attacks.push_back ({ at + 0.03, 0.1, 42, 80 });
        kit.push_back ({ at, 0.1, eighth % 4 == 0 ? 36 : eighth % 4 == 2 ? 38 : 42, 90 });
        if (eighth % 2 == 0)
        {
            bass.push_back (note (eighth % 8 == 0 ? 36 : 43, at, 0.45, 0.8));
            plucks.push_back ({ at + 0.02, 0.1, eighth % 4 == 0 ? 36 : 38, 90 });
        }
        if (eighth % 4 == 0)
            for (int pitch : chord)
                held.push_back (note (pitch, at, 0.9, 0.6));
    }
    const auto withBass = [&] { auto notes = piano; notes.insert (notes.end(), bass.begin(), bass.end()); return notes; };
    // The chord's root heard below it though nobody plays it, softer than the chord: a fifth of the notes
    // below C3. A bass doubling the roots is as loud as the chords.
    auto impliedRoots = piano, doubledRoots = piano;
    for (const auto& n : piano)
        if (n.pitch == chord[0])
        {
            impliedRoots.push_back (note (36, n.startSec, 0.2, 0.35));
            doubledRoots.push_back (note (36, n.startSec, 0.2, 0.8));
        }
    // A kit playing along with that piano, a hit on every one of its attacks.
    std::vector<listentest::DrumEvent> kitEvents;
    for (const auto& h : kit)
        kitEvents.push_back ({ h.time, h.note });
    const auto kitSound = listentest::render (kitEvents, 17.0);
    std::vector<HeardNote> kicksAsNotes;
    for (const auto& h : kit)
        if (h.note == 36)
            kicksAsNotes.push_back (note (35, h.time, 0.2, 0.5));
    // A guitar picked in the bass's register, its octave and twelfth heard as notes of their own.
    auto overtones = bass;
    for (const auto& n : bass)
        for (int step : { 12, 19 })
            overtones.push_back (note (n.pitch + step, n.startSec, 0.3, 0.4));
    // A funk bass pops the octave of each note on the off-beat sixteenth after it, heard as snares; keys
    // striking a chord there instead, its root the bass note's octave, are no pops.
    auto popped = bass, withChords = bass;
    auto pops = plucks;
    for (const auto& n : bass)
    {
        popped.push_back (note (n.pitch + 12, n.startSec + 0.375, 0.1, 0.7));
        pops.push_back ({ n.startSec + 0.395, 0.1, 38, 90 });
        for (int step : { 12, 16, 19 })
            withChords.push_back (note (n.pitch + step, n.startSec + 0.375, 0.1, 0.6));
    }
    // The bass line's plucks alone bring nothing above 8 kHz; a kit playing along with it, its kicks and
    // snares on the plucks, brings the snares' noise up to 11 kHz.
    const auto bassAlone = plucked (bass, 17.0);
    auto bassAndKit = bassAlone;
    {
        std::vector<listentest::DrumEvent> drums;
        for (const auto& h : plucks)
            drums.push_back ({ h.time - 0.02, h.note });
        const auto drumsAlone = listentest::render (drums, 17.0);
        for (size_t i = 0; i < bassAndKit.size(); ++i)
            bassAndKit[i] += drumsAlone[i];
    }
    const struct
    {
        const char* name;
        std::vector<DrumHit> hits;
        std::vector<HeardNote> notes;
        std::vector<float> samples;
        double slower, ratio;
        bool oneInstrument;
    } cases[] = {
        { "a piano alone", attacks, piano, {}, 1.0, 1.0, true },
        { "a kit playing along with a bass line, every hit on a note", plucks, bass, bassAndKit, 1.0, 1.0, false },
        { "a bass line alone, every pluck heard as a hit", plucks, bass, bassAlone, 1.0, 1.0, true },
        { "a bass line alone, its overtones heard as notes", plucks, overtones, bassAlone, 1.0, 1.0, true },
        { "a bass line alone popping its octaves, the pops heard as snares", pops, popped, plucked (popped, 17.0), 1.0, 1.0, true },
        { "chords struck between the bass line's notes", pops, withChords, plucked (withChords, 17.0), 1.0, 1.0, false },
        { "notes of a retuned signal put back on the hits' time line", attacks, piano, {}, 1.03, 1.03, true },
        { "notes of a retuned signal left on their own", attacks, piano, {}, 1.03, 1.0, false },
        { "the piano over a bass line", attacks, withBass(), {}, 1.0, 1.0, false },
        { "a piano alone, its chords' roots heard below them", attacks, impliedRoots, {}, 1.0, 1.0, true },
        { "a kit playing along with that piano, its hats and snares bright", kit, impliedRoots, kitSound, 1.0, 1.0, false },
        { "the piano with a bass doubling its chords' roots", attacks, doubledRoots, {}, 1.0, 1.0, false },
        { "a kit alone, its kicks heard as notes", kit, kicksAsNotes, {}, 1.0, 1.0, false },
        { "a kit beside chords held through two beats", kit, held, {}, 1.0, 1.0, false },
        { "no notes", attacks, {}, {}, 1.0, 1.0, false },
    };
    for (const auto& c : cases)
    {
        auto notes = c.notes;
        for (auto& n : notes)
            n.startSec /= c.slower;
        EXPECT_EQ (hitsAreOneInstrument (c.hits, notes, c.ratio, c.samples), c.oneInstrument) << c.name;
    }
}

// A kick struck with a bass note brings its beater's click at 1.5-5 kHz; a bass note's attack heard as a
// kick brings next to none. The kicks struck between the bass notes show how much this song's beater
// clicks. Eight bars of a bass on the beats with kicks on the "and"s of one and three.
TEST (HeardParts, AKickWithoutTheSongsClickOnABassNoteIsTheBassNote)
{
    std::vector<HeardNote> notes;
    std::vector<DrumHit> kicksApart;
    for (int beat = 0; beat < 32; ++beat)
    {
        notes.push_back (note (beat % 8 < 4 ? 36 : 43, 0.5 * beat, 0.45, 0.8));
        notes.push_back (note (64, 0.5 * beat, 0.45, 0.5));
        notes.push_back (note (67, 0.5 * beat, 0.45, 0.5));
        if (beat % 2 == 0)
            kicksApart.push_back ({ 0.5 * beat + 0.25, 0.1, 36, 96, 0.1 });
    }
    const auto kicksAt = [] (const std::vector<HeardPart>& parts, double time)
    {
        return std::count_if (parts[0].notes.begin(), parts[0].notes.end(), [time] (const PartNote& n)
        {
            return n.pitch == 36 && std::abs (n.startSec - time) < 0.001;
        });
    };
    const struct
    {
        const char* name;
        size_t apart;  // kicks heard between the bass notes
        double time, click;
        bool kick;
    } cases[] = {
        { "no click, on a bass note", 16, 4.01, 0.002, false },
        { "half the usual click, on a bass note", 16, 4.01, 0.05, true },
        { "no click, between the bass notes", 16, 4.75, 0.002, true },
        { "no click, on a bass note, too few kicks apart to know the click", 7, 4.01, 0.002, true },
    };
    for (const auto& c : cases)
    {
        std::vector<DrumHit> hits (kicksApart.begin(), kicksApart.begin() + static_cast<std::ptrdiff_t> (c.apart));
        hits.push_back ({ c.time, 0.1, 36, 96, c.click });
        for (int beat = 1; beat < 32; beat += 2)
            hits.push_back ({ 0.5 * beat, 0.1, 38, 96 });
        std::sort (hits.begin(), hits.end(), [] (const DrumHit& a, const DrumHit& b) { return a.time < b.time; });
        const auto parts = partsFor (Kind::Full, notes, hits);
        ASSERT_FALSE (parts.empty()) << c.name;
        ASSERT_EQ (parts[0].name, "DRUMS") << c.name;
        EXPECT_EQ (kicksAt (parts, c.time) == 1, c.kick) << c.name;
    }
}

namespace
{

// Notes struck as strings ring: every harmonic below topHz at 1/h from a 5 ms rise, all dying away together
// over 0.3 s, so that they ring on in the harmonic part.
std::vector<float> struck (const std::vector<HeardNote>& notes, double seconds, double topHz)
{
    std::vector<float> out (static_cast<size_t> (seconds * listentest::kRate), 0.0f);
    for (const auto& n : notes)
    {
        const double hz = 440.0 * std::pow (2.0, (n.pitch - 69) / 12.0);
        const auto first = static_cast<size_t> (n.startSec * listentest::kRate);
        for (size_t i = 0; i < static_cast<size_t> (n.lengthSec * listentest::kRate) && first + i < out.size(); ++i)
        {
            const double t = static_cast<double> (i) / listentest::kRate;
            double v = 0.0;
            for (int h = 1; h * hz < topHz; ++h)
                v += std::sin (2.0 * M_PI * h * hz * t) / h;
            out[first + i] += static_cast<float> (0.16 * n.amplitude * std::min (1.0, t / 0.005) * std::exp (-t / 0.3) * v);
        }
    }
    return out;
}

} // namespace

// A kit played soft under a band at 100 bpm: chords struck on every beat (C, A minor, F, G, a bar each) over
// their roots on one and three, and with every chord a hat, a snare too on two and four, the kit's top
// dulled as small soundfonts dull it (two one-pole low-passes, together some -13 dB at 5 kHz and -18 dB at
// 9 kHz).
// Its hits bring next to nothing at the top against what the chords bring to the middle, and all fall on
// the chords' attacks, yet the kit keeps its DRUMS part, its snares where they were played. The band alone
// gets no DRUMS part.
TEST (HeardParts, ASoftKitUnderStrummedChordsKeepsItsDrums)
{
    constexpr double beat = 0.6, seconds = 32 * beat + 1.0;
    const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    std::vector<HeardNote> strummed, roots;
    for (int b = 0; b < 32; ++b)
    {
        const auto& chord = chords[(b / 4) % 4];
        for (int pitch : chord)
            strummed.push_back (note (pitch, b * beat, beat, 0.5));
        if (b % 2 == 0)
            roots.push_back (note (chord[0] - 24, b * beat, 2 * beat, 1.0));
    }
    auto band = struck (strummed, seconds, 5000.0);
    const auto bass = struck (roots, seconds, 1000.0);
    for (size_t i = 0; i < band.size(); ++i)
        band[i] += bass[i];
    const auto hasDrums = [] (const ListenResult& r) { return std::any_of (r.tracks.begin(), r.tracks.end(), [] (const Part& p) { return p.isDrums; }); };
    for (double gain : { 0.2, 0.3 })
    {
        SCOPED_TRACE (testing::Message() << "kit at " << gain);
        std::vector<listentest::DrumEvent> kit;
        for (int b = 0; b < 32; ++b)
        {
            kit.push_back ({ b * beat, 42, gain });
            if (b % 2 == 1)
                kit.push_back ({ b * beat, 38, gain });
        }
        const auto bright = listentest::render (kit, seconds);
        auto mix = band;
        double once = 0.0, twice = 0.0;
        for (size_t i = 0; i < mix.size(); ++i)
        {
            once += 0.5 * (bright[i] - once);
            twice += 0.5 * (once - twice);
            mix[i] += static_cast<float> (twice);
        }
        const auto r = listen ({ { mix, Kind::Auto, "Song.wav" } }, {}, {}, {}, {});
        ASSERT_TRUE (r.ok) << r.error;
        ASSERT_TRUE (hasDrums (r));
        std::vector<double> snares;
        for (const auto& n : hitsOf (r, KitPiece::Snare))
            snares.push_back (n.startSec);
        EXPECT_GE (listentest::fMeasure (listentest::timesOf (kit, 38), snares, 0.05), 0.8);
    }
    const auto alone = listen ({ { band, Kind::Auto, "Song.wav" } }, {}, {}, {}, {});
    ASSERT_TRUE (alone.ok) << alone.error;
    EXPECT_FALSE (hasDrums (alone));
}
