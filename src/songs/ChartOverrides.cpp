#include "ChartOverrides.h"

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

void applyTo (const juce::ValueTree& child, int tonic, Bar& bar)
{
    if (child.hasProperty ("cleared"))
    {
        bar.chords.clear();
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

        bar.chords.clearQuick();
        bar.chords.add (hit);
        return;
    }

    if (bar.chords.isEmpty())
        return;

    auto& first = bar.chords.getReference (0);

    if (child.hasProperty ("hold"))
        first.hold = truthOf (child["hold"]);

    if (child.hasProperty ("push"))
        first.push = truthOf (child["push"]);
}

} // namespace

void applyOverrides (const juce::ValueTree& overrides, Chart& chart)
{
    if (chart.bars.isEmpty())
        return;

    const int tonic = numbersTonic (chart.header);

    for (const auto& child : overrides)
    {
        if (! child.hasType ("BAR"))
            continue;

        const int n = wholeNumber (child.getProperty ("n"), -1);

        for (auto& bar : chart.bars)
            if (bar.bar == n)
                applyTo (child, tonic, bar);
    }
}

Chart chartOf (const Project& project, Type kind)
{
    const auto chosen = project.focus.find (kind);
    auto chart = buildChart (project.song, kind, chosen != project.focus.end() ? chosen->second : -1, project.meta);
    applyOverrides (project.overrides, chart);
    return chart;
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
