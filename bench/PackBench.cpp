// The whole road from a standard MIDI file to the pack PDF, as `quorbel-tool pack` runs it: reading a
// 200-bar MIDI file of four parts (keys, bass, drums, lead), writing every chart kind with its
// overrides, and drawing and writing all their pages into one document. "pages" is the pack's page
// count and "peak_MB" the process's peak resident memory (run each case alone, with
// --benchmark_filter, for a clean figure).

#include "ChartPack.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{

double peakMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

juce::File scratch (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

// A MIDI file of the fixture song of the given length.
juce::File midiFile (int bars)
{
    const auto file = scratch ("quorbel-pack-bench-" + juce::String (bars) + ".mid");
    const auto bytes = ChartPack::midiFileOf (ChartPack::demoSong (bars));
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// Reading the file and writing the charts: everything before the first page is drawn.
void MidiToCharts (benchmark::State& state)
{
    const auto file = midiFile ((int) state.range (0));
    int charts = 0;

    for (auto _ : state)
    {
        ChartProject::Project project;
        juce::String error;

        if (! ChartPack::loadProject (file, project, error))
            state.SkipWithError (error.toRawUTF8());

        charts = ChartPack::packCharts (project).size();
    }

    state.counters["charts"] = charts;
    file.deleteFile();
}

void MidiToPackPdf (benchmark::State& state)
{
    const auto file = midiFile ((int) state.range (0));
    const auto pdf = scratch ("quorbel-pack-bench.pdf");
    int pages = 0;

    for (auto _ : state)
    {
        ChartProject::Project project;
        juce::String error;

        if (! ChartPack::loadProject (file, project, error))
            state.SkipWithError (error.toRawUTF8());

        const auto charts = ChartPack::packCharts (project);
        pages = 0;

        for (const auto& chart : charts)
            pages += ChartPack::pageCount (chart);

        if (! ChartPack::writePdf (charts, pdf, project.meta.title))
            state.SkipWithError ("the PDF was not written");
    }

    state.counters["pages"] = pages;
    state.counters["file_MB"] = (double) pdf.getSize() / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMegabytes();
    file.deleteFile();
    pdf.deleteFile();
}

} // namespace

BENCHMARK (MidiToCharts)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond);
BENCHMARK (MidiToPackPdf)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// JUCE is started before the first page is drawn.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
