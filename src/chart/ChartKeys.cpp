#include "ChartBuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <unordered_map>
#include <vector>

namespace OstrelChart
{

namespace
{
// A note counts for a chord window only when it sounds inside it by more than this many beats.
constexpr double kWindowTolerance = 0.05;

// Broken chords are played legato: a note rings up to this many beats into the next chord's window
// and still belongs to the chord before.
constexpr double kBrokenRing = 0.5;

// A bass note struck up to this many beats before a chord window is the chord's bass pushed early.
constexpr double kPush = 0.5;

constexpr double kRootWeight[12] = { 1.0, -0.75, 1.0, -0.75, 1.0, 1.0, -0.75, 1.0, -0.75, 1.0, -0.75, 1.0 };
constexpr double kToneWeight[12] = { 0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5 };
constexpr double kTonicRootWeight = 0.5;

bool isFinite (const SongNote& n) { return std::isfinite (n.startBeat) && std::isfinite (n.lengthBeats); }

// A stretch of a chord window in which the same notes sound.
struct Moment
{
    double length;
    int pitchClasses;     // bit pc set for each pitch class sounding
    int lowest;           // the lowest pitch sounding
};

// Reads chords from windows that move forward through the song. The notes are kept sorted by start,
// so each window only looks at the notes that can still sound in it.
class ChordWindows
{
public:
    explicit ChordWindows (const ChordNotes& notes)
        : sorted (sortedByStart (notes.notes)), bass (sortedByStart (notes.bass)), ensemble (notes.ensemble),
          ringing (notes.broken ? kBrokenRing : kWindowTolerance)
    {
    }

    // The pitch classes and the lowest pitch of the notes that start before
    // to - tolerance and end after from + tolerance; no pitch classes when nothing sounds.
    struct Sound
    {
        int pitchClasses = 0;     // bit pc set for each pitch class
        int lowest = 0;
    };

    // Windows must come in order: neither from nor to may go back. barStart is the start of the
    // window's bar.
    Sound soundIn (double from, double to, double barStart)
    {
        // A note of the bar before rings into this one; within a bar it holds the chord.
        keepSounding (sorted, next, sounding, from, to, from <= barStart + kWindowTolerance ? ringing : kWindowTolerance);
        keepSounding (bass, nextBassLive, bassLive, from, to, kWindowTolerance);

        const auto* b = bassAt (from, to, barStart);

        Sound sound;
        if (sounding.empty() && b == nullptr)
            return sound;

        sound.lowest = sounding.empty() ? b->pitch : sounding.front().pitch;
        const auto hear = [&sound] (const SongNote& n)
        {
            sound.pitchClasses |= 1 << pitchClass (n.pitch);
            sound.lowest = std::min (sound.lowest, n.pitch);
        };
        for (const auto& n : sounding)
            hear (n);
        if (b != nullptr)
            hear (*b);

        // Parts read together hold the bass part's passing notes too: its note under the chord is
        // the bass.
        if (ensemble && b != nullptr)
            sound.lowest = b->pitch;
        return sound;
    }

    // The stretches of the window last given to soundIn in which the same notes sound (the chord
    // part's and the bass player's), leaving out stretches shorter than the tolerance.
    void momentsIn (double from, double to, std::vector<Moment>& moments)
    {
        moments.clear();
        points.clear();
        points.push_back (from);
        points.push_back (to);
        for (const auto* live : { &sounding, &bassLive })
            for (const auto& n : *live)
                for (const double p : { n.startBeat, n.startBeat + n.lengthBeats })
                    if (p > from && p < to)
                        points.push_back (p);
        std::sort (points.begin(), points.end());

        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            const double a = points[i], b = points[i + 1];
            if (b - a < kWindowTolerance)
                continue;

            const double mid = (a + b) / 2.0;
            Moment m { b - a, 0, 128 };
            for (const auto* live : { &sounding, &bassLive })
            {
                for (const auto& n : *live)
                {
                    if (n.startBeat <= mid && n.startBeat + n.lengthBeats > mid)
                    {
                        m.pitchClasses |= 1 << pitchClass (n.pitch);
                        m.lowest = std::min (m.lowest, n.pitch);
                    }
                }
            }
            if (m.pitchClasses != 0)
                moments.push_back (m);
        }
    }

private:
    // Moves the notes of a sorted list that start in time to sound in the window into live, and drops
    // from live the ones that have ended, or ring no more than ring beats into the window.
    static void keepSounding (const std::vector<SongNote>& notes, size_t& next, std::vector<SongNote>& live,
                              double from, double to, double ring)
    {
        while (next < notes.size() && notes[next].startBeat < to - kWindowTolerance)
            live.push_back (notes[next++]);

        live.erase (std::remove_if (live.begin(), live.end(),
                                    [from, ring] (const SongNote& n)
                                    {
                                        const double end = n.startBeat + n.lengthBeats;
                                        return ! (end > from + (n.startBeat < from ? ring : kWindowTolerance));
                                    }),
                    live.end());
    }

    static std::vector<SongNote> sortedByStart (const juce::Array<SongNote>& notes)
    {
        std::vector<SongNote> out;
        out.reserve ((size_t) notes.size());
        for (const auto& n : notes)
            if (isFinite (n))
                out.push_back (n);

        // A part read from a file comes in order; parts read together do not.
        const auto byStart = [] (const SongNote& a, const SongNote& b) { return a.startBeat < b.startBeat; };
        if (! std::is_sorted (out.begin(), out.end(), byStart))
            std::stable_sort (out.begin(), out.end(), byStart);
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
    std::vector<SongNote> bassLive;
    std::vector<double> points;
    size_t next = 0;
    size_t nextBass = 0;
    size_t nextBassLive = 0;
    bool ensemble = false;
    double ringing = kWindowTolerance;
};

// A chord read from a set of pitch classes over a bass pitch class; no chord when shape.root is -1.
struct Reading
{
    ChordShape shape;
    int pitchClasses = 0;
    int bass = -1;

    bool named() const noexcept { return shape.root >= 0; }
};

// Names sets of pitch classes, remembering the answers: the same few sets come back bar after bar.
class Namer
{
public:
    Reading read (int pitchClasses, int bass)
    {
        const int key = pitchClasses * 13 + bass + 1;
        auto found = cache.find (key);
        if (found == cache.end())
            found = cache.emplace (key, chordShapeOf (pitchClasses, bass)).first;
        return { found->second, pitchClasses, bass };
    }

private:
    std::unordered_map<int, ChordShape> cache;
};

// The tone that a row adds to its triad as a 9th, 11th or 13th (semitones above the root), or -1.
int addedToneOf (int row) noexcept
{
    switch (row)
    {
        case 5: case 6: case 7: case 10: return 2;   // m9, 9, maj9, add9
        case 19: return 1;                           // 7b9
        case 20: return 3;                           // 7#9
        case 21: return 9;                           // 13
        case 22: return 5;                           // m11
        default: return -1;
    }
}

int triadOf (int row) noexcept
{
    const int third = row == 5 || row == 22 ? 3 : 4;
    return 1 | (1 << third) | (1 << 7);
}

int rotatedUp (int intervals, int root) noexcept
{
    int out = 0;
    for (int i = 0; i < 12; ++i)
        if ((intervals & (1 << i)) != 0)
            out |= 1 << pitchClass (i + root);
    return out;
}

// A 9th, 11th or 13th is written only where it sounds together with the chord's triad, for more than
// half of the time the window sounds; otherwise it was a tone of a neighbouring chord or a passing
// note, and the chord is named without it.
Reading withHeardAddedTones (Reading r, const Moment* moments, size_t count, Namer& namer)
{
    double sounding = 0.0;
    for (size_t i = 0; i < count; ++i)
        sounding += moments[i].length;

    while (r.named())
    {
        const int added = addedToneOf (r.shape.row);
        if (added < 0)
            return r;

        const int together = rotatedUp (triadOf (r.shape.row) | (1 << added), r.shape.root);
        double heard = 0.0;
        for (size_t i = 0; i < count; ++i)
            if ((moments[i].pitchClasses & together) == together)
                heard += moments[i].length;
        if (heard * 2.0 > sounding)
            return r;

        r = namer.read (r.pitchClasses & ~(1 << pitchClass (r.shape.root + added)), r.bass);
    }
    return r;
}

// The chord of a window: the one that sounds longest, by root and then by name (the first on a tie),
// so that two chords one after the other are never read as one chord made of both. When every chord
// heard has one root the window's whole sound names it, so a chord spread over the window keeps all its
// tones; where no moment holds a chord (a line, an arpeggio) the whole sound names it too.
Reading readWindow (const Reading& whole, const std::vector<Moment>& moments, Namer& namer)
{
    // Two tones are no chord of their own: in parts that each play a line they meet on thirds and
    // fifths all the time.
    const auto chordOf = [&namer] (const Moment& m)
    {
        if (countPitchClasses (m.pitchClasses) < 3)
            return Reading {};
        return withHeardAddedTones (namer.read (m.pitchClasses, pitchClass (m.lowest)), &m, 1, namer);
    };

    const auto spread = withHeardAddedTones (whole, moments.data(), moments.size(), namer);

    // How long each root sounds, and in which order the roots are first heard.
    std::array<double, 12> rootLength {};
    std::array<int, 12> rootOrder;
    rootOrder.fill (std::numeric_limits<int>::max());
    int roots = 0;
    for (const auto& m : moments)
    {
        const auto r = chordOf (m);
        if (! r.named())
            continue;
        auto& order = rootOrder[(size_t) r.shape.root];
        if (order == std::numeric_limits<int>::max())
            order = roots++;
        rootLength[(size_t) r.shape.root] += m.length;
    }
    if (roots == 0)
        return spread;

    int best = -1;
    for (int root = 0; root < 12; ++root)
    {
        if (rootOrder[(size_t) root] == std::numeric_limits<int>::max())
            continue;
        const double gain = best < 0 ? 1.0 : rootLength[(size_t) root] - rootLength[(size_t) best];
        if (gain > 1.0e-9 || (std::abs (gain) <= 1.0e-9 && rootOrder[(size_t) root] < rootOrder[(size_t) best]))
            best = root;
    }

    if (roots == 1 && spread.named() && spread.shape.root == best)
        return spread;

    // The name that sounds longest with that root, the first heard on a tie.
    const auto nameOf = [] (const Reading& r) { return (size_t) (r.shape.row * 13 + r.bass + 1); };
    std::array<double, kPatternCount * 13> nameLength {};
    for (const auto& m : moments)
        if (const auto r = chordOf (m); r.named() && r.shape.root == best)
            nameLength[nameOf (r)] += m.length;

    Reading longest;
    double longestLength = -1.0;
    for (const auto& m : moments)
    {
        if (const auto r = chordOf (m); r.named() && r.shape.root == best && nameLength[nameOf (r)] > longestLength + 1.0e-9)
        {
            longest = r;
            longestLength = nameLength[nameOf (r)];
        }
    }
    return longest;
}

Reading readingOf (const ChordWindows::Sound& sound, Namer& namer)
{
    return namer.read (sound.pitchClasses, sound.pitchClasses != 0 ? pitchClass (sound.lowest) : -1);
}

// Where the second chord of a bar may stand, in quarter notes from the bar's start: the half bar when a
// beat (or beat group) starts there, else the group start nearest to it (the later on a tie: beat 3 of
// 3/4, beat 4 of 5/4) unless the chord changes at another group start and not there (beat 2 of 3/4);
// -1 for a bar of one beat group. changesAt says whether the chord changes at a group start.
template <typename ChangesAt>
double splitOf (const Rhythm::Meter& meter, ChangesAt changesAt)
{
    const double half = meter.beats / 2.0;
    std::vector<double> starts;
    for (const auto& g : meter.groups)
        if (g.start > 0)
            starts.push_back (g.start / (double) Rhythm::kTicksPerQuarter);

    for (const double s : starts)
        if (std::abs (s - half) < 1.0e-6)
            return half;
    if (starts.empty())
        return -1.0;

    const auto nearest = [half] (const std::vector<double>& among)
    {
        double best = among.front();
        for (const double s : among)
            if (std::abs (s - half) <= std::abs (best - half) + 1.0e-9)
                best = s;
        return best;
    };

    const double usual = nearest (starts);
    if (starts.size() == 1)
        return usual;

    std::vector<double> changes;
    for (size_t i = 0; i < starts.size(); ++i)
        if (changesAt ((int) i + 1))
            changes.push_back (starts[i]);

    if (changes.empty() || std::find (changes.begin(), changes.end(), usual) != changes.end())
        return usual;
    return nearest (changes);
}

const std::regex& bassNames()
{
    static const std::regex re ("^BASS\\b", std::regex::ECMAScript);
    return re;
}

// The kPatterns row of a power chord (root and fifth).
int powerChordRow()
{
    static const auto row = static_cast<int> (&patternOf ("5") - kPatterns);
    return row;
}

// The notes of every pitched part sounding together, when the part plays a line and so does every
// other pitched part, none of them chords broken under a tune: chords are then made by the parts
// together, and the lowest part's note under each chord is its bass. A part of triggered phrases is
// left out unless it is the bass. None when a part plays chords, struck together or broken, or only one
// part is pitched.
ChordNotes ensembleOf (const Song& song, int part)
{
    if (isDrumKit (song, part) || ! playsALine (song.tracks.getReference (part)))
        return {};

    juce::Array<int> pitched;
    for (int i = 0; i < song.tracks.size(); ++i)
    {
        const auto& p = song.tracks.getReference (i);
        if (p.notes.isEmpty() || isDrumKit (song, i))
            continue;
        if (i != part && ! playsALine (p))
            return {};
        pitched.add (i);
    }
    if (pitched.size() < 2 || ! pitched.contains (part) || ! brokenChordParts (song).isEmpty())
        return {};

    const int bass = suggestPart (song, bassPart);
    const int chop = suggestPart (song, sampleChop);

    ChordNotes notes;
    notes.ensemble = true;
    for (const int i : pitched)
    {
        const auto& p = song.tracks.getReference (i);
        if (i == bass || i != chop || ! isChopLike (p))
            notes.notes.addArray (p.notes);
        notes.broken = notes.broken || playsBrokenChords (p);
    }
    notes.bass = song.tracks.getReference (bass).notes;
    return notes;
}
} // namespace

ChordNotes chordNotes (const Song& song, int part)
{
    if (! juce::isPositiveAndBelow (part, song.tracks.size()))
        return {};

    if (auto together = ensembleOf (song, part); ! together.notes.isEmpty())
        return together;

    const auto& own = song.tracks.getReference (part);
    ChordNotes notes { own.notes };
    notes.broken = playsALine (own) && playsBrokenChords (own);

    // A part that breaks chords into single notes under a tune is read with every other part that does
    // (two guitars picking, a harp over an Alberti bass), while the tune stays out.
    if (const auto broken = notes.broken ? brokenChordParts (song) : juce::Array<int>(); broken.contains (part))
    {
        notes.ensemble = broken.size() >= 2;
        for (const int i : broken)
            if (i != part)
                notes.notes.addArray (song.tracks.getReference (i).notes);
    }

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
    // The beat and whole-bar readings are needed only in some meters and in ensembles.
    ChordWindows windows (notes);
    std::optional<ChordWindows> beatWindows, barWindows, halfWindows;
    Namer namer;
    Reading last;
    std::vector<Moment> moments;
    bars = juce::jlimit (1, kMaxBars, bars);

    const auto readIn = [&namer, &moments] (ChordWindows& w, double from, double to, double barStart,
                                            ChordWindows::Sound& sound)
    {
        sound = w.soundIn (from, to, barStart);
        w.momentsIn (from, to, moments);
        return readWindow (readingOf (sound, namer), moments, namer);
    };

    // One chord for the whole bar, at its start.
    const auto writeBarChord = [&named, &last] (Bar& bar, const Reading& reading)
    {
        ChordHit hit;
        hit.root = noteName (reading.shape.root, true);
        hit.quality = qualityOf (reading.shape, reading.pitchClasses, reading.bass);
        bar.chords.add (hit);
        named.add ({ hit.root, hit.quality });
        last = reading;
    };

    for (int b = 1; b <= bars; ++b)
    {
        const auto& meter = map.segOf (b).meter;
        const double start = map.startOf (b);

        // The chord of each beat group, read only when the bar offers more than one place for its
        // second chord.
        std::vector<Reading> beats;
        const double split = splitOf (meter, [&] (int group)
        {
            if (beats.empty())
            {
                if (! beatWindows)
                    beatWindows.emplace (notes);
                for (const auto& g : meter.groups)
                {
                    const double from = start + g.start / (double) Rhythm::kTicksPerQuarter;
                    ChordWindows::Sound sound;
                    beats.push_back (readIn (*beatWindows, from, from + g.length / (double) Rhythm::kTicksPerQuarter,
                                             start, sound));
                }
            }
            const auto& before = beats[(size_t) group - 1];
            const auto& at = beats[(size_t) group];
            return before.named() && at.named()
                && (before.shape.root != at.shape.root || before.shape.row != at.shape.row);
        });

        auto bar = barIn<Bar> (map, b);
        int firstLowest = 0, firstChord = 0;
        ChordShape firstShape;

        // Chords broken into fewer than three tones a half bar (a slow arpeggio) are read a bar at a
        // time.
        bool halves = split > 0.0;
        if (notes.broken && halves)
        {
            if (! halfWindows)
                halfWindows.emplace (notes);
            const auto first = halfWindows->soundIn (start, start + split, start);
            const auto second = halfWindows->soundIn (start + split, start + meter.beats, start);
            halves = countPitchClasses (first.pitchClasses) >= 3 && countPitchClasses (second.pitchClasses) >= 3;
        }
        if (notes.broken && ! halves)
        {
            if (! barWindows)
                barWindows.emplace (notes);
            ChordWindows::Sound sound;
            if (const auto reading = readIn (*barWindows, start, start + meter.beats, start, sound); reading.named())
            {
                writeBarChord (bar, reading);
                result.add (std::move (bar));
                continue;
            }
        }

        for (int k = 0; k < (halves ? 2 : 1); ++k)
        {
            const double from = start + (k == 0 ? 0.0 : split);
            const double to = k == 0 && halves ? start + split : start + meter.beats;
            ChordWindows::Sound sound;
            const auto reading = readIn (windows, from, to, start, sound);
            if (! reading.named())
                continue;

            const juce::String root = noteName (reading.shape.root, true);
            // The first half's chord: this half's root against its root, and its fifth.
            const bool sameRoot = reading.shape.root == firstShape.root;
            const int fifth = pitchClass (firstShape.root + 7);
            // A second chord on the same root over the fifth, after a first half on the root, is the
            // alternating bass again, not an inversion (G, then G7 over D, reads G G7).
            const bool alternating = k == 1 && ! bar.chords.isEmpty() && sameRoot
                                  && pitchClass (firstLowest) == firstShape.root && reading.bass == fifth;
            const juce::String quality = qualityOf (reading.shape, reading.pitchClasses, alternating ? reading.shape.root : reading.bass);

            // A second half that adds no pitch class to the first half's chord, or names the same chord
            // over another bass, goes on with that chord when it brings no lower note, or when both
            // halves stand on the chord's root or fifth: the "pah" beats of an oom-pah bar and an
            // alternating bass are no inversion (a bass walking through the third is). Over the root
            // after the fifth, the bar's chord is the one in root position. A power chord whose third
            // comes in on the second half is the full chord for the bar.
            if (k == 0)
            {
                firstLowest = sound.lowest;
                firstChord = reading.pitchClasses;
                firstShape = reading.shape;
            }
            else if (! bar.chords.isEmpty())
            {
                const int firstBass = pitchClass (firstLowest), bass = pitchClass (sound.lowest);
                const auto rootOrFifth = [&firstShape, fifth] (int pc) { return pc == firstShape.root || pc == fifth; };
                const bool sameChord = (sound.pitchClasses & ~firstChord) == 0 || (sameRoot && reading.shape.row == firstShape.row);
                const bool thirdComesIn = firstShape.row == powerChordRow() && sameRoot && (firstChord & ~reading.pitchClasses) == 0;
                if (thirdComesIn || (sameChord && (sound.lowest >= firstLowest || (rootOrFifth (bass) && rootOrFifth (firstBass)))))
                {
                    if (thirdComesIn || (sameRoot && firstBass == fifth && bass == firstShape.root))
                    {
                        auto& hit = bar.chords.getReference (0);
                        hit.root = root;
                        hit.quality = quality;
                        named.getReference (named.size() - 1) = { root, quality };
                        last = reading;
                    }
                    continue;
                }
            }

            if (k == 1 && ! bar.chords.isEmpty() && bar.chords.getLast().root == root
                && bar.chords.getLast().quality == quality)
                continue;

            // Lines that spell one chord across the bar (G and B, then D and F over a held G) name it
            // once from all its tones, and so do chords broken into single notes whose second half goes
            // on over a tone of the first half's chord and adds at most one tone to it (B, D# and F#,
            // then A, F# and D# is B7). A second half over a root of its own is a chord of its own (C,
            // then G over G).
            const int lowest = pitchClass (sound.lowest);
            const bool spelt = notes.ensemble && last.shape.root == reading.shape.root;
            const bool goesOn = notes.broken && (last.pitchClasses & (1 << lowest)) != 0
                             && countPitchClasses (reading.pitchClasses & ~last.pitchClasses) <= 1
                             && (reading.shape.root == last.shape.root || reading.shape.root != lowest);
            if (k == 1 && ! bar.chords.isEmpty() && (spelt || goesOn))
            {
                const auto whole = namer.read (last.pitchClasses | reading.pitchClasses, last.bass);
                if (whole.named() && whole.shape.root == last.shape.root)
                {
                    auto& hit = bar.chords.getReference (0);
                    hit.quality = qualityOf (whole.shape, whole.pitchClasses, whole.bass);
                    named.getReference (named.size() - 1).quality = hit.quality;
                    last = whole;
                    continue;
                }
                if (spelt)
                    continue;
            }

            ChordHit hit;
            hit.beat = k == 0 ? 0.0 : split;
            hit.root = root;
            hit.quality = quality;
            bar.chords.add (hit);
            named.add ({ root, quality });
            last = reading;
        }

        // Parts that each play a line may meet on fewer tones than a chord has (a unison, an open
        // fifth, a third): the bar goes on with the last chord when its tones belong to it, and is
        // otherwise named after its lowest note.
        if (notes.ensemble && bar.chords.isEmpty())
        {
            if (! barWindows)
                barWindows.emplace (notes);
            ChordWindows::Sound sound;
            auto reading = readIn (*barWindows, start, start + meter.beats, start, sound);
            const int heard = sound.pitchClasses;

            if (! reading.named() && heard != 0)
            {
                const int root = pitchClass (sound.lowest);
                const bool minor = (heard & (1 << pitchClass (root + 3))) != 0 && (heard & (1 << pitchClass (root + 4))) == 0;
                if (last.named() && (heard & ~last.pitchClasses) == 0)
                    reading = last;
                else
                    reading = { { root, minor ? 1 : 0 }, heard, root };
            }

            if (reading.named())
                writeBarChord (bar, reading);
        }

        result.add (std::move (bar));
    }
}

juce::Array<NamedChord> wholeBarChords (const ChordNotes& notes, int bars,
                                        const Rhythm::BarMap& map, const KeyInfo& key)
{
    ChordWindows windows (notes);
    Namer namer;
    std::vector<Moment> moments;
    juce::Array<NamedChord> result;

    for (int b = 1; b <= juce::jmin (bars, kMaxBars); ++b)
    {
        const double start = map.startOf (b), end = start + map.segOf (b).meter.beats;
        const auto sound = windows.soundIn (start, end, start);
        windows.momentsIn (start, end, moments);

        NamedChord chord;
        if (const auto r = readWindow (readingOf (sound, namer), moments, namer); r.named())
        {
            chord.root = noteName (r.shape.root, true);
            chord.quality = qualityOf (r.shape, r.pitchClasses, r.bass);
        }
        result.add (chord);
    }
    spellChordsIn (result, key);
    return result;
}

namespace
{
struct KeyEntry
{
    int root;
    int bass;
    int tones;     // bit pc set for each chord tone
};

// How strongly the chords say the relative minor rather than the major key of a major tonic: its tonic
// chord (or bass) at the start and the end, its raised leading tone, and dominant-to-tonic cadences;
// negative where they say the major key.
int minorEvidence (const juce::Array<KeyEntry>& entries, int tonic)
{
    if (entries.isEmpty())
        return 0;

    const int minor = pitchClass (tonic + 9), leading = pitchClass (tonic + 8);
    int evidence = 0;

    for (const auto* e : { &entries.getReference (0), &entries.getReference (entries.size() - 1) })
    {
        evidence += e->root == minor ? 2 : (e->root == tonic ? -2 : 0);
        if (e->bass != e->root)
            evidence += e->bass == minor ? 1 : (e->bass == tonic ? -1 : 0);
    }

    int raised = 0, minorCadences = 0, majorCadences = 0;
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries.getReference (i);
        if ((e.tones & (1 << leading)) != 0)
            ++raised;

        if (i + 1 < entries.size())
        {
            const int next = entries.getReference (i + 1).root;
            if (e.root == pitchClass (minor + 7) && (e.tones & (1 << leading)) != 0 && next == minor)
                ++minorCadences;
            if (e.root == pitchClass (tonic + 7) && next == tonic)
                ++majorCadences;
        }
    }

    evidence += raised > 0 ? 1 : 0;
    evidence += raised * 8 >= entries.size() ? 1 : 0;
    evidence += std::min (minorCadences, 2) - std::min (majorCadences, 2);
    return evidence;
}
} // namespace

KeyInfo nameKey (const juce::Array<NamedChord>& chords, int keySharps, bool keyMinor)
{
    // A song names the same few chords over and over: each is read once.
    std::vector<std::pair<const NamedChord*, KeyEntry>> read;
    const auto readBefore = [&read] (const NamedChord& c) -> const KeyEntry*
    {
        for (const auto& [chord, entry] : read)
            if (chord->root == c.root && chord->quality == c.quality)
                return &entry;
        return nullptr;
    };

    juce::Array<KeyEntry> entries;
    for (const auto& c : chords)
    {
        if (const auto* known = readBefore (c))
        {
            entries.add (*known);
            continue;
        }

        const int root = pitchClassOfNameImpl (c.root);
        if (root < 0)
            continue;

        KeyEntry e { root, root, 0 };
        const auto& pattern = patternOf (c.quality);
        for (int i = 0; i < pattern.count; ++i)
            e.tones |= 1 << pitchClass (root + pattern.intervals[i]);
        if (const int slash = c.quality.lastIndexOfChar ('/'); slash >= 0)
            if (const int bass = pitchClassOfNameImpl (c.quality.substring (slash + 1)); bass >= 0)
                e.bass = bass;
        entries.add (e);
        read.push_back ({ &c, e });
    }

    const bool signature = keySharps >= -7 && keySharps <= 7;
    int tonic = signature ? pitchClass (keySharps * 7) : 0;

    // How well each major key fits the chords from entry `from` up to `to`; returns the best tonic (the
    // lower one on a tie).
    const auto fit = [&entries] (int from, int to, double (&scores)[12])
    {
        const int firstRoot = entries.getReference (from).root;
        const int lastRoot = entries.getReference (to - 1).root;
        int best = 0;

        for (int i = 0; i < 12; ++i)
        {
            double score = 0.0;
            for (int k = from; k < to; ++k)
            {
                const auto& e = entries.getReference (k);
                score += kRootWeight[pitchClass (e.root - i)];
                // A song dwells on its tonic chord, major or relative minor: it weighs half again.
                if (pitchClass (e.root - i) == 0 || pitchClass (e.root - i) == 9)
                    score += kTonicRootWeight;
                for (int tone = 0; tone < 12; ++tone)
                    if ((e.tones & (1 << tone)) != 0)
                        score += kToneWeight[pitchClass (tone - i)];
            }

            // The first and last chords lean towards their own key, major or relative minor.
            const int relativeMinor = (i + 9) % 12;
            if (firstRoot == i || firstRoot == relativeMinor) score += 0.5;
            if (lastRoot == i || lastRoot == relativeMinor) score += 0.5;

            scores[i] = score;
            if (score > scores[best])
                best = i;
        }
        return best;
    };

    if (const int n = entries.size(); n > 0)
    {
        double scores[12] = {};
        const int best = fit (0, n, scores);

        // A key signature holds unless the chords plainly leave it: a file saved with the default
        // signature of C keeps its music's own key. A piece that spends one of its halves in the
        // signature's key (it moves to another key for the rest) keeps it too.
        const auto bestOfHalf = [&fit] (int from, int to)
        {
            double half[12] = {};
            return fit (from, to, half);
        };
        const bool holds = scores[tonic] >= scores[best] - std::max (2.0, 0.25 * n)
                        || (n >= 8 && (bestOfHalf (0, n / 2) == tonic || bestOfHalf (n / 2, n) == tonic));
        if (! signature || ! holds)
            tonic = best;
    }

    KeyInfo key;
    key.majorTonicPc = tonic;
    key.flats = signature && tonic == pitchClass (keySharps * 7) ? keySharps <= 0
                                                                 : ! (tonic == 2 || tonic == 4 || tonic == 7 || tonic == 9 || tonic == 11);

    // Minor when the chords say so; where they say neither, as the signature names it, or without
    // one when the first chord is the minor key's tonic.
    const int minorTonic = (tonic + 9) % 12;
    const int evidence = minorEvidence (entries, tonic);
    const bool minor = evidence > 0
                    || (evidence == 0 && (signature && tonic == pitchClass (keySharps * 7)
                                              ? keyMinor
                                              : ! chords.isEmpty() && pitchClassOfNameImpl (chords.getReference (0).root) == minorTonic));
    key.name = minor ? noteName (minorTonic, key.flats) + " minor" : noteName (tonic, key.flats) + " major";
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

SongChords songChordsOf (const Song& song, const Rhythm::BarMap& map, int bars)
{
    SongChords chords;
    const int part = suggestPart (song, chordChart);
    if (part >= 0 && ! song.tracks.getReference (part).notes.isEmpty())
    {
        chords.part = part;
        chords.notes = chordNotes (song, part);
        readChords (chords.notes, bars, map, chords.bars, chords.named);
    }
    chords.key = nameKey (chords.named, song.keySharps, song.keyMinor);
    return chords;
}

bool songKeyOf (const Song& song, const Rhythm::BarMap& map, KeyInfo& key)
{
    auto chords = songChordsOf (song, map, barCountOf (song, map));
    if (chords.named.isEmpty())
        return false;

    key = std::move (chords.key);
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

constexpr int kNaturalPc[7] = { 0, 2, 4, 5, 7, 9, 11 };   // C D E F G A B
const char* const kLetters = "CDEFGAB";

// The letter (0 C .. 6 B) a note name is written on, -1 for none.
int letterOf (const juce::String& name)
{
    return name.isEmpty() ? -1 : juce::String (kLetters).indexOfChar (name[0]);
}

// The sign a pitch class takes on a letter (0 C .. 6 B): -2 to 2 semitones from the plain letter.
int signOnLetter (int pc, int letter) noexcept
{
    const int d = pitchClass (pc - kNaturalPc[letter]);
    return d > 6 ? d - 12 : d;
}

// The note name of a pitch class on a letter (0 C .. 6 B) with at most one sign (E#, Cb and Bb
// included), or empty when it needs two.
juce::String nameOnLetter (int pc, int letter)
{
    const int sign = signOnLetter (pc, letter);
    if (std::abs (sign) > 1)
        return {};
    return juce::String::charToString (kLetters[letter]) + (sign > 0 ? "#" : sign < 0 ? "b" : "");
}

// The letter steps (0-6) above a chord's root of a tone that lies this many semitones above it: the
// third of a chord is a third whether minor or major, and so on; a diminished seventh chord's top tone
// is a seventh and the raised ninth of a 7#9 a ninth.
int stepsAbove (const ChordPattern& pattern, int interval) noexcept
{
    constexpr int kStepsOfInterval[12] = { 0, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6 };
    const juce::String suffix (pattern.suffix);
    if (interval == 9 && suffix == "dim7")
        return 6;
    if (interval == 3 && suffix == "7#9")
        return 1;
    return kStepsOfInterval[pitchClass (interval)];
}

// What the key signature puts on each letter, with a minor key's leading tone raised as its music
// writes it.
std::array<int, 7> signsOfKey (const KeyInfo& key)
{
    const int tonicLetter = juce::jmax (0, letterOf (noteName (key.majorTonicPc, key.flats)));

    std::array<int, 7> signs {};
    for (int step = 0; step < 7; ++step)
    {
        const int letter = (tonicLetter + step) % 7;
        signs[(size_t) letter] = signOnLetter (key.majorTonicPc + kNaturalPc[step], letter);
    }
    if (leadingToneOf (key) >= 0)
        ++signs[(size_t) ((tonicLetter + 4) % 7)];
    return signs;
}

// How hard a note is to read in the key: how many signs it lies from the key signature's, one more for
// a sharp or flat on E, B, C or F that the key does not give.
int signCost (int pc, int letter, const std::array<int, 7>& keySigns) noexcept
{
    const int sign = signOnLetter (pc, letter);
    const int off = std::abs (sign - keySigns[(size_t) letter]);
    const int p = pitchClass (pc);
    const bool odd = off > 0 && std::abs (sign) == 1 && (p == 0 || p == 4 || p == 5 || p == 11);
    return off + (odd ? 1 : 0);
}

// The reading cost of a chord's tones spelt up by letter from its root written on rootLetter.
int chordCost (int rootPc, int rootLetter, const ChordPattern& pattern, const std::array<int, 7>& keySigns)
{
    int cost = 0;
    for (int i = 0; i < pattern.count; ++i)
        cost += signCost (rootPc + pattern.intervals[i], (rootLetter + stepsAbove (pattern, pattern.intervals[i])) % 7, keySigns);
    return cost;
}

// The letter of a white key's other one-sign name (E# for F, B# for C, Cb for B, Fb for E); -1 for the
// white keys without one and for black keys.
int otherLetterOf (int pc)
{
    switch (pitchClass (pc))
    {
        case 0:  return 6;
        case 4:  return 3;
        case 5:  return 2;
        case 11: return 0;
        default: return -1;
    }
}

// The slash bass of a chord quality when it is a tone of the chord, spelt up by letter from the root
// written on rootLetter (A7/C#, C#7/E#); empty when the bass is no chord tone or needs two signs there.
juce::String chordToneBass (int rootPc, int rootLetter, const juce::String& quality)
{
    const int slash = quality.lastIndexOfChar ('/');
    const int bassPc = slash >= 0 ? pitchClassOfNameImpl (quality.substring (slash + 1)) : -1;
    if (bassPc < 0 || rootPc < 0 || rootLetter < 0)
        return {};

    const auto& pattern = patternOf (quality);
    const int interval = pitchClass (bassPc - rootPc);
    for (int i = 0; i < pattern.count; ++i)
        if (pattern.intervals[i] == interval)
            return nameOnLetter (bassPc, (rootLetter + stepsAbove (pattern, interval)) % 7);
    return {};
}

// The slash bass of a chord whose root is written already: a tone of the chord as chordToneBass spells
// it, any other bass with the key's flats or sharps.
void spellSlashBass (const juce::String& root, juce::String& quality, bool flats, int sharpPc)
{
    const int slash = quality.lastIndexOfChar ('/');
    if (slash < 0)
        return;

    const int bassPc = pitchClassOfNameImpl (quality.substring (slash + 1));
    if (bassPc < 0)
        return;

    auto bass = chordToneBass (pitchClassOfNameImpl (root), letterOf (root), quality);
    if (bass.isEmpty())
        bass = noteNameIn (bassPc, flats, sharpPc);
    quality = quality.substring (0, slash + 1) + bass;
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

void spellChordIn (juce::String& root, juce::String& quality, const KeyInfo& key, const KeyInfo* around)
{
    const int sharpPc = leadingToneOf (key);
    const int rootPc = pitchClassOfNameImpl (root);
    bool flats = key.flats;

    const auto keySigns = signsOfKey (key);
    const auto aroundSigns = signsOfKey (around != nullptr ? *around : key);
    const auto& pattern = patternOf (quality);

    if (rootPc >= 0)
    {
        // A black-key root takes the name whose chord reads with fewer signs against the key: D#m in
        // B minor, Ebm in F major, Bb in G major, C#dim7 in C.
        const auto costOn = [&] (bool asFlat, const std::array<int, 7>& signs)
        {
            return chordCost (rootPc, letterOf (noteName (rootPc, asFlat)), pattern, signs);
        };
        const int asFlat = costOn (true, keySigns), asSharp = costOn (false, keySigns);

        // Where both read alike, a diminished chord a semitone under a degree leads up to it; a
        // borrowed major or minor chord is a flat degree (Db in G major).
        const bool leadsUp = quality.startsWith ("dim") || quality.startsWith ("m7b5");
        const int degree = pitchClass (rootPc - key.majorTonicPc);
        const int aroundFlat = costOn (true, aroundSigns), aroundSharp = costOn (false, aroundSigns);
        if (rootPc != sharpPc && asFlat != asSharp)
            flats = asFlat < asSharp;
        else if (rootPc != sharpPc && aroundFlat != aroundSharp)
            flats = aroundFlat < aroundSharp;
        else if (rootPc != sharpPc && (degree == 1 || degree == 3 || degree == 8) && leadsUp)
            flats = false;
        else if (rootPc != sharpPc && (degree == 1 || degree == 8))
            flats = true;
        else
            flats = writesFlat (rootPc, key.majorTonicPc, key.flats, sharpPc);
        root = noteNameIn (rootPc, flats, sharpPc);

        // A white-key root goes on the letter beside it where the chord's tones then read with fewer
        // signs against the key (E#dim7 in F# minor and A major, Cb in Gb major), unless its slash bass
        // would then need two signs (F7/A in C# major, not E#7 over G double sharp).
        if (const int other = otherLetterOf (rootPc); other >= 0)
        {
            const int plain = letterOf (root);
            const int inKey = chordCost (rootPc, other, pattern, keySigns) - chordCost (rootPc, plain, pattern, keySigns);
            const int inAround = chordCost (rootPc, other, pattern, aroundSigns) - chordCost (rootPc, plain, pattern, aroundSigns);
            const bool bassSpelt = chordToneBass (rootPc, plain, quality).isEmpty()
                                || chordToneBass (rootPc, other, quality).isNotEmpty();
            if ((inKey < 0 || (inKey == 0 && inAround < 0)) && bassSpelt)
                root = nameOnLetter (rootPc, other);
        }
    }
    spellSlashBass (root, quality, flats, sharpPc);

    // A slash bass outside the chord is named as the key gives it (C/F# in D major, C/Bb in F major).
    const int slash = quality.lastIndexOfChar ('/');
    const int bassPc = slash >= 0 ? pitchClassOfNameImpl (quality.substring (slash + 1)) : -1;
    if (bassPc < 0 || ! isBlackKey (bassPc) || bassPc == sharpPc)
        return;

    if (rootPc >= 0 && std::find (pattern.intervals, pattern.intervals + pattern.count, pitchClass (bassPc - rootPc))
                           != pattern.intervals + pattern.count)
        return;

    // Where the key does not decide, the bass stays off the letters of the chord's tones: Gm/F#, not
    // Gm/Gb.
    const int rootLetter = rootPc >= 0 ? letterOf (root) : -1;
    const auto costOf = [&] (bool asFlat)
    {
        const int letter = letterOf (noteName (bassPc, asFlat));
        int cost = 16 * signCost (bassPc, letter, keySigns) + 4 * signCost (bassPc, letter, aroundSigns);
        for (int i = 0; i < pattern.count && rootLetter >= 0; ++i)
            if ((rootLetter + stepsAbove (pattern, pattern.intervals[i])) % 7 == letter)
                cost += 2;
        return cost;
    };
    const int asFlat = costOf (true), asSharp = costOf (false);
    if (asFlat != asSharp)
        quality = quality.substring (0, slash + 1) + noteName (bassPc, asFlat < asSharp);
}

void spellChordsIn (juce::Array<NamedChord>& chords, const KeyInfo& key)
{
    // The tones of every chord as read, before any is respelt.
    std::vector<int> tones ((size_t) chords.size(), 0);
    for (int i = 0; i < chords.size(); ++i)
    {
        const auto& c = chords.getReference (i);
        if (const int root = pitchClassOfNameImpl (c.root); root >= 0)
        {
            const auto& pattern = patternOf (c.quality);
            for (int k = 0; k < pattern.count; ++k)
                tones[(size_t) i] |= 1 << pitchClass (root + pattern.intervals[k]);
        }
    }

    const auto scaleOf = [] (int tonic)
    {
        int scale = 0;
        for (const int step : kNaturalPc)
            scale |= 1 << pitchClass (tonic + step);
        return scale;
    };

    for (int i = 0; i < chords.size(); ++i)
    {
        // The tones of the two chords on either side.
        int heard = 0;
        for (const int step : { -1, 1 })
        {
            for (int k = i + step, seen = 0; k >= 0 && k < chords.size() && seen < 2; k += step)
            {
                if (tones[(size_t) k] != 0)
                {
                    heard |= tones[(size_t) k];
                    ++seen;
                }
            }
        }

        // The major key whose scale holds most of them, the song's key while none holds more.
        int tonic = key.majorTonicPc;
        for (int t = 0; t < 12; ++t)
            if (countPitchClasses (heard & scaleOf (t)) > countPitchClasses (heard & scaleOf (tonic)))
                tonic = t;

        const KeyInfo around { tonic, ! (tonic == 2 || tonic == 4 || tonic == 7 || tonic == 9 || tonic == 11), {}, {} };
        auto& c = chords.getReference (i);
        spellChordIn (c.root, c.quality, key, tonic == key.majorTonicPc ? nullptr : &around);
    }
}

void spellChord (juce::String& root, juce::String& quality, bool flats, int sharpPc)
{
    if (const int rootPc = pitchClassOfNameImpl (root); rootPc >= 0)
        root = noteNameIn (rootPc, flats, sharpPc);
    spellSlashBass (root, quality, flats, sharpPc);
}

} // namespace OstrelChart
