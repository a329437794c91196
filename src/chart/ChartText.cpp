#include "ChartBuild.h"

#include <cmath>
#include <map>

namespace OstrelChart
{

void writeRoadMap (const ChartFrame& frame, Chart& chart)
{
    // The form shows the harmony of the song's chord part, whatever part the road map names.
    if (frame.chords.part < 0)
        return;

    const auto chords = wholeBarChords (frame.chords.notes, chart.header.bars, frame.map, frame.key);

    for (auto& section : chart.sections)
    {
        juce::StringArray names;
        const int first = juce::jmax (1, section.bar);
        const int last = juce::jmin (chords.size(), section.bar + section.bars - 1);

        for (int b = first; b <= last; ++b)
        {
            const auto& chord = chords.getReference (b - 1);
            if (chord.root.isNotEmpty())
                names.addIfNotAlreadyThere (chord.root + chord.quality);
        }
        section.chords = names.joinIntoString ("   ");
    }
}

void writeChordChart (const ChartFrame& frame, Chart& chart)
{
    // The song's chord part was read for the whole build; another part is read here, and may read
    // another key.
    const bool songPart = frame.part == frame.chords.part;
    juce::Array<NamedChord> ownNamed;
    if (songPart)
        chart.bars.addArray (frame.chords.bars);
    else
        readChords (chordNotes (frame.working, frame.part), chart.header.bars, frame.map, chart.bars, ownNamed);
    const auto& named = songPart ? frame.chords.named : ownNamed;

    markSections (chart.sections, chart.bars);

    // The last chord rings.
    if (! chart.bars.isEmpty() && ! chart.bars.getLast().chords.isEmpty())
        chart.bars.getReference (chart.bars.size() - 1).chords.getReference (0).hold = true;

    const auto key = songPart ? frame.chords.key : nameKey (named, frame.working.keySharps, frame.working.keyMinor);
    chart.header.key = key.name;
    chart.header.numbersFrom = key.numbersFrom;

    for (auto& bar : chart.bars)
    {
        for (auto& hit : bar.chords)
        {
            nashvilleFor (hit.root, hit.quality, key.majorTonicPc, hit.number, hit.numberQuality);
            spellChordIn (hit.root, hit.quality, key);
        }
    }

    if (named.isEmpty())
        chart.notice = "Nothing on " + quotedName (frame.working.tracks.getReference (frame.part).name) + " reads as chords.";
}

void writeChopChart (const ChartFrame& frame, Chart& chart)
{
    // Trigger keys are charted as played: a transposition would move them off the keys they trigger.
    const auto& part = frame.song.tracks.getReference (frame.part);

    // What depends on the key alone is written once for each key.
    std::map<int, Chop> keys;

    for (const auto& n : part.notes)
    {
        auto key = keys.find (n.pitch);
        if (key == keys.end())
        {
            Chop k;
            k.pitch = n.pitch;
            k.staffPos = bassStaffPosition (n.pitch, false);
            k.accidental = isBlackKey (n.pitch) ? "#" : "";
            k.noteName = noteNameWithOctave (n.pitch, false);
            k.label = k.noteName.toUpperCase() + " TRIGGER";
            k.source = part.name;
            key = keys.emplace (n.pitch, k).first;
        }

        auto chop = key->second;
        chop.bar = frame.map.barOf (std::isnan (n.startBeat) ? 0.0 : n.startBeat);

        const double bars = std::floor (n.lengthBeats / frame.map.segOf (chop.bar).meter.beats + 0.5);
        chop.bars = bars >= 1.0 ? (int) juce::jmin (bars, (double) kMaxBars) : 1;
        chart.chops.add (std::move (chop));
    }

    chart.header.source = part.name;
    if (chart.chops.isEmpty())
        chart.notice = "No triggered phrases found on " + quotedName (part.name) + ".";
}

} // namespace OstrelChart
