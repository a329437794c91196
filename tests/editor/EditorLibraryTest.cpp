/*
 * Drives the editor window over a song library in a temporary home and checks what reaches the
 * disk, the status line and the alerts. LibraryWindow gives the window dialogs that take queued
 * answers, so a test must queue an answer before the step that asks for it. Clicks travel through
 * the message queue, so pumpMessages runs between a click and its check; exports and song files
 * run as jobs and need finishWork as well. Edits are saved once they have settled, which
 * waitForTheSave brings about by moving the window's clock. PageGate holds an export at a chosen
 * page so that it can be looked at or stopped half way.
 */
#include "ChartKinds.h"
#include "ChartPictures.h"
#include "ChartRhythmEditor.h"
#include "EditorFixtures.h"
#include "EditorLibrary.h"
#include "KeeperFixture.h"
#include "XErrors.h"

using editor_test::TemporaryHome;

namespace
{

// Dialogs answered in code: each one gets the next answer (none: cancelled) and is written down.
struct AnsweringDialogs : FileChoosing
{
    // Handed out from the front, one per dialog of either kind; an answer left over goes to
    // whatever dialog opens next.
    juce::Array<juce::File> answers;
    juce::StringArray asked;
    // The file offered by the latest save dialog. The open dialogs leave it alone, so it can date
    // from an earlier step.
    juce::File suggested;

    // Calls done before it returns, so the code that asked has already gone on when the dialog
    // call comes back. The title is noted first, which makes a cancelled dialog count as asked
    // too.
    void answer (const juce::String& title, Chosen done)
    {
        asked.add (title);
        juce::Array<juce::File> chosen;
        if (! answers.isEmpty())
            chosen.add (answers.removeAndReturn (0));
        done (chosen);
    }

    void openOne (const juce::String& title, const juce::String&, const juce::File&, Chosen done) override { answer (title, done); }
    void openSeveral (const juce::String& title, const juce::String&, const juce::File&, Chosen done) override { answer (title, done); }
    void save (const juce::String& title, const juce::String&, const juce::File& offered, Chosen done) override
    {
        suggested = offered;
        answer (title, done);
    }
    // By the time a caller could ask, done has already run, so there is no moment at which a
    // dialog is open.
    bool busy() const override { return false; }
};

// Holds an export at the step where the given number of pages are done until the test opens it; opened
// when it goes, so that nothing waits for it after a failed check.
struct PageGate
{
    // The event is manual-reset (true): once signalled it stays so, and the export passes whether
    // it reaches the gate before or after open().
    explicit PageGate (int pagesDone) : held (std::make_shared<juce::WaitableEvent> (true)), at (pagesDone) {}
    ~PageGate() { open(); }

    // The function keeps its own share of the event and a copy of the number instead of a pointer
    // to the gate, so an export that is still waiting never touches a gate that has gone.
    EditorJob::Gate gate() const
    {
        return [held = held, at = at] (int done, int)
        {
            // PageGate (2) lets steps 0 and 1 through and holds step 2, when two pages are done
            // and the third is next. The wait has no time limit (-1), so only open() ends it.
            if (done == at)
                held->wait (-1);
        };
    }
    // Signalling twice does no harm: a test opens the gate itself and the destructor does it
    // again.
    void open() const { held->signal(); }

    std::shared_ptr<juce::WaitableEvent> held;
    int at;
};

// The window of the app over a library under a temporary HOME, with its dialogs answered in code.
struct LibraryWindow
{
    // Declared before the window because members are built in this order and destroyed in reverse:
    // HOME points to the temporary folder before the window exists and until it has gone.
    TemporaryHome home;
    Window window;
    // Both pointers are borrowed. The constructor hands the objects to the window, so they are
    // good only while the window keeps them.
    AnsweringDialogs* dialogs = nullptr;
    EditorLibrary* library = nullptr;
    juce::StringArray alerts, questions;
    // The answer to each question of askBox: true runs its yes at once, false drops it, as a user
    // who declines would.
    bool replace = false;

    // The chooser and both boxes are in place before setSongs gives the library to the window, so
    // nothing that happens on the handover can open a real dialog. The boxes capture this, so a
    // LibraryWindow must stay where it was built.
    explicit LibraryWindow (const OstrelChart::Song* shown = nullptr) : window (true, shown)
    {
        auto answering = std::make_unique<AnsweringDialogs>();
        // Taken before the move, which leaves the unique_ptr empty.
        dialogs = answering.get();
        window->setChooser (std::move (answering));
        auto made = std::make_unique<EditorLibrary> (*window);
        library = made.get();
        library->alertBox = [this] (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)
        {
            alerts.add (title + " / " + message);
        };
        library->askBox = [this] (const juce::String& title, const juce::String&, std::function<void()> yes)
        {
            questions.add (title);
            if (replace)
                yes();
        };
        window->setSongs (std::move (made));
    }

    juce::String status() const { return window.editor->statusLabel.getText(); }
    // Empty while the shown song has no place in the library, as after + NEW or after its
    // deletion.
    juce::String id() const { return window.processor->songId; }

    // The message loop runs until the export or song file under way has ended and said so.
    void finishWork()
    {
        // Delivers a click that has only been posted, so that the work has begun before working()
        // is asked. Without it the loop could find the library idle and end at once.
        pumpMessages();
        // 6000 rounds of 10 ms are about a minute; a job that hangs then fails the check below
        // instead of holding up the whole run.
        for (int i = 0; i < 6000 && library->working().isNotEmpty(); ++i)
            pumpMessages (10);
        EXPECT_EQ (library->working(), "");
    }

    void waitForTheSave()
    {
        // The window's clock is moved by hand, so nothing really waits. The tick called next is
        // what notices that the edits have settled and saves them.
        window.time.advance (700);
        window->timerCallback();
    }
};

} // namespace

// One song goes through opening, exporting, sharing and deleting, and each step builds on the one
// before. The id noted after the first save is what the later steps are held against.
TEST (EditorLibrary, ANewUsersRoundTrip)
{
    LibraryWindow w;
    const auto documents = w.home / "Documents";
    documents.createDirectory();
    // The song itself is named x, so the title Band checked below can only come from the file
    // name.
    const auto midi = editor_test::midiFile (w.home / "Band.mid", fourPartSong (8, 92.0, "x"));

    // OPEN MIDI: the song shows, and lands in the library once the edits have settled.
    w.dialogs->answers.add (midi);
    w.window->openMidiButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (w.dialogs->asked, juce::StringArray ("Open a MIDI file"));
    EXPECT_EQ (w.window.processor->meta.title, "Band");
    // Opening alone adds no row; the song is in the library only after the wait that follows.
    EXPECT_TRUE (w.library->rows().isEmpty());
    w.waitForTheSave();
    ASSERT_EQ (w.library->rows().size(), 1);
    const auto band = w.id();

    // SONGS lists it; + NEW gives an empty page and closes the sheet.
    w.window->songsButton.triggerClick();
    pumpMessages();
    ASSERT_NE (w.library->songsSheet, nullptr);
    EXPECT_EQ (w.library->songsSheet->getBounds(), w.window->getLocalBounds());
    // The number of songs follows the separator. With an empty library the title is SONGS alone,
    // as the check after the deletion shows.
    EXPECT_EQ (w.library->songsSheet->title(), "SONGS " + juce::String::fromUTF8 ("\xc2\xb7") + " 1");
    w.library->songsSheet->newButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (w.library->songsSheet, nullptr);
    EXPECT_EQ (w.id(), "");
    EXPECT_FALSE (ChartKinds::hasNotes (w.window.processor->currentSong()));
    // The empty page is not in the library, yet SONG › is enabled: from outside it leads in.
    EXPECT_TRUE (w.window->nextSongButton.isEnabled());

    // SONG › opens it back with its settings.
    w.window->nextSongButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (w.id(), band);
    EXPECT_EQ (w.window.processor->meta.title, "Band");

    // The exports land where the dialogs were answered, offered in Documents under the rule's names.
    w.dialogs->answers.add (documents.getChildFile ("Band - CHART PACK.pdf"));
    w.window->exportPackButton.triggerClick();
    w.finishWork();
    EXPECT_EQ (w.dialogs->suggested, documents.getChildFile ("Band - CHART PACK.pdf"));
    EXPECT_TRUE (w.status().startsWith ("WROTE ")) << w.status();
    EXPECT_TRUE (documents.getChildFile ("Band - CHART PACK.pdf").existsAsFile());

    // Answered without an extension, and under another name than the one offered: the file written
    // is Band chords.pdf.
    w.dialogs->answers.add (documents.getChildFile ("Band chords"));
    w.window->exportPdfButton.triggerClick();
    w.finishWork();
    EXPECT_EQ (w.dialogs->suggested, documents.getChildFile ("Band - CHORDS.pdf"));
    EXPECT_EQ (w.status(), ChartExports::wroteText (1, ChartRenderer::pageCount (w.window->shownChart)));
    EXPECT_TRUE (documents.getChildFile ("Band chords.pdf").existsAsFile());

    w.dialogs->answers.add (documents.getChildFile ("Band - CHORDS.png"));
    w.window->pictureButton.triggerClick();
    w.finishWork();
    // The notice names the file as it was written, in its own case.
    EXPECT_EQ (w.status(), "SAVED THE PICTURE - Band - CHORDS.png");

    // SHARE writes a song file that opens again as the same song.
    w.window->songsButton.triggerClick();
    pumpMessages();
    w.dialogs->answers.add (documents.getChildFile ("Band.quorbel"));
    w.library->songsSheet->shareButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (w.dialogs->suggested, documents.getChildFile ("Band.quorbel"));
    // This notice sets the file name in capitals, unlike the picture's.
    EXPECT_EQ (w.status(), "SHARED AS BAND.QUORBEL");
    w.library->songsSheet->closeButton.triggerClick();
    pumpMessages();

    // The song is still in the library when its own file comes in. The id stays the same and no
    // second row is added, or the single deletion below would not leave the title at SONGS.
    w.library->openFile (documents.getChildFile ("Band.quorbel"));
    w.finishWork();
    EXPECT_EQ (w.status(), "OPENED BAND.QUORBEL");
    EXPECT_EQ (w.id(), band);

    // Delete asks in the row, then removes the song; the shown song goes with it.
    w.window->songsButton.triggerClick();
    pumpMessages();
    auto& sheet = *w.library->songsSheet;
    sheet.rowView (0)->trashButton->triggerClick();
    pumpMessages();
    EXPECT_TRUE (SongStore::folderOf (band).isDirectory());
    // The sheet and its row are looked up again, so that no reference is relied on across the
    // messages just delivered. The first click has removed nothing yet.
    w.library->songsSheet->rowView (0)->deleteButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE (SongStore::folderOf (band).exists());
    EXPECT_EQ (w.library->songsSheet->title(), "SONGS");
    EXPECT_EQ (w.id(), "");
    EXPECT_FALSE (w.window->prevSongButton.isEnabled() || w.window->nextSongButton.isEnabled());
}

// Makes several kinds of edits, has them saved, leaves through + NEW and comes back, so that the
// values checked were read from the library and are not left over in the editor.
TEST (EditorLibrary, CorrectionsComeBackWithTheSong)
{
    LibraryWindow w;
    const auto midi = editor_test::midiFile (w.home / "Band.mid", fourPartSong (8, 92.0, "x"));
    w.dialogs->answers.add (midi);
    w.window->openMidiButton.triggerClick();
    pumpMessages();
    auto& editor = *w.window.editor;

    editor.selectType (OstrelChart::chordChart);
    editor.barPicked (3);
    // Picked before the chart is moved, and the last checks rely on that order: F goes up a half
    // step with everything else and comes back as Gb.
    editor.chordPicked ("F", "m7");
    editor.transposeTo (1);
    editor.barPicked (5);
    // The change covers bar 5 alone: the saved meters hold 7/8 at bar 5 and 4/4 again at bar 6.
    editor.meterChosen ("7/8", true);
    editor.hornChosen ("bb");
    editor.selectType (OstrelChart::drumChart);
    editor.barPicked (2);
    editor.rhythmEditor->cellClicked (0, 1);
    // Edits are filed by chart type and then by bar. If the click had stored nothing this would be
    // an empty list, and comparing sizes after the return would prove nothing; hence the ASSERT.
    const auto drums = editor.metaCopy().edits[OstrelChart::drumChart][2];
    ASSERT_FALSE (drums.isEmpty());
    w.waitForTheSave();
    const auto band = w.id();

    w.window->songsButton.triggerClick();
    pumpMessages();
    w.library->songsSheet->newButton.triggerClick();
    pumpMessages();
    // The new page stands at no transposition, so the 1 found later was brought back by the song.
    EXPECT_EQ (editor.metaCopy().transpose, 0);

    w.window->nextSongButton.triggerClick();
    pumpMessages();
    ASSERT_EQ (w.id(), band);
    const auto meta = editor.metaCopy();
    EXPECT_EQ (meta.transpose, 1);
    EXPECT_EQ (meta.horn, "bb");
    EXPECT_EQ (meta.meters, (std::map<int, juce::String> { { 5, "7/8" }, { 6, "4/4" } }));
    // Asserted first, because at (2) throws when the bar has no edits.
    ASSERT_EQ (meta.editsFor (OstrelChart::drumChart).count (2), 1u);
    EXPECT_EQ (meta.editsFor (OstrelChart::drumChart).at (2).size(), drums.size());

    // The chord picked in C major moved with the chart a half step up, into D flat major.
    editor.selectType (OstrelChart::chordChart);
    // Bars are indexed from 0, so index 2 is the bar picked as 3.
    const auto& bar = editor.shownChart.bars.getReference (2);
    ASSERT_EQ (bar.chords.size(), 1);
    EXPECT_EQ (bar.chords[0].root, "Gb");
    EXPECT_EQ (bar.chords[0].quality, "m7");
}

// No clock is moved here: the song given to the constructor has its row, its id and its file as
// soon as the window is set up.
TEST (EditorLibrary, ASongTheHostRestoredIsKeptWhenTheWindowOpens)
{
    const auto song = fourPartSong (4, 92.0, "Restored");
    LibraryWindow w (&song);
    ASSERT_EQ (w.library->rows().size(), 1);
    EXPECT_EQ (w.library->rows().getFirst().id, w.id());
    EXPECT_TRUE (SongStore::folderOf (w.id()).getChildFile ("song.quorbel").existsAsFile());
    // Nothing is left for a later tick to save.
    EXPECT_FALSE (w.library->keeper.keepPending);
}

// The two export buttons raise an alert each, while sharing answers in the status line. In all
// three the empty song is noticed before a dialog opens, so asked stays empty.
TEST (EditorLibrary, ExportsWithoutASongSayThereIsNothing)
{
    LibraryWindow w;
    w.window->pictureButton.triggerClick();
    w.window->exportPackButton.triggerClick();
    w.library->shareSong();
    pumpMessages();
    EXPECT_TRUE (w.dialogs->asked.isEmpty());
    EXPECT_EQ (w.alerts, juce::StringArray ({ "NOTHING TO EXPORT / Record a take or open a MIDI file first.",
                                              "NOTHING TO EXPORT / Record a take or open a MIDI file first." }));
    EXPECT_EQ (w.status(), "OPEN A SONG FIRST.");
}

// The answer set.txt becomes set.pdf, a file the dialog did not ask about, so the library puts its
// own question before it overwrites that one.
TEST (EditorLibrary, AFixedExtensionNamingAnotherFileAsksFirst)
{
    LibraryWindow w;
    w.library->openFile (editor_test::midiFile (w.home / "Band.mid", fourPartSong (4, 92.0, "x")));
    const auto earlier = w.home / "set.pdf";
    earlier.replaceWithText ("earlier");

    w.dialogs->answers.add (w.home / "set.txt");
    // The argument asks for the shown chart and not the pack, hence WROTE 1 CHART below. The call
    // is direct and the dialog answers inside it, so the question has been put when it returns and
    // nothing needs pumping.
    w.library->exportPdf (false);
    EXPECT_EQ (w.questions, juce::StringArray ("REPLACE SET.PDF?"));
    EXPECT_EQ (earlier.loadFileAsString(), "earlier");

    // The first answer was used up although the question was declined, so the second try needs one
    // of its own.
    w.replace = true;
    w.dialogs->answers.add (w.home / "set.txt");
    w.library->exportPdf (false);
    w.finishWork();
    EXPECT_TRUE (w.status().startsWith ("WROTE 1 CHART, ")) << w.status();
    EXPECT_NE (earlier.loadFileAsString(), "earlier");
}

TEST (EditorLibrary, APackIsWrittenWhileTheWindowAnswersAndEscapeLeavesNoFile)
{
    // The pack must have at least three pages, or the gate at two would never be reached and the
    // loop below would run out.
    const auto song = fourPartSong (200, 92.0, "Long");
    LibraryWindow w (&song);
    const auto pack = w.home / "Long - CHART PACK.pdf";
    // While it is being written the pack lies beside its target with .part added to the name. A
    // stopped export may leave neither of the two.
    const auto part = pack.getSiblingFile (pack.getFileName() + ".part");
    // Declared after the window, so it goes first: if an ASSERT ends the test early, the export is
    // let go before the window and its library are taken down.
    const PageGate gate (2);
    w.library->stepGate = gate.gate();

    w.dialogs->answers.add (pack);
    w.window->exportPackButton.triggerClick();

    // The window's own tick keeps running and shows the pages as they are written; the pack waits at
    // its third page.
    juce::String progress;
    // The export runs beside this loop, so the general notice or an earlier page may show on the
    // way. Page 3 is where it stays, as two pages are done when the gate holds it.
    for (int i = 0; i < 6000 && ! progress.startsWith ("PAGE 3 OF "); ++i)
    {
        pumpMessages (10);
        w.window->timerCallback();
        progress = w.status();
        ASSERT_TRUE (progress.startsWith ("PAGE ") || progress == "WRITING THE PACK   ESCAPE CANCELS") << progress;
    }
    EXPECT_TRUE (progress.endsWith ("   ESCAPE CANCELS")) << progress;

    // A second export waits its turn: no dialog is opened for it.
    w.window->exportPdfButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (w.status(), "STILL WORKING - ESCAPE CANCELS IT.");
    EXPECT_EQ (w.dialogs->asked, juce::StringArray ("Save the chart"));

    // Escape is taken and the state turns to STOPPING at once, though the export is still held and
    // has not heard of it.
    EXPECT_TRUE (w.window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (w.library->working(), "STOPPING");
    // Must come before finishWork, which would otherwise wait for a held export until its limit
    // and fail.
    gate.open();
    w.finishWork();
    EXPECT_EQ (w.status(), ChartExports::kExportStopped);
    EXPECT_FALSE (pack.exists());
    EXPECT_FALSE (part.exists());

    // Escape with nothing under way is left to the rest of the window.
    EXPECT_FALSE (w.window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST (EditorLibrary, EscapeReachesAPackFromTheAppsWindowWhenNoControlHasTheKeys)
{
    // After a file dialog closes the keys go to the app's window that holds this one, not to a control.
    const auto song = fourPartSong (200, 92.0, "Long");
    LibraryWindow w (&song);
    const auto pack = w.home / "Long - CHART PACK.pdf";
    const auto part = pack.getSiblingFile (pack.getFileName() + ".part");

    // Made before the holder gets its native window and gone only after it, so it covers that
    // window's whole life.
    const editor_test::XErrorsPassedOver xErrors;
    const PageGate gate (1);
    w.library->stepGate = gate.gate();
    // The holder only links to the editor, which still belongs to w.window.
    juce::Component holder;
    holder.setSize (w.window->getWidth(), w.window->getHeight());
    holder.addAndMakeVisible (*w.window);
    // Gives the holder a native window, and with it the peer that the key press is sent through.
    holder.addToDesktop (0);
    holder.setVisible (true);
    ASSERT_NE (holder.getPeer(), nullptr);

    w.dialogs->answers.add (pack);
    w.window->exportPackButton.triggerClick();
    for (int i = 0; i < 6000 && ! w.status().startsWith ("PAGE "); ++i)
    {
        pumpMessages (10);
        w.window->timerCallback();
    }
    ASSERT_TRUE (w.status().startsWith ("PAGE ")) << w.status();

    // With nothing focused, JUCE offers the key to the peer's own component and its parents, not
    // to its children. The editor is a child of the holder, so its own keyPressed would not be
    // tried in the ordinary way.
    juce::Component::unfocusAllComponents();
    EXPECT_TRUE (holder.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    gate.open();
    w.finishWork();
    EXPECT_EQ (w.status(), ChartExports::kExportStopped);
    EXPECT_FALSE (pack.exists());
    EXPECT_FALSE (part.exists());

    // Unlinks the editor, which outlives the holder, and takes the native window down while the X
    // error guard is still in place.
    holder.removeChildComponent (w.window.editor.get());
    holder.removeFromDesktop();
}

TEST (EditorLibrary, ASongFileIsReadOffTheMessageThreadAndEscapeKeepsTheShownSong)
{
    LibraryWindow w;
    const auto file = w.home / "Green.quorbel";
    ChartProject::Project green;
    green.song = fourPartSong (8, 92.0, "Green");
    green.meta.title = "Green";
    ASSERT_TRUE (file.replaceWithText (ChartProject::toJson (green, "1.9.1")));
    // A MIDI file is read within the call, so its title can be checked at once; the song file
    // below goes to a job.
    w.library->openFile (editor_test::midiFile (w.home / "Band.mid", fourPartSong (4, 92.0, "Band")));
    ASSERT_EQ (w.window.processor->meta.title, "Band");

    // Stopped before its reading came back: the shown song stays.
    w.library->openFile (file);
    // No message is delivered between openFile and stopWorking, so the song cannot have reached
    // the window even if the reading is already finished. The result does not hang on timing.
    EXPECT_EQ (w.library->working(), "OPENING GREEN.QUORBEL   ESCAPE CANCELS");
    EXPECT_TRUE (w.library->stopWorking());
    w.finishWork();
    EXPECT_EQ (w.status(), "STOPPED OPENING GREEN.QUORBEL");
    EXPECT_EQ (w.window.processor->meta.title, "Band");

    // The same file again: a stop leaves nothing behind that keeps the next job from starting.
    w.library->openFile (file);
    w.finishWork();
    EXPECT_EQ (w.status(), "OPENED GREEN.QUORBEL");
    EXPECT_EQ (w.window.processor->meta.title, "Green");

    // A file that is not a song file says so, read on the job as well.
    const auto bad = w.home / "bad.quorbel";
    ASSERT_TRUE (bad.replaceWithText ("not json"));
    w.library->openFile (bad);
    w.finishWork();
    // Exactly one alert: neither the stopped opening nor the good file raised any.
    ASSERT_EQ (w.alerts.size(), 1);
    EXPECT_TRUE (w.alerts[0].startsWith ("COULD NOT OPEN THAT FILE / ")) << w.alerts[0];
    EXPECT_EQ (w.window.processor->meta.title, "Green");
}

namespace
{

// Whether a song of the library holds exactly these notes, by pitch in order.
bool keptWithPitches (const juce::Array<int>& pitches)
{
    // Reads each song back from its file and not from its row, so a match proves that the notes
    // reached the disk.
    for (const auto& row : SongStore::list())
    {
        ChartProject::Project project;
        juce::String message;
        // A song that cannot be read is passed over and the search goes on.
        if (! ChartProject::fromFile (row.folder.getChildFile ("song.quorbel"), project, message))
            continue;
        juce::Array<int> found;
        // Gathered track by track, so the pitches must match in number and order: a song with 60,
        // 64, 67 and one more note is no match.
        for (const auto& part : project.song.tracks)
            for (const auto& note : part.notes)
                found.add (note.pitch);
        if (found == pitches)
            return true;
    }
    return false;
}

} // namespace

// Each case breaks off a take by bringing in another song along one path. Afterwards the take must
// be in the library, the click and the recording must be off, and the new song must be shown and
// play.
TEST (EditorLibrary, EveryPathThatReplacesTheSongKeepsAPlayInTake)
{
    using editor_test::noteOff;
    using editor_test::noteOn;
    using editor_test::renderFrom;

    struct Case
    {
        const char* path;
        // The second argument is the id of the older song in the library, which only the SONGS row
        // needs.
        std::function<void (LibraryWindow&, const juce::String& older)> replace;
        const char* shown;   // the chart title afterwards
    };
    const Case cases[] = {
        { "a SONGS row",
          [] (LibraryWindow& w, const juce::String& older)
          {
              w.window->songsButton.triggerClick();
              pumpMessages();
              // Called with the id directly, in place of a click on the row.
              w.library->songsSheet->onOpen (older);
              pumpMessages();
          },
          "Older" },
        { "SONG ›",
          [] (LibraryWindow& w, const juce::String&)
          {
              w.window->nextSongButton.triggerClick();
              pumpMessages();
          },
          "Newer" },
        { "OPEN MIDI",
          [] (LibraryWindow& w, const juce::String&)
          {
              w.dialogs->answers.add (w.home / "Other.mid");
              w.window->openMidiButton.triggerClick();
              pumpMessages();
          },
          "Other" },
        { "a dropped MIDI file",
          [] (LibraryWindow& w, const juce::String&) { w.window->filesDropped ({ (w.home / "Other.mid").getFullPathName() }, 10, 10); },
          "Other" },
        { "a song file",
          [] (LibraryWindow& w, const juce::String&)
          {
              w.dialogs->answers.add (w.home / "Shared.quorbel");
              w.window->openMidiButton.triggerClick();
              // The same button as for MIDI, but a song file is read on a job, so pumping once is
              // not enough.
              w.finishWork();
          },
          "Shared" },
        { "BUILD CHARTS of a heard song",
          [] (LibraryWindow& w, const juce::String&)
          {
              auto heard = fourPartSong (4, 120.0, "Heard");
              heard.heard = true;
              ChartTake take;
              // Steps of 0.5 go with the tempo of 120 above: 60 / 120 = 0.5.
              take.times = { 0.0, 0.5, 1.0, 1.5, 2.0 };
              w.window->useHeard (heard, take);
          },
          "Heard" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // A new home for each case, so that a take kept in one cannot satisfy the search in the
        // next.
        LibraryWindow w;
        auto& p = *w.window.processor;
        editor_test::midiFile (w.home / "Other.mid", fourPartSong (4, 100.0, "x"));
        ChartProject::Project shared;
        shared.song = fourPartSong (4, 100.0, "Shared");
        shared.meta.title = "Shared";
        (w.home / "Shared.quorbel").replaceWithText (ChartProject::toJson (shared, SongKeeper::kAppVersion));

        // Two songs kept; the older one shown.
        for (const auto* name : { "Older", "Newer" })
        {
            // Each song is saved before the next is opened, which makes Newer the newest.
            w.library->openFile (editor_test::midiFile (w.home / (juce::String (name) + ".mid"), fourPartSong (4, 92.0, "x")));
            w.waitForTheSave();
        }
        // The loop ends on Newer, so one step along gives Older, with Newer left behind the other
        // arrow.
        w.window->nextSongButton.triggerClick();
        pumpMessages();
        const auto older = w.id();
        ASSERT_EQ (w.window->metaCopy().title, "Older");
        ASSERT_TRUE (w.window->prevSongButton.isEnabled());

        // GO: the take has no library row yet, so SONG › leads into the library at its newest song.
        w.window->playInChosen (1, "300", PlayInSynth::keys, 0);
        EXPECT_FALSE (w.window->prevSongButton.isEnabled());
        EXPECT_TRUE (w.window->nextSongButton.isEnabled());

        // The count-in of a bar at 300 BPM, then three notes, the last still held.
        renderFrom (p, 70);
        // The notes must fall after the count-in. At 300 BPM a bar of four beats takes 4 * 60 /
        // 300 = 0.8 seconds, which keeps the rendering short.
        ASSERT_GE (p.synth.beatNow.load(), 0.0);
        for (const int pitch : { 60, 64, 67 })
        {
            renderFrom (p, 2, noteOn (pitch));
            // 67 gets no note-off, so the take ends with a key down and must keep that note all
            // the same.
            if (pitch != 67)
                renderFrom (p, 2, noteOff (pitch));
        }

        c.replace (w, older);

        // The clock has not been moved since the take began: it is kept by the replacement itself
        // and not by a later timed save.
        EXPECT_TRUE (keptWithPitches ({ 60, 64, 67 }));
        EXPECT_FALSE (p.synth.clickOn.load());
        EXPECT_FALSE (p.capture.armed.load());
        // One tick brings the button's text up to date before it is read.
        w.window->timerCallback();
        EXPECT_EQ (w.window->recordButton.getButtonText(), "PLAY IN");
        EXPECT_EQ (w.window->metaCopy().title, c.shown);

        // PLAY plays the song that came in.
        w.window->togglePlay();
        // The player moves on with the audio rendered here; a beat above 1 shows that it really
        // runs.
        renderFrom (p, 100);
        EXPECT_TRUE (p.player.playing.load());
        EXPECT_GT (p.player.currentBeat.load(), 1.0);
    }
}
