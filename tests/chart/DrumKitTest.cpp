// The drum-kit test on parts that no one marked as drums: low pitched lines stay pitched, General MIDI
// grooves on any channel are kits.

#include "BuildTestSongs.h"

#include <gtest/gtest.h>

#include <vector>

using namespace BuildTestSongs;

namespace
{
// A line of single notes, one every `every` beats.
SongPart line (std::vector<int> pitches, double every = 1.0)
{
    SongPart p;
    p.name = "PART";
    double at = 0.0;
    for (auto pitch : pitches)
    {
        p.notes.add (note (pitch, at, every * 0.9));
        at += every;
    }
    return p;
}

void sortNotes (SongPart& p)
{
    std::stable_sort (p.notes.begin(), p.notes.end(),
                      [] (const SongNote& a, const SongNote& b) { return a.startBeat < b.startBeat; });
}

// A groove: every hit is {pitch, beat, velocity}, played `bars` times, `beats` beats a bar.
struct Hit { int pitch; double beat; int velocity; };

SongPart grooveOf (std::vector<Hit> bar, int bars = 4, double beats = 4.0)
{
    SongPart p;
    p.name = "PART";
    for (int b = 0; b < bars; ++b)
        for (const auto& h : bar)
            p.notes.add (note (h.pitch, b * beats + h.beat, 0.1, h.velocity));
    sortNotes (p);
    return p;
}

// Hi-hats on every eighth (or sixteenth) of a 4/4 bar.
std::vector<Hit> hats (double every, int pitch = 42)
{
    std::vector<Hit> out;
    for (double at = 0.0; at < 4.0; at += every)
        out.push_back ({ pitch, at, 80 });
    return out;
}

std::vector<Hit> operator+ (std::vector<Hit> a, const std::vector<Hit>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A piano left hand: an octave on 1 and 3, a chord on 2 and 4, through C, F, G and C.
SongPart leftHand()
{
    SongPart p;
    p.name = "PART";
    const int roots[] = { 36, 41, 43, 36 };
    for (int bar = 0; bar < 4; ++bar)
    {
        const int r = roots[bar];
        const double at = bar * 4.0;
        addChord (p, { r, r + 12 }, at, 1);
        addChord (p, { r + 7, r + 12, r + 16 }, at + 1, 1);
        addChord (p, { r, r + 12 }, at + 2, 1);
        addChord (p, { r + 7, r + 12, r + 16 }, at + 3, 1);
    }
    return p;
}

int inKitRange (const SongPart& p)
{
    int n = 0;
    for (const auto& note : p.notes)
        n += note.pitch >= kKitLow && note.pitch <= kKitHigh ? 1 : 0;
    return n;
}
} // namespace

TEST (DrumKit, LowPitchedLinesStayPitchedAndGroovesAreKits)
{
    struct Row
    {
        const char* name;
        SongPart part;
        bool kit;
    };
    const Row rows[] = {
        { "bass in C on C2-G2 with octave jumps", line ({ 36, 36, 43, 36, 41, 41, 36, 41, 43, 43, 38, 43, 36, 48, 36, 48 }), false },
        { "bass in E with a chromatic walk", line ({ 40, 40, 47, 40, 45, 44, 43, 42, 40, 52, 40, 52, 47, 46, 45, 44 }), false },
        { "bass in D, root and fifth", line ({ 38, 45, 38, 45, 43, 42, 40, 38, 38, 50, 38, 50, 45, 44, 43, 42 }), false },
        { "walking bass in A", line ({ 45, 48, 52, 45, 50, 53, 57, 50, 52, 56, 59, 52, 45, 47, 49, 51 }), false },
        { "bass in F", line ({ 41, 41, 48, 41, 46, 46, 53, 46, 48, 48, 55, 48, 41, 43, 45, 47 }), false },
        { "bass in G in eighths", line ({ 43, 43, 55, 43, 36, 36, 48, 36, 38, 38, 50, 38, 43, 42, 40, 38 }, 0.5), false },
        { "cello line", line ({ 48, 50, 52, 53, 55, 57, 55, 53, 52, 50, 48, 47, 45, 43, 45, 47, 48, 43, 36 }, 2.0), false },
        { "tuba on 1 and 3", line ({ 36, 43, 41, 36, 38, 45, 43, 40, 41, 48, 36, 43, 36, 31, 36, 36 }, 2.0), false },
        { "trombone line", line ({ 46, 48, 50, 51, 53, 55, 53, 51, 50, 48, 46, 45, 43, 46, 50, 58 }), false },
        { "piano left hand, octaves and chords", leftHand(), false },

        { "rock", grooveOf (hats (0.5) + std::vector<Hit> { { 36, 0, 110 }, { 38, 1, 110 }, { 36, 2, 110 }, { 38, 3, 110 } }), true },
        { "funk with ghost notes", grooveOf (hats (0.25) + std::vector<Hit> { { 36, 0, 110 }, { 36, 0.75, 100 }, { 38, 1, 115 },
                                                                              { 38, 1.25, 35 }, { 38, 1.75, 35 }, { 36, 2.5, 100 },
                                                                              { 38, 3, 115 }, { 38, 3.25, 35 }, { 46, 3.75, 90 } }), true },
        { "jazz ride with the pedal hi-hat", grooveOf ({ { 51, 0, 90 }, { 51, 1, 90 }, { 51, 5.0 / 3, 70 }, { 44, 1, 80 },
                                                         { 51, 2, 90 }, { 51, 3, 90 }, { 51, 11.0 / 3, 70 }, { 44, 3, 80 } }), true },
        { "6/8", grooveOf ({ { 42, 0, 80 }, { 36, 0, 110 }, { 42, 0.5, 80 }, { 42, 1, 80 }, { 42, 1.5, 80 }, { 38, 1.5, 110 },
                             { 42, 2, 80 }, { 42, 2.5, 80 } }, 4, 3.0), true },
        { "kick and snare only", grooveOf ({ { 36, 0, 110 }, { 38, 1, 110 }, { 36, 2, 110 }, { 38, 3, 110 } }), true },
        { "rock with a tom fill", [] {
              auto p = grooveOf (hats (0.5) + std::vector<Hit> { { 36, 0, 110 }, { 38, 1, 110 }, { 36, 2, 110 }, { 38, 3, 110 } });
              for (int i = 0; i < 8; ++i)
                  p.notes.add (note (i < 4 ? 48 : 43, 14 + i * 0.25, 0.1, 100));
              sortNotes (p);
              return p;
          }(), true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Every part is in the kit range: the range alone would take each for a kit.
        ASSERT_GT (inKitRange (row.part), row.part.notes.size() * 3 / 4);

        // On MIDI channel 1 beside a lead line.
        Song song;
        song.tracks.add (row.part);
        song.tracks.add (part ("LEAD", { { 72, 0, 2 }, { 74, 2, 2 }, { 76, 4, 4 } }));

        EXPECT_EQ (isDrumKit (song, 0), row.kit);
        EXPECT_EQ (suggestPart (song, drumChart), row.kit ? 0 : -1);
        EXPECT_EQ (suggestPart (song, bassPart), row.kit ? 1 : 0);

        // Transposition moves the pitched lines and leaves the kits alone.
        const auto moved = transposeSong (song, 2);
        EXPECT_EQ (moved.tracks[0].kit, row.kit ? 1 : 0);
        EXPECT_EQ (moved.tracks[0].notes[0].pitch, row.part.notes[0].pitch + (row.kit ? 0 : 2));
    }
}

TEST (DrumKit, TheDrumChartOfAPitchedLowLineSaysThereIsNoDrumPart)
{
    Song song;
    song.tracks.add (line ({ 36, 36, 43, 36, 41, 41, 36, 41, 43, 43, 38, 43, 36, 48, 36, 48 }));
    const auto chart = buildChart (song, drumChart, -1, {});
    EXPECT_TRUE (chart.drumBars.isEmpty());
    EXPECT_EQ (chart.notice, "This song has no drum part. Choose the part to write under PART TO WRITE.");

    Rhythm::Swing swing;
    EXPECT_FALSE (songFeel (song, swing));
}

namespace
{
// A bass line of scale degrees (1 the tonic, 8 the octave, 0 and below under the tonic) in a key from
// a low tonic, one note a beat held for `hold` of the beat; degrees follow the major or natural minor
// scale, and a degree given as d + 100 is raised a semitone (a chromatic walk).
SongPart bassLine (int tonic, bool minor, std::vector<int> degrees, double hold, int channel)
{
    static const int major[] = { 0, 2, 4, 5, 7, 9, 11 };
    static const int naturalMinor[] = { 0, 2, 3, 5, 7, 8, 10 };
    const int* scale = minor ? naturalMinor : major;

    std::vector<int> pitches;
    for (int d : degrees)
    {
        const int raised = d >= 50 ? 1 : 0;
        const int step = (d >= 50 ? d - 100 : d) - 1;
        const int octave = step >= 0 ? step / 7 : -((-step + 6) / 7);
        pitches.push_back (tonic + octave * 12 + scale[step - octave * 7] + raised);
    }

    auto p = line (pitches);
    for (auto& n : p.notes)
        n.lengthBeats = hold;
    p.channel = channel;
    return p;
}
} // namespace

TEST (DrumKit, BassLinesInEveryKeyAndRangeArePitchedOnAnyChannelButTheDrumChannel)
{
    // Shapes a bass player plays: steps, leaps, octave jumps, held notes and walks.
    struct Shape
    {
        const char* name;
        std::vector<int> degrees;
        double hold;
    };
    const Shape shapes[] = {
        { "steps", { 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, -1, 0, 1, 2, 3, 1 }, 0.95 },
        { "leaps", { 1, 5, 1, 5, 4, 1, 4, 1, 5, 2, 5, 2, 1, 5, 1, 1 }, 0.9 },
        { "octave jumps", { 1, 8, 1, 8, 4, 11, 4, 11, 5, 12, 5, 12, 1, 8, 1, 8 }, 0.5 },
        { "held notes", { 1, 1, 1, 1, 4, 4, 4, 4, 5, 5, 5, 5, 1, 1, 1, 1 }, 1.0 },
        { "chromatic walk", { 1, 2, 3, 4, 5, 6, 105, 5, 4, 3, 102, 2, 1, 0, -1, 1 }, 0.9 },
        { "short notes walking", { 1, 3, 5, 6, 8, 6, 5, 3, 4, 6, 8, 9, 5, 7, 9, 10 }, 0.3 },
    };

    for (int tonic = 0; tonic < 12; ++tonic)
    {
        for (const bool minor : { false, true })
        {
            for (const auto& shape : shapes)
            {
                int low = 127, high = 0;
                for (int d : shape.degrees)
                {
                    const auto p = bassLine (tonic, minor, { d }, 1.0, 0).notes[0].pitch;
                    low = std::min (low, p);
                    high = std::max (high, p);
                }

                // Every octave the line fits in between MIDI 28 and 59.
                for (int shift = 0; shift <= 84; shift += 12)
                {
                    if (low + shift < 28 || high + shift > 59)
                        continue;

                    const int channel = (tonic + shift) % 16 == 9 ? 3 : (tonic + shift) % 16;
                    auto bass = bassLine (tonic + shift, minor, shape.degrees, shape.hold, channel);
                    SCOPED_TRACE (juce::String (shape.name) + " from " + noteNameWithOctave (tonic + shift, true)
                                  + (minor ? " minor" : " major") + " on channel " + juce::String (channel + 1));

                    Song song;
                    song.tracks.add (bass);
                    song.tracks.add (part ("LEAD", { { 72, 0, 2 }, { 74, 2, 2 }, { 76, 4, 4 } }));

                    EXPECT_FALSE (isDrumKit (song, 0));
                    EXPECT_EQ (suggestPart (song, drumChart), -1);
                    EXPECT_EQ (suggestPart (song, bassPart), 0);
                }
            }
        }
    }

    // A chorale's bass in E major on A1-G#2, in half and quarter notes, on the bass's own channel.
    Song chorale;
    auto bass = part ("BASS", { { 40, 0, 1 }, { 44, 1, 1 }, { 45, 2, 1 }, { 35, 3, 1 }, { 37, 4, 2 }, { 44, 6, 2 },
                                { 40, 8, 1 }, { 42, 9, 1 }, { 44, 10, 1 }, { 40, 11, 1 }, { 33, 12, 1 }, { 35, 13, 1 },
                                { 40, 14, 2 }, { 37, 16, 1 }, { 39, 17, 1 }, { 40, 18, 1 }, { 42, 19, 1 }, { 35, 20, 2 },
                                { 40, 22, 2 } });
    bass.channel = 3;
    chorale.tracks.add (part ("SOPRANO", { { 68, 0, 4 }, { 71, 4, 4 }, { 68, 8, 8 }, { 66, 16, 8 } }));
    chorale.tracks.add (bass);
    EXPECT_FALSE (isDrumKit (chorale, 1));
    EXPECT_EQ (suggestPart (chorale, drumChart), -1);
    EXPECT_EQ (suggestPart (chorale, bassPart), 1);

    // The same notes on the drum channel are the drummer's.
    chorale.tracks.getReference (1).isDrums = true;
    chorale.tracks.getReference (1).channel = 9;
    EXPECT_EQ (suggestPart (chorale, drumChart), 1);
}
