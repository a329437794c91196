// The whole road from a standard MIDI file to the pack PDF, as `quorbel-tool pack` runs it: reading a
// MIDI file of 200, 400 or 10,000 bars in four parts (keys, bass, drums, lead), or of the busy 200-bar
// drum part that makes the densest drum chart pages, writing every chart kind with its overrides, and
// drawing and writing all their pages into one document. "pages" is the pack's page count,
// "KB_per_page" the document's size over its pages, "max_page_KB" the largest page picture's stored
// size, "process_cpu_s" the processor time of all threads (drawing and the PDF writer's workers) per
// pack, which a loaded machine changes less than the wall time, and "peak_MB" the process's peak
// resident memory (run one case alone, for example render_bench --benchmark_filter=MidiToPackPdf/200,
// for a clean figure; the 10,000-bar case runs once and takes minutes).

#include "BenchSupport.h"
#include "ChartPack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace
{

using BenchSupport::scratch;

// A MIDI file of the song.
juce::File midiFile (const OstrelChart::Song& song, const juce::String& name)
{
    const auto file = scratch ("quorbel-pack-bench-" + name + ".mid");
    const auto bytes = ChartPack::midiFileOf (song);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::File midiFile (int bars)
{
    return midiFile (ChartPack::demoSong (bars), juce::String (bars));
}

// The stored size of the largest page picture of a document: the /Length of the biggest image stream.
// The file is read a piece at a time, so that a document of hundreds of megabytes adds nothing to the
// peak memory: each piece is searched together with the last 8 KB before it, which hold an image's
// dictionary whole, and an image counts in the piece where it starts past the first half of them.
double largestPictureKB (const juce::File& pdf)
{
    constexpr size_t kPiece = 1 << 22, kOverlap = 1 << 13;
    juce::FileInputStream in (pdf);
    std::string text;
    size_t from = 0, largest = 0;

    for (bool last = ! in.openedOk(); ! last;)
    {
        std::string piece (kPiece, '\0');
        piece.resize ((size_t) juce::jmax (0, in.read (piece.data(), (int) kPiece)));
        last = in.isExhausted() || piece.empty();
        text = (text.size() > kOverlap ? text.substr (text.size() - kOverlap) : text) + piece;
        const auto to = last ? text.size() : text.size() - kOverlap / 2;

        for (auto at = text.find ("/Subtype /Image", from); at < to; at = text.find ("/Subtype /Image", at + 1))
        {
            const auto start = text.rfind (" obj", at), end = text.find ("stream", at);
            const auto length = start == std::string::npos ? std::string::npos : text.find ("/Length ", start);

            if (length < end)
                largest = std::max (largest, (size_t) std::stoull (text.substr (length + 8, 12)));
        }

        from = kOverlap / 2;
    }

    return (double) largest / 1024.0;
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

void packPdf (benchmark::State& state, const juce::File& file)
{
    const auto pdf = scratch ("quorbel-pack-bench.pdf");
    int pages = 0;
    const auto cpuBefore = BenchSupport::processCpuSeconds();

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

    state.counters["process_cpu_s"] = (BenchSupport::processCpuSeconds() - cpuBefore) / (double) state.iterations();
    state.counters["pages"] = pages;
    state.counters["file_MB"] = (double) pdf.getSize() / (1024.0 * 1024.0);
    state.counters["KB_per_page"] = (double) pdf.getSize() / 1024.0 / juce::jmax (1, pages);
    state.counters["peak_MB"] = BenchSupport::peakMegabytes();
    state.counters["max_page_KB"] = largestPictureKB (pdf);
    file.deleteFile();
    pdf.deleteFile();
}

void MidiToPackPdf (benchmark::State& state)
{
    packPdf (state, midiFile ((int) state.range (0)));
}

void DenseDrumsToPackPdf (benchmark::State& state)
{
    packPdf (state, midiFile (ChartPack::denseDrumSong ((int) state.range (0)), "dense-drums"));
}

} // namespace

BENCHMARK (MidiToCharts)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond);
BENCHMARK (MidiToPackPdf)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (DenseDrumsToPackPdf)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (MidiToPackPdf)->Arg (10000)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);

