// The whole road from a standard MIDI file to the pack PDF, as `quorbel-tool pack` runs it: reading a
// MIDI file of 200 or 400 bars in four parts (keys, bass, drums, lead), writing every chart kind with
// its overrides, and drawing and writing all their pages into one document. "pages" is the pack's
// page count and "peak_MB" the process's peak resident memory (run one case alone, for example
// render_bench --benchmark_filter=MidiToPackPdf/200, for a clean figure).

#include "BenchSupport.h"
#include "ChartPack.h"

#include <benchmark/benchmark.h>

namespace
{

using BenchSupport::scratch;

// A MIDI file of the fixture song of the given length.
juce::File midiFile (int bars)
{
    const auto file = scratch ("quorbel-pack-bench-" + juce::String (bars) + ".mid");
    const auto bytes = ChartPack::midiFileOf (ChartPack::demoSong (bars));
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// The file read and the charts of its pack written.
juce::Array<OstrelChart::Chart> packOf (const juce::File& file, juce::String& title, benchmark::State& state)
{
    ChartProject::Project project;
    juce::String error;

    if (! ChartPack::loadProject (file, project, error))
        state.SkipWithError (error.toRawUTF8());

    title = project.meta.title;
    return ChartPack::packCharts (project);
}

// Reading the file and writing the charts: everything before the first page is drawn.
void MidiToCharts (benchmark::State& state)
{
    const auto file = midiFile ((int) state.range (0));
    juce::String title;
    int charts = 0;

    for (auto _ : state)
        charts = packOf (file, title, state).size();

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
        juce::String title;
        const auto charts = packOf (file, title, state);
        pages = 0;

        for (const auto& chart : charts)
            pages += ChartPack::pageCount (chart);

        if (! ChartPack::writePdf (charts, pdf, title))
            state.SkipWithError ("the PDF was not written");
    }

    state.counters["pages"] = pages;
    state.counters["file_MB"] = (double) pdf.getSize() / (1024.0 * 1024.0);
    state.counters["peak_MB"] = BenchSupport::peakMegabytes();
    file.deleteFile();
    pdf.deleteFile();
}

} // namespace

BENCHMARK (MidiToCharts)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond);
BENCHMARK (MidiToPackPdf)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

