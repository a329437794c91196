#pragma once

// The per-bar chord overrides of a song (the OVERRIDES tree of the song file) applied to written charts,
// and a project's charts written the way the editor shows and exports them (one kind, or the pack).

#include "ChartBuild.h"
#include "ChartProject.h"

namespace ChartProject
{

// Applies the overrides to the chord bars of a chart just written by buildChart; other charts pass
// through unchanged. For each "BAR" child in order, the bars numbered "n": "cleared" (whatever its
// value) empties the bar; else a non-empty "root" replaces the bar's chords by that one chord at beat
// 0, numbered against the key of the header's "numbers from" text (C when that names no key), with
// "hold" and "push" false unless set; else the bar's first chord takes "hold" and "push" when present.
void applyOverrides (const juce::ValueTree& overrides, OstrelChart::Chart& chart);

// One chart kind of the project: written from the part chosen for the kind (automatic when none) with
// the project's chart settings, then with its overrides applied.
OstrelChart::Chart chartOf (const Project& project, OstrelChart::Type kind);

// The charts of the pack: chartOf every kind from roadMap to mdScore in that order, leaving out each
// chart that carries a notice (has nothing to chart).
juce::Array<OstrelChart::Chart> packCharts (const Project& project);

} // namespace ChartProject
