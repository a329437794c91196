#include "Parts.h"
#include "Analysis.h"
#include "Tempo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <set>

namespace quorbel::listen::detail
{

namespace
{

constexpr int kDrumsChannel = 9, kBassChannel = 1, kKeysChannel = 0, kMelodyChannel = 2;
constexpr size_t kKitAloneHits = 8;
constexpr double kKitAloneShare = 0.8;
constexpr size_t kFewestBesideAKit = 8;
// Notes shorter and quieter than these are a drum's ring; beside a kit, this share of them and more makes
// all the notes its rings.
constexpr double kRingLength = 0.3;
constexpr double kRingAmplitude = 0.5;
constexpr double kRingShare = 0.9;
// Pitch classes that two drums' rings may take, each wavering by a semitone.
constexpr long kRingClasses = 4;
// Hand percussion and an electronic kick's long boom heard as pitches ring at the drums' own tunings,
// short and struck alone: kits alone of congas, timbales, cowbells or a boom give 0.81 to 1 of their notes
// on their three commonest pitches, none of them in chords, at a median length of 0.14 to 0.24 s, where the
// 139 full mixes, bands and stems of 48 styles heard with a kit give at most 0.46, their bass and keys moving
// with the chords.
constexpr size_t kDrumTunings = 3;
constexpr double kDrumTuningShare = 0.75;
constexpr double kDrumChordShare = 0.05;
// Fewer low notes than this under a part of kUpperPerLoneLowNote times as many are no bass line: the note
// model heard a partial of an upper note as its fundamental.
constexpr size_t kLoneLowNotes = 8;
constexpr size_t kUpperPerLoneLowNote = 20;
// A bass note's overtones heard as notes: its octave, twelfth or double octave, struck with it (within
// kStruckWithANote), softer, and gone by the time it ends (within kStruckWithANote). When this share of the
// upper notes and more are such overtones they are the bass heard alone: a bass stem gives 0.7 to 1, a
// band's keys and guitars over its bass at most 0.4.
constexpr std::array<int, 3> kOvertoneSteps { 12, 19, 24 };
constexpr double kOvertoneShare = 0.7;
// A bass line reaches above kBassLineTop by lone notes up to an octave above one of its notes played up to
// kLineReach seconds before, as that note ends (it rings at most kLineOverlap seconds on): a fifth above a
// root of A2 or higher, or the octave a funk bass pops on the off-beat after its root. A tune over a bass
// holding its note is no such reach.
constexpr double kLineReach = 2.0;
constexpr double kLineOverlap = 0.2;
// Seconds from a drum hit within which a short quiet note is its bleed; notes as close are struck together.
constexpr double kBleedReach = 0.035;
constexpr size_t kChordNotes = 3;
// Seconds between a hit and a note's start within which the two are one attack, and the share of its kicks
// and snares that a kit has at least as snares and at least heard apart from any note.
constexpr double kStruckWithANote = 0.05;
constexpr double kFewShare = 0.05;
// A kick struck apart from the bass line's onsets shows the song's own beater click; a "kick" on a bass
// onset that brings less than this share of it is the bass note's attack. At least kFewestKicksApart
// kicks apart are needed to know the click.
constexpr double kBassAttackClickShare = 0.1;
constexpr size_t kFewestKicksApart = 8;
// A pitched instrument heard alone above the bass keeps its notes there: fewer than one in ten of them
// below C3 (kLowRegisterTop), where a band puts its bass line (of 350 renders of bands with a kit, the
// fewest had 0.13 of their notes on the rarer side of C3 and G3). Its "kit" is its notes' attacks: at least
// this share of the attacks start with one of its notes, as 0.81 to 1 of those of piano, guitar, brass and
// glockenspiel stems do, where a kit alone, whose kicks and toms the note model may hear as notes, has at
// most 0.6. A bass line alone is not told this way from a kit playing along with it, whose hats may all
// fall on the bass's notes.
constexpr double kOtherRegisterShare = 0.1;
constexpr double kOneInstrumentRiding = 0.75;
constexpr int kLowRegisterTop = 48;
// A bass line heard alone (an electric, slap or picked bass, or a guitar down in its register) keeps its
// notes up to D3 (kBassLineTop), with fewer than one in ten above that neither its overtones nor the lone
// notes it reaches (kLineReach): of the notes not its overtones, bass stems give 0 to 0.04 there and 405
// full mixes 0.24 and more. Its pops and picks heard as hits ride on its notes: 0.75 to 1 of the attacks
// start with one of them. A kit playing along with a bass line alone may ride as much (a trance kit 0.96,
// of 41 renders of grooves played by a kit and a bass), but its hats and snares are noise up to 11 kHz:
// where its attacks ride on the bass (kBassLineRiding and more), 0.14 to 1 of its hits add from 8 to
// 11 kHz a tenth of what they add at 1.5-5 kHz (airyHitShare), where the stems' pops and picks do so on
// one hit in fifty at most (kAiryHitShare). A kit of a small soundfont without that noise plays apart from
// the bass's notes, at most 0.66 of its attacks on them.
constexpr int kBassLineTop = 50;
constexpr double kBassLineRiding = 0.7;
constexpr double kAiryHitShare = 0.05;
constexpr int kKick = static_cast<int> (KitPiece::Kick), kSnare = static_cast<int> (KitPiece::Snare), kHat = static_cast<int> (KitPiece::Hat);

// A note is "the same" as a bass-line note when its pitch and its start to four decimals match.
std::string identity (const HeardNote& n)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%d@%.4f", n.pitch, n.startSec);
    return text;
}

bool isDrumBleed (const HeardNote& n, const std::vector<DrumHit>& hits)
{
    if (n.lengthSec >= 0.15 || n.amplitude >= 0.5)
        return false;
    return std::any_of (hits.begin(), hits.end(), [&n] (const DrumHit& h) { return std::abs (n.startSec - h.time) < kBleedReach; });
}

// A kick's or a snare shell's ring heard as a pitch: longer and louder than a click, but still short and
// quiet, starting on the hit or as the ring settles after it. Only a kit alone is made of such notes; in
// a band a bass plays them too.
bool isShellRing (const HeardNote& n, const std::vector<DrumHit>& hits)
{
    if (n.lengthSec >= 0.35 || n.amplitude >= 0.6)
        return false;
    return std::any_of (hits.begin(), hits.end(), [&n] (const DrumHit& h)
    {
        return h.note != kHat && n.startSec - h.time > -0.035 && n.startSec - h.time < 0.15;
    });
}

// Which notes are struck as a chord: kChordNotes or more together, of two pitch classes or more, as a
// guitar or keys strike them with the kick. A drum's ring is heard as one pitch and its partials as
// octaves of it; a kick and a snare ringing at once give two notes.
std::vector<bool> inChords (const std::vector<HeardNote>& notes)
{
    std::vector<size_t> order (notes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort (order.begin(), order.end(), [&notes] (size_t a, size_t b) { return notes[a].startSec < notes[b].startSec; });
    std::vector<bool> chord (notes.size(), false);
    for (size_t first = 0; first < order.size();)
    {
        size_t end = first + 1;
        bool twoClasses = false;
        while (end < order.size() && notes[order[end]].startSec - notes[order[first]].startSec < kBleedReach)
        {
            twoClasses = twoClasses || pitchClassOf (notes[order[end]].pitch) != pitchClassOf (notes[order[first]].pitch);
            ++end;
        }
        if (twoClasses && end - first >= kChordNotes)
            for (size_t i = first; i < end; ++i)
                chord[order[i]] = true;
        first = end;
    }
    return chord;
}

// Whether the notes keep to a kit's own pitches: a drum rings at its tuning whatever the song does, so
// a kick and a snare give at most two pitches (each wavering by a semitone, heard in any octave), where a
// bass line or chords move with the harmony.
bool keepToTwoPitches (const std::vector<HeardNote>& notes)
{
    std::array<bool, 12> heard {};
    for (const auto& n : notes)
        heard[static_cast<size_t> (pitchClassOf (n.pitch))] = true;
    const auto classes = std::count (heard.begin(), heard.end(), true);
    size_t runs = 0;
    for (size_t c = 0; c < 12; ++c)
        runs += heard[c] && ! heard[(c + 11) % 12];
    return classes > 0 && classes <= kRingClasses && runs <= 2;
}

// Whether the notes keep to a few drums' tunings: kDrumTunings pitches hold most of them, next to none is
// struck in a chord (chordNotes of them are; one chord's worth is a fill's drums or a kick's ring heard as
// three pitches at once) and they are as short as a ring. A pedal a band holds, or stabs chords over, is
// no kit.
bool keepToDrumTunings (const std::vector<HeardNote>& notes, size_t chordNotes)
{
    if (notes.empty() || (chordNotes > kChordNotes && static_cast<double> (chordNotes) > kDrumChordShare * static_cast<double> (notes.size())))
        return false;
    std::array<size_t, 128> perPitch {};
    std::vector<double> lengths;
    for (const auto& n : notes)
    {
        ++perPitch[static_cast<size_t> (std::clamp (n.pitch, 0, 127))];
        lengths.push_back (n.lengthSec);
    }
    std::partial_sort (perPitch.begin(), perPitch.begin() + kDrumTunings, perPitch.end(), std::greater<>());
    const auto onTunings = std::accumulate (perPitch.begin(), perPitch.begin() + kDrumTunings, size_t { 0 });
    return static_cast<double> (onTunings) >= kDrumTuningShare * static_cast<double> (notes.size())
           && median (std::move (lengths)) < kRingLength;
}

// Whether the notes are those of a kit alone: a kit plays (two bars of a backbeat and more), and nearly
// all the notes are drum bleed or shells ringing.
bool kitAlone (const std::vector<HeardNote>& notes, const std::vector<bool>& chord, const std::vector<DrumHit>& hits)
{
    size_t ringing = 0;
    for (size_t i = 0; i < notes.size(); ++i)
        if (! chord[i] && (isDrumBleed (notes[i], hits) || isShellRing (notes[i], hits)))
            ++ringing;
    return hits.size() >= kKitAloneHits && static_cast<double> (ringing) >= kKitAloneShare * static_cast<double> (notes.size());
}

// The hits less the kicks that are the bass line's attacks: on a bass onset (within kStruckWithANote) and
// with far less click than the kicks heard apart from the bass.
std::vector<DrumHit> withoutBassAttacks (const std::vector<DrumHit>& hits, const std::vector<HeardNote>& bassLine)
{
    const auto onABassNote = [&bassLine] (const DrumHit& h)
    {
        return std::any_of (bassLine.begin(), bassLine.end(), [&h] (const HeardNote& n) { return std::abs (n.startSec - h.time) <= kStruckWithANote; });
    };
    std::vector<double> apart;
    for (const auto& h : hits)
        if (h.note == kKick && ! onABassNote (h))
            apart.push_back (h.click);
    if (apart.size() < kFewestKicksApart)
        return hits;
    const double least = kBassAttackClickShare * median (std::move (apart));
    std::vector<DrumHit> kept;
    for (const auto& h : hits)
        if (h.note != kKick || h.click >= least || ! onABassNote (h))
            kept.push_back (h);
    return kept;
}

// Whether a note is an overtone of a note of the bass line.
bool overtoneOf (const HeardNote& n, const std::vector<HeardNote>& bassLine)
{
    return std::any_of (bassLine.begin(), bassLine.end(), [&n] (const HeardNote& b)
    {
        return std::abs (n.startSec - b.startSec) <= kStruckWithANote && n.amplitude < b.amplitude
               && n.startSec + n.lengthSec <= b.startSec + b.lengthSec + kStruckWithANote
               && std::find (kOvertoneSteps.begin(), kOvertoneSteps.end(), n.pitch - b.pitch) != kOvertoneSteps.end();
    });
}

// The notes' starts on the hits' time line, in order.
std::vector<double> startsOnHitsLine (const std::vector<HeardNote>& notes, double timeRatio)
{
    std::vector<double> starts;
    for (const auto& n : notes)
        starts.push_back (n.startSec * timeRatio);
    std::sort (starts.begin(), starts.end());
    return starts;
}

bool startsWithANote (const std::vector<double>& starts, double time)
{
    const auto after = std::lower_bound (starts.begin(), starts.end(), time - kStruckWithANote);
    return after != starts.end() && *after <= time + kStruckWithANote;
}

// The share of the hits' attacks that start with a note. Hits struck together (a "kick" and a "hat" on
// one chord) are one attack.
double attacksOnNotes (const std::vector<DrumHit>& hits, const std::vector<HeardNote>& notes, double timeRatio)
{
    const auto starts = startsOnHitsLine (notes, timeRatio);
    std::vector<double> times;
    for (const auto& h : hits)
        times.push_back (h.time);
    std::sort (times.begin(), times.end());
    size_t attacks = 0, onNotes = 0;
    double attack = 0.0;
    for (double t : times)
    {
        if (attacks > 0 && t - attack <= kBleedReach)
            continue;
        attack = t;
        ++attacks;
        onNotes += startsWithANote (starts, t);
    }
    return attacks > 0 ? static_cast<double> (onNotes) / static_cast<double> (attacks) : 0.0;
}

// Which notes above kBassLineTop a bass line reaches: lone notes (struck with none of another pitch class
// above kBassLineTop, as the keys' chords are), up to an octave above a note up to kBassLineTop played up
// to kLineReach seconds before, starting as the notes up to kBassLineTop before them end.
std::vector<bool> reachedByTheLine (const std::vector<HeardNote>& notes)
{
    std::vector<HeardNote> low, high;
    for (const auto& n : notes)
        (n.pitch <= kBassLineTop ? low : high).push_back (n);
    const auto byStart = [] (const HeardNote& a, const HeardNote& b) { return a.startSec < b.startSec; };
    std::sort (low.begin(), low.end(), byStart);
    std::sort (high.begin(), high.end(), byStart);
    // The notes of a list (sorted by start) that start before a time.
    const auto startingBefore = [] (const std::vector<HeardNote>& sorted, double seconds)
    {
        return std::partition_point (sorted.begin(), sorted.end(), [seconds] (const HeardNote& m) { return m.startSec < seconds; });
    };
    // The latest end of the low notes up to each.
    std::vector<double> endsBefore;
    for (const auto& b : low)
    {
        const double end = b.startSec + b.lengthSec;
        endsBefore.push_back (endsBefore.empty() ? end : std::max (end, endsBefore.back()));
    }
    std::vector<bool> reached (notes.size(), false);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (n.pitch <= kBassLineTop)
            continue;
        const auto with = startingBefore (high, n.startSec - kBleedReach), withEnd = startingBefore (high, n.startSec + kBleedReach);
        if (std::any_of (with, withEnd, [&n] (const HeardNote& m) { return pitchClassOf (m.pitch) != pitchClassOf (n.pitch); }))
            continue;
        const auto first = startingBefore (low, n.startSec - kLineReach), end = startingBefore (low, n.startSec - kStruckWithANote);
        const auto before = static_cast<size_t> (end - low.begin());
        reached[i] = before > 0 && endsBefore[before - 1] <= n.startSec + kLineOverlap
                     && std::any_of (first, end, [&n] (const HeardNote& b) { return n.pitch - b.pitch <= 12; });
    }
    return reached;
}

// Whether the notes are a bass line heard alone: notes up to kBassLineTop and those the line reaches above
// it (reached, as reachedByTheLine gives), with fewer than one in ten others that are not the line's
// overtones.
bool aBassLineAlone (const std::vector<HeardNote>& notes, const std::vector<bool>& reached)
{
    std::vector<HeardNote> line;
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].pitch <= kBassLineTop || reached[i])
            line.push_back (notes[i]);
    size_t above = 0;
    for (size_t i = 0; i < notes.size(); ++i)
        above += notes[i].pitch > kBassLineTop && ! reached[i] && ! overtoneOf (notes[i], line);
    return line.size() > static_cast<size_t> (std::count (reached.begin(), reached.end(), true))
           && static_cast<double> (above) < kOtherRegisterShare * static_cast<double> (line.size());
}

} // namespace

bool hitsRideOnNotes (const std::vector<DrumHit>& hits, const std::vector<HeardNote>& notes, double timeRatio)
{
    const auto starts = startsOnHitsLine (notes, timeRatio);
    size_t struck = 0, snares = 0, alone = 0;
    for (const auto& h : hits)
    {
        if (h.note == kHat)
            continue;
        ++struck;
        snares += h.note == kSnare;
        alone += ! startsWithANote (starts, h.time);
    }
    const auto few = [struck] (size_t count) { return static_cast<double> (count) <= kFewShare * static_cast<double> (struck); };
    return struck > 0 && few (snares) && few (alone);
}

bool hitsAreOneInstrument (const std::vector<DrumHit>& hits, const std::vector<HeardNote>& notes, double timeRatio, const std::vector<float>& samples)
{
    if (hits.empty() || notes.empty())
        return false;
    // A chord's partials are those of its root, and the note model may hear that root below the chord
    // though nobody plays it: struck with the chord and softer than its loudest note (a piano comping
    // alone about C4 is heard with A2, G2 and C2 at 0.45 to 0.82 of its chords' level, where a bass line
    // doubling a band's chord roots is mostly as loud as the chords or louder). Such roots are no notes
    // below C3; where they alone make the share there, hardly a hit may bring noise up to 11 kHz, as a
    // kit's hats and snares do.
    const auto chord = inChords (notes);
    size_t low = 0, impliedRoots = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (n.pitch >= kLowRegisterTop)
            continue;
        ++low;
        impliedRoots += chord[i] && std::any_of (notes.begin(), notes.end(), [&n] (const HeardNote& m)
        {
            return m.pitch >= kLowRegisterTop && std::abs (m.startSec - n.startSec) < kBleedReach && m.amplitude > n.amplitude;
        });
    }
    const double riding = attacksOnNotes (hits, notes, timeRatio);
    const auto fewBelow = [&notes] (size_t count) { return static_cast<double> (count) < kOtherRegisterShare * static_cast<double> (notes.size()); };
    if (fewBelow (low))
        return riding >= kOneInstrumentRiding;
    if (fewBelow (low - impliedRoots) && riding >= kOneInstrumentRiding)
        return airyHitShare (samples, hits) < kAiryHitShare;
    return riding >= kBassLineRiding && aBassLineAlone (notes, reachedByTheLine (notes)) && airyHitShare (samples, hits) < kAiryHitShare;
}

HeardPart kitPart (const std::vector<DrumHit>& hits)
{
    HeardPart part { "DRUMS", kDrumsChannel, true, {} };
    for (const auto& h : hits)
        part.notes.push_back ({ h.note, h.time, h.length, h.velocity });
    return part;
}

HeardPart asPart (const std::string& name, int channel, const std::vector<HeardNote>& notes)
{
    HeardPart part { name, channel, false, {} };
    for (const auto& n : notes)
    {
        const int velocity = std::clamp (static_cast<int> (std::floor (n.amplitude * 97.0 + 30.0 + 0.5)), 1, 127);
        part.notes.push_back ({ n.pitch, n.startSec, n.lengthSec, velocity });
    }
    return part;
}

std::vector<HeardNote> oneLine (const std::vector<HeardNote>& notes, bool bass)
{
    auto sorted = notes;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const HeardNote& a, const HeardNote& b)
    {
        return a.startSec != b.startSec ? a.startSec < b.startSec : a.pitch < b.pitch;
    });
    std::vector<HeardNote> line;
    for (size_t first = 0; first < sorted.size();)
    {
        size_t end = first + 1;
        while (end < sorted.size() && sorted[end].startSec - sorted[first].startSec < 0.05)
            ++end;
        size_t loudest = first;
        for (size_t i = first + 1; i < end; ++i)
            if (sorted[i].amplitude > sorted[loudest].amplitude)
                loudest = i;
        size_t chosen = loudest;
        if (bass)
            for (size_t i = first; i < end; ++i)
            {
                const int below = sorted[loudest].pitch - sorted[i].pitch;
                if ((below == 12 || below == 24) && sorted[i].amplitude >= 0.5 * sorted[loudest].amplitude)
                {
                    chosen = i;
                    break;
                }
            }
        const auto& note = sorted[chosen];
        if (line.empty() || note.startSec >= line.back().startSec + line.back().lengthSec - 0.03)
            line.push_back (note);
        else if (bass ? note.pitch <= line.back().pitch : note.amplitude >= 0.8 * line.back().amplitude)
            line.push_back (note);
        first = end;
    }
    for (size_t i = 0; i + 1 < line.size(); ++i)
        line[i].lengthSec = std::min (line[i].lengthSec, line[i + 1].startSec - line[i].startSec);
    line.erase (std::remove_if (line.begin(), line.end(), [] (const HeardNote& n) { return n.lengthSec < 0.05; }), line.end());
    return line;
}

std::vector<HeardPart> partsFor (Kind kind, const std::vector<HeardNote>& notes, const std::vector<DrumHit>& hits)
{
    switch (kind)
    {
        case Kind::Drums:  return { kitPart (hits) };
        case Kind::Bass:   return { asPart ("BASS", kBassChannel, oneLine (notes, true)) };
        case Kind::Keys:   return { asPart ("KEYS / GUITAR", kKeysChannel, notes) };
        case Kind::Melody: return { asPart ("MELODY", kMelodyChannel, oneLine (notes, false)) };
        case Kind::Full:
        case Kind::Auto:   break;
    }

    std::vector<HeardNote> kept, low;
    const auto chord = inChords (notes);
    const bool onlyKit = kitAlone (notes, chord, hits);
    for (size_t i = 0; i < notes.size(); ++i)
        if (chord[i] || (! isDrumBleed (notes[i], hits) && ! (onlyKit && isShellRing (notes[i], hits))))
            kept.push_back (notes[i]);
    // Beside a kit, a few notes left over are its odd rings (a cymbal's tail, a tom in a fill), no bass
    // line and no chords; a bass playing along leaves more. So are notes nearly all short and quiet (a
    // conga's or a kick's boom heard as a pitch): a band playing along holds or stresses some of its notes.
    const auto rings = std::count_if (kept.begin(), kept.end(), [] (const HeardNote& n)
    {
        return n.lengthSec < kRingLength && n.amplitude < kRingAmplitude;
    });
    // Notes that keep to two pitches at a ring's level are the kick's and the snare's rings however long
    // they sound. Notes that keep to a few drums' tunings, however loud (a cowbell, a timbale's rimshot), are
    // the hand percussion's or the boom's.
    const auto quiet = [&kept]
    {
        std::vector<double> amplitudes;
        for (const auto& n : kept)
            amplitudes.push_back (n.amplitude);
        return median (std::move (amplitudes)) < kRingAmplitude;
    };
    if (hits.size() >= kKitAloneHits
        && (kept.size() < kFewestBesideAKit || static_cast<double> (rings) >= kRingShare * static_cast<double> (kept.size())
            || (keepToTwoPitches (kept) && quiet())
            || keepToDrumTunings (kept, static_cast<size_t> (std::count (chord.begin(), chord.end(), true)))))
        kept.clear();
    // A bass line heard alone keeps the notes it reaches above its register, plays one note at a time (each
    // cutting the one before it), and all it plays is the bass's.
    const auto reached = reachedByTheLine (kept);
    const bool bassAlone = aBassLineAlone (kept, reached);
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].pitch <= kBassLineTop || (bassAlone && reached[i]))
            low.push_back (kept[i]);
    if (bassAlone)
    {
        std::vector<double> starts;
        for (const auto& n : low)
            starts.push_back (n.startSec);
        std::sort (starts.begin(), starts.end());
        for (auto& n : low)
            if (const auto next = std::upper_bound (starts.begin(), starts.end(), n.startSec + kStruckWithANote); next != starts.end())
                n.lengthSec = std::min (n.lengthSec, *next - n.startSec);
    }
    const auto bassLine = oneLine (low, true);
    std::set<std::string> inBass;
    for (const auto& n : bassLine)
        inBass.insert (identity (n));
    std::vector<HeardNote> upper;
    for (const auto& n : kept)
        if (n.pitch >= 43 && inBass.count (identity (n)) == 0)
            upper.push_back (n);

    const bool overtonesOfTheBass = ! upper.empty() && ! bassLine.empty()
        && static_cast<double> (std::count_if (upper.begin(), upper.end(), [&bassLine] (const HeardNote& n) { return overtoneOf (n, bassLine); }))
               >= kOvertoneShare * static_cast<double> (upper.size());
    if (bassAlone || overtonesOfTheBass)
        upper.clear();

    std::vector<HeardPart> parts;
    if (! hits.empty())
        parts.push_back (kitPart (withoutBassAttacks (hits, bassLine)));
    if (! bassLine.empty() && (bassLine.size() >= kLoneLowNotes || upper.size() < kUpperPerLoneLowNote * bassLine.size()))
        parts.push_back (asPart ("BASS", kBassChannel, bassLine));
    if (! upper.empty())
        parts.push_back (asPart ("KEYS / GUITAR", kKeysChannel, upper));
    return parts;
}

} // namespace quorbel::listen::detail
