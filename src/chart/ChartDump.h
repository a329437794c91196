#pragma once

// A canonical, readable text of a written chart, for tests and tools: one line per record, fields in a
// fixed order. Texts are quoted (with \" \\ and \n escaped), numbers have no trailing zeros. Flags
// and fields show only when they differ from their default (a note's beam, accidental, dots, ties and
// tuplet; a hit's head and marks), and a list heading shows only when the list has entries; the
// header, the feel fields, the shift and the notice always show.

#include "ChartBuild.h"

namespace OstrelChart
{

juce::String dumpChart (const Chart& chart);

} // namespace OstrelChart
