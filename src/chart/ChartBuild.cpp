#include "ChartBuild.h"

#include <cmath>
#include <optional>

namespace OstrelChart
{

namespace
{
const char* const kNoMidi = "No MIDI to chart. Play something in, or open a MIDI file.";
const char* const kNoMelody = "No melody line found. Choose the part to write under PART TO WRITE.";
const char* const kNoDrums = "This song has no drum part. Choose the part to write under PART TO WRITE.";
const char* const kNoChordPart = "This song has no part to read chords from. Choose the part to write under PART TO WRITE.";
const char* const kNoNotesPart = "This song has no part to read notes from. Choose the part to write under PART TO WRITE.";

// Who reads each kind, the second half of its subtitle.
juce::String audienceOf (Type kind)
{
    switch (kind)
    {
        case roadMap:    return "All players";
        case chordChart: return "Keys & Guitar";
        case nashville:  return "Rhythm section";
        case drumChart:  return "Drums";
        case bassPart:   return "Bass / 808";
        case melodyPart: return "Horns, voice & lead";
        case sampleChop: return "Key-triggered phrases";
        case mdScore:    return "Music Director - full band";
        default:         return {};
    }
}

// One section per marker, in stored order, or one for the whole song; an intro fills the bars
// before a late first section.
juce::Array<Section> sectionsOf (const Song& song, const Rhythm::BarMap& map, int songBars)
{
    juce::Array<Section> sections;

    for (int i = 0; i < song.markers.size(); ++i)
    {
        const auto& marker = song.markers.getReference (i);
        Section s;
        s.name = marker.name.isEmpty() ? "MARK " + juce::String (i + 1) : marker.name.toUpperCase();
        s.bar = map.barOf (std::isnan (marker.beat) ? 0.0 : marker.beat);
        sections.add (s);
    }

    for (int i = 0; i < sections.size(); ++i)
    {
        auto& s = sections.getReference (i);
        s.bars = i + 1 < sections.size() ? juce::jmax (1, sections.getReference (i + 1).bar - s.bar)
                                         : juce::jmax (0, songBars - s.bar) + 1;
    }

    if (sections.isEmpty())
    {
        Section s;
        s.name = "SONG";
        s.bar = 1;
        s.bars = songBars;
        s.cue = "No markers in this song - drop some in your DAW and the form appears here.";
        sections.add (s);
    }

    if (sections.getReference (0).bar >= 2)
    {
        Section intro;
        intro.name = "INTRO";
        intro.bar = 1;
        intro.bars = sections.getReference (0).bar - 1;
        sections.insert (0, intro);
    }

    return sections;
}

// The staff kinds: the drum chart, and the bass and melody parts, which say so when they have nothing
// to write.
void writeStaffChart (const ChartFrame& frame, Chart& chart)
{
    if (chart.type == drumChart)
    {
        writeDrumChart (frame, chart);
        return;
    }

    if (! writeNotePart (frame, chart))
        chart.notice = "No notes to write on " + quotedName (frame.working.tracks.getReference (frame.part).name) + ".";
}

// The kinds written from the frame's part, which has notes.
void writeKind (const ChartFrame& frame, Chart& chart)
{
    switch (chart.type)
    {
        case chordChart:
        case nashville:
            writeChordChart (frame, chart);
            break;
        case sampleChop:
            writeChopChart (frame, chart);
            break;
        case drumChart:
        case bassPart:
        case melodyPart:
            writeStaffChart (frame, chart);
            break;
        case roadMap:
        case mdScore:
        default:
            break;
    }
}

// The music director's score: the chord chart, bass part and drum chart of the song, each written
// from the part suggested for it, braced as one. The parts share the score's frame: its transposition,
// bar map, length, key and sections.
void writeScore (const ChartFrame& frame, Chart& chart)
{
    struct ScorePart
    {
        Type kind;
        const char* defaultName;
    };
    static constexpr ScorePart kScoreParts[] = { { chordChart, "KEYS" }, { bassPart, "BASS" }, { drumChart, "DRUMS" } };

    for (const auto& sp : kScoreParts)
    {
        const int index = suggestPart (frame.working, sp.kind);
        if (index < 0)
            continue;

        Chart sub;
        sub.type = sp.kind;
        sub.header = chart.header;
        sub.sections = chart.sections;
        writeKind ({ frame.working, frame.working, frame.meta, frame.map, index, frame.key, frame.shift, frame.chords }, sub);
        if (sub.notice.isNotEmpty())
            continue;

        const auto& name = frame.working.tracks.getReference (index).name;
        Part part;
        part.name = name.isEmpty() ? juce::String (sp.defaultName) : name.toUpperCase();
        part.type = sp.kind;
        part.bars = std::move (sub.bars);
        part.noteBars = std::move (sub.noteBars);
        part.drumBars = std::move (sub.drumBars);
        chart.parts.add (std::move (part));
    }

    const int count = chart.parts.size();
    chart.header.source = juce::String (count) + (count == 1 ? " part" : " parts");
    if (count == 0)
        chart.notice = kNoMidi;
}

// Why a kind has no part to write from: a song with notes says which part it lacks (a song of drums
// alone has nothing pitched, a song without a kit no drums); with nothing to chart it says so.
const char* missingPartNotice (const Song& working, Type kind)
{
    const bool notes = hasNotes (working);
    if (kind == drumChart)
        return notes && suggestPart (working, drumChart) < 0 ? kNoDrums : kNoMidi;

    // Any pitched part with notes is some part's bass pick.
    if (notes && suggestPart (working, bassPart) < 0)
        return kind == chordChart || kind == nashville ? kNoChordPart : kNoNotesPart;
    return kind == melodyPart ? kNoMelody : kNoMidi;
}

// The written part of a horn shows the horn and the key the band hears.
void markHorn (const ChartFrame& frame, const Horn& horn, Chart& chart)
{
    KeyInfo concert;
    const bool found = songKeyOf (transposeSong (frame.working, -horn.semitones), frame.map, concert);

    chart.header.writtenFor = horn.label + " INSTRUMENTS";
    chart.header.soundingKey = found ? concert.name : juce::String();
    chart.header.subtitle = typeName (melodyPart) + "  -  " + horn.label + " INSTRUMENTS";
}
} // namespace

juce::String quotedName (const juce::String& name)
{
    return "\"" + name + "\"";
}

int gridWanted (const Meta& meta, Type kind)
{
    const auto found = meta.grid.find (kind);
    return found != meta.grid.end() ? found->second : 0;
}

void recordFeel (const Rhythm::GridInfo& info, Chart& chart)
{
    chart.grid = info.grid;
    chart.swung = info.swing8 || info.swing16;
    chart.feelText = feelLine (info);
    chart.triplets = info.triplets;
}

Chart buildChart (const Song& song, Type kind, int part, const Meta& meta, int extraShift)
{
    const auto& horn = hornFor (meta.horn);
    const int shift = juce::jlimit (-11, 11, meta.transpose) + (kind == melodyPart ? horn.semitones : 0);
    // A chart at concert pitch reads the song itself.
    std::optional<Song> transposed;
    if (shift != 0)
        transposed = transposeSong (song, shift);
    const Song& working = transposed ? *transposed : song;

    Chart chart;
    chart.type = kind;

    if (part < 0)
        part = suggestPart (working, kind);
    if (! juce::isPositiveAndBelow (part, working.tracks.size()))
        part = -1;
    const SongPart* chosen = part >= 0 ? &working.tracks.getReference (part) : nullptr;

    auto& header = chart.header;
    header.title = meta.title.isNotEmpty() ? meta.title : song.title;
    header.forWhom = meta.forWhom;
    header.composer = meta.composer;
    header.arranger = meta.arranger;
    header.producer = meta.producer;
    header.feel = meta.feel;
    header.bpm = meta.bpm > 0.0 ? meta.bpm : song.bpm;
    header.subtitle = typeName (kind) + "  -  " + audienceOf (kind).toUpperCase();
    header.source = chosen != nullptr ? chosen->name : juce::String();

    const auto map = barsOf (working, meta);
    // After a pickup the song's meter is the one of bar 2.
    const auto& opening = map.segs.getReference (map.opensWithPickup() ? 1 : 0);
    header.num = opening.num;
    header.den = opening.den;
    for (const auto& seg : map.segs)
        chart.meters.add ({ seg.firstBar, seg.num, seg.den });

    header.bars = barCountOf (working, map);

    const auto chords = songChordsOf (working, map, header.bars);
    KeyInfo key;
    if (! chords.named.isEmpty())
    {
        key = chords.key;
        header.key = key.name;
        header.numbersFrom = key.numbersFrom;
    }

    chart.sections = sectionsOf (working, map, header.bars);

    const ChartFrame frame { song, working, meta, map, part, key, shift + extraShift, chords };

    if (kind == roadMap)
    {
        writeRoadMap (frame, chart);
        return chart;
    }
    if (kind == mdScore)
    {
        writeScore (frame, chart);
        return chart;
    }

    if (chosen == nullptr)
    {
        chart.notice = missingPartNotice (working, kind);
        return chart;
    }
    if (chosen->notes.isEmpty())
    {
        chart.notice = quotedName (chosen->name) + " has no MIDI notes on it.";
        return chart;
    }

    writeKind (frame, chart);
    if (kind == melodyPart && horn.semitones != 0)
        markHorn (frame, horn, chart);

    return chart;
}

} // namespace OstrelChart
