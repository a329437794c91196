// The editor's library work on the 200- and 400-bar, four-part fixture songs: writing the pack as
// EXPORT THE PACK does once its dialog is answered (every chart written and every page drawn and handed
// to the PDF writer, on the calling thread; "peak_MB" the process's peak resident memory, read cleanly
// when run alone with --benchmark_filter=ExportPack/), EXPORT THE PACK in the app's window, where that
// work runs off the message thread ("longest_stall_ms": the longest the message thread spent on one
// message while the pack was written), and keepNow, the library save of the shown song (song file, row;
// the chart is already built). The library lies in a scratch folder.

#include "BenchSupport.h"
#include "ChartExports.h"
#include "ChartOverrides.h"
#include "ChartPack.h"
#include "ChartPictures.h"
#include "EditorLibrary.h"
#include "QuorbelEditor.h"
#include "SongKeeper.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <benchmark/benchmark.h>

namespace juce
{
// JUCE's own one-message dispatch of the message thread (Linux): false when nothing was waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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

// A save dialog answered at once with one file.
struct AnsweredSave : FileChoosing
{
    explicit AnsweredSave (juce::File answer) : file (std::move (answer)) {}

    void openOne (const juce::String&, const juce::String&, const juce::File&, Chosen done) override { done ({}); }
    void openSeveral (const juce::String&, const juce::String&, const juce::File&, Chosen done) override { done ({}); }
    void save (const juce::String&, const juce::String&, const juce::File&, Chosen done) override { done ({ file }); }
    bool busy() const override { return false; }

    juce::File file;
};

void ExportPackInTheWindow (benchmark::State& state)
{
    const auto pdf = BenchSupport::scratch ("quorbel-library-bench-window.pdf");
    const auto root = BenchSupport::scratch ("quorbel-library-bench-window-songs");
    root.createDirectory();

    std::unique_ptr<QuorbelProcessor> processor (
        static_cast<QuorbelProcessor*> (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone).release()));
    processor->setLoadedSong (ChartPack::demoSong ((int) state.range (0)), {});
    QuorbelEditor editor (*processor);
    editor.setChooser (std::make_unique<AnsweredSave> (pdf));
    auto made = std::make_unique<EditorLibrary> (editor, root);
    auto* library = made.get();
    editor.setSongs (std::move (made));

    double longest = 0.0;
    juce::String status;

    for (auto _ : state)
    {
        pdf.deleteFile();
        juce::MessageManager::callAsync ([library] { library->exportPdf (true); });

        // Every message the thread handles is timed, from the button's to the report's.
        for (bool started = false;;)
        {
            const auto before = juce::Time::getMillisecondCounterHiRes();
            const bool handled = juce::dispatchNextMessageOnSystemQueue (true);
            if (handled)
                longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - before);

            const bool working = library->working().isNotEmpty();
            if (started && ! working)
                break;
            started = started || working;

            if (! handled)
                juce::Thread::sleep (1);
        }
        status = editor.statusLabel.getText();
    }

    if (! pdf.existsAsFile())
        state.SkipWithError ("the pack was not written");
    state.SetLabel (status.toStdString());
    state.counters["longest_stall_ms"] = longest;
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

BENCHMARK (ExportPack)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (ExportPackInTheWindow)->Arg (400)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (KeepNow)->Arg (200)->Unit (benchmark::kMillisecond);
