#include "ChartOverrides.h"

#include <algorithm>
#include <vector>

namespace ChartProject
{

using namespace OstrelChart;

namespace
{

// The major tonic that the chart's numbers are counted from: the name after the last space of the
// header's "numbers from" text, C when that is no note name.
int numbersTonic (const Header& header)
{
    const auto name = header.numbersFrom.fromLastOccurrenceOf (" ", false, false).trim();
    return juce::jmax (0, pitchClassOfNameImpl (name));
}

void applyTo (const juce::ValueTree& child, int tonic, juce::Array<ChordHit>& chords)
{
    if (child.hasProperty ("cleared"))
    {
        chords.clear();
        return;
    }

    const auto root = child["root"].toString();

    if (root.isNotEmpty())
    {
        ChordHit hit;
        hit.root = root;
        hit.quality = child["quality"].toString();
        nashvilleFor (hit.root, hit.quality, tonic, hit.number, hit.numberQuality);
        hit.hold = truthOf (child["hold"]);
        hit.push = truthOf (child["push"]);

        chords.clearQuick();
        chords.add (hit);
        return;
    }

    if (chords.isEmpty())
        return;

    auto& first = chords.getReference (0);

    if (child.hasProperty ("hold"))
        first.hold = truthOf (child["hold"]);

    if (child.hasProperty ("push"))
        first.push = truthOf (child["push"]);
}

bool hasChordSymbols (const juce::Array<NoteBar>& bars)
{
    return std::any_of (bars.begin(), bars.end(), [] (const NoteBar& bar) { return ! bar.chords.isEmpty(); });
}

// The chords of every bar that prints chord symbols, with the bar's number: the chart's chord bars, the
// symbols over its staff, and both of these in every part of a score. A staff written without symbols
// (its part is the song's chord part) has none.
std::vector<std::pair<int, juce::Array<ChordHit>*>> chordsByBar (Chart& chart)
{
    std::vector<std::pair<int, juce::Array<ChordHit>*>> found;

    const auto add = [&found] (auto& bars)
    {
        for (auto& bar : bars)
            found.emplace_back (bar.bar, &bar.chords);
    };

    add (chart.bars);
    if (hasChordSymbols (chart.noteBars))
        add (chart.noteBars);

    for (auto& part : chart.parts)
    {
        add (part.bars);
        if (hasChordSymbols (part.noteBars))
            add (part.noteBars);
    }

    return found;
}

// A plain note name moved by semitones, in flat names; other texts as they are.
juce::String movedName (const juce::String& name, int semitones)
{
    const int pc = pitchClassOfNameImpl (name);
    return pc >= 0 ? noteName (pc + semitones, true) : name;
}

// The overrides with each chord moved by semitones and spelt in the key of the song moved by writtenAt.
juce::ValueTree movedBy (const juce::ValueTree& overrides, const Song& song, const Meta& meta, int semitones, int writtenAt)
{
    const auto written = transposeSong (song, writtenAt);
    KeyInfo key;
    songKeyOf (written, barsOf (written, meta), key);

    auto moved = overrides.createCopy();

    for (auto child : moved)
    {
        auto root = child["root"].toString();
        if (! child.hasType ("BAR") || root.isEmpty() || pitchClassOfNameImpl (root) < 0)
            continue;

        auto quality = child["quality"].toString();
        if (quality.contains ("/"))
            quality = quality.upToLastOccurrenceOf ("/", true, false)
                      + movedName (quality.fromLastOccurrenceOf ("/", false, false), semitones);

        root = movedName (root, semitones);
        spellChordIn (root, quality, key);
        child.setProperty ("root", root, nullptr);
        child.setProperty ("quality", quality, nullptr);
    }

    return moved;
}

// The overrides as the part of a transposing horn reads them: each chord moved by the horn's
// transposition and spelt in the key the part is written in.
juce::ValueTree forHorn (const juce::ValueTree& overrides, const Song& song, const Meta& meta)
{
    const int semitones = hornFor (meta.horn).semitones;
    if (semitones == 0)
        return overrides;
    return movedBy (overrides, song, meta, semitones, juce::jlimit (-11, 11, meta.transpose) + semitones);
}

} // namespace

void applyOverrides (const juce::ValueTree& overrides, Chart& chart)
{
    const int tonic = numbersTonic (chart.header);
    const auto bars = chordsByBar (chart);

    for (const auto& child : overrides)
    {
        if (! child.hasType ("BAR"))
            continue;

        const int n = wholeNumber (child.getProperty ("n"), -1);

        for (auto& [bar, chords] : bars)
            if (bar == n)
                applyTo (child, tonic, *chords);
    }

    if (chart.type == roadMap)
        listSectionChords (chart);
}

juce::ValueTree transposedOverrides (const juce::ValueTree& overrides, const Song& song, const Meta& meta, int from)
{
    const int to = juce::jlimit (-11, 11, meta.transpose);
    const int semitones = to - juce::jlimit (-11, 11, from);
    return semitones == 0 ? overrides : movedBy (overrides, song, meta, semitones, to);
}

Chart chartOf (const Song& song, const Meta& meta, const juce::ValueTree& overrides, Type kind, int part)
{
    auto chart = buildChart (song, kind, part, meta);
    applyOverrides (kind == melodyPart ? forHorn (overrides, song, meta) : overrides, chart);
    return chart;
}

Chart chartOf (const Project& project, Type kind)
{
    const auto chosen = project.focus.find (kind);
    return chartOf (project.song, project.meta, project.overrides, kind, chosen != project.focus.end() ? chosen->second : -1);
}

juce::Array<Chart> packCharts (const Project& project)
{
    juce::Array<Chart> charts;

    for (int kind = 0; kind < kTypeCount; ++kind)
    {
        auto chart = chartOf (project, (Type) kind);

        if (chart.notice.isEmpty())
            charts.add (std::move (chart));
    }

    return charts;
}

} // namespace ChartProject
