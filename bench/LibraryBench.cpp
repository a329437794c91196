// The editor's library work on the 200-bar, four-part fixture song, all of it on the message thread:
// EXPORT THE PACK once its dialog is answered (the time the window is blocked: every chart written and
// every page drawn and handed to the PDF writer; "peak_MB" the process's peak resident memory, read
// cleanly when run alone with --benchmark_filter=ExportPack), and keepNow, the library save of the shown
// song (song file, row; the chart is already built). The library lies in a scratch folder.

#include "BenchSupport.h"
#include "ChartExports.h"
#include "ChartOverrides.h"
#include "ChartPack.h"
#include "ChartPictures.h"
#include "SongKeeper.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <benchmark/benchmark.h>

namespace
{

ChartProject::Project fixtureProject (int bars)
{
    ChartProject::Project project;
    project.song = ChartPack::demoSong (bars);
    project.meta.title = project.song.title;
    return project;
}

void ExportPack (benchmark::State& state)
{
    const auto project = fixtureProject ((int) state.range (0));
    const auto pdf = BenchSupport::scratch ("quorbel-library-bench.pdf");
    juce::String status;

    for (auto _ : state)
        status = ChartExports::writePdf (project, true, OstrelChart::chordChart, pdf).status;

    state.SetLabel (status.toStdString());
    state.counters["peak_MB"] = BenchSupport::peakMegabytes();
    pdf.deleteFile();
}

// Only what keepNow reads of a window: the chart shown and the part choices.
struct ShownChart : SongKeeper::Window
{
    OstrelChart::Chart chart;

    const OstrelChart::Chart& shownChart() const override { return chart; }
    int shownKind() const override { return OstrelChart::chordChart; }
    std::map<OstrelChart::Type, int> partChoice() const override { return {}; }
    void setPartChoice (const std::map<OstrelChart::Type, int>&) override {}
    void loadFields() override {}
    void selectType (int) override {}
    void clearSelection() override {}
    void resetPage() override {}
    void songChanged() override {}
    void rebuild() override {}
    void notify (const juce::String&) override {}
    void alert (const juce::String&, const juce::String&) override {}
    void songButtons (bool, bool) override {}
    void sheetRows (const juce::Array<SongStore::Row>&, const juce::String&, bool) override {}
};

void KeepNow (benchmark::State& state)
{
    const auto root = BenchSupport::scratch ("quorbel-library-bench-songs");
    root.deleteRecursively();
    root.createDirectory();

    const auto project = fixtureProject ((int) state.range (0));
    std::unique_ptr<QuorbelProcessor> processor (
        static_cast<QuorbelProcessor*> (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_VST3).release()));
    processor->setLoadedSong (project.song, {});
    processor->meta = project.meta;

    ShownChart window;
    window.chart = ChartProject::chartOf (project, OstrelChart::chordChart);
    SongKeeper keeper (*processor, window, {}, root);

    for (auto _ : state)
        if (! keeper.keepNow())
            state.SkipWithError ("the song was not kept");

    state.counters["song_KB"] = (double) SongStore::folderOf (processor->songId, root).getChildFile ("song.quorbel").getSize() / 1024.0;
    root.deleteRecursively();
}

} // namespace

BENCHMARK (ExportPack)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (KeepNow)->Arg (200)->Unit (benchmark::kMillisecond);
