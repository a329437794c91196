#pragma once

// The per-bar chord overrides of a song (the OVERRIDES tree of the song file) applied to written charts,
// and a project's charts written the way the editor shows and exports them (one kind, or the pack).

#include "ChartBuild.h"
#include "ChartProject.h"

namespace ChartProject
{

// Applies the overrides to every chord symbol of a chart just written by buildChart: its chord bars, the
// symbols over a bass or melody staff written with them, those of every part of a score, and the bars
// of a road map, whose sections then list their chords anew; a chart without chord symbols passes
// through unchanged. For each "BAR" child in order, the bars numbered "n": "cleared" (whatever its
// value) empties the bar; else a non-empty "root" replaces the bar's chords by that one chord at beat
// 0, numbered against the key of the header's "numbers from" text (C when that names no key), with
// "hold" and "push" false unless set; else the bar's first chord takes "hold" and "push" when present.
void applyOverrides (const juce::ValueTree& overrides, OstrelChart::Chart& chart);

// The overrides made while the song was transposed by from, moved with the chart to the transpose of
// the settings given: each chord by the difference, spelt in the key the song is then written in.
// Texts that are no chord root stay as they are.
juce::ValueTree transposedOverrides (const juce::ValueTree& overrides, const OstrelChart::Song& song,
                                     const OstrelChart::Meta& meta, int from);

// One chart kind of a song as the window shows it and every export writes it: written from the part
// (automatic when negative) with the chart settings, then with the overrides applied; on a melody part
// written for a transposing horn, with their chords moved into the horn's key.
OstrelChart::Chart chartOf (const OstrelChart::Song& song, const OstrelChart::Meta& meta,
                            const juce::ValueTree& overrides, OstrelChart::Type kind, int part);

// One chart kind of the project: chartOf its song, settings and overrides, written from the part chosen
// for the kind (automatic when none).
OstrelChart::Chart chartOf (const Project& project, OstrelChart::Type kind);

// The charts of the pack: chartOf every kind from roadMap to mdScore in that order, leaving out each
// chart that carries a notice (has nothing to chart).
juce::Array<OstrelChart::Chart> packCharts (const Project& project);

} // namespace ChartProject
