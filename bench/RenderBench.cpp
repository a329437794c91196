// Chart pages of the pack of a 200-bar song with four parts (keys, bass, drums, lead), every kind
// that has something to chart: drawing one page, compressing one page picture for the PDF, and the
// whole pack written as one document (pages drawn on the calling thread, compressed on workers).
// "pages_per_second" is the pack's throughput; "peak_MB" the process's peak resident memory after
// writing a 60-page pack (run that case alone, --benchmark_filter=Pack60, for a clean figure).
// The whole road from a MIDI file to the pack is measured in PackBench.cpp, in the same program.

#include "BenchSupport.h"
#include "ChartPack.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{

using BenchSupport::peakMegabytes;
using BenchSupport::scratch;

struct Pack
{
    juce::Array<OstrelChart::Chart> charts;
    juce::Array<std::pair<int, int>> pages;   // chart index, page index

    Pack()
    {
        ChartProject::Project project;
        project.song = ChartPack::demoSong (200);
        project.meta.title = "Harbour Lights";
        charts = ChartPack::packCharts (project);

        for (int c = 0; c < charts.size(); ++c)
            for (int p = 0; p < ChartPack::pageCount (charts.getReference (c)); ++p)
                pages.add ({ c, p });
    }
};

const Pack& pack()
{
    static const Pack p;
    return p;
}

void Pack60 (benchmark::State& state)
{
    const auto& p = pack();
    const auto file = scratch ("quorbel-bench-60.pdf");

    for (auto _ : state)
        if (! ChartPack::writePdf (p.charts, file, "Harbour Lights", 60))
            state.SkipWithError ("the PDF was not written");

    state.counters["pages"] = (double) juce::jmin (60, p.pages.size());
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["file_KB"] = (double) file.getSize() / 1024.0;
    file.deleteFile();
}

void DrawPage (benchmark::State& state)
{
    const auto& p = pack();
    int i = 0;

    for (auto _ : state)
    {
        const auto [chart, page] = p.pages[i++ % p.pages.size()];
        benchmark::DoNotOptimize (ChartPack::pagePicture (p.charts.getReference (chart), page));
    }

    state.counters["pack_pages"] = (double) p.pages.size();
}

// Compressing pictures drawn beforehand: the writer's own cost per page, workers included.
void EncodePage (benchmark::State& state)
{
    const auto& p = pack();
    juce::Array<juce::Image> pictures;

    for (int i = 0; i < 8; ++i)
    {
        const auto [chart, page] = p.pages[i * p.pages.size() / 8];
        pictures.add (ChartPack::pagePicture (p.charts.getReference (chart), page));
    }

    const auto file = scratch ("quorbel-bench-encode.pdf");

    for (auto _ : state)
        if (! ChartPdf::write (pictures, file, 612.0f, 792.0f, "Harbour Lights"))
            state.SkipWithError ("the PDF was not written");

    state.SetItemsProcessed (state.iterations() * pictures.size());
    file.deleteFile();
}

void WholePack (benchmark::State& state)
{
    const auto& p = pack();
    const auto file = scratch ("quorbel-bench-pack.pdf");

    for (auto _ : state)
        if (! ChartPack::writePdf (p.charts, file, "Harbour Lights"))
            state.SkipWithError ("the PDF was not written");

    state.counters["pages"] = (double) p.pages.size();
    state.counters["pages_per_second"] = benchmark::Counter ((double) p.pages.size() * (double) state.iterations(),
                                                             benchmark::Counter::kIsRate);
    file.deleteFile();
}

} // namespace

BENCHMARK (Pack60)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK (DrawPage)->Unit (benchmark::kMillisecond);
BENCHMARK (EncodePage)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (WholePack)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
