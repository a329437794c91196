#include "ChartTheory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <vector>

namespace OstrelChart
{

namespace
{
const char* const kTypeNames[kTypeCount] = { "ROAD MAP", "CHORD CHART", "NASHVILLE NUMBERS CHART", "DRUM CHART",
                                             "BASS PART", "MELODY / HORN PART", "SAMPLE CHOP CHART", "MD CHART" };
const char* const kTypeShortNames[kTypeCount] = { "ROAD MAP", "CHORDS", "NUMBERS", "DRUMS",
                                                  "BASS", "MELODY", "CHOPS", "MD" };
const char* const kTypeKeys[kTypeCount] = { "roadMap", "chordChart", "nashville", "drumChart",
                                            "bassPart", "melodyPart", "sampleChop", "mdScore" };

const char* const kSharpNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const kFlatNames[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
// The Nashville degrees by semitones above the major tonic.
const char* const diatonic[12] = { "1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7" };

bool inRange (Type t) noexcept { return t >= 0 && t < kTypeCount; }

} // namespace

juce::String typeName (Type t)      { return inRange (t) ? juce::String (kTypeNames[t]) : juce::String ("CHART"); }
juce::String typeShortName (Type t) { return inRange (t) ? juce::String (kTypeShortNames[t]) : juce::String ("CHART"); }
juce::String typeKey (Type t)       { return juce::String (kTypeKeys[inRange (t) ? t : chordChart]); }

juce::String counted (int n, const juce::String& one, const juce::String& many)
{
    return juce::String (n) + " " + (n == 1 ? one : many);
}

bool typeFromKey (const juce::String& key, Type& result)
{
    for (int i = 0; i < kTypeCount; ++i)
    {
        if (key == kTypeKeys[i])
        {
            result = static_cast<Type> (i);
            return true;
        }
    }
    return false;
}

const BarEdits& Meta::editsFor (Type kind) const
{
    static const BarEdits none;
    const auto found = edits.find (kind);
    return found != edits.end() ? found->second : none;
}

//==============================================================================
juce::String noteName (int pitch, bool flats)
{
    return (flats ? kFlatNames : kSharpNames)[pitchClass (pitch)];
}

juce::String noteNameWithOctave (int note, bool flats)
{
    const int octave = (note >= 0 ? note / 12 : (note - 11) / 12) - 2;
    return noteName (note, flats) + juce::String (octave);
}

int pitchClassOfNameImpl (const juce::String& name)
{
    constexpr int kNaturals[7] = { 9, 11, 0, 2, 4, 5, 7 };   // A to G
    const auto letter = name[0];
    if (letter < 'A' || letter > 'G' || name.length() > 2)
        return -1;

    const int natural = kNaturals[letter - 'A'];
    if (name.length() == 1)
        return natural;
    if (name[1] == '#')
        return pitchClass (natural + 1);
    if (name[1] == 'b')
        return pitchClass (natural - 1);
    return -1;
}

juce::String flatSign()  { return juce::String::fromUTF8 ("\xe2\x99\xad"); }
juce::String sharpSign() { return juce::String::fromUTF8 ("\xe2\x99\xaf"); }

juce::String keyInCapitals (const juce::String& key)
{
    if (key.length() >= 2 && key[0] >= 'A' && key[0] <= 'G' && key[1] == 'b')
        return (key.substring (0, 1) + flatSign() + key.substring (2)).toUpperCase();

    return key.toUpperCase();
}
juce::String middleDot() { return juce::String::fromUTF8 ("\xc2\xb7"); }

//==============================================================================
const ChordPattern kPatterns[kPatternCount] = {
    { "",      { 0, 4, 7 }, 3 },
    { "m",     { 0, 3, 7 }, 3 },
    { "m7",    { 0, 3, 7, 10 }, 4 },
    { "7",     { 0, 4, 7, 10 }, 4 },
    { "maj7",  { 0, 4, 7, 11 }, 4 },
    { "m9",    { 0, 2, 3, 7, 10 }, 5 },
    { "9",     { 0, 2, 4, 7, 10 }, 5 },
    { "maj9",  { 0, 2, 4, 7, 11 }, 5 },
    { "6",     { 0, 4, 7, 9 }, 4 },
    { "m6",    { 0, 3, 7, 9 }, 4 },
    { "add9",  { 0, 2, 4, 7 }, 4 },
    { "sus4",  { 0, 5, 7 }, 3 },
    { "sus2",  { 0, 2, 7 }, 3 },
    { "7sus4", { 0, 5, 7, 10 }, 4 },
    { "m7b5",  { 0, 3, 6, 10 }, 4 },
    { "dim",   { 0, 3, 6 }, 3 },
    { "dim7",  { 0, 3, 6, 9 }, 4 },
    { "aug",   { 0, 4, 8 }, 3 },
    { "mMaj7", { 0, 3, 7, 11 }, 4 },
    { "7b9",   { 0, 1, 4, 7, 10 }, 5 },
    { "7#9",   { 0, 3, 4, 7, 10 }, 5 },
    { "13",    { 0, 4, 7, 9, 10 }, 5 },
    { "m11",   { 0, 3, 5, 7, 10 }, 5 },
    { "5",     { 0, 7 }, 2 },
};

ChordShape chordShapeOf (int present, int bassPitchClass) noexcept
{
    present &= 0xfff;
    if (countPitchClasses (present) < 2)
        return {};

    // The rows' interval sets, built once.
    static const auto templates = []
    {
        std::array<int, kPatternCount> sets {};
        for (int row = 0; row < kPatternCount; ++row)
            for (int i = 0; i < kPatterns[row].count; ++i)
                sets[(size_t) row] |= 1 << kPatterns[row].intervals[i];
        return sets;
    }();

    int bestScore = -10000, bestRoot = -1, bestRow = -1;

    for (int r = 0; r < 12; ++r)
    {
        if ((present & (1 << r)) == 0)
            continue;

        const int rotated = ((present >> r) | (present << (12 - r))) & 0xfff;

        for (int row = 0; row < kPatternCount; ++row)
        {
            const auto& pattern = kPatterns[row];
            const int templ = templates[(size_t) row];

            const int matched = countPitchClasses (templ & rotated);
            const int missing = countPitchClasses (templ & ~rotated);
            const int extra = countPitchClasses (rotated & ~templ);

            int score = 12 * matched + 2 * pattern.count - 30 * missing - 14 * extra;
            if (rotated == templ)  score += 40;
            if (r == bassPitchClass) score += 10;
            if (missing >= 2)      score -= 40;

            if (score > bestScore)
            {
                bestScore = score;
                bestRoot = r;
                bestRow = row;
            }
        }
    }

    if (bestScore < 10)
        return {};
    return { bestRoot, bestRow };
}

juce::String qualityOf (const ChordShape& shape, int present, int bassPitchClass)
{
    juce::String quality (kPatterns[shape.row].suffix);
    if (bassPitchClass >= 0 && bassPitchClass < 12 && bassPitchClass != shape.root
        && (present & (1 << bassPitchClass)) != 0)
        quality << "/" << kFlatNames[bassPitchClass];
    return quality;
}

bool nameChord (const juce::Array<int>& pitchClasses, int bassPitchClass, juce::String& root, juce::String& quality)
{
    int present = 0;
    for (auto pc : pitchClasses)
        present |= 1 << pitchClass (pc);

    const auto shape = chordShapeOf (present, bassPitchClass);
    if (shape.root < 0)
        return false;

    root = kFlatNames[shape.root];
    quality = qualityOf (shape, present, bassPitchClass);
    return true;
}

namespace
{
// The degree of a note name in a major key, read as the name is written: a sharp where the table has
// a flat degree is the raised degree below (D# in D major is #1, not b2), and a flat where it has #4 is
// b5.
juce::String degreeOf (const juce::String& name, int pc, int tonicPitchClass)
{
    const juce::String degree (diatonic[pitchClass (pc - tonicPitchClass)]);
    if (name.endsWithChar ('#') && degree.startsWithChar ('b'))
        return "#" + juce::String (degree.getTrailingIntValue() - 1);
    if (name.endsWithChar ('b') && degree.startsWithChar ('#'))
        return "b" + juce::String (degree.getTrailingIntValue() + 1);
    return degree;
}
} // namespace

void nashvilleFor (const juce::String& root, const juce::String& quality, int tonicPitchClass,
                   juce::String& number, juce::String& numberQuality)
{
    const int rootPc = pitchClassOfNameImpl (root);

    if (rootPc < 0)
    {
        number = root;
        numberQuality = quality;
        return;
    }

    number = degreeOf (root, rootPc, tonicPitchClass);

    if (quality.startsWith ("m") && ! quality.startsWith ("maj") && ! quality.startsWith ("mMaj"))
        numberQuality = "-" + quality.substring (1);
    else
        numberQuality = quality;

    const int slash = numberQuality.lastIndexOfChar ('/');
    if (slash >= 0)
    {
        const auto bass = numberQuality.substring (slash + 1);
        if (const int bassPc = pitchClassOfNameImpl (bass); bassPc >= 0)
            numberQuality = numberQuality.substring (0, slash + 1) + degreeOf (bass, bassPc, tonicPitchClass);
    }
}

//==============================================================================
const juce::Array<Horn>& horns()
{
    static const juce::Array<Horn> list {
        Horn { "", "CONCERT", "Flute, violin, voice, keys", 0 },
        Horn { "bb", "B" + flatSign(), "Trumpet, tenor sax, soprano sax, clarinet", 2 },
        Horn { "eb", "E" + flatSign(), "Alto sax, bari sax", 9 },
        Horn { "f", "F", "French horn", 7 },
    };
    return list;
}

const Horn& hornFor (const juce::String& id)
{
    const auto& list = horns();
    for (const auto& horn : list)
        if (horn.id == id)
            return horn;
    return list.getReference (0);
}

//==============================================================================
namespace
{
bool inKitRange (const SongPart& part)
{
    int inRange = 0;
    for (const auto& n : part.notes)
        if (n.pitch >= kKitLow && n.pitch <= kKitHigh)
            ++inRange;
    return inRange > (part.notes.size() * 3) / 4;
}

// The kit's voices that grooves are made of, by who plays them: the feet (kicks and the pedal hi-hat),
// the snares (with side stick and clap) and the cymbals (hi-hats, crashes, rides, splash). The toms are
// none of them: their notes are the ones low pitched lines play most.
enum class KitVoice { feet, snare, cymbal, none };

KitVoice kitVoiceOf (int pitch)
{
    switch (pitch)
    {
        case 35: case 36: case 44:
            return KitVoice::feet;
        case 37: case 38: case 39: case 40:
            return KitVoice::snare;
        case 42: case 46: case 49: case 51: case 53: case 55: case 57: case 59:
            return KitVoice::cymbal;
        default:
            return KitVoice::none;
    }
}

// Drum-like evidence beside the range: at least 85 in 100 notes on the kit's voices, and at least two
// of feet, snares and cymbals playing a tenth of the notes each. A bass line, cello, tuba or piano left
// hand in the kit range walks through the pitches between those voices and fails the first; a groove
// of kick and snare alone, or ride and pedal hi-hat, passes both.
bool playsLikeAKit (const SongPart& part)
{
    int counts[3] = {};
    for (const auto& n : part.notes)
        if (const auto voice = kitVoiceOf (n.pitch); voice != KitVoice::none)
            ++counts[(int) voice];

    const int notes = part.notes.size();
    const int onVoices = counts[0] + counts[1] + counts[2];
    int playedVoices = 0;
    for (const int count : counts)
        playedVoices += count * 10 >= notes ? 1 : 0;

    return onVoices * 100 >= notes * 85 && playedVoices >= 2;
}

// A pitched line beside the kit-like evidence: one note at a time (a groove strikes a hi-hat or cymbal
// with its kick and snare), and either at least five pitch classes (a one-voice groove of kick, snare
// and hi-hat uses two or three) or held notes that seldom move by a tritone (a drummer's hits are
// short, and a one-voice groove written in held notes goes from kick to hi-hat, a tritone, every other
// note). A bass line in E major on B1-G#2 lies almost wholly on kick, snare and hi-hat notes; only
// this tells it from a groove.
bool playsAPitchedLine (const SongPart& part)
{
    if (! playsALine (part))
        return false;

    std::vector<SongNote> notes;
    for (const auto& n : part.notes)
        if (std::isfinite (n.startBeat) && std::isfinite (n.lengthBeats))
            notes.push_back (n);
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const SongNote& a, const SongNote& b) { return a.startBeat < b.startBeat; });

    int pitchClasses = 0, held = 0, timed = 0, tritones = 0;
    for (size_t i = 0, next = 0; i < notes.size(); ++i)
    {
        pitchClasses |= 1 << pitchClass (notes[i].pitch);
        if (i > 0 && pitchClass (notes[i].pitch - notes[i - 1].pitch) == 6)
            ++tritones;

        next = std::max (next, i + 1);
        while (next < notes.size() && notes[next].startBeat < notes[i].startBeat + 0.05)
            ++next;
        if (next == notes.size())
            continue;

        ++timed;
        if (notes[i].lengthBeats >= 0.5 * (notes[next].startBeat - notes[i].startBeat))
            ++held;
    }

    int distinct = 0;
    for (int pc = 0; pc < 12; ++pc)
        distinct += (pitchClasses >> pc) & 1;

    return distinct >= 5 || (timed > 0 && held * 2 >= timed && tritones * 4 < (int) notes.size());
}

bool hasMarkedDrums (const Song& song)
{
    for (const auto& part : song.tracks)
        if (part.isDrums && ! part.notes.isEmpty())
            return true;
    return false;
}
} // namespace

bool isDrumKit (const Song& song, int partIndex)
{
    if (! juce::isPositiveAndBelow (partIndex, song.tracks.size()))
        return false;

    const auto& part = song.tracks.getReference (partIndex);

    if (part.kit == 1) return true;
    if (part.kit == 0) return false;
    if (part.isDrums)  return true;
    if (song.heard || hasMarkedDrums (song)) return false;
    return ! part.notes.isEmpty() && inKitRange (part) && playsLikeAKit (part) && ! playsAPitchedLine (part);
}

int keySharpsOf (int majorTonicPc) noexcept
{
    // Sharps of the major keys C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B.
    constexpr int kSharps[12] = { 0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5 };
    return kSharps[pitchClass (majorTonicPc)];
}

Song transposeSong (const Song& song, int semitones)
{
    Song copy = song;
    if (semitones == 0)
        return copy;

    if (copy.keySharps >= -7 && copy.keySharps <= 7)
        copy.keySharps = keySharpsOf (copy.keySharps * 7 + semitones);

    for (int i = 0; i < copy.tracks.size(); ++i)
    {
        auto& part = copy.tracks.getReference (i);
        part.kit = isDrumKit (song, i) ? 1 : 0;

        if (part.kit == 0)
            for (auto& n : part.notes)
                n.pitch = juce::jlimit (0, 127, n.pitch + semitones);
    }
    return copy;
}

//==============================================================================
namespace
{
struct PartStats
{
    int index = -1;
    int notes = 0;
    int longNotes = 0;
    double overlapRatio = 0.0;
    double chordScore = 0.0;
    double meanPitch = 0.0;
    bool chopLike = false;
};

// The share of overlapping notes a part of broken chords ranks with as a chord part.
constexpr double kBrokenOverlap = 0.5;

PartStats statsOf (const SongPart& part, int index)
{
    PartStats s;
    s.index = index;
    s.notes = part.notes.size();

    double pitchSum = 0.0;
    int overlapping = 0;
    double latestEnd = -std::numeric_limits<double>::infinity();

    for (int i = 0; i < s.notes; ++i)
    {
        const auto& n = part.notes.getReference (i);
        const double end = n.startBeat + n.lengthBeats;

        if (n.lengthBeats >= 3.5)
            ++s.longNotes;
        pitchSum += n.pitch;

        bool overlaps = i > 0 && latestEnd > n.startBeat + 0.05;
        if (i + 1 < s.notes && end - 0.05 > part.notes.getReference (i + 1).startBeat)
            overlaps = true;
        if (overlaps)
            ++overlapping;

        latestEnd = std::max (latestEnd, end);
    }

    s.overlapRatio = s.notes > 1 ? (double) overlapping / s.notes : 0.0;
    s.chordScore = s.overlapRatio * 1000.0 + s.notes;
    s.meanPitch = s.notes > 0 ? pitchSum / s.notes : 0.0;
    s.chopLike = s.notes <= 24 && s.longNotes >= s.notes / 2 && s.longNotes >= 1;
    return s;
}

// Below this share of overlapping notes a part plays a line, one note at a time.
constexpr double kLineOverlap = 0.25;

// Notes that start within this many beats of each other sound as one onset.
constexpr double kSameOnset = 0.05;

const std::regex& melodyNames()
{
    static const std::regex re ("\\b(MELODY|LEAD|TOP ?LINE|VOCALS?|VOX|HORNS?|SAX|TRUMPET|TPT|TROMBONE|FLUTE|VIOLIN|STRINGS)\\b",
                                std::regex::ECMAScript | std::regex::icase);
    return re;
}
} // namespace

bool playsALine (const SongPart& part)
{
    // Chords are notes of different pitch classes struck together. A bass that lets each note ring into
    // the next, or doubles a note, still plays a line.
    std::vector<std::pair<double, int>> onsets;
    for (const auto& n : part.notes)
        if (std::isfinite (n.startBeat))
            onsets.push_back ({ n.startBeat, pitchClass (n.pitch) });
    // Parts read from files come sorted by start; only the order of starts matters below.
    const auto byStart = [] (const auto& a, const auto& b) { return a.first < b.first; };
    if (! std::is_sorted (onsets.begin(), onsets.end(), byStart))
        std::sort (onsets.begin(), onsets.end(), byStart);

    // A few neighbours each way find a chord; a pile of repeated notes is not searched to its end.
    // Sorted by start, the search stops at the first neighbour struck later.
    constexpr size_t kLook = 16;
    size_t struckTogether = 0;
    for (size_t i = 0; i < onsets.size(); ++i)
    {
        const auto together = [&onsets, i] (size_t j)
        {
            return std::abs (onsets[j].first - onsets[i].first) < kSameOnset;
        };

        bool found = false;
        for (size_t j = i; ! found && j-- > 0 && i - j <= kLook && together (j);)
            found = onsets[j].second != onsets[i].second;
        for (size_t j = i + 1; ! found && j < onsets.size() && j - i <= kLook && together (j); ++j)
            found = onsets[j].second != onsets[i].second;

        if (found)
            ++struckTogether;
    }
    return (double) struckTogether < kLineOverlap * (double) onsets.size();
}

const ChordPattern& patternOf (const juce::String& quality)
{
    const auto suffix = quality.upToFirstOccurrenceOf ("/", false, false);
    for (const auto& p : kPatterns)
        if (suffix == p.suffix)
            return p;
    return kPatterns[0];
}

bool playsBrokenChords (const SongPart& part)
{
    // Three pitch classes that are tones of one triad or seventh chord, by their 12-bit set.
    static const auto spellsAChord = []
    {
        std::vector<bool> sets (1 << 12, false);
        for (const char* suffix : { "", "m", "7", "m7", "maj7", "m7b5", "dim", "dim7", "aug" })
        {
            const auto& pattern = patternOf (suffix);
            for (int root = 0; root < 12; ++root)
                for (int a = 0; a < pattern.count; ++a)
                    for (int b = a + 1; b < pattern.count; ++b)
                        for (int c = b + 1; c < pattern.count; ++c)
                            sets[(size_t) ((1 << pitchClass (root + pattern.intervals[a])) | (1 << pitchClass (root + pattern.intervals[b]))
                                           | (1 << pitchClass (root + pattern.intervals[c])))] = true;
        }
        return sets;
    }();

    // A pattern of this many notes at least shows what it is.
    constexpr int kFewest = 12;
    // A run looks this far ahead for its three pitch classes.
    constexpr size_t kRunLength = 6;

    if (part.notes.size() < kFewest)
        return false;

    std::vector<std::pair<double, int>> notes;
    notes.reserve ((size_t) part.notes.size());
    for (const auto& n : part.notes)
        if (std::isfinite (n.startBeat))
            notes.push_back ({ n.startBeat, n.pitch });
    // Parts read from files come sorted by start; notes struck together go up by pitch.
    if (! std::is_sorted (notes.begin(), notes.end()))
        std::sort (notes.begin(), notes.end());

    // A chord rolled or strummed (its notes a few hundredths of a beat apart) is no broken chord: most
    // moves of one take a sixteenth or more.
    constexpr double kRolled = 0.2;
    int moves = 0, leaps = 0, rolled = 0;
    for (size_t i = 1; i < notes.size(); ++i)
    {
        if (notes[i].second != notes[i - 1].second)
        {
            ++moves;
            leaps += std::abs (notes[i].second - notes[i - 1].second) >= 3 ? 1 : 0;
            rolled += notes[i].first - notes[i - 1].first < kRolled ? 1 : 0;
        }
    }
    if ((int) notes.size() < kFewest || leaps * 5 < moves * 4 || rolled * 2 > moves)
        return false;

    int runs = 0, chords = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        int set = 0;
        for (size_t k = i; k < std::min (notes.size(), i + kRunLength) && countPitchClasses (set) < 3; ++k)
            set |= 1 << pitchClass (notes[k].second);
        if (countPitchClasses (set) == 3)
        {
            ++runs;
            chords += spellsAChord[(size_t) set] ? 1 : 0;
        }
    }
    return runs > 0 && chords * 3 >= runs * 2;
}

juce::Array<int> brokenChordParts (const Song& song)
{
    juce::Array<int> broken;
    int highest = -1;
    double highestMean = -1.0;
    for (int i = 0; i < song.tracks.size(); ++i)
    {
        const auto& part = song.tracks.getReference (i);
        if (part.notes.isEmpty() || isDrumKit (song, i))
            continue;

        if (const double mean = statsOf (part, i).meanPitch; mean > highestMean)
        {
            highestMean = mean;
            highest = i;
        }
        if (playsBrokenChords (part) && playsALine (part))
            broken.add (i);
    }
    if (broken.size() == 1 && broken.getFirst() == highest)
        broken.clear();
    return broken;
}

bool hasNotes (const Song& song)
{
    for (const auto& part : song.tracks)
        if (! part.notes.isEmpty())
            return true;
    return false;
}

bool isChopLike (const SongPart& part)
{
    return statsOf (part, 0).chopLike;
}

int suggestPart (const Song& song, Type kind)
{
    // The road map and the score are written from no one part.
    if (kind == roadMap || kind == mdScore || ! juce::isPositiveAndBelow ((int) kind, kTypeCount))
        return -1;

    int drumPick = -1;
    std::vector<PartStats> pitched;
    double plainBest = -1.0;
    for (int i = 0; i < song.tracks.size(); ++i)
    {
        const auto& part = song.tracks.getReference (i);
        if (part.notes.isEmpty())
            continue;

        if (isDrumKit (song, i))
        {
            if (drumPick < 0)
                drumPick = i;
            continue;
        }
        if (kind == drumChart)
            continue;

        pitched.push_back (statsOf (part, i));
        plainBest = std::max (plainBest, pitched.back().chordScore);
    }

    // Broken chords are chords: they rank above a line, below chords struck or held together. Which
    // parts break them is worked out only where one of them could be the chord pick.
    const auto rankedAsBroken = [] (const PartStats& s) { return kBrokenOverlap * 1000.0 + s.notes; };
    juce::Array<int> broken;
    if ((kind == chordChart || kind == nashville)
        && std::any_of (pitched.begin(), pitched.end(), [&] (const PartStats& s)
                        { return s.overlapRatio < kBrokenOverlap && rankedAsBroken (s) > plainBest; }))
        broken = brokenChordParts (song);

    int chordPick = -1, bassPick = -1, busiest = -1, chopPick = -1, namePick = -1, linePick = -1;
    double bestChord = -1.0, lowestMean = 1000.0, highestLine = -1.0;
    int mostNotes = 0;

    for (const auto& s : pitched)
    {
        const int i = s.index;
        const auto& part = song.tracks.getReference (i);
        const double chordScore = s.overlapRatio < kBrokenOverlap && broken.contains (i) ? rankedAsBroken (s) : s.chordScore;

        if (chordScore > bestChord)    { bestChord = chordScore; chordPick = i; }
        if (s.meanPitch < lowestMean)  { lowestMean = s.meanPitch; bassPick = i; }
        if (s.notes > mostNotes)       { mostNotes = s.notes; busiest = i; }
        if (chopPick < 0 && s.chopLike) chopPick = i;

        // Names choose only the melody part.
        if (kind == melodyPart && namePick < 0 && std::regex_search (part.name.toStdString(), melodyNames()))
            namePick = i;

        if (s.overlapRatio < kLineOverlap && ! s.chopLike && s.meanPitch > highestLine)
        {
            highestLine = s.meanPitch;
            linePick = i;
        }
    }

    switch (kind)
    {
        case drumChart:  return drumPick;
        case bassPart:   return bassPick;
        case melodyPart: return namePick >= 0 ? namePick : (linePick != bassPick ? linePick : -1);
        case sampleChop: return chopPick >= 0 ? chopPick : busiest;
        case chordChart:
        case nashville:  return chordPick >= 0 ? chordPick : busiest;
        case roadMap:
        case mdScore:
        default:         return -1;
    }
}

} // namespace OstrelChart
