/*
 * Connects the window to the song keeper and runs its slow work, exports and the reading of song
 * files, as one EditorJob at a time. An export checks for notes, asks for a file through saveAs,
 * then goes through exportJob and startJob to the worker, and its outcome comes back to report on
 * the message thread. Dialog answers, posted messages and job endings can arrive late, so they
 * hold a weak reference and do nothing once the library is gone. The methods at the end pass
 * requests on to the editor, its page view and the open sheet.
 */
#include "EditorLibrary.h"

#include "ChartFonts.h"
#include "ChartKinds.h"
#include "ChartPictures.h"
#include "PageView.h"
#include "QuorbelEditor.h"

EditorLibrary::EditorLibrary (QuorbelEditor& window, juce::File libraryRoot)
    : alertBox ([] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
                {
                    juce::AlertWindow::showMessageBoxAsync (icon, title, message, "OK");
                }),
      askBox ([] (const juce::String& title, const juce::String& message, std::function<void()> yes)
              {
                  juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "REPLACE",
                                                      "CANCEL", nullptr,
                                                      juce::ModalCallbackFunction::create ([yes] (int answer)
                                                      {
                                                          // The box answers 0 for CANCEL or when it is
                                                          // dismissed, so only REPLACE goes on.
                                                          if (answer != 0)
                                                              yes();
                                                      }));
              }),
      keeper (window.processorRef, *this, SongKeeperClock { window.clock, [] { return juce::Time::currentTimeMillis(); } },
              std::move (libraryRoot)),
      editor (window)
{
    editor.addComponentListener (this);

    // The export buttons wait, disabled, until a library gives them their work.
    editor.exportPdfButton.onClick = [this] { exportPdf (false); };
    // The flag chooses the whole pack instead of the chart being shown.
    editor.exportPackButton.onClick = [this] { exportPdf (true); };
    editor.pictureButton.onClick = [this] { exportPicture(); };
    for (auto* button : { &editor.exportPdfButton, &editor.exportPackButton, &editor.pictureButton })
        button->setEnabled (true);

    keeper.listLibrary();
    loadGlyphsFrom (0);
}

// Loads one face in a posted message, which then posts the next, until kChartFaces is reached.
void EditorLibrary::loadGlyphsFrom (int face)
{
    // A face a message, so the window answers in between; an export started first loads the rest.
    if (face >= ChartRenderer::kChartFaces)
        return;

    juce::WeakReference<EditorLibrary> self (this);
    juce::MessageManager::callAsync ([self, face]
    {
        if (self == nullptr)
            return;
        ChartRenderer::loadChartGlyphs (face);
        self->loadGlyphsFrom (face + 1);
    });
}

EditorLibrary::~EditorLibrary()
{
    // The job goes first: its destructor waits for the worker, while the members and the editor
    // that the work may still use exist.
    job.reset();
    editor.removeComponentListener (this);
    songsSheet.reset();
}

//==============================================================================
void EditorLibrary::keepSong (bool now) { keeper.keepSong (now); }
void EditorLibrary::tick() { keeper.tick(); }
juce::Array<SongStore::Row> EditorLibrary::rows() const { return keeper.rows; }
bool EditorLibrary::keepBeforeReplacing() { return keeper.keepBeforeReplacing (false); }
juce::File EditorLibrary::libraryRoot() const { return keeper.libraryRoot(); }
void EditorLibrary::saveSong() { keeper.saveSong(); }
void EditorLibrary::clear() { keeper.clearPage(); }

void EditorLibrary::closing()
{
    // Waits for running work to end and takes the sheet down before the keeper hears that the
    // window closes. The job's own ending never runs after this.
    job.reset();
    songsSheet.reset();
    keeper.windowClosing();
}

void EditorLibrary::stepSong (int direction)
{
    if (direction < 0)
        keeper.previousSong();
    else
        keeper.nextSong();
}

// A song file is read on a job's thread, and the keeper opens the result on the message thread.
// Other files go straight to the keeper, without a job.
void EditorLibrary::openFile (const juce::File& file)
{
    // The extension is compared without regard to case, so "TUNE.QUORBEL" counts as a song file.
    if (! file.hasFileExtension ("quorbel"))
        return keeper.openMidiAt (file);

    if (stillWorking())
        return;

    juce::WeakReference<EditorLibrary> self (this);
    startJob ("OPENING " + file.getFileName().toUpperCase(), [self, file] (EditorJob::Steps&) -> EditorJob::Then
    {
        // A std::function must be copyable, and the shared pointer lets its copies share one
        // Reading. This work reports no steps, so the status line keeps the OPENING words and a
        // stop takes effect once the file has been read.
        auto reading = std::make_shared<const SongKeeper::Reading> (SongKeeper::readQuorbelFile (file));
        return [self, file, reading] (bool stopped)
        {
            if (self == nullptr)
                return;
            if (stopped)
                self->editor.notify ("STOPPED OPENING " + file.getFileName().toUpperCase());
            else
                self->keeper.openQuorbelFile (file, *reading);
        };
    });
}

void EditorLibrary::openMidiFile()
{
    if (editor.chooser == nullptr)
        return;

    juce::WeakReference<EditorLibrary> self (this);
    editor.chooser->openOne ("Open a MIDI file", "*.mid;*.midi;*.quorbel", startFolder (juce::File::userMusicDirectory),
                             [self] (const juce::Array<juce::File>& chosen)
                             {
                                 if (self != nullptr && ! chosen.isEmpty())
                                     self->openFile (chosen.getFirst());
                             });
}

//==============================================================================
bool EditorLibrary::useHeard (const OstrelChart::Song& song, const ChartTake& take)
{
    return keeper.useHeard (song, take);
}

// Builds the SONGS sheet over the window, fills it from the keeper and brings it to the front.
void EditorLibrary::showSongs()
{
    if (songsSheet != nullptr)
        return;

    // A pending change is kept first, so the rows read further down are taken after it.
    if (keeper.keepPending)
        keeper.keepNow();

    songsSheet = std::make_unique<SongsSheet>();
    auto& sheet = *songsSheet;
    // Closing first only hides the sheet, whose deletion waits for a later message. The id
    // therefore stays usable even if it belongs to the sheet.
    sheet.onOpen = [this] (const juce::String& id) { closeSongs(); keeper.openSong (id); };
    sheet.onDelete = [this] (const SongStore::Row& row) { keeper.deleteSong (row); };
    sheet.onNew = [this] { closeSongs(); keeper.blankPage (true); };
    // Clearing and starting new do the same work here.
    sheet.onClear = sheet.onNew;
    sheet.onSave = [this] { keeper.saveSong(); };
    sheet.onShare = [this] { shareSong(); };
    sheet.onClose = [this] { closeSongs(); };

    editor.addAndMakeVisible (sheet);
    sheet.setBounds (editor.getLocalBounds());
    juce::String id;
    {
        // The lock covers just the copy of the id and is released before the sheet is filled.
        const juce::ScopedLock sl (editor.processorRef.settingsLock);
        id = editor.processorRef.songId;
    }
    sheet.setRows (keeper.rows, id, ChartKinds::hasNotes (editor.processorRef.currentSong()));
    sheet.toFront (true);
}

void EditorLibrary::closeSongs()
{
    if (songsSheet == nullptr)
        return;

    // The sheet goes later: this may run inside one of its own callbacks.
    songsSheet->setVisible (false);
    juce::WeakReference<EditorLibrary> self (this);
    juce::MessageManager::callAsync ([self]
    {
        // Looked at again when the message arrives: the library or the sheet may have gone, and a
        // sheet that is visible is left alone.
        if (self == nullptr || self->songsSheet == nullptr || self->songsSheet->isVisible())
            return;
        self->songsSheet.reset();
        // The hidden sheet may have held the keyboard, so the window takes it back, but only while
        // it is on screen.
        if (self->editor.isShowing())
            self->editor.grabKeyboardFocus();
    });
}

void EditorLibrary::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The sheet covers the whole window and has to follow its size.
    if (songsSheet != nullptr)
        songsSheet->setBounds (editor.getLocalBounds());
}

//==============================================================================
void EditorLibrary::saveAs (const juce::String& title, const juce::String& pattern, const juce::String& name,
                            std::function<juce::File (const juce::File&)> fix, std::function<void (const juce::File&)> write)
{
    // Asks for a file, lets fix turn the choice into the one to be written, and calls write at
    // most once. The dialog answers later, so the callers' work continues inside write and not
    // after saveAs returns.
    if (editor.chooser == nullptr)
        return;

    juce::WeakReference<EditorLibrary> self (this);
    editor.chooser->save (title, pattern, startFolder (juce::File::userDocumentsDirectory).getChildFile (name),
                          [self, fix, write] (const juce::Array<juce::File>& chosen)
                          {
                              if (self == nullptr)
                                  return;

                              // The dialog took the keyboard; an open SONGS sheet gets it back for Escape.
                              if (self->songsSheet != nullptr && self->songsSheet->isShowing())
                                  self->songsSheet->grabKeyboardFocus();

                              if (chosen.isEmpty())
                                  return;

                              const auto target = fix (chosen.getFirst());
                              if (! ChartExports::asksBeforeWriting (chosen.getFirst(), target))
                                  return write (target);

                              // The dialog warned about the name typed, not the one with the extension fixed.
                              self->askBox ("REPLACE " + target.getFileName().toUpperCase() + "?",
                                            "A file of that name is already there. Writing replaces it.",
                                            [self, write, target]
                                            {
                                                // Checked a second time, since the window can close
                                                // while the question is open.
                                                if (self != nullptr)
                                                    write (target);
                                            });
                          });
}

// An outcome with an alert title gets a box; otherwise its status goes to the status line.
void EditorLibrary::report (const ChartExports::Outcome& outcome)
{
    if (outcome.alertTitle.isNotEmpty())
        alertBox (juce::MessageBoxIconType::NoIcon, outcome.alertTitle, outcome.alertText);
    else
        editor.notify (outcome.status);
}

// Also tells the user when it answers true, so callers simply return.
bool EditorLibrary::stillWorking()
{
    if (job == nullptr)
        return false;
    editor.notify ("STILL WORKING - ESCAPE CANCELS IT.");
    return true;
}

// Loads the glyphs, starts the job and moves the keyboard to the window, in that order. When
// another job is running, the new work is dropped.
void EditorLibrary::startJob (const juce::String& what, EditorJob::Work work)
{
    // A dialog answered while other work began waits for nothing: it is turned away.
    if (stillWorking())
        return;

    // The pages print the song's own texts too: their glyphs are loaded here, before another thread
    // draws them.
    const auto song = editor.processorRef.currentSong();
    const auto meta = editor.metaCopy();
    juce::StringArray texts { song.title, meta.title, meta.forWhom, meta.composer, meta.arranger, meta.producer,
                              meta.feel, meta.horn };
    for (const auto& part : song.tracks)
        texts.add (part.name);
    for (const auto& marker : song.markers)
        texts.add (marker.name);
    // Joined without separators, as it is the characters that matter here and not the words.
    const auto also = texts.joinIntoString ({});
    for (int face = 0; face < ChartRenderer::kChartFaces; ++face)
        ChartRenderer::loadChartGlyphs (face, also);

    juce::WeakReference<EditorLibrary> self (this);
    // The job's thread starts inside its constructor, so whatever the work needs must be ready by
    // this line. The ending destroys the job from within the job's own end(), which EditorJob
    // allows by calling a copy of the callback last.
    job = std::make_unique<EditorJob> (what, std::move (work), [self]
    {
        if (self != nullptr)
            self->job.reset();
    }, stepGate);

    // Escape goes to the window's keys, not to a field that had them.
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

// Writes on the worker's thread and reports on the message thread. The stopped flag is ignored
// because the outcome is reported either way.
void EditorLibrary::exportJob (const juce::String& what, std::function<ChartExports::Outcome (EditorJob::Steps&)> write)
{
    juce::WeakReference<EditorLibrary> self (this);
    startJob (what, [self, write] (EditorJob::Steps& steps) -> EditorJob::Then
    {
        const auto outcome = write (steps);
        return [self, outcome] (bool)
        {
            if (self != nullptr)
                self->report (outcome);
        };
    });
}

juce::String EditorLibrary::working() const
{
    return job != nullptr ? job->status() : juce::String();
}

// Only asks. The job stays in place until its ending has run, so stillWorking() keeps answering
// true until then. The result tells whether there was anything to stop.
bool EditorLibrary::stopWorking()
{
    if (job == nullptr)
        return false;
    job->stop();
    return true;
}

// Checks for notes and for running work before any dialog opens. startJob checks again, because
// other work may begin while the dialog is up.
void EditorLibrary::exportPdf (bool all)
{
    const auto song = editor.processorRef.currentSong();
    if (! ChartKinds::hasNotes (song))
        return report ({ false, {}, ChartExports::kNothingToExport, ChartExports::kNoSongYet });
    if (stillWorking())
        return;

    const auto title = editor.metaCopy().title;
    juce::WeakReference<EditorLibrary> self (this);
    saveAs ("Save the chart", "*.pdf", ChartExports::pdfName (title, all, editor.shownKind), ChartExports::pdfFile,
            [self, song, all] (const juce::File& file)
            {
                if (self == nullptr)
                    return;
                auto project = self->keeper.currentProject();
                project.song = song;
                const int kind = self->editor.shownKind;
                // The worker is given its own project, kind and file, so it does not read the
                // editor while the user goes on working.
                self->exportJob (all ? "WRITING THE PACK" : "WRITING THE CHART", [project, all, kind, file] (EditorJob::Steps& steps)
                {
                    // Each step feeds the page count in the status line, and the false that
                    // reached returns after Escape is how the writer learns to stop.
                    return ChartExports::writePdf (project, all, kind, file,
                                                   [&steps] (int done, int total) { return steps.reached (done, total); });
                });
            });
}

void EditorLibrary::exportPicture()
{
    const auto& chart = editor.shownChart;
    // A chart that carries a notice has no music to picture, so it is turned away like an empty
    // song.
    if (! ChartKinds::hasNotes (editor.processorRef.currentSong()) || chart.notice.isNotEmpty())
        return report ({ false, {}, ChartExports::kNothingToExport, ChartExports::kNoSongYet });
    if (stillWorking())
        return;

    const int pages = ChartRenderer::pageCount (chart);
    // Pages count from 0 and are held within the chart: page 5 of a 3-page chart becomes 2, and a
    // count of 0 gives page 0.
    const int page = juce::jlimit (0, juce::jmax (0, pages - 1), editor.pageView->page);
    juce::WeakReference<EditorLibrary> self (this);
    saveAs ("Save the picture", "*.png", ChartExports::pictureName (editor.metaCopy().title, editor.shownKind, page, pages),
            ChartExports::pictureFile,
            [self, chart, page] (const juce::File& file)
            {
                if (self != nullptr)
                    self->exportJob ("SAVING THE PICTURE", [chart, page, file] (EditorJob::Steps& steps)
                    {
                        return ChartExports::writePicture (chart, page, file,
                                                           [&steps] (int done, int total) { return steps.reached (done, total); });
                    });
            });
}

void EditorLibrary::shareSong()
{
    if (! ChartKinds::hasNotes (editor.processorRef.currentSong()))
        return editor.notify ("OPEN A SONG FIRST.");

    // Made before the dialog opens, so the file holds the song as it was when sharing was asked
    // for. The text is written without a job.
    const auto text = ChartProject::toJson (keeper.currentProject(), SongKeeper::kAppVersion);
    juce::WeakReference<EditorLibrary> self (this);
    saveAs ("Share the song as a QUORBEL file", "*.quorbel", ChartExports::shareName (editor.metaCopy().title),
            ChartExports::songFile,
            [self, text] (const juce::File& file)
            {
                if (self != nullptr)
                    self->report (ChartExports::writeSongFile (text, file));
            });
}

//==============================================================================
const OstrelChart::Chart& EditorLibrary::shownChart() const { return editor.shownChart; }
int EditorLibrary::shownKind() const { return editor.shownKind; }
std::map<OstrelChart::Type, int> EditorLibrary::partChoice() const { return editor.partChoice; }
void EditorLibrary::setPartChoice (const std::map<OstrelChart::Type, int>& choice) { editor.partChoice = choice; }
void EditorLibrary::loadFields() { editor.loadFields(); }
void EditorLibrary::songChanged() { editor.songChanged(); }
void EditorLibrary::rebuild() { editor.rebuild(); }
void EditorLibrary::notify (const juce::String& text) { editor.notify (text); }
// Both flags are ignored, since the editor works out its song buttons itself.
void EditorLibrary::songButtons (bool, bool) { editor.syncSongButtons(); }

// The keeper names a chart type, while the editor selects by position in kTypes, so the position
// is looked up. A type not in the table changes nothing.
void EditorLibrary::selectType (int kind)
{
    for (int i = 0; i < ChartKinds::kKinds; ++i)
        if (ChartKinds::kTypes[i] == kind)
            return editor.selectType (i);
}

// The picked bar is held by both the editor and the page view, and the two must change together,
// as in barPicked. No repaint is asked for here.
void EditorLibrary::clearSelection()
{
    editor.selectedBar = -1;
    editor.pageView->selectedBar = -1;
}

void EditorLibrary::resetPage()
{
    clearSelection();
    editor.pageView->page = 0;
    editor.pageView->scroll.y = 0.0f;
    // Comes last, so that the view settles on the new page and scroll position and not on the old
    // ones.
    editor.pageView->settle();
}

void EditorLibrary::alert (const juce::String& title, const juce::String& message)
{
    alertBox (juce::MessageBoxIconType::WarningIcon, title, message);
}

void EditorLibrary::sheetRows (const juce::Array<SongStore::Row>& shown, const juce::String& currentId, bool songHasNotes)
{
    // With no sheet open the rows are dropped, as showSongs reads the keeper's rows afresh when it
    // opens one.
    if (songsSheet != nullptr)
        songsSheet->setRows (shown, currentId, songHasNotes);
}
