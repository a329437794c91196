#include "ChartBuild.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace OstrelChart
{

namespace
{
// Steps of the pitch classes above C, black keys written as sharps.
constexpr int stepOfPc[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
constexpr bool altered[12] = { false, true, false, true, false, false, true, false, true, false, true, false };

// The treble staff's bottom line (E4) lies this many steps above the bass staff's (G2).
constexpr int kTrebleSteps = 12;

// The treble staff's middle line, B4: where the middle of a melody is moved to.
constexpr int kTrebleMiddle = 71;

// The bass part is read an octave above where it sounds.
constexpr int kBassOctave = 12;

// A later onset of the melody starts at least this many beats after the one before.
constexpr double kOnsetGap = 0.05;

// A written pitch moved by whole octaves into the MIDI range.
int withinMidiRange (int pitch)
{
    while (pitch > 127) pitch -= 12;
    while (pitch < 0) pitch += 12;
    return pitch;
}

int floorDiv (int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

Rhythm::Head headOf (const Rhythm::Quantised& q, bool treble, bool keyFlats, int sharpPc, int tonicPc)
{
    const bool flats = tonicPc >= 0 ? writesFlat (q.pitch, tonicPc, keyFlats, sharpPc)
                                    : keyFlats && pitchClass (q.pitch) != sharpPc;
    Rhythm::Head head;
    head.pitch = q.pitch;
    head.staffPos = bassStaffPosition (q.pitch, flats) - (treble ? kTrebleSteps : 0);
    if (isBlackKey (q.pitch))
        head.accidental = flats ? "b" : "#";
    return head;
}

Note noteOf (const Rhythm::Glyph& glyph)
{
    auto note = writtenFrom<Note> (glyph);
    note.open = glyph.value < 3;
    note.tieToNext = glyph.tieToNext;
    note.tiedFromPrev = glyph.tiedFromPrev;
    return note;
}

// A chord ties on only the tones that the next chord holds: a tone that stops with it (a grace note read
// into the chord it leads to) is neither tied on nor tied into.
void keepTiesOfHeldTones (juce::Array<NoteBar>& bars, int from)
{
    struct Chord
    {
        Note* first;
        int size;
    };
    std::vector<Chord> chords;
    for (int b = from; b < bars.size(); ++b)
    {
        auto& notes = bars.getReference (b).notes;
        for (int i = 0; i < notes.size();)
        {
            int end = i + 1;
            while (! notes[i].rest && end < notes.size() && ! notes[end].rest && notes[end].start == notes[i].start)
                ++end;
            chords.push_back ({ &notes.getReference (i), end - i });
            i = end;
        }
    }

    const auto holds = [&chords] (size_t at, int pitch)
    {
        if (at >= chords.size())
            return false;
        const auto& chord = chords[at];
        return std::any_of (chord.first, chord.first + chord.size,
                            [pitch] (const Note& n) { return ! n.rest && n.pitch == pitch; });
    };
    for (size_t c = 0; c < chords.size(); ++c)
        for (auto* n = chords[c].first; n != chords[c].first + chords[c].size; ++n)
        {
            n->tieToNext = n->tieToNext && holds (c + 1, n->pitch);
            n->tiedFromPrev = n->tiedFromPrev && c > 0 && holds (c - 1, n->pitch);
        }
}

// Every black key carries its sign, once: a note tied on from the one before keeps its sign without
// showing it. A white key that follows an altered note on the same staff step in the bar gets a
// natural, which holds until the step is altered again.
void markNaturals (NoteBar& bar)
{
    std::map<int, bool> alteredSteps;
    for (auto& note : bar.notes)
    {
        if (note.rest)
            continue;

        auto& step = alteredSteps[note.staffPos];
        if (note.tiedFromPrev)
        {
            step = note.accidental.isNotEmpty();
            note.accidental.clear();
        }
        else if (note.accidental.isNotEmpty())
        {
            step = true;
        }
        else if (step)
        {
            note.accidental = "n";
            step = false;
        }
    }
}

// The chord chart's chords of each bar, from the song's chord part, whichever part the staff writes
// (a choir's bass line can be the part the chords are read from): the symbols over the staff then read
// as the chord chart does.
void addChordSymbols (const ChartFrame& frame, Chart& chart)
{
    const int source = frame.chords.part;
    if (source < 0)
        return;

    Chart chords;
    chords.type = chordChart;
    chords.header = chart.header;
    writeChordChart ({ frame.song, frame.working, frame.meta, frame.map, source, frame.key, frame.shift, frame.chords },
                     chords);

    for (int i = 0; i < juce::jmin (chords.bars.size(), chart.noteBars.size()); ++i)
        chart.noteBars.getReference (i).chords = chords.bars.getReference (i).chords;
}
} // namespace

bool isBlackKey (int pitch) noexcept
{
    return altered[pitchClass (pitch)];
}

int bassStaffPosition (int pitch, bool flats) noexcept
{
    const int pc = pitchClass (pitch);
    const int step = flats && altered[pc] ? (stepOfPc[pc] + 1) % 7 : stepOfPc[pc];
    return floorDiv (pitch, 12) * 7 + step - 25;
}

juce::Array<Rhythm::Played> topLine (const juce::Array<Rhythm::Played>& notes)
{
    juce::Array<Rhythm::Played> sorted;
    for (const auto& n : notes)
        if (std::isfinite (n.start))
            sorted.add (n);
    sortByStartThenPitch (sorted, true);

    juce::Array<Rhythm::Played> line;
    for (const auto& n : sorted)
        if (line.isEmpty() || n.start >= line.getLast().start + kOnsetGap)
            line.add (n);

    for (int i = 0; i + 1 < line.size(); ++i)
    {
        auto& n = line.getReference (i);
        n.length = std::min (n.length, line.getReference (i + 1).start - n.start);
    }
    return line;
}

juce::Array<Rhythm::Played> fitToStaff (const juce::Array<Rhythm::Played>& line)
{
    if (line.isEmpty())
        return line;

    std::vector<int> pitches;
    pitches.reserve ((size_t) line.size());
    for (const auto& n : line)
        pitches.push_back (n.pitch);
    std::sort (pitches.begin(), pitches.end());

    const int median = pitches[pitches.size() / 2];
    const int octaves = (int) std::floor ((kTrebleMiddle - median) / 12.0 + 0.5);

    auto fitted = line;
    for (auto& n : fitted)
        n.pitch += 12 * octaves;
    return fitted;
}

bool writeBassBars (const juce::Array<Rhythm::Played>& notes, int bars, const Rhythm::BarMap& map, int gridWanted,
                    Chart& chart, bool treble, bool flats, const Rhythm::Swing* swing, int sharpPc, int tonicPc)
{
    // A part that does not show a swing clearly by itself takes the drummer's.
    const auto info = Rhythm::analyseGrid (notes, gridWanted, swing, &map);
    recordFeel (info, chart);

    // Notes are held to the next onset unless played short, and tied over bar lines.
    const auto events = Rhythm::eventsByBar (notes, bars, map, info, [] (int) { return 0; },
                                             [treble, flats, sharpPc, tonicPc] (const Rhythm::Quantised& q)
                                             { return headOf (q, treble, flats, sharpPc, tonicPc); },
                                             true, true);

    Rhythm::WriteOpts opts;
    opts.grid = info.grid;

    bool wrote = false;
    const int firstBar = chart.noteBars.size();
    const juce::Array<Rhythm::Event> none;

    for (int b = 1; b <= std::min (bars, kMaxBars); ++b)
    {
        const auto& seg = map.segOf (b);
        const auto* barEvents = &none;
        const auto found = events.bars.find (b);
        if (found != events.bars.end())
        {
            const auto voice = found->second.voices.find (0);
            if (voice != found->second.voices.end())
                barEvents = &voice->second;
        }

        juce::Array<int> onsets;
        for (const auto& e : *barEvents)
            onsets.add (e.start);

        auto bar = barIn<NoteBar> (map, b);

        for (const auto& glyph : Rhythm::writeVoice (*barEvents, Rhythm::groupedBy (seg.meter, onsets), opts))
        {
            auto note = noteOf (glyph);
            if (glyph.rest)
            {
                note.rest = true;
                bar.notes.add (note);
                continue;
            }

            // The tones of a chord from the lowest up.
            const auto lower = [] (const Rhythm::Head& x, const Rhythm::Head& y) { return x.pitch < y.pitch; };
            const auto* heads = &glyph.heads;
            juce::Array<Rhythm::Head> sorted;
            if (! std::is_sorted (heads->begin(), heads->end(), lower))
            {
                sorted = glyph.heads;
                std::stable_sort (sorted.begin(), sorted.end(), lower);
                heads = &sorted;
            }

            for (const auto& head : *heads)
            {
                note.pitch = head.pitch;
                note.staffPos = head.staffPos;
                note.accidental = head.accidental;
                bar.notes.add (note);
                wrote = true;
            }
        }

        chart.noteBars.add (std::move (bar));
    }

    keepTiesOfHeldTones (chart.noteBars, firstBar);
    for (int b = firstBar; b < chart.noteBars.size(); ++b)
        markNaturals (chart.noteBars.getReference (b));
    return wrote;
}

bool writeNotePart (const ChartFrame& frame, Chart& chart)
{
    const Type kind = chart.type;
    const auto& part = frame.working.tracks.getReference (frame.part);

    // Hand edits are kept at sounding pitch: the transposition brings them to the written one.
    const auto edited = withEdits (toPlayed (part.notes), frame.meta, kind, frame.map, frame.shift);

    juce::Array<Rhythm::Played> fitted;
    int octaveMove = 0;

    if (kind == melodyPart)
    {
        const auto line = topLine (edited);
        fitted = fitToStaff (line);
        if (! line.isEmpty())
            octaveMove = fitted.getReference (0).pitch - line.getReference (0).pitch;
    }
    else
    {
        fitted = edited;
        octaveMove = kBassOctave;
        for (auto& n : fitted)
            n.pitch += kBassOctave;
    }

    chart.shift = frame.shift + octaveMove;
    for (auto& n : fitted)
        n.pitch = withinMidiRange (n.pitch);

    Rhythm::Swing swing;
    const bool drumSwing = songFeel (frame.working, swing, &frame.map);

    const bool wrote = writeBassBars (fitted, chart.header.bars, frame.map, gridWanted (frame.meta, kind), chart,
                                      kind == melodyPart, frame.key.flats, drumSwing ? &swing : nullptr,
                                      leadingToneOf (frame.key), frame.key.majorTonicPc);

    addChordSymbols (frame, chart);
    markSections (chart.sections, chart.noteBars);
    return wrote;
}

} // namespace OstrelChart
