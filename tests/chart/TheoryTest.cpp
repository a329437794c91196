/*
 * Checks the music theory under the charts: names for pitches and chords, Nashville numbers, horn
 * transpositions, moving a whole song, and telling drum kits from pitched parts. Many tests walk a
 * table and stream the row into the failure message, so a new case is usually one more row. The
 * song tests hang together through a part's kit value: transposeSong asks whether a part is a kit,
 * leaves kits at their pitches and records the answer, which isDrumKit then reads back. No state
 * is shared between tests.
 */
#include "ChartTheory.h"
#include "SongFixtures.h"

#include <gtest/gtest.h>

using namespace OstrelChart;
using namespace ChartFixtures;

TEST (Theory, NoteNames)
{
    struct Row { int note; bool flats; const char* name; };
    // The octave is the note divided by 12, less 2. Note 60 gives 5 - 2 = 3, so C3; note 23 gives
    // 1 - 2 = -1, so B-1; note 127 gives 10 - 2 = 8 with 7 left over, so G8.
    const Row rows[] = {
        { 60, false, "C3" }, { 61, true, "Db3" }, { 61, false, "C#3" }, { 24, false, "C0" },
        { 12, false, "C-1" }, { 0, false, "C-2" }, { 127, true, "G8" }, { 70, true, "Bb3" },
        { 23, false, "B-1" }, { 69, false, "A3" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (noteNameWithOctave (r.note, r.flats), r.name) << r.note;

    // Pitch classes of out-of-range pitches never index outside the name tables.
    EXPECT_EQ (pitchClass (-5), 7);
    EXPECT_EQ (noteName (-5, false), "G");
    EXPECT_EQ (noteName (200, true), "Ab");
}

TEST (Theory, PitchClassOfName)
{
    // The keys with many sharps and flats write E#, B#, Cb and Fb.
    const char* names[] = { "C", "C#", "Db", "D", "D#", "Eb", "E", "F", "F#", "Gb", "G", "G#", "Ab", "A", "A#", "Bb", "B",
                            "E#", "B#", "Cb", "Fb" };
    // Runs parallel to the names above, and the loop's 21 must grow with both. B# wraps up to 0
    // and Cb down to 11.
    const int classes[] = { 0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 5, 0, 11, 4 };
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ (pitchClassOfNameImpl (names[i]), classes[i]) << names[i];

    // The match is strict: one capital letter from A to G and at most one accidental. Double
    // accidentals, lower case, octave digits and leading spaces all give -1.
    for (auto bad : { "C##", "Dbb", "Cx", "c", "bb", "C3", "", " C", "H" })
        EXPECT_EQ (pitchClassOfNameImpl (bad), -1) << bad;
}

TEST (Theory, NameChord)
{
    // A bass of -1 means that none is known. The order of pcs does not matter: 4, 7, 0 over bass 4
    // is still C, with /E for the inversion.
    struct Row { std::initializer_list<int> pcs; int bass; const char* root; const char* quality; };
    const Row rows[] = {
        { { 0, 4, 7 }, 0, "C", "" },
        { { 4, 7, 0 }, 4, "C", "/E" },            // first inversion
        { { 7, 0, 4 }, 7, "C", "/G" },            // second inversion
        { { 9, 0, 4, 7 }, 0, "C", "6" },
        { { 9, 0, 4, 7 }, 9, "A", "m7" },          // the bass decides between C6 and Am7
        { { 0, 7 }, 0, "C", "5" },
        { { 0, 2 }, 0, "C", "sus2" },              // scores exactly 10
        { { 0, 3, 6, 9 }, 0, "C", "dim7" },
        { { 0, 4, 8 }, 4, "E", "aug" },            // the bass bonus picks among equal augmented shapes
        { { 0, 4, 8 }, -1, "C", "aug" },           // a tie goes to the lowest root
        { { 0, 5, 7 }, -1, "C", "sus4" },          // C sus4 and F sus2 tie: the lower root wins
        { { 0, 5, 7 }, 5, "F", "sus2" },
        { { 0, 4, 10 }, 0, "C", "7" },             // dominant seventh without its fifth
        { { 9, 0 }, 9, "A", "m" },                 // a bare minor third over its bass reads as minor
        { { 2, 6, 9, 0 }, 2, "D", "7" },
        { { 7, 11, 2, 5 }, 11, "G", "7/B" },
        { { 11, 2, 5, 9 }, 11, "B", "m7b5" },
        { { 0, 4, 7, 11 }, 0, "C", "maj7" },
        { { 0, 4, 7 }, 2, "C", "" },               // a bass that is not sounding adds no slash
        { { 1, 5, 8 }, 1, "Db", "" },              // roots use flat names
    };

    for (const auto& r : rows)
    {
        // The question marks show whether both results are written. A plain major chord must
        // replace quality with an empty string, not leave it alone.
        juce::String root ("?"), quality ("?");
        juce::Array<int> pcs;
        for (auto pc : r.pcs)
            pcs.add (pc);
        ASSERT_TRUE (nameChord (pcs, r.bass, root, quality)) << r.root << r.quality;
        EXPECT_EQ (root, r.root);
        EXPECT_EQ (quality, r.quality) << r.root;
    }
}

TEST (Theory, NameChordFailsWithoutTouchingResults)
{
    // Two different notes can be enough for a name, as C5 and Csus2 show above, but a bare
    // semitone is not. Repeats count once, so three zeros are a single note.
    const juce::Array<int> cases[] = { { 0 }, { 0, 1 }, {}, { 0, 0, 0 } };
    for (const auto& pcs : cases)
    {
        juce::String root ("keep"), quality ("this");
        EXPECT_FALSE (nameChord (pcs, 0, root, quality));
        EXPECT_EQ (root, "keep");
        EXPECT_EQ (quality, "this");
    }
}

TEST (Theory, Nashville)
{
    // The tonic is a pitch class, and number and numberQuality are written relative to it. Bb with
    // tonic 5 lies five semitones up and becomes 4; C with tonic 9 wraps round to three semitones
    // and becomes b3.
    struct Row { const char* root; const char* quality; int tonic; const char* number; const char* numberQuality; };
    // Only a minor "m" turns into "-": maj7 and mMaj7 pass unchanged. A root or slash bass that is
    // no note name, such as X, is copied as it stands. Root and bass each keep their own spelling,
    // so A# over Bb gives #6 and b7 for the same pitch.
    const Row rows[] = {
        { "F#", "m7b5", 0, "#4", "-7b5" },
        { "X", "7", 0, "X", "7" },
        { "A", "m", 0, "6", "-" },
        { "A", "m7/G", 0, "6", "-7/5" },
        { "G", "maj7", 0, "5", "maj7" },
        { "C", "mMaj7", 0, "1", "mMaj7" },
        { "Bb", "7", 5, "4", "7" },
        { "D", "/F#", 2, "1", "/3" },
        { "E", "/X", 0, "3", "/X" },
        { "Db", "", 0, "b2", "" },
        { "C", "", 9, "b3", "" },
        { "D#", "m", 2, "#1", "-" },            // numbered as written: D# is a raised 1, Eb a flat 2
        { "Eb", "m", 2, "b2", "-" },
        { "Gb", "", 0, "b5", "" },
        { "E", "/G#", 0, "3", "/#5" },
        { "A#", "7/Bb", 0, "#6", "7/b7" },
    };
    for (const auto& r : rows)
    {
        juce::String number, numberQuality;
        nashvilleFor (r.root, r.quality, r.tonic, number, numberQuality);
        EXPECT_EQ (number, r.number) << r.root << r.quality;
        EXPECT_EQ (numberQuality, r.numberQuality) << r.root << r.quality;
    }
}

TEST (Theory, Horns)
{
    // Must stay a reference: the lookups below compare addresses with this list's first entry, and
    // a copy would never match.
    const auto& list = horns();
    ASSERT_EQ (list.size(), 4);
    EXPECT_EQ (list[0].id, "");
    EXPECT_EQ (list[0].label, "CONCERT");
    EXPECT_EQ (list[1].id, "bb");
    // The label holds bytes outside ASCII, which a juce::String made straight from a char pointer
    // does not accept, hence fromUTF8.
    EXPECT_EQ (list[1].label, juce::String::fromUTF8 ("B\xe2\x99\xad"));
    EXPECT_EQ (list[1].instruments, "Trumpet, tenor sax, soprano sax, clarinet");
    EXPECT_EQ (list[2].label, juce::String::fromUTF8 ("E\xe2\x99\xad"));
    EXPECT_EQ (list[3].label, "F");

    // Written pitch above concert pitch: a concert C is written D for the Bb horns, A for Eb and G
    // for F.
    const int semitones[] = { 0, 2, 9, 7 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (list[i].semitones, semitones[i]);

    EXPECT_EQ (hornFor ("eb").semitones, 9);
    // An unknown id falls back to the concert entry itself, not to a copy. Ids are case-sensitive,
    // so "BB" counts as unknown too.
    EXPECT_EQ (&hornFor ("nope"), &list.getReference (0));
    EXPECT_EQ (&hornFor ("BB"), &list.getReference (0));
}

TEST (Theory, TransposeSong)
{
    Song song;
    song.tracks.add (part ("BASS", { { 40, 0, 1 }, { 120, 1, 1 }, { 45, 2, 1 } }));
    song.tracks.add (part ("DRUMS", { { 36, 0, 1 }, { 38, 1, 1 } }, true));
    // Three ways to stand on the kit question: marked as drums here, kit set to 1 on the next
    // part, and a part without notes, which ends up pitched.
    auto kitByFlag = part ("PERC", { { 60, 0, 1 } });
    kitByFlag.kit = 1;
    song.tracks.add (kitByFlag);
    song.tracks.add (part ("EMPTY", {}));

    // A shift of zero decides nothing: each kit value comes back as it was, including the
    // undecided -1.
    const auto same = transposeSong (song, 0);
    for (int i = 0; i < song.tracks.size(); ++i)
        EXPECT_EQ (same.tracks[i].kit, song.tracks[i].kit);
    EXPECT_EQ (same.tracks[0].notes[0].pitch, 40);

    const auto up = transposeSong (song, 12);
    EXPECT_EQ (up.tracks[0].kit, 0);
    EXPECT_EQ (up.tracks[0].notes[0].pitch, 52);
    // 120 + 12 = 132 is clamped to 127 and not folded down an octave, which would have given 120.
    EXPECT_EQ (up.tracks[0].notes[1].pitch, 127);
    EXPECT_EQ (up.tracks[1].kit, 1);
    EXPECT_EQ (up.tracks[1].notes[0].pitch, 36);
    EXPECT_EQ (up.tracks[2].kit, 1);
    EXPECT_EQ (up.tracks[2].notes[0].pitch, 60);
    EXPECT_EQ (up.tracks[3].kit, 0);

    // The original is untouched.
    EXPECT_EQ (song.tracks[0].notes[0].pitch, 40);
    EXPECT_EQ (song.tracks[0].kit, -1);

    const auto top = transposeSong (song, 11);
    EXPECT_EQ (top.tracks[0].notes[1].pitch, 127);
}

TEST (Theory, TransposeKeepsHostilePitchesInRange)
{
    Song song;
    song.tracks.add (part ("KEYS", { { -5, 0, 1 }, { 200, 0, 1 }, { 64, 0, 1 } }));
    // The input pitches are already out of range, so both ends need the clamp: -5 - 11 = -16 and
    // 200 + 11 = 211.
    for (int semitones : { -11, 1, 11 })
        for (const auto& n : transposeSong (song, semitones).tracks[0].notes)
        {
            EXPECT_GE (n.pitch, 0);
            EXPECT_LE (n.pitch, 127);
        }
}

TEST (Theory, DrumKitTestIsTheSameEverywhere)
{
    // A part in the kit range with no marked drums is a kit; once the song has a marked drum part
    // with notes, the range no longer decides; a heard song never decides by range.
    auto kitRange = part ("GROOVE", { { 36, 0, 0.5 }, { 42, 0.5, 0.5 }, { 38, 1, 0.5 }, { 42, 1.5, 0.5 } });
    auto keys = part ("KEYS", { { 60, 0, 4 }, { 64, 0, 4 }, { 67, 0, 4 } });

    // Each case holds its own copy of the song, so the songs below can be built on and changed
    // after a case is stored.
    struct Case { const char* what; Song song; int index; bool kit; };
    std::vector<Case> cases;

    Song plain;
    plain.tracks.add (keys);
    plain.tracks.add (kitRange);
    cases.push_back ({ "range decides", plain, 1, true });
    cases.push_back ({ "keys are pitched", plain, 0, false });

    Song marked = plain;
    // Pitch 80 lies outside the kit range, so only the mark can make this part a kit.
    marked.tracks.add (part ("DRUMS", { { 80, 0, 1 } }, true));
    cases.push_back ({ "marked drums outside the kit range", marked, 2, true });
    cases.push_back ({ "range ignored beside marked drums", marked, 1, false });

    Song twoMarked = marked;
    twoMarked.tracks.add (part ("MORE DRUMS", { { 49, 0, 1 } }, true));
    cases.push_back ({ "every marked part with notes is a kit", twoMarked, 3, true });

    Song heard = plain;
    heard.heard = true;
    cases.push_back ({ "heard song", heard, 1, false });

    Song decided = marked;
    // An explicit kit value overrides both the mark and the range.
    decided.tracks.getReference (2).kit = 0;
    cases.push_back ({ "kit 0 is pitched even when marked", decided, 2, false });
    decided.tracks.getReference (0).kit = 1;
    cases.push_back ({ "kit 1 is a kit", decided, 0, true });

    for (const auto& c : cases)
    {
        EXPECT_EQ (isDrumKit (c.song, c.index), c.kit) << c.what;

        // Transposition decides the same, and leaves the drum chart's part where it was.
        const auto moved = transposeSong (c.song, 5);
        // The recorded answer matters because a part judged again after the move would be judged
        // by its new pitches.
        EXPECT_EQ (moved.tracks[c.index].kit, c.kit ? 1 : 0) << c.what;
        EXPECT_EQ (isDrumKit (moved, c.index), c.kit) << c.what;
        EXPECT_EQ (suggestPart (moved, drumChart), suggestPart (c.song, drumChart)) << c.what;
    }

    // An index below zero or past the last part is simply not a kit.
    EXPECT_FALSE (isDrumKit (plain, -1));
    EXPECT_FALSE (isDrumKit (plain, 7));
}
