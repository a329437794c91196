#pragma once

// The written chart: everything the page renderer needs to draw one chart kind, the chart writer
// that makes it from a song and its chart settings, and the key and chord reading it relies on.

#include "ChartRhythm.h"

namespace OstrelChart
{

struct Header
{
    juce::String title { "Untitled" };
    juce::String forWhom;
    juce::String composer;
    juce::String arranger;
    juce::String producer { "Halvane Multimedia" };
    juce::String key { "C major" };
    juce::String numbersFrom;
    juce::String writtenFor;
    juce::String soundingKey;
    int num = 4;
    int den = 4;
    double bpm = 120.0;
    juce::String feel;
    int bars = 0;
    juce::String subtitle;
    juce::String source;
};

// One row of the song's form.
struct Section
{
    juce::String name;
    int bar = 1;
    int bars = 1;
    juce::String chords;
    juce::String cue;
};

struct ChordHit
{
    double beat = 0.0;
    juce::String root;
    juce::String quality;
    juce::String number;
    juce::String numberQuality;
    bool push = false;
    bool hold = false;
};

// A bar of a chord chart.
struct Bar
{
    int bar = 1;
    juce::Array<ChordHit> chords;
    juce::String sectionName;
    bool sectionStart = false;
    double beats = 4.0;
    int num = 4;
    int den = 4;
    bool meterChange = false;
};

// One written note, rest or tied piece of a bass or melody staff.
struct Note
{
    double start = 0.0;
    double length = 1.0;
    int pitch = -1;               // written MIDI pitch; -1 for a rest
    int staffPos = 4;             // staff steps above the bottom line
    juce::String accidental;      // "", "#", "b" or "n"
    bool open = false;            // hollow notehead
    int beam = -1;
    int value = 4;                // 1 whole ... 32 thirty-second
    int dots = 0;
    bool rest = false;
    bool tieToNext = false;
    bool tiedFromPrev = false;
    int tuplet = 0;               // 0, 3 or 6
    int tupletIndex = -1;
};

struct NoteBar
{
    int bar = 1;
    juce::Array<Note> notes;
    juce::Array<ChordHit> chords;   // the chord chart's chords of the bar, at their beats
    bool sectionStart = false;
    juce::String sectionName;
    double beats = 4.0;
    int num = 4;
    int den = 4;
    bool meterChange = false;
};

// One written drum note or rest.
struct DrumHit
{
    double start = 0.0;
    int staffPos = 4;
    bool xHead = false;
    bool feet = false;
    bool accent = false;
    bool ghost = false;
    int pitch = 38;
    double length = 1.0;
    int value = 4;                // 0 for a grace note
    int dots = 0;
    bool rest = false;
    bool wholeBar = false;
    int beam = -1;
    int tuplet = 0;
    int tupletIndex = -1;
    bool grace = false;
};

struct DrumBar
{
    int bar = 1;
    juce::Array<DrumHit> hits;    // the hands voice first, then the feet voice
    bool simile = false;          // repeats the previous bar exactly
    bool sectionStart = false;
    juce::String sectionName;
    bool joined = false;
    double beats = 4.0;
    int num = 4;
    int den = 4;
    bool meterChange = false;
};

// One key-triggered phrase of the sample chop chart.
struct Chop
{
    int bar = 1;
    int bars = 1;
    int pitch = 48;
    int staffPos = 3;
    juce::String accidental;
    juce::String noteName;
    juce::String label;
    juce::String source;
};

// One staff of the music director's score; only the array of its own kind is filled.
struct Part
{
    juce::String name;
    Type type = chordChart;
    juce::Array<Bar> bars;
    juce::Array<NoteBar> noteBars;
    juce::Array<DrumBar> drumBars;
};

struct Chart
{
    Type type = chordChart;
    Header header;
    juce::Array<Section> sections;
    juce::Array<Bar> bars;
    juce::Array<NoteBar> noteBars;
    juce::Array<DrumBar> drumBars;
    juce::Array<Chop> chops;
    juce::Array<Part> parts;
    juce::Array<MeterChange> meters;
    int grid = 16;
    bool swung = false;
    juce::String feelText;
    bool triplets = false;
    int shift = 0;                // written = sounding + shift, for bass and melody parts
    juce::String notice;          // when not empty, nothing could be written and this says why
};

// Writes one chart kind from a song and its chart settings. part is the song part to write from, or
// any negative value for the automatic choice; extraShift is added to the transposition after the song
// has been transposed (callers pass 0). Never fails: when nothing can be written the chart carries a
// notice.
Chart buildChart (const Song& song, Type kind, int part, const Meta& meta, int extraShift = 0);

//==============================================================================
// Key and chord reading.

// A chord as the chord reader named it, the raw material of the key finder.
struct NamedChord
{
    juce::String root;
    juce::String quality;
};

// A key; a minor key is reported through its relative major.
struct KeyInfo
{
    int majorTonicPc = 0;
    bool flats = true;             // spell with flats
    juce::String name;             // "A minor", "Eb major" ...
    juce::String numbersFrom;      // "numbers from " and the major tonic's name
};

// The notes chords are read from: a part's own, and the bass player's, whose note under each chord is
// the chord's bass (its passing notes are not chord tones).
struct ChordNotes
{
    ChordNotes (juce::Array<SongNote> own = {}, juce::Array<SongNote> bassLine = {})
        : notes (std::move (own)), bass (std::move (bassLine)) {}

    juce::Array<SongNote> notes;
    juce::Array<SongNote> bass;
    bool ensemble = false;         // the notes of several parts that each play a line
    bool broken = false;           // chords broken into single notes (playsBrokenChords)
};

// The part's own notes, and as the bass those of the part the bass part is written from when it is
// another one that plays a line, or in a song heard from audio those of the first other part named BASS that is not
// drums. A part that breaks chords into single notes under a tune (brokenChordParts) is read with the
// other parts that do, the tune left out. When no pitched part plays chords, struck together or broken
// under the tune (a choir, a quartet, a melody and a bass), the notes of all pitched parts but a part of
// triggered phrases, sounding together. An index outside the song gives none.
ChordNotes chordNotes (const Song& song, int part);

// Appends one chord bar for every bar from 1 to bars, with up to two chords (one a half bar, the second
// on a beat) in flat names, and one NamedChord for every chord written. A window's chord is read from
// the notes that sound in it and the bass note sounding at its start (or else the first one played in
// it); where it holds chords one after the other, the one that sounds longest. Several parts read
// together leave no bar where they sound without a chord. Broken chords let a note ring a little into
// the next window, and a second half that goes on with the first half's chord adds to it.
void readChords (const ChordNotes& notes, int bars, const Rhythm::BarMap& map,
                 juce::Array<Bar>& result, juce::Array<NamedChord>& named);

// The key that best fits the chords, or the key signature's (sharps, flats negative; kNoKey for none)
// unless the chords plainly leave it; its relative minor when the chords say so (the minor tonic chord
// and bass at the start and end, the raised leading tone, the dominant-to-tonic cadence), and where
// they say neither, when the signature names the minor key or, without one, when the first chord is
// the relative minor's tonic.
KeyInfo nameKey (const juce::Array<NamedChord>& chords, int keySharps = kNoKey, bool keyMinor = false);

// The song's chord part read as the chord chart reads it, and the key its chords name. A build reads it
// once: the header's key, the chord chart and the chord symbols over the staves all come from it.
struct SongChords
{
    int part = -1;                 // the chord part, -1 when the song has none with notes
    ChordNotes notes;              // chordNotes of the part
    juce::Array<Bar> bars;         // as readChords leaves them: flat names, no sections
    juce::Array<NamedChord> named;
    KeyInfo key;                   // nameKey of the chords and the song's key signature
};

// The chords of the song's chord part over bars bars (barCountOf the song).
SongChords songChordsOf (const Song& song, const Rhythm::BarMap& map, int bars);

// The key of the song's chord part; false, with key untouched, when no chord can be read.
bool songKeyOf (const Song& song, const Rhythm::BarMap& map, KeyInfo& key);

// The key as the charts show it once the song is transposed; false, with both texts untouched, when
// the song has no key to show.
bool songKey (const Song& song, const Meta& meta, juce::String& keyName, juce::String& numbersFrom);

// The pitch class a minor key writes as a sharp (or natural) of its own letter whatever its flats: its
// leading tone (G# in A minor, C# in D minor, F# in G minor); -1 for a major key or none.
int leadingToneOf (const KeyInfo& key);

// Respells a chord read in flat names for the key: flats or sharps as the key is written, the leading
// tone sharpPc as a sharp, and a slash bass that is a tone of the chord on the letter its interval above
// the root asks for (E/G#, A7/C#, C#7/E#), E#, B#, Cb and Fb among them.
void spellChord (juce::String& root, juce::String& quality, bool flats, int sharpPc = -1);

// Whether a black key pc is written as a flat in the major key of tonicPc: the blue notes b3 and b7 as
// flats (B♭ in G major, not A#) and #4 as a sharp (F# in C major, not G♭); everything else as the key is
// written (flats), which leaves the semitones above the tonic and the fifth to the key; sharpPc always as
// a sharp.
bool writesFlat (int pc, int tonicPc, bool flats, int sharpPc) noexcept;

// Respells a chord for the key as spellChord does, its root named as its Nashville degree reads (b2, b3,
// b6, b7 flat and #4 sharp: E♭maj7 in G major, F#m7b5 in C major), except that a diminished chord on
// the semitone under a degree leads up to it as a sharp (G#dim in G major, C#dim7 in C major).
// Where a chord's two names read alike in the key, the key of the chords around it decides when given
// (C#m between A and F#m in a flat key).
void spellChordIn (juce::String& root, juce::String& quality, const KeyInfo& key, const KeyInfo* around = nullptr);

// Respells a run of chords read in flat names, in song order, each as spellChordIn does with the major
// key that the tones of the two chords on either side fit best.
void spellChordsIn (juce::Array<NamedChord>& chords, const KeyInfo& key);

// The length of a song in bars: up to the last note end or marker, less the 0.05 beat tolerance;
// at least 1 and at most kMaxBars.
int barCountOf (const Song& song, const Rhythm::BarMap& map);

// The chord that sounds over each whole bar from 1 to bars, spelt for the key: one entry a bar, with
// an empty root where nothing reads as a chord. As in readChords, a bar of chords one after the other
// is named by the one that sounds longest.
juce::Array<NamedChord> wholeBarChords (const ChordNotes& notes, int bars,
                                        const Rhythm::BarMap& map, const KeyInfo& key);

//==============================================================================
// What buildChart hands to the writer of a kind once the header, meters and sections are written.
struct ChartFrame
{
    const Song& song;              // as buildChart received it
    const Song& working;           // transposed
    const Meta& meta;
    const Rhythm::BarMap& map;
    int part = -1;                 // the song part written from, -1 for none
    KeyInfo key;                   // the song's key, found or not (flats then)
    int shift = 0;                 // the transposition of the chart
    const SongChords& chords;      // the working song's chord part, read once for the whole build
};

// The road map: each bar's whole-bar chord in the chart's bars, and every section's list of them.
void writeRoadMap (const ChartFrame&, Chart&);

// Lists on each section of a road map the chords of its bars, each once, in order of first appearance,
// three spaces apart.
void listSectionChords (Chart&);
void writeChordChart (const ChartFrame&, Chart&);
void writeChopChart (const ChartFrame&, Chart&);

// The drum chart of the frame's part: drum bars, feel and section marks.
void writeDrumChart (const ChartFrame&, Chart&);

// The bass or melody part of the frame's part (the chart's type says which): note bars, feel, chord
// symbols, section marks and the chart's shift. False when not one note was written.
bool writeNotePart (const ChartFrame&, Chart&);

// A part's name between straight double quotation marks, as the notices print it.
juce::String quotedName (const juce::String& name);

// The grid the user chose for a chart kind, 0 for automatic.
int gridWanted (const Meta&, Type);

// Records the feel analysis of a staff chart: grid, swing, feel line and triplets.
void recordFeel (const Rhythm::GridInfo&, Chart&);

// A bar of any kind with its number and the meter it is in; a time signature is written where a new
// meter begins after bar 1, except after a pickup, whose meter the opening time signature already shows.
template <typename BarType>
BarType barIn (const Rhythm::BarMap& map, int number)
{
    const auto& seg = map.segOf (number);
    BarType bar;
    bar.bar = number;
    bar.beats = seg.meter.beats;
    bar.num = seg.num;
    bar.den = seg.den;
    bar.meterChange = number >= 2 && seg.firstBar == number && ! (number == 2 && map.opensWithPickup());
    return bar;
}

// A written note or drum hit with the place, value, beam and tuplet of a glyph.
template <typename Written>
Written writtenFrom (const Rhythm::Glyph& glyph)
{
    Written w;
    w.start = glyph.start / (double) Rhythm::kTicksPerQuarter;
    w.length = glyph.length / (double) Rhythm::kTicksPerQuarter;
    w.value = glyph.value;
    w.dots = glyph.dots;
    w.beam = glyph.beam;
    w.tuplet = glyph.tuplet;
    w.tupletIndex = glyph.tupletIndex;
    return w;
}

// Marks the bar where each section starts; the bars run from 1 in order.
template <typename BarType>
void markSections (const juce::Array<Section>& sections, juce::Array<BarType>& bars)
{
    for (const auto& section : sections)
    {
        if (juce::isPositiveAndBelow (section.bar - 1, bars.size()))
        {
            auto& bar = bars.getReference (section.bar - 1);
            bar.sectionStart = true;
            bar.sectionName = section.name;
        }
    }
}

//==============================================================================
// Drum chart writing.

// One row of the drum staff: the General MIDI notes it holds and how they are written.
struct DrumRow
{
    int low = 0;
    int high = 0;
    int staffPos = 5;            // staff steps above the bottom line
    bool xHead = false;          // cross notehead
    bool foot = false;           // played with the feet: the feet voice
};

// Searched in order; the first row whose range holds a note wins. A note in no row is written as a
// normal head on the snare's space in the hands voice.
constexpr int kDrumRowCount = 16;
extern const DrumRow kDrumRows[kDrumRowCount];

// Appends one drum bar per bar from 1 to bars to the chart and records the feel: hands (stems up)
// and feet (stems down), or one voice when joined; flams as grace notes, accents relative to the
// part's own level, ghost notes, and repeat bars.
void writeDrumBars (const juce::Array<Rhythm::Played>& notes, int bars, const Rhythm::BarMap& map,
                    int gridWanted, Chart& chart, bool joined);

//==============================================================================
// Bass and melody part writing.

// True for the five black keys.
bool isBlackKey (int pitch) noexcept;

// The staff step of a pitch on the bass staff (0 the bottom line, G2); with flats a black key is
// written as the flat of the note above. The treble staff's bottom line (E4) lies 12 steps higher.
int bassStaffPosition (int pitch, bool flats) noexcept;

// Appends one note bar per bar from 1 to bars to the chart, on the treble or bass staff, and records
// the feel; a part without a swing of its own is straightened with swing when given. Black keys are
// written as flats when flats is set, except the pitch class sharpPc (a minor key's leading tone); given
// the major tonic, as writesFlat says. True when at least one note (not only rests) was written.
bool writeBassBars (const juce::Array<Rhythm::Played>& notes, int bars, const Rhythm::BarMap& map, int gridWanted,
                    Chart& chart, bool treble, bool flats, const Rhythm::Swing* swing, int sharpPc = -1,
                    int tonicPc = -1);

// The melody line of a part: the highest note of each onset, held no longer than to the next one.
juce::Array<Rhythm::Played> topLine (const juce::Array<Rhythm::Played>& notes);

// The line moved by whole octaves so that its middle sits on the treble staff.
juce::Array<Rhythm::Played> fitToStaff (const juce::Array<Rhythm::Played>& line);

} // namespace OstrelChart
