#include "Listen.h"

#include "Analysis.h"
#include "BarOne.h"
#include "Parts.h"
#include "Swing.h"
#include "Tempo.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>
#include <map>

namespace quorbel::listen
{

namespace
{

constexpr double kBarOneAllowance = 0.07; // seconds a note may start before bar one and still belong to it
constexpr double kEarlyQuarters = 0.1;
constexpr size_t kSwellFrames = 4; // the frames over which a swelling note's rise is measured
// Notes starting this many seconds apart are struck together. Chords changing within this share of a
// pulse of the halfway point count as between the pulses; at least this many changes, more than this
// many times as many as on the pulses, move the pulses onto them.
constexpr double kStruckTogether = 0.07;
constexpr double kOffBeatReach = 0.15;
constexpr int kFewestChanges = 4;
constexpr double kOffBeatShare = 2.0;
// Half a pulse slower than this is a beat itself more often than an off-beat (a waltz at 144 read as
// 4/4 at 72 changes chord on its quarters, halfway between the pulses): the harmony moves no such grid.
constexpr double kSlowestOffBeatTempo = 90.0;
// A bass note held this share of a pulse and longer is held from a beat.
constexpr double kHeldPulseShare = 0.5;
// The bars at the ends of a grid moved onto the beats that may lie off the line of the rest.
constexpr int kSettlingBars = 2;

double roundHalfUp (double x)
{
    return std::floor (x + 0.5);
}

// The song title from a file name: the name without folder or extension, runs of '_' as one space.
std::string titleFrom (const std::string& fileName)
{
    const auto slash = fileName.find_last_of ("/\\");
    std::string name = slash == std::string::npos ? fileName : fileName.substr (slash + 1);
    const auto dot = name.find_last_of ('.');
    if (dot != std::string::npos && dot > 0)
        name.erase (dot);
    std::string spaced;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] != '_')
            spaced += name[i];
        else if (i == 0 || name[i - 1] != '_')
            spaced += ' ';
    const auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto first = std::find_if_not (spaced.begin(), spaced.end(), isBlank);
    const auto last = std::find_if_not (spaced.rbegin(), spaced.rend(), isBlank).base();
    const std::string trimmed = first < last ? std::string (first, last) : std::string();
    return trimmed.empty() ? "From audio" : trimmed;
}

// Counts a time on a pulse or halfway between two (within kOffBeatReach of a pulse); times outside the
// pulses count nowhere.
struct PulsePhases
{
    int onBeats = 0, between = 0;

    void add (const std::vector<double>& p, double t)
    {
        const auto k = static_cast<size_t> (std::upper_bound (p.begin(), p.end(), t) - p.begin());
        if (k == 0 || k == p.size())
            return;
        const double x = (t - p[k - 1]) / (p[k] - p[k - 1]);
        onBeats += std::min (x, 1.0 - x) < kOffBeatReach;
        between += std::abs (x - 0.5) < kOffBeatReach;
    }
};

// Whether the kit's kicks and snares fall on the pulses far more often than halfway between them: a kick
// and backbeat on the beats say the grid is on them, however the band syncopates its chords.
bool kitOnThePulses (const detail::Grid& grid, const std::vector<detail::HeardPart>& parts)
{
    PulsePhases phases;
    for (const auto& part : parts)
        for (const auto& n : part.notes)
            if (part.isDrums && n.pitch != static_cast<int> (KitPiece::Hat))
                phases.add (grid.pulses, n.startSec);
    return phases.onBeats >= kFewestChanges && phases.onBeats > kOffBeatShare * phases.between;
}

// A band without drums changes chord on the beat: whether its chords change halfway between the pulses
// far more often than on them (stabs on one and the "and" of two, a line on the eighths after, more
// attacks off the beat than on it).
bool changesOffTheBeat (const detail::Grid& grid, const std::vector<detail::HeardPart>& parts)
{
    const auto& p = grid.pulses;
    if (p.size() < 2 || std::any_of (parts.begin(), parts.end(), [] (const detail::HeardPart& part) { return part.isDrums && ! part.notes.empty(); }))
        return false;
    std::vector<detail::PartNote> notes;
    for (const auto& part : parts)
        notes.insert (notes.end(), part.notes.begin(), part.notes.end());
    std::sort (notes.begin(), notes.end(), [] (const detail::PartNote& a, const detail::PartNote& b) { return a.startSec < b.startSec; });
    PulsePhases phases;
    std::bitset<12> last;
    for (size_t i = 0; i < notes.size();)
    {
        std::bitset<12> chord;
        auto j = i;
        for (; j < notes.size() && notes[j].startSec - notes[i].startSec <= kStruckTogether; ++j)
            chord.set (static_cast<size_t> (detail::pitchClassOf (notes[j].pitch)));
        const double t = notes[i].startSec;
        i = j;
        if (chord.count() < 2 || chord == last)
            continue;
        const bool first = last.none();
        last = chord;
        if (first)
            continue;
        phases.add (p, t);
    }
    return phases.between >= kFewestChanges && phases.between > kOffBeatShare * phases.onBeats;
}

// The pulses (two or more) moved by a share of the way to the next, with one more before the first.
void movePulses (detail::Grid& grid, double share, const detail::Meter& meter, double durationSec)
{
    const auto& p = grid.pulses;
    std::vector<double> moved { p.front() - (1.0 - share) * (p[1] - p[0]) };
    for (size_t k = 0; k + 1 < p.size(); ++k)
        moved.push_back (p[k] + share * (p[k + 1] - p[k]));
    moved.push_back (p.back() + share * (p.back() - p[p.size() - 2]));
    grid.pulses = std::move (moved);
    // A tracker that came onto the off-beats after the first bars (an intro played on the beat) leaves
    // those bars off the beat once moved: the rest, on a line, says where their beats are.
    grid = detail::straightened (grid, durationSec, kSettlingBars * meter.pulsesPerBar);
}

// Chords change on the beat: when a band without drums changes chord off the beat far more often than
// on it, or when the harmony over a bar of quarter-note pulses changes most between two pulses (a kick
// and keys on the off-beats outsound the beats they syncopate) and the kit does not hold the pulses where
// they are, the pulses were read on the off-beats and move by half a pulse onto the beats.
void chordsOnTheBeat (detail::Grid& grid, const std::vector<detail::HeardPart>& parts, const detail::Meter& meter,
                      double durationSec)
{
    const auto& p = grid.pulses;
    if (p.size() < 2 || ! (changesOffTheBeat (grid, parts)
                           || (meter.quartersPerPulse == 1.0 && grid.bpm >= kSlowestOffBeatTempo && ! kitOnThePulses (grid, parts)
                               && detail::chordsBetweenPulses (grid, meter.pulsesPerBar, parts))))
        return;
    movePulses (grid, 0.5, meter, durationSec);
}

// A bass line heard alone holds its notes from the beats: a funk bass's root or fifth on the beat rings
// until the octave it pops on the last sixteenth, which a tracker may hear as the beat. Where the bass's
// held notes (half a pulse and longer) start a quarter, half or three quarters of a steady grid's pulse
// after the pulses far more often than on them, the pulses move onto them. (On a grid that wanders, the
// notes' places in the pulse say nothing.)
void bassOnTheBeat (detail::Grid& grid, const std::vector<detail::HeardPart>& parts, const detail::Meter& meter,
                    double durationSec)
{
    const auto& p = grid.pulses;
    if (p.size() < 2 || ! grid.steady || meter.quartersPerPulse != 1.0 || parts.size() != 1 || parts.front().isDrums
        || parts.front().name != "BASS")
        return;
    std::array<int, 4> atQuarter {};
    for (const auto& n : parts.front().notes)
    {
        const auto k = static_cast<size_t> (std::upper_bound (p.begin(), p.end(), n.startSec) - p.begin());
        if (k == 0 || k == p.size() || n.lengthSec < kHeldPulseShare * (p[k] - p[k - 1]))
            continue;
        const double quarters = 4.0 * (n.startSec - p[k - 1]) / (p[k] - p[k - 1]);
        if (std::abs (quarters - std::round (quarters)) < 2.0 * kOffBeatReach)
            ++atQuarter[static_cast<size_t> (std::lround (quarters)) % 4];
    }
    const auto most = static_cast<size_t> (std::max_element (atQuarter.begin() + 1, atQuarter.end()) - atQuarter.begin());
    if (atQuarter[most] >= kFewestChanges && atQuarter[most] > kOffBeatShare * atQuarter[0])
        movePulses (grid, static_cast<double> (most) / 4.0, meter, durationSec);
}

// The drum hits the tempo is read from: those of every file but the snares heard only by their likeness
// to the clear ones, which are many of them soft and off the backbeat's place.
std::vector<detail::DrumHit> drumHitsOf (const std::vector<const detail::Analysis*>& analyses)
{
    std::vector<detail::DrumHit> hits;
    for (const auto* a : analyses)
        std::copy_if (a->drumHits.begin(), a->drumHits.end(), std::back_inserter (hits), [] (const detail::DrumHit& h) { return ! h.bySound; });
    return hits;
}

// The envelope the pulse is found in: the onset envelope and, for a file without a kit, the rise of its
// chord bands over a few frames. Notes that swell in (strings, organ) barely move the onset envelope, as
// its frames compare each to the one before; their changes of pitch show in the chord bands.
std::vector<float> pulseEnvelope (const std::vector<const detail::Analysis*>& analyses, std::vector<float> envelope)
{
    for (const auto* a : analyses)
    {
        const auto width = static_cast<size_t> (std::max (0, a->chordBandCount));
        if (a->kit || ! a->music || width == 0)
            continue;
        const size_t frames = std::min ({ static_cast<size_t> (std::max (0, a->frames)), a->chordBands.size() / width, envelope.size() });
        std::vector<float> swell (frames, 0.0f);
        float largest = 0.0f;
        for (size_t m = kSwellFrames; m < frames; ++m)
        {
            double rise = 0.0;
            for (size_t i = 0; i < width; ++i)
                rise += std::max (0.0f, a->chordBands[m * width + i] - a->chordBands[(m - kSwellFrames) * width + i]);
            swell[m] = static_cast<float> (rise);
            largest = std::max (largest, swell[m]);
        }
        if (largest > 0.0f)
            for (size_t m = 0; m < frames; ++m)
                envelope[m] += swell[m] / largest;
    }
    return envelope;
}

// The low attacks (bass and kick) of all the files, frame by frame over the envelope's frames.
std::vector<float> lowAttacks (const std::vector<const detail::Analysis*>& analyses, size_t frames)
{
    std::vector<float> low (frames, 0.0f);
    for (const auto* a : analyses)
        for (size_t m = 0; m < std::min (frames, a->lowRise.size()); ++m)
            low[m] += a->lowRise[m];
    return low;
}

detail::Grid pulseGrid (const std::vector<float>& envelope, const std::vector<float>& low, double duration,
                        const detail::Meter& meter, const ListenOptions& options, const std::vector<std::string>& names,
                        const std::vector<detail::DrumHit>& hits, ListenResult& result)
{
    if (options.bpm > 0.0)
    {
        result.tempoSet = true;
        return detail::meterGrid (envelope, duration, meter, options.bpm);
    }
    auto grid = detail::beatGrid (envelope, duration, 0.0);
    if (const double drums = detail::drumTempo (hits, grid, meter.quartersPerPulse == 1.0); drums != grid.bpm)
        grid = detail::beatGrid (envelope, duration, drums);
    // A beat that wandered may have left the envelope's own period: the bar may say a ratio of that one.
    const double guess = grid.steady ? 0.0 : detail::guessTempo (envelope);
    if (const double bar = detail::barTempo (envelope, hits, grid.bpm, meter, guess); bar != grid.bpm)
        grid = detail::beatGrid (envelope, duration, bar);
    if (const double triple = meter.quartersPerPulse == 1.0 ? detail::halfBarTempo (envelope, low, grid.bpm) : grid.bpm; triple != grid.bpm)
        grid = detail::beatGrid (envelope, duration, triple);
    if (const double beat = meter.quartersPerPulse == 1.0 ? detail::dottedTempo (envelope, low, grid.bpm) : grid.bpm; beat != grid.bpm)
        grid = detail::beatGrid (envelope, duration, beat);
    if (const double even = meter.quartersPerPulse == 1.0 ? detail::evenLowTempo (low, hits, grid) : grid.bpm; even != grid.bpm)
        grid = detail::beatGrid (envelope, duration, even);
    if (const double two = meter.quartersPerPulse == 1.0 ? detail::twoFeelTempo (envelope, hits, grid) : grid.bpm; two != grid.bpm)
        grid = detail::beatGrid (envelope, duration, two);
    double nameTempo = 0.0;
    if (options.tempoFromName)
    {
        const double named = detail::tempoFromName (names, grid.bpm);
        if (named > 0.0 && named != grid.bpm)
        {
            result.tempoFromName = true;
            nameTempo = named;
            grid = detail::beatGrid (envelope, duration, nameTempo);
        }
    }
    if (meter.quartersPerPulse == 0.5)
    {
        const double pulseTempo = detail::recount (envelope, nameTempo > 0.0 ? nameTempo : grid.bpm, meter, true);
        grid = detail::meterGrid (envelope, duration, meter, pulseTempo);
    }
    return grid;
}

std::vector<detail::HeardPart> heardParts (const Heard& heard, const ListenOptions& options, bool& noNotesHeard)
{
    std::vector<detail::HeardPart> parts;
    for (size_t i = 0; i < heard.files.size(); ++i)
    {
        const auto& file = heard.files[i];
        const Kind kind = i < options.kinds.size() && options.kinds[i] != Kind::Auto ? options.kinds[i] : file.kind;
        std::vector<detail::HeardPart> made;
        if (kind == Kind::Drums)
            made = detail::partsFor (kind, {}, file.analysis.drumHits);
        else if (file.hasNotes)
        {
            auto notes = detail::notesFor (file, kind);
            if (file.retuneRatio != 1.0)
                for (auto& n : notes)
                {
                    n.startSec *= file.retuneRatio;
                    n.lengthSec *= file.retuneRatio;
                }
            // The note model hears notes in the dither or noise before the music: they are none.
            const double from = file.analysis.musicFromSec;
            notes.erase (std::remove_if (notes.begin(), notes.end(), [from] (const detail::HeardNote& n) { return n.startSec < from; }), notes.end());
            made = detail::partsFor (kind, notes, file.analysis.drumHits);
        }
        else
            noNotesHeard = true;
        parts.insert (parts.end(), made.begin(), made.end());
    }
    return parts;
}

int nearestPulse (const std::vector<double>& pulses, double seconds)
{
    int nearest = 0;
    double distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < pulses.size(); ++i)
        if (std::abs (pulses[i] - seconds) < distance)
        {
            distance = std::abs (pulses[i] - seconds);
            nearest = static_cast<int> (i);
        }
    return nearest;
}

// How far, in quarters, a note may start before a bar line and still belong to it.
double earlyQuarters (const detail::Grid& grid, double quartersPerPulse)
{
    return std::max (kEarlyQuarters, kBarOneAllowance * grid.bpm / 60.0 * quartersPerPulse);
}

// The bars the notes cover: the bar each note starts in, and the bars its end reaches into by more than
// the allowance. A last note heard to the very end rings a few milliseconds past its bar line, which the
// grid places to a frame; that alone is no bar more.
int barsOf (const std::vector<Part>& tracks, double quartersPerBar, double allowance)
{
    double bars = 0.0;
    for (const auto& track : tracks)
        for (const auto& note : track.notes)
            bars = std::max ({ bars, std::floor (note.startBeat / quartersPerBar) + 1.0,
                               std::ceil ((note.startBeat + note.lengthBeats - allowance) / quartersPerBar) });
    return static_cast<int> (bars);
}

// The heard parts counted in quarter notes from bar one; the pickup's notes from -pickup.
std::vector<Part> inBeats (const std::vector<detail::HeardPart>& parts, const detail::Grid& grid, int barOne,
                           double quartersPerPulse, double pickup)
{
    const double early = earlyQuarters (grid, quartersPerPulse);
    const auto beatOf = [&grid, barOne, quartersPerPulse] (double seconds)
    {
        return (detail::pulseAt (grid.pulses, seconds) - barOne) * quartersPerPulse;
    };
    std::vector<Part> tracks;
    std::map<std::string, int> seen;
    for (const auto& heard : parts)
    {
        const int count = ++seen[heard.name];
        Part part;
        part.name = count == 1 ? heard.name : heard.name + " " + std::to_string (count);
        part.channel = heard.channel;
        part.isDrums = heard.isDrums;
        for (const auto& n : heard.notes)
        {
            const double s = beatOf (n.startSec);
            if (s < -pickup - early)
                continue;
            Note note;
            note.pitch = n.pitch;
            note.velocity = n.velocity;
            note.startBeat = std::max (s, -pickup);
            note.lengthBeats = heard.isDrums ? 0.25 : std::max (beatOf (n.startSec + n.lengthSec) - note.startBeat, 0.05);
            note.startSec = n.startSec;
            note.lengthSec = n.lengthSec;
            part.notes.push_back (note);
        }
        std::stable_sort (part.notes.begin(), part.notes.end(), [] (const Note& a, const Note& b)
        {
            return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.pitch < b.pitch;
        });
        if (! part.notes.empty())
            tracks.push_back (std::move (part));
    }
    return tracks;
}

// The pulses over the music: from one beat before the first sound (or from bar one, when a pickup puts
// it earlier) to one beat after the last sound ends. Without notes, the whole grid.
std::vector<double> beatsOverTheMusic (const std::vector<double>& pulses, const std::vector<detail::HeardPart>& parts,
                                       int& barOne)
{
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (const auto& part : parts)
        for (const auto& n : part.notes)
        {
            first = std::min (first, n.startSec);
            last = std::max (last, n.startSec + n.lengthSec);
        }
    if (! std::isfinite (first) || pulses.size() < 2)
        return pulses;
    const auto n = pulses.size();
    const auto beatAt = [&pulses, n] (size_t k) { return k + 1 < n ? pulses[k + 1] - pulses[k] : pulses[k] - pulses[k - 1]; };
    size_t from = 0;
    while (from + 1 < n && pulses[from + 1] <= first && pulses[from] < first - beatAt (from) - 1.0e-9)
        ++from;
    from = std::min (from, static_cast<size_t> (std::max (barOne, 0)));
    size_t to = n;
    while (to > from + 2 && pulses[to - 2] >= last && pulses[to - 1] > last + beatAt (to - 2) + 1.0e-9)
        --to;
    to = std::max (to, std::min (n, static_cast<size_t> (std::max (barOne, 0)) + 1));
    barOne -= static_cast<int> (from);
    return { pulses.begin() + static_cast<std::ptrdiff_t> (from), pulses.begin() + static_cast<std::ptrdiff_t> (to) };
}

} // namespace

ListenResult assemble (const Heard& heard, const ListenOptions& options)
{
    ListenResult result;
    if (heard.files.empty())
    {
        result.error = "Nothing heard.";
        return result;
    }
    const bool meterHeard = options.meter.empty() || options.meter == "auto";
    const auto* meter = detail::meterNamed (meterHeard ? "4/4" : options.meter);
    if (meter == nullptr)
    {
        result.error = "Unknown meter " + options.meter;
        return result;
    }

    std::vector<const detail::Analysis*> analyses;
    std::vector<std::string> names;
    for (const auto& file : heard.files)
    {
        analyses.push_back (&file.analysis);
        names.push_back (file.name);
        result.durationSec = std::max (result.durationSec, file.analysis.durationSec);
    }
    const auto onsets = detail::combinedEnvelope (analyses);
    const auto envelope = pulseEnvelope (analyses, onsets);
    const auto hits = drumHitsOf (analyses);
    auto grid = pulseGrid (envelope, lowAttacks (analyses, envelope.size()), result.durationSec, *meter, options, names, hits, result);
    const auto parts = heardParts (heard, options, result.noNotesHeard);
    if (meterHeard)
    {
        // A 6/8 heard in quarters is counted in dotted quarters, and beats in triplets heard in two triplet
        // eighths are counted in beats, unless the tempo given counts the pulses heard.
        const auto guess = detail::guessMeter (analyses, onsets, grid, parts);
        meter = guess.pulseBpm == grid.bpm ? guess.meter : result.tempoSet ? detail::meterNamed ("3/4") : guess.meter;
        if (guess.pulseBpm != grid.bpm && ! result.tempoSet)
            grid = detail::beatGrid (envelope, result.durationSec, guess.pulseBpm);
    }

    chordsOnTheBeat (grid, parts, *meter, result.durationSec);
    bassOnTheBeat (grid, parts, *meter, result.durationSec);
    const auto pulseCount = static_cast<int> (grid.pulses.size());
    int barOne = detail::chooseBarOne (analyses, grid, meter->pulsesPerBar, parts);
    if (options.barOneSec >= 0.0)
        barOne = grid.pulses.empty() ? 0 : nearestPulse (grid.pulses, options.barOneSec);
    if (options.barOneShift != 0)
        barOne = static_cast<int> (std::min<int64_t> (static_cast<int64_t> (barOne) + options.barOneShift, pulseCount - 1));
    barOne = std::max (barOne, 0);

    const double early = earlyQuarters (grid, meter->quartersPerPulse);
    result.pickupBeats = detail::pickupQuarters (grid, barOne, *meter, detail::firstSound (parts), early);
    result.tracks = inBeats (parts, grid, barOne, meter->quartersPerPulse, result.pickupBeats);
    for (const auto& track : result.tracks)
        for (const auto& note : track.notes)
            result.totalBeats = std::max (result.totalBeats, note.startBeat + note.lengthBeats);
    result.ok = true;

    result.title = ! options.title.empty() ? options.title : titleFrom (heard.files.front().name);
    result.pulseBpm = grid.bpm;
    result.bpm = roundHalfUp (meter->quartersPerPulse * grid.bpm * 100.0) / 100.0;
    result.steady = grid.steady;
    result.meter = meter->name;
    result.timeSigNum = meter->num;
    result.timeSigDen = meter->den;
    result.pulsesPerBar = meter->pulsesPerBar;
    result.quartersPerPulse = meter->quartersPerPulse;
    result.barOneSec = barOne < pulseCount ? grid.pulses[static_cast<size_t> (barOne)] : 0.0;
    result.beatTimes = beatsOverTheMusic (grid.pulses, parts, barOne);
    result.barOneIndex = barOne;
    result.bars = barsOf (result.tracks, meter->num * 4.0 / meter->den, early);

    result.tuningCents = heard.files.front().analysis.tuningCents;
    for (const auto& file : heard.files)
        if (std::abs (file.analysis.tuningCents) > 9)
        {
            result.tuningCents = file.analysis.tuningCents;
            break;
        }
    // A kit's rings and toms are no instrument's tuning: a kit alone has none to report.
    if (! result.tracks.empty()
        && std::all_of (result.tracks.begin(), result.tracks.end(), [] (const Part& p) { return p.isDrums; }))
        result.tuningCents = 0;
    const auto drums = std::find_if (result.tracks.begin(), result.tracks.end(), [] (const Part& p) { return p.isDrums; });
    if (drums != result.tracks.end())
        result.swing = detail::swingOf (drums->notes);
    return result;
}

} // namespace quorbel::listen
