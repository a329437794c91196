// The window's costs: writing and repainting the shown chart on a keystroke (a 200-bar, four-part song,
// each kind), on a rhythm grid click and on a palette click, painting the page at zoom 1 and 4 at two
// window sizes, building the window, and the playhead: its first placing after a rewrite and a page
// repaint per tick while playing.

#include "ChartPack.h"
#include "ChartRhythmEditor.h"
#include "PageView.h"
#include "QuorbelEditor.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <benchmark/benchmark.h>

namespace
{

std::unique_ptr<QuorbelProcessor> songProcessor()
{
    auto made = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<QuorbelProcessor> processor (static_cast<QuorbelProcessor*> (made.release()));
    processor->setLoadedSong (ChartPack::demoSong (200), {});
    return processor;
}

// A keystroke in a song field: the chart written again, then the window painted.
void Keystroke (benchmark::State& state)
{
    auto processor = songProcessor();
    QuorbelEditor editor (*processor);
    editor.selectType ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        editor.rebuild();
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    state.SetLabel (OstrelChart::typeShortName ((OstrelChart::Type) state.range (0)).toStdString());
}

// A click on a cell of bar 2's grid (on and off in turn): the notes stored, the chart written again and
// the window painted.
void GridClick (benchmark::State& state)
{
    auto processor = songProcessor();
    QuorbelEditor editor (*processor);
    editor.selectType ((int) state.range (0));
    editor.barPicked (2);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        editor.rhythmEditor->cellClicked (0, 1);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    state.SetLabel (OstrelChart::typeShortName ((OstrelChart::Type) state.range (0)).toStdString());
}

// A chord picked for bar 2 (two chords in turn): the override stored, the chart written again and the
// window painted.
void PaletteClick (benchmark::State& state)
{
    auto processor = songProcessor();
    QuorbelEditor editor (*processor);
    editor.selectType ((int) state.range (0));
    editor.barPicked (2);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    bool minor = false;

    for (auto _ : state)
    {
        minor = ! minor;
        editor.chordPicked ("F", minor ? "m7" : "");
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    state.SetLabel (OstrelChart::typeShortName ((OstrelChart::Type) state.range (0)).toStdString());
}

// The page view of a window of that size, painting page 2 of the chord chart at a zoom.
void PagePaint (benchmark::State& state)
{
    const int width = (int) state.range (0), height = (int) state.range (1);
    auto processor = songProcessor();
    QuorbelEditor editor (*processor);
    editor.setSize (width, height);
    auto& page = *editor.pageView;
    page.zoomAbout ((float) state.range (2), {});
    page.nextPage();
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
    }
    state.SetLabel (std::to_string (page.getWidth()) + "x" + std::to_string (page.getHeight()));
}

// The first playhead after the chart was written again: every page of the 200-bar MD score drawn once
// off screen for its bar boxes, then the bar's page shown. A keystroke while playing pays it again.
void FirstShowBeat (benchmark::State& state)
{
    auto processor = songProcessor();
    QuorbelEditor editor (*processor);
    editor.selectType (7);

    for (auto _ : state)
    {
        state.PauseTiming();
        editor.rebuild();
        state.ResumeTiming();
        editor.showBeat (4.0 * 150 + 1.0);
    }
    state.SetLabel (std::to_string (editor.pageView->pageBars.size()) + " pages");
}

// One 33 ms tick while playing at 104 BPM: the playhead moved and the page view painted again.
void PlayingRepaint (benchmark::State& state)
{
    auto processor = songProcessor();
    QuorbelEditor editor (*processor);
    editor.selectType ((int) state.range (0));
    auto& page = *editor.pageView;
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    double beat = 0.0;
    editor.showBeat (beat);

    for (auto _ : state)
    {
        beat += 0.033 * 104.0 / 60.0;
        editor.showBeat (beat);
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
    }
    state.SetLabel (OstrelChart::typeShortName ((OstrelChart::Type) state.range (0)).toStdString());
}

// The window built over a processor holding the song, and painted once.
void Construction (benchmark::State& state)
{
    auto processor = songProcessor();
    juce::Image image (juce::Image::ARGB, 1320, 880, true);

    for (auto _ : state)
    {
        QuorbelEditor editor (*processor);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
}

} // namespace

BENCHMARK (Keystroke)->DenseRange (0, 7)->Unit (benchmark::kMillisecond);
BENCHMARK (GridClick)->Arg (OstrelChart::drumChart)->Arg (OstrelChart::mdScore)->Unit (benchmark::kMillisecond);
BENCHMARK (PaletteClick)->Arg (OstrelChart::chordChart)->Arg (OstrelChart::drumChart)->Arg (OstrelChart::mdScore)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (PagePaint)->Args ({ 1320, 880, 1 })->Args ({ 1320, 880, 4 })->Args ({ 2600, 2000, 1 })->Args ({ 2600, 2000, 4 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (Construction)->Unit (benchmark::kMillisecond);
BENCHMARK (FirstShowBeat)->Unit (benchmark::kMillisecond);
BENCHMARK (PlayingRepaint)->Arg (1)->Arg (7)->Unit (benchmark::kMillisecond);
