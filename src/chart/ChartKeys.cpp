#include "ChartBuild.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <vector>

namespace OstrelChart
{

namespace
{
// A note counts for a chord window only when it sounds inside it by more than this many beats.
constexpr double kWindowTolerance = 0.05;

// A bass note struck up to this many beats before a chord window is the chord's bass pushed early.
constexpr double kPush = 0.5;

constexpr double kRootWeight[12] = { 1.0, -0.75, 1.0, -0.75, 1.0, 1.0, -0.75, 1.0, -0.75, 1.0, -0.75, 1.0 };
constexpr double kToneWeight[12] = { 0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5 };

bool isFinite (const SongNote& n) { return std::isfinite (n.startBeat) && std::isfinite (n.lengthBeats); }

// Reads chords from windows that move forward through the song. The notes are kept sorted by start,
// so each window only looks at the notes that can still sound in it.
class ChordWindows
{
public:
    explicit ChordWindows (const ChordNotes& notes)
        : sorted (sortedByStart (notes.notes)), bass (sortedByStart (notes.bass))
    {
    }

    // The pitch classes (in the order first met) and the lowest pitch of the notes that start before
    // to - tolerance and end after from + tolerance; no pitch classes when nothing sounds.
    struct Sound
    {
        juce::Array<int> pitchClasses;
        int lowest = 0;
    };

    // Windows must come in order: neither from nor to may go back. barStart is the start of the
    // window's bar.
    Sound soundIn (double from, double to, double barStart)
    {
        while (next < sorted.size() && sorted[next].startBeat < to - kWindowTolerance)
            sounding.push_back (sorted[next++]);

        sounding.erase (std::remove_if (sounding.begin(), sounding.end(),
                                        [from] (const SongNote& n)
                                        { return ! (n.startBeat + n.lengthBeats > from + kWindowTolerance); }),
                        sounding.end());

        auto heard = sounding;
        if (const auto* b = bassAt (from, to, barStart))
            heard.push_back (*b);

        Sound sound;
        if (heard.empty())
            return sound;

        sound.lowest = heard.front().pitch;
        for (const auto& n : heard)
        {
            sound.pitchClasses.addIfNotAlreadyThere (pitchClass (n.pitch));
            sound.lowest = std::min (sound.lowest, n.pitch);
        }
        return sound;
    }

    static bool named (const Sound& sound, juce::String& root, juce::String& quality)
    {
        return ! sound.pitchClasses.isEmpty()
            && nameChord (sound.pitchClasses, pitchClass (sound.lowest), root, quality);
    }

    // Names the chord of the notes that sound in a whole bar.
    bool chordOfBar (double from, double to, juce::String& root, juce::String& quality)
    {
        return named (soundIn (from, to, from), root, quality);
    }

private:
    static std::vector<SongNote> sortedByStart (const juce::Array<SongNote>& notes)
    {
        std::vector<SongNote> out;
        for (const auto& n : notes)
            if (isFinite (n))
                out.push_back (n);
        std::stable_sort (out.begin(), out.end(),
                          [] (const SongNote& a, const SongNote& b) { return a.startBeat < b.startBeat; });
        return out;
    }

    // The bass player's note of a window in a bar: the one sounding at the window's start when it was
    // struck in this bar (or pushed up to an eighth before it); else the first one struck inside the
    // window; else one still held over from the bar before.
    const SongNote* bassAt (double from, double to, double barStart)
    {
        while (nextBass < bass.size() && bass[nextBass].startBeat <= from + kWindowTolerance)
            ++nextBass;

        // Notes still sounding at the start; a note that started a long way back has ended, so only a
        // bounded number of notes is looked back at.
        const SongNote* held = nullptr;
        for (size_t i = nextBass, looked = 0; i > 0 && looked < 16 && held == nullptr; --i, ++looked)
        {
            const auto& n = bass[i - 1];
            if (n.startBeat + n.lengthBeats > from + kWindowTolerance)
                held = &n;
        }

        if (held != nullptr && held->startBeat >= barStart - kPush)
            return held;
        if (nextBass < bass.size() && bass[nextBass].startBeat < to - kWindowTolerance)
            return &bass[nextBass];
        return held;
    }

    std::vector<SongNote> sorted;
    std::vector<SongNote> bass;
    std::vector<SongNote> sounding;
    size_t next = 0;
    size_t nextBass = 0;
};

const std::regex& bassNames()
{
    static const std::regex re ("^BASS\\b", std::regex::ECMAScript);
    return re;
}

// The kPatterns row of a chord quality, read up to its "/"; the major triad when none matches.
const ChordPattern& patternOf (const juce::String& quality)
{
    const auto suffix = quality.upToFirstOccurrenceOf ("/", false, false);
    for (const auto& p : kPatterns)
        if (suffix == p.suffix)
            return p;
    return kPatterns[0];
}
} // namespace

ChordNotes chordNotes (const Song& song, int part)
{
    if (! juce::isPositiveAndBelow (part, song.tracks.size()))
        return {};

    ChordNotes notes { song.tracks.getReference (part).notes };

    // The bass player's notes are the chords' bass. A heard song splits the band into stems, whose bass
    // is found by its name; otherwise it is the part the bass part is written from, when that plays a
    // line (a lower part of chords is no bass player).
    if (! song.heard)
    {
        const int bass = suggestPart (song, bassPart);
        if (bass >= 0 && bass != part && playsALine (song.tracks.getReference (bass)))
            notes.bass = song.tracks.getReference (bass).notes;
    }
    else
    {
        for (int i = 0; i < song.tracks.size(); ++i)
        {
            const auto& other = song.tracks.getReference (i);
            if (i == part || other.isDrums)
                continue;
            if (std::regex_search (other.name.toStdString(), bassNames()))
            {
                notes.bass = other.notes;
                break;
            }
        }
    }
    return notes;
}

void readChords (const ChordNotes& notes, int bars, const Rhythm::BarMap& map,
                 juce::Array<Bar>& result, juce::Array<NamedChord>& named)
{
    ChordWindows windows (notes);
    bars = juce::jlimit (1, kMaxBars, bars);

    for (int b = 1; b <= bars; ++b)
    {
        const auto& seg = map.segOf (b);
        const double start = map.startOf (b);
        const double half = seg.meter.beats / 2.0;

        auto bar = barIn<Bar> (map, b);
        ChordWindows::Sound first;

        for (int k = 0; k < 2; ++k)
        {
            const double from = start + k * half;
            const auto sound = windows.soundIn (from, from + half, start);
            juce::String root, quality;
            if (! ChordWindows::named (sound, root, quality))
                continue;

            // A second half that adds no pitch class and no lower note goes on with the first half's
            // chord: the "pah" beats of an oom-pah bar are no inversion.
            if (k == 0)
                first = sound;
            else if (! bar.chords.isEmpty() && sound.lowest >= first.lowest
                     && std::all_of (sound.pitchClasses.begin(), sound.pitchClasses.end(),
                                     [&first] (int pc) { return first.pitchClasses.contains (pc); }))
                continue;

            if (k == 1 && ! bar.chords.isEmpty() && bar.chords.getLast().root == root
                && bar.chords.getLast().quality == quality)
                continue;

            ChordHit hit;
            hit.beat = k * half;
            hit.root = root;
            hit.quality = quality;
            bar.chords.add (hit);
            named.add ({ root, quality });
        }

        result.add (bar);
    }
}

juce::Array<NamedChord> wholeBarChords (const ChordNotes& notes, int bars,
                                        const Rhythm::BarMap& map, const KeyInfo& key)
{
    ChordWindows windows (notes);
    juce::Array<NamedChord> result;

    for (int b = 1; b <= juce::jmin (bars, kMaxBars); ++b)
    {
        const double start = map.startOf (b);
        NamedChord chord;
        if (windows.chordOfBar (start, start + map.segOf (b).meter.beats, chord.root, chord.quality))
            spellChordIn (chord.root, chord.quality, key);
        result.add (chord);
    }
    return result;
}

KeyInfo nameKey (const juce::Array<NamedChord>& chords)
{
    struct Entry
    {
        int root;
        juce::Array<int> tones;
    };

    juce::Array<Entry> entries;
    for (const auto& c : chords)
    {
        const int root = pitchClassOfNameImpl (c.root);
        if (root < 0)
            continue;

        Entry e { root, {} };
        const auto& pattern = patternOf (c.quality);
        for (int i = 0; i < pattern.count; ++i)
            e.tones.add ((root + pattern.intervals[i]) % 12);
        entries.add (e);
    }

    int tonic = 0;
    if (! entries.isEmpty())
    {
        const int firstRoot = entries.getReference (0).root;
        const int lastRoot = entries.getLast().root;
        double best = -1.0e9;

        for (int i = 0; i < 12; ++i)
        {
            double score = 0.0;
            for (const auto& e : entries)
            {
                score += kRootWeight[pitchClass (e.root - i)];
                for (auto tone : e.tones)
                    score += kToneWeight[pitchClass (tone - i)];
            }

            // The first and last chords lean towards their own key, major or relative minor.
            const int relativeMinor = (i + 9) % 12;
            if (firstRoot == i || firstRoot == relativeMinor) score += 0.5;
            if (lastRoot == i || lastRoot == relativeMinor) score += 0.5;

            if (score > best)
            {
                best = score;
                tonic = i;
            }
        }
    }

    KeyInfo key;
    key.majorTonicPc = tonic;
    key.flats = ! (tonic == 2 || tonic == 4 || tonic == 7 || tonic == 9 || tonic == 11);

    const int minorTonic = (tonic + 9) % 12;
    if (! chords.isEmpty() && pitchClassOfNameImpl (chords.getReference (0).root) == minorTonic)
        key.name = noteName (minorTonic, key.flats) + " minor";
    else
        key.name = noteName (tonic, key.flats) + " major";

    key.numbersFrom = "numbers from " + noteName (tonic, key.flats);
    return key;
}

int barCountOf (const Song& song, const Rhythm::BarMap& map)
{
    double end = 0.0;
    for (const auto& part : song.tracks)
        for (const auto& n : part.notes)
            if (isFinite (n))
                end = std::max (end, n.startBeat + n.lengthBeats);
    for (const auto& m : song.markers)
        if (std::isfinite (m.beat))
            end = std::max (end, m.beat);

    // A note that ends a hair past a bar line does not make a bar of its own.
    end -= 0.05;

    const auto* seg = &map.segs.getReference (0);
    for (const auto& s : map.segs)
        if ((end - s.startBeat) / s.meter.beats >= 0.0)
            seg = &s;

    const double bars = seg->firstBar + std::ceil ((end - seg->startBeat) / seg->meter.beats) - 1.0;
    return (int) juce::jlimit (1.0, (double) kMaxBars, bars);
}

bool songKeyOf (const Song& song, const Rhythm::BarMap& map, KeyInfo& key)
{
    const int part = suggestPart (song, chordChart);
    if (part < 0 || song.tracks.getReference (part).notes.isEmpty())
        return false;

    juce::Array<Bar> bars;
    juce::Array<NamedChord> named;
    readChords (chordNotes (song, part), barCountOf (song, map), map, bars, named);
    if (named.isEmpty())
        return false;

    key = nameKey (named);
    return true;
}

bool songKey (const Song& song, const Meta& meta, juce::String& keyName, juce::String& numbersFrom)
{
    const auto working = transposeSong (song, juce::jlimit (-11, 11, meta.transpose));
    KeyInfo key;
    if (! songKeyOf (working, barsOf (working, meta), key))
        return false;

    keyName = key.name;
    numbersFrom = key.numbersFrom;
    return true;
}

int leadingToneOf (const KeyInfo& key)
{
    return key.name.endsWith (" minor") ? (key.majorTonicPc + 8) % 12 : -1;
}

namespace
{
// The name of a pitch class in a key: flat when the key is written with flats, unless it is sharpPc.
juce::String noteNameIn (int pc, bool flats, int sharpPc)
{
    return noteName (pc, flats && pitchClass (pc) != sharpPc);
}

// The letter steps (0-6) above a chord's root of a tone that lies this many semitones above it: the
// third of a chord is a third whether minor or major, and so on.
constexpr int kStepsOfInterval[12] = { 0, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6 };

// The plain note name of a pitch class on a letter, or empty when it needs more than one sign or a
// sharp or flat on E, B, C or F.
juce::String nameOnLetter (int pc, juce::juce_wchar letter)
{
    for (const bool flats : { false, true })
    {
        const auto name = noteName (pc, flats);
        if (name[0] == letter)
            return name;
    }
    return {};
}
} // namespace

bool writesFlat (int pc, int tonicPc, bool flats, int sharpPc) noexcept
{
    if (sharpPc >= 0 && pitchClass (pc) == pitchClass (sharpPc))
        return false;

    switch (pitchClass (pc - tonicPc))
    {
        case 3: case 10: return true;
        case 6: return false;
        default: return flats;
    }
}

void spellChordIn (juce::String& root, juce::String& quality, const KeyInfo& key)
{
    const int sharpPc = leadingToneOf (key);
    const int rootPc = pitchClassOfNameImpl (root);
    bool flats = key.flats;

    if (rootPc >= 0)
    {
        // A diminished chord a semitone under a degree leads up to it (C#dim7, D#dim7, G#dim7 in C); a
        // borrowed major or minor chord is a flat degree (Db, Ab in G major).
        const bool leadsUp = quality.startsWith ("dim") || quality.startsWith ("m7b5");
        const int degree = pitchClass (rootPc - key.majorTonicPc);
        if (rootPc != sharpPc && (degree == 1 || degree == 3 || degree == 8) && leadsUp)
            flats = false;
        else if (rootPc != sharpPc && (degree == 1 || degree == 8))
            flats = true;
        else
            flats = writesFlat (rootPc, key.majorTonicPc, key.flats, sharpPc);
    }
    spellChord (root, quality, flats, sharpPc);
}

void spellChord (juce::String& root, juce::String& quality, bool flats, int sharpPc)
{
    const int rootPc = pitchClassOfNameImpl (root);
    if (rootPc >= 0)
        root = noteNameIn (rootPc, flats, sharpPc);

    const int slash = quality.lastIndexOfChar ('/');
    if (slash < 0)
        return;

    const int bassPc = pitchClassOfNameImpl (quality.substring (slash + 1));
    if (bassPc < 0)
        return;

    juce::String bass = noteNameIn (bassPc, flats, sharpPc);

    // A chord tone in the bass is spelt from the root.
    if (rootPc >= 0)
    {
        const auto& pattern = patternOf (quality);
        const int interval = pitchClass (bassPc - rootPc);
        for (int i = 0; i < pattern.count; ++i)
        {
            if (pattern.intervals[i] != interval)
                continue;

            const juce::String letters ("CDEFGAB");
            const int rootLetter = letters.indexOfChar (root[0]);
            if (const auto name = nameOnLetter (bassPc, letters[(rootLetter + kStepsOfInterval[interval]) % 7]);
                rootLetter >= 0 && name.isNotEmpty())
                bass = name;
        }
    }

    quality = quality.substring (0, slash + 1) + bass;
}

} // namespace OstrelChart
