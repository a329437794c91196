#pragma once

// The window's songs library, song files and exports: the keeper of the shown song, the SONGS sheet,
// OPEN MIDI and drops, CLEAR, SAVE, the song steps, EXPORT PDF, EXPORT THE PACK, PICTURE and SHARE.
// The window owns one (QuorbelEditor::setSongs); it drives the window through its public members and
// owns the SONGS sheet while it is open.

#include "ChartExports.h"
#include "EditorJob.h"
#include "EditorSongs.h"
#include "SongKeeper.h"
#include "SongsSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuorbelEditor;

class EditorLibrary : public EditorSongs,
                      private SongKeeper::Window,
                      private juce::ComponentListener
{
public:
    explicit EditorLibrary (QuorbelEditor& window, juce::File libraryRoot = SongStore::root());
    ~EditorLibrary() override;

    void keepSong (bool now) override;
    void tick() override;
    void closing() override;
    juce::Array<SongStore::Row> rows() const override;
    bool keepBeforeReplacing() override;
    juce::File libraryRoot() const override;
    void openMidiFile() override;
    void openFile (const juce::File& file) override;
    void clear() override;
    void showSongs() override;
    void saveSong() override;
    void stepSong (int direction) override;
    bool useHeard (const OstrelChart::Song& song, const ChartTake& take) override;
    juce::String working() const override;
    bool stopWorking() override;

    // EXPORT PDF (false) and EXPORT THE PACK (true), PICTURE, and the SONGS sheet's SHARE and CLOSE.
    void exportPdf (bool all);
    void exportPicture();
    void shareSong();
    void closeSongs();

    // Message boxes: an alert with "OK", and a question whose yes runs the action. The system's own by
    // default; tests answer them in code.
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)> alertBox;
    std::function<void (const juce::String& title, const juce::String& message, std::function<void()> yes)> askBox;

    SongKeeper keeper;
    std::unique_ptr<SongsSheet> songsSheet;

    // Where each export or song file reading passes at every step; none but in tests, which hold the
    // work there.
    EditorJob::Gate stepGate;

private:
    const OstrelChart::Chart& shownChart() const override;
    int shownKind() const override;
    std::map<OstrelChart::Type, int> partChoice() const override;
    void setPartChoice (const std::map<OstrelChart::Type, int>& choice) override;
    void loadFields() override;
    void selectType (int kind) override;
    void clearSelection() override;
    void resetPage() override;
    void songChanged() override;
    void rebuild() override;
    void notify (const juce::String& text) override;
    void alert (const juce::String& title, const juce::String& message) override;
    void songButtons (bool previousEnabled, bool nextEnabled) override;
    void sheetRows (const juce::Array<SongStore::Row>& rows, const juce::String& currentId, bool songHasNotes) override;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    // A save dialog starting in the documents folder; its answer, with the extension fixed, goes to
    // write, after asking when the fixed name is another file that exists.
    void saveAs (const juce::String& title, const juce::String& pattern, const juce::String& name,
                 std::function<juce::File (const juce::File&)> fix, std::function<void (const juce::File&)> write);
    void report (const ChartExports::Outcome& outcome);

    // Exports and reading song files run one at a time on a job; true, with a notice, while one runs.
    bool stillWorking();
    void startJob (const juce::String& what, EditorJob::Work work);
    void exportJob (const juce::String& what, std::function<ChartExports::Outcome (EditorJob::Steps&)> write);
    // The chart fonts' glyphs, loaded ahead of the first export's pages.
    void loadGlyphsFrom (int face);

    QuorbelEditor& editor;
    std::unique_ptr<EditorJob> job;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorLibrary)
    JUCE_DECLARE_NON_COPYABLE (EditorLibrary)
};
