#pragma once

// A songs library under a temporary HOME, a real processor made the way the wrappers make it, a clock
// the test moves, and a window that rebuilds its chart the way the editor does and writes down what
// the keeper asked of it.

#include "ChartOverrides.h"
#include "ChartPack.h"
#include "SongKeeper.h"
#include "SongsSheet.h"

#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace editor_test
{

// HOME pointed at a fresh folder for the test's life, so SongStore::root() lies inside it.
struct TemporaryHome
{
    juce::File folder;
    juce::String previous;

    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("quorbel-editor-test-" + juce::String ((int) ::getpid()), "", false)),
          previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        ::setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }
};

struct TestWindow : SongKeeper::Window
{
    QuorbelProcessor& processor;
    SongKeeper* keeper = nullptr;

    OstrelChart::Chart chart;
    int kind = OstrelChart::chordChart;
    std::map<OstrelChart::Type, int> choice;
    int page = 3;
    int selectedBar = 7;
    juce::StringArray notices, alerts;
    bool previousEnabled = false, nextEnabled = false;
    bool sheetOpen = false;
    SongsSheet* songsSheet = nullptr;   // a real sheet that is handed the rows, when set
    juce::Array<SongStore::Row> sheet;
    juce::String sheetId;
    bool sheetHasSong = false;
    int songChanges = 0;

    explicit TestWindow (QuorbelProcessor& p) : processor (p) {}

    const OstrelChart::Chart& shownChart() const override { return chart; }
    int shownKind() const override { return kind; }
    std::map<OstrelChart::Type, int> partChoice() const override { return choice; }
    void setPartChoice (const std::map<OstrelChart::Type, int>& c) override { choice = c; }
    void loadFields() override {}
    void selectType (int k) override { kind = k; rebuild(); }
    void clearSelection() override { selectedBar = -1; }
    void resetPage() override { selectedBar = -1; page = 0; }
    void songChanged() override { ++songChanges; }

    void rebuild() override
    {
        chart = ChartProject::chartOf (keeper->currentProject(), (OstrelChart::Type) kind);
        keeper->afterRebuild();
    }

    void notify (const juce::String& text) override { notices.add (text); }
    void alert (const juce::String& title, const juce::String& message) override { alerts.add (title + ": " + message); }
    void songButtons (bool previous, bool next) override { previousEnabled = previous; nextEnabled = next; }

    void sheetRows (const juce::Array<SongStore::Row>& r, const juce::String& id, bool hasSong) override
    {
        if (songsSheet != nullptr)
            songsSheet->setRows (r, id, hasSong);
        if (! sheetOpen)
            return;
        sheet = r;
        sheetId = id;
        sheetHasSong = hasSong;
    }
};

// One editor's worth of library paths over a real processor, with the clock in the test's hands.
struct Editor
{
    std::unique_ptr<QuorbelProcessor> processor;
    TestWindow window;
    juce::uint32 counter = 5000;
    juce::int64 wall = 1700000000000;
    SongKeeper keeper;

    explicit Editor (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3,
                     const juce::File& root = SongStore::root())
        : processor (makeProcessor (wrapper)),
          window (*processor),
          keeper (*processor, window, SongKeeper::Clock { [this] { return counter; }, [this] { return wall; } }, root)
    {
        window.keeper = &keeper;
    }

    // Shows a song as a file opened into the processor, then rebuilds as the editor would.
    void show (const OstrelChart::Song& song, const ChartTake& take = {})
    {
        processor->setLoadedSong (song, take);
        window.rebuild();
    }

    // Notes played into the take recorder.
    void play (int notes)
    {
        juce::Array<ChartCapture::CapturedNote> taken;
        for (int i = 0; i < notes; ++i)
            taken.add ({ 60 + i % 12, 100, 0, (double) i, 0.9 });
        processor->capture.replaceTake (taken, { { 0, "KEYS" } }, 120.0, 4, 4);
    }

    juce::String id() const { return processor->songId; }
    juce::File folder() const { return SongStore::folderOf (id()); }
};

// A short song with notes and the given title.
inline OstrelChart::Song songCalled (const juce::String& title, int bars = 4)
{
    auto song = ChartPack::demoSong (bars);
    song.title = title;
    return song;
}

inline juce::File midiFile (const juce::File& where, const OstrelChart::Song& song)
{
    const auto bytes = ChartPack::midiFileOf (song);
    where.replaceWithData (bytes.getData(), bytes.getSize());
    return where;
}

} // namespace editor_test
