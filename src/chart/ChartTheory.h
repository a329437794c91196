#pragma once

// The song model shared by the whole system, the per-song chart settings, the chart kinds, and the
// small music-theory toolkit of the chart engine: note names, chord naming, Nashville numbers, the
// transposing horns, song transposition and the choice of the part each chart kind is written from.

#include <juce_core/juce_core.h>

#include <map>

namespace OstrelChart
{

// Beats are quarter notes from the start of the song; pitches are MIDI note numbers.
struct SongNote
{
    int pitch = 60;
    int velocity = 100;
    double startBeat = 0.0;
    double lengthBeats = 0.0;
};

struct SongMeter
{
    double beat = 0.0;
    int num = 4;
    int den = 4;
};

struct Marker
{
    juce::String name;
    double beat = 0.0;
};

struct SongPart
{
    juce::String name;
    int channel = 0;                 // 0-15; 9 is the General MIDI drum channel
    bool isDrums = false;            // the source marked this track as drums
    juce::Array<SongNote> notes;     // in the order the source delivered them
    int kit = -1;                    // -1 not decided, 0 pitched, 1 drum kit
};

// No key signature.
constexpr int kNoKey = 100;

struct Song
{
    juce::String title { "Untitled" };
    double bpm = 120.0;
    int timeSigNum = 4;
    int timeSigDen = 4;
    juce::Array<SongMeter> meters;
    juce::Array<Marker> markers;
    juce::Array<SongPart> tracks;
    bool heard = false;              // heard from audio rather than played or read from MIDI
    int keySharps = kNoKey;          // the source's key signature: sharps, flats negative (-7..7), or kNoKey
    bool keyMinor = false;           // the source named the key signature's minor key
};

// The eight chart kinds. Persisted data uses the keys, never the numbers.
enum Type : int
{
    roadMap = 0,
    chordChart,
    nashville,
    drumChart,
    bassPart,
    melodyPart,
    sampleChop,
    mdScore
};

constexpr int kTypeCount = 8;

juce::String typeName (Type);
juce::String typeShortName (Type);
juce::String typeKey (Type);
bool typeFromKey (const juce::String& key, Type& result);

// A count and its noun, the singular for exactly one: counted (1, "BAR", "BARS") is "1 BAR".
juce::String counted (int n, const juce::String& one, const juce::String& many);

// One note of a hand-edited bar.
struct EditNote
{
    double beatInBar = 0.0;
    double lengthBeats = 1.0;
    int pitch = 60;
    int velocity = 100;
    bool grace = false;
};

using BarEdits = std::map<int, juce::Array<EditNote>>;

// The per-song chart settings that the user edits.
struct Meta
{
    juce::String title;
    juce::String forWhom;
    juce::String composer;
    juce::String arranger;
    juce::String producer;
    juce::String feel;
    std::map<Type, int> grid;
    std::map<Type, BarEdits> edits;
    juce::String drumStems;
    int transpose = 0;
    juce::String horn;
    double bpm = 0.0;
    std::map<int, juce::String> meters;

    // The edited bars of one chart kind; a shared empty map when the kind has none.
    const BarEdits& editsFor (Type) const;
};

//==============================================================================
// Pitch names. Octave numbers put MIDI note 60 in octave 3.

// Pitch class 0-11 of any pitch, negative ones included.
inline int pitchClass (int pitch) noexcept { return ((pitch % 12) + 12) % 12; }

juce::String noteName (int pitch, bool flats);
juce::String noteNameWithOctave (int note, bool flats);

// 0-11 for a note name of a letter and at most one sign ("C", "C#", "Db" ... "B", and the E#, B#, Cb
// and Fb the keys with many sharps and flats write), -1 for anything else.
int pitchClassOfNameImpl (const juce::String& name);

// Unicode signs, built from UTF-8 (JUCE refuses raw non-ASCII literals).
juce::String flatSign();    // U+266D
// A key name in capitals, its flat kept as a flat sign ("Bb major" reads B♭ MAJOR, not BB MAJOR).
juce::String keyInCapitals (const juce::String& key);
juce::String sharpSign();   // U+266F
juce::String middleDot();   // U+00B7

//==============================================================================
// Chords.

struct ChordPattern
{
    const char* suffix;
    int intervals[7];
    int count;
};

constexpr int kPatternCount = 24;
extern const ChordPattern kPatterns[kPatternCount];
// The kPatterns row of a chord quality, read up to its "/"; the major triad when none matches.
const ChordPattern& patternOf (const juce::String& quality);

// The number of pitch classes in a set (bit pc set for each pitch class pc, 0-11).
constexpr int countPitchClasses (int set) noexcept
{
    constexpr int kBits[16] = { 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4 };
    return kBits[set & 15] + kBits[(set >> 4) & 15] + kBits[(set >> 8) & 15];
}

// The root and kPatterns row that name a set of pitch classes (bit pc set for each pitch class pc)
// over a bass pitch class (-1 for none); root -1 when nothing fits.
struct ChordShape
{
    int root = -1;
    int row = -1;
};
ChordShape chordShapeOf (int pitchClassSet, int bassPitchClass) noexcept;

// A shape's quality: its row's suffix, with "/" and the bass's flat name when the bass is another tone
// of the set.
juce::String qualityOf (const ChordShape&, int pitchClassSet, int bassPitchClass);

// Names a chord from distinct pitch classes 0-11. On success root is the flat name of the root and
// quality the pattern's suffix, with "/" and the bass's flat name when the bass is another tone.
bool nameChord (const juce::Array<int>& pitchClasses, int bassPitchClass,
                juce::String& root, juce::String& quality);

// The Nashville number of a chord against the tonic of a major key, its root and bass numbered as they
// are written (D# in D major is #1, Eb is b2). Never fails.
void nashvilleFor (const juce::String& root, const juce::String& quality, int tonicPitchClass,
                   juce::String& number, juce::String& numberQuality);

//==============================================================================
// Transposing horns.

struct Horn
{
    juce::String id;
    juce::String label;
    juce::String instruments;
    int semitones = 0;   // how far the written part lies above concert pitch
};

const juce::Array<Horn>& horns();
const Horn& hornFor (const juce::String& id);

//==============================================================================
// Drum kits and transposition.

// Lowest and highest General MIDI kit notes (Acoustic Bass Drum to Ride Cymbal 2).
constexpr int kKitLow = 35;
constexpr int kKitHigh = 59;

// The one drum-kit test of the engine: kit 1 is a kit and kit 0 is pitched; an undecided part is a kit
// when it is marked as drums, and otherwise, when no part of the song is marked as drums with notes
// and the song was not heard from audio, when more than three quarters of its notes lie in the kit range
// and it plays like a kit: most of its notes on kicks, snares, hi-hats and cymbals, at least two of
// those played often, and not one note at a time in held notes or over five pitch classes or more as
// a pitched line does.
bool isDrumKit (const Song& song, int partIndex);

// The key signature (sharps, flats negative) of the major key on a tonic pitch class, as the charts
// spell that key (Db and Gb rather than C# and F#).
int keySharpsOf (int majorTonicPc) noexcept;

// A copy with the pitched parts and the key signature moved by the semitones (pitches clamped to
// 0-127) and, unless the move is 0, every part's kit decided.
Song transposeSong (const Song& song, int semitones);

//==============================================================================
// A part that plays one note at a time: fewer than a quarter of its notes start together with a note of
// another pitch class (within 0.05 beats). Notes that ring into the next or double one another still
// make a line.
bool playsALine (const SongPart& part);

// A part that plays its chords broken, one note at a time (an arpeggio, an Alberti bass, a fingerpicked
// pattern): at least 12 notes, four in five of its moves leaps of a minor third or more, and two in
// three runs of three pitch classes in a row the tones of one triad or seventh chord, and most moves a
// sixteenth or more apart. A tune moves by step more often, even one made of chord tones, a bass line's
// runs seldom spell one chord, and a rolled or strummed chord sounds its tones almost at once.
bool playsBrokenChords (const SongPart& part);

// The pitched parts that play their chords broken into a line of single notes (playsALine and
// playsBrokenChords) under a tune: a lone such part that lies above every other pitched part is the tune
// itself, a melody that outlines its chords.
juce::Array<int> brokenChordParts (const Song& song);

// The song has a part with at least one note.
bool hasNotes (const Song& song);

// A part that triggers phrases: at most 24 notes, at least half of them (and at least one) lasting
// 3.5 beats or more.
bool isChopLike (const SongPart& part);

// The index of the song part that suits a chart kind, or -1 for none.
int suggestPart (const Song& song, Type kind);

} // namespace OstrelChart
