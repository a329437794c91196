/*
 * Picks one line by priority: a notice still showing, then the chart's own notice or summary while
 * no take records, then the take's count-in or progress.
 */
#include "EditorStatus.h"

#include "ChartKinds.h"

#include <cmath>

namespace EditorStatus
{

int wholeTempo (double bpm)
{
    // The check comes first because casting a NaN or an infinity to int is undefined. 120.5 shows
    // as 120, 121.5 as 122.
    return std::isfinite (bpm) ? (int) std::nearbyint (bpm) : 0;
}

juce::String summary (const OstrelChart::Chart& chart)
{
    const auto& h = chart.header;
    return h.title.toUpperCase() + "   " + OstrelChart::keyInCapitals (h.key) + "   " + juce::String (h.num) + "/"
         + juce::String (h.den) + "   " + juce::String (wholeTempo (h.bpm)) + " BPM   "
         + OstrelChart::counted (h.bars, "BAR", "BARS");
}

juce::String text (const Inputs& in, const OstrelChart::Chart& chart)
{
    if (in.notice.isNotEmpty() && in.noticeShowing)
        return in.notice;

    if (! in.armed)
        return chart.notice.isNotEmpty() ? chart.notice.toUpperCase() : summary (chart);

    if (in.app && in.clickOn)
    {
        const auto instrument = ChartKinds::playInInstrument (in.instrument);

        // Beats below zero count down: -3.2 shows 4 and -0.5 shows 1.
        if (in.beat < 0.0)
            return "COUNT-IN  " + juce::String ((int) std::ceil (-in.beat)) + "   " + instrument + "   "
                 + juce::String (wholeTempo (in.clickBpm)) + " BPM";

        // Beat 0 lies in bar 1: with four beats per bar, beat 7.9 gives floor (1.975) + 1 = 2. The
        // jmax keeps a meter of 0 from dividing by zero.
        const int bar = (int) std::floor (in.beat / juce::jmax (1, in.beatsPerBar)) + 1;
        return "RECORDING " + instrument + "   BAR " + juce::String (bar) + "   "
             + OstrelChart::counted (in.noteCount, "NOTE", "NOTES") + "   PRESS STOP WHEN DONE";
    }

    return "RECORDING  -  " + OstrelChart::counted (in.noteCount, "NOTE", "NOTES")
         + (in.hostSeen && ! in.hostPlaying ? "  -  PRESS PLAY IN YOUR HOST" : "");
}

} // namespace EditorStatus
