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

    // The bars keep their chords so that the user's chord overrides reach the form as well.
    const auto chords = wholeBarChords (frame.chords.notes, chart.header.bars, frame.map, frame.key);
    for (int b = 1; b <= chords.size(); ++b)
    {
        auto bar = barIn<Bar> (frame.map, b);
        if (const auto& chord = chords.getReference (b - 1); chord.root.isNotEmpty())
        {
            ChordHit hit;
            hit.root = chord.root;
            hit.quality = chord.quality;
            bar.chords.add (hit);
        }
        chart.bars.add (bar);
    }

    listSectionChords (chart);
}

void listSectionChords (Chart& chart)
{
    for (auto& section : chart.sections)
    {
        juce::StringArray names;
        const int first = juce::jmax (1, section.bar);
        const int last = juce::jmin (chart.bars.size(), section.bar + section.bars - 1);

        for (int b = first; b <= last; ++b)
            for (const auto& hit : chart.bars.getReference (b - 1).chords)
                names.addIfNotAlreadyThere (hit.root + hit.quality);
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

    juce::Array<NamedChord> spelt;
    for (const auto& bar : chart.bars)
        for (const auto& hit : bar.chords)
            spelt.add ({ hit.root, hit.quality });
    spellChordsIn (spelt, key);

    int next = 0;
    for (auto& bar : chart.bars)
    {
        for (auto& hit : bar.chords)
        {
            hit.root = spelt.getReference (next).root;
            hit.quality = spelt.getReference (next++).quality;
            nashvilleFor (hit.root, hit.quality, key.majorTonicPc, hit.number, hit.numberQuality);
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
