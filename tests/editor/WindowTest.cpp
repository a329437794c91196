/*
 * Drives a QuorbelEditor through the Window fixture and checks what the window and its processor
 * hold afterwards. A typical test sets state on the processor, acts through the editor's own
 * handlers or a button click, pumps messages where the effect is posted, then reads the editor's
 * members. ListedSongs takes the place of the song library, so the calls the window makes on it
 * can be counted without touching a disk. The licence tests also run small shell scripts as the
 * opener, found through a PATH that is changed for the call and put back after it.
 */
#include "EditorFixtures.h"
#include "Licences.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

TEST (Window, OpensOnChordsAtItsSizeWithTheLimits)
{
    const auto song = fourPartSong();
    Window w (true, &song);
    EXPECT_EQ (w->getWidth(), 1320);
    EXPECT_EQ (w->getHeight(), 880);
    EXPECT_EQ (w->shownKind, OstrelChart::chordChart);
    // Pages count from 0 inside and from 1 in the label, so page 0 of a single page reads "1 / 1"
    // and neither page button has anywhere to go.
    EXPECT_EQ (w.page().page, 0);
    EXPECT_EQ (w->selectedBar, -1);
    EXPECT_EQ (w->pageLabel.getText(), "1 / 1");
    EXPECT_FALSE (w->prevPageButton.isEnabled());
    EXPECT_FALSE (w->nextPageButton.isEnabled());

    auto* limits = w->getConstrainer();
    EXPECT_EQ (limits->getMinimumWidth(), 1000);
    EXPECT_EQ (limits->getMinimumHeight(), 680);
    EXPECT_EQ (limits->getMaximumWidth(), 2600);
    EXPECT_EQ (limits->getMaximumHeight(), 2000);
}

// The bar hint ends in the full last letter of its text, never in an ellipsis: among the last eight inked
// columns of its box stands a stem as tall as a capital ("T", "M"), where an ellipsis has only dots on the
// baseline.
TEST (Window, TheBarHintIsWrittenWhole)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);
    for (const int kind : { 1, 3, 4, 5, 7 })
    {
        w->selectType (kind);
        // With hintY at 0 the scan below would read the top rows of the window instead of the
        // hint.
        ASSERT_GT (w->hintY, 0) << kind;
        // Scale 1 makes image pixels equal to the editor's coordinates, so hintY and the box from
        // 16 to 307 index the image directly.
        const auto image = w->createComponentSnapshot (w->getLocalBounds(), true, 1.0f);
        int inked = 0, tallest = 0;
        // Walks from the right edge of the box towards the left. Counting starts at the first
        // column with gold in it and then takes in blank columns too, so gaps between letters use
        // up the eight: with the last ink at x = 200, columns 200 down to 193 are measured.
        for (int x = 16 + 292; --x >= 16 && inked < 8;)
        {
            int height = 0;
            for (int y = w->hintY; y < w->hintY + 20; ++y)
                height += near (image.getPixelAt (x, y), skin::gold, 60) ? 1 : 0;
            if (height > 0 || inked > 0)
                ++inked;
            tallest = std::max (tallest, height);
        }
        EXPECT_GE (tallest, 9) << kind;
    }
}

TEST (Window, PlayNeedsAnOutputAndFollowIsThePlugInsOnly)
{
    struct Case { bool app; int outputs; bool play, follow; };
    const Case cases[] = { { true, 2, true, false }, { false, 2, true, true }, { false, 0, false, true } };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor (c.app ? juce::AudioProcessor::wrapperType_Standalone
                                              : juce::AudioProcessor::wrapperType_VST3);
        // The outputs are set before the editor is built, and the count is asserted first: had the
        // processor refused the layout, the visibility checks would be testing another case than
        // the one named.
        processor->setPlayConfigDetails (0, c.outputs, 44100.0, 512);
        ASSERT_EQ (processor->getTotalNumOutputChannels() >= 1, c.outputs > 0);

        QuorbelEditor editor (*processor);
        EXPECT_EQ (editor.playButton->isVisible(), c.play) << c.app << c.outputs;
        EXPECT_EQ (editor.followButton.isVisible(), c.follow) << c.app << c.outputs;
    }
}

TEST (Window, SpaceTogglesPlayOnlyInTheAppWithoutModifiersOrOverlay)
{
    const auto song = fourPartSong();
    struct Case { bool app; juce::ModifierKeys mods; bool overlay; bool handled; };
    const Case cases[] = {
        { true, {}, false, true },
        { false, {}, false, false },
        { true, juce::ModifierKeys::shiftModifier, false, false },
        { true, juce::ModifierKeys::ctrlModifier, false, false },
        { true, juce::ModifierKeys::altModifier, false, false },
        { true, {}, true, false },
    };

    for (const auto& c : cases)
    {
        Window w (c.app, &song);
        juce::Component sheet;
        // A bare child component laid over the whole editor is enough to hold Space back; it needs
        // no focus and no type of its own.
        if (c.overlay)
        {
            w->addAndMakeVisible (sheet);
            sheet.setBounds (w->getLocalBounds());
        }

        // The handler is called directly, so its return value is seen: false means the key is left
        // for others, such as the plug-in's host.
        const bool handled = w->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, c.mods, ' '));
        EXPECT_EQ (handled, c.handled) << c.app << " " << c.mods.getRawFlags() << " " << c.overlay;
        EXPECT_EQ (w.processor->player.playing.load(), c.handled);
        EXPECT_EQ (w->playButton->getButtonText(), c.handled ? "PAUSE" : "PLAY");
        EXPECT_FALSE (w->keyPressed (juce::KeyPress ('p')));

        // A second press pauses and keeps the beat to resume from. It carries no text character,
        // unlike the first, so Space must be known by its key code.
        if (c.handled)
        {
            w->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
            EXPECT_FALSE (w.processor->player.playing.load());
            EXPECT_TRUE (w->pausedBeat.has_value());
            EXPECT_EQ (w->playButton->getButtonText(), "PLAY");
        }
    }
}

TEST (Window, FollowStartsFromTheProcessorAndWritesItBack)
{
    Window w (false);
    EXPECT_TRUE (w->followButton.getToggleState());
    // triggerClick only posts the click, so the processor's flag changes once messages are pumped.
    w->followButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE (w.processor->follow.load());
}

SongStore::Row row (const juce::String& id)
{
    // Only the id is filled in, as the song buttons are judged by ids and their order alone.
    SongStore::Row r;
    r.id = id;
    return r;
}

TEST (Window, SongButtonsFromWhereTheSongSitsInTheLibrary)
{
    const juce::Array<SongStore::Row> none, three { row ("a"), row ("b"), row ("c") }, twice { row ("a"), row ("b"), row ("a") };
    struct Case { const juce::Array<SongStore::Row>* rows; const char* id; bool previous, next; };
    // A song that is not in a filled library can only go forward, and an empty library offers
    // neither way. With an id listed twice the last place counts: in a, b, a the song "a" sits at
    // index 2, so it has a previous song and no next; taking the first match would give the
    // opposite.
    const Case cases[] = {
        { &none, "", false, false },       { &none, "a", false, false },
        { &three, "", false, true },       { &three, "x", false, true },
        { &three, "a", false, true },      { &three, "b", true, true },
        { &three, "c", true, false },      { &twice, "a", true, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SongButtons::previousEnabled (*c.rows, c.id), c.previous) << c.rows->size() << c.id;
        EXPECT_EQ (SongButtons::nextEnabled (*c.rows, c.id), c.next) << c.rows->size() << c.id;
    }
}

// A library held in memory, as the window sees one through its interface.
struct ListedSongs final : EditorSongs
{
    juce::Array<SongStore::Row> listed;
    // Calls with now false and with now true are counted apart, so a test can tell an ordinary
    // keep from an immediate one.
    int keeps = 0, keepsNow = 0;
    // Counted where the test can read it after the window, which owns the library, is gone.
    std::shared_ptr<int> closings = std::make_shared<int> (0);
    // Files are only recorded, in the order they were handed over, so their contents never matter.
    juce::Array<juce::File> opened;

    void keepSong (bool now) override { ++(now ? keepsNow : keeps); }
    void tick() override {}
    void closing() override { ++*closings; }
    juce::Array<SongStore::Row> rows() const override { return listed; }
    void openMidiFile() override {}
    void openFile (const juce::File& file) override { opened.add (file); }
    void clear() override {}
    void showSongs() override {}
    void saveSong() override {}
    void stepSong (int) override {}
    bool useHeard (const OstrelChart::Song&, const ChartTake&) override { return false; }
};

TEST (Window, TheLibraryDrivesTheSongButtonsAndIsKeptAfterEveryEditButNotWhileRecording)
{
    const auto song = fourPartSong();
    Window w (true, &song);
    EXPECT_FALSE (w->prevSongButton.isEnabled());
    EXPECT_FALSE (w->nextSongButton.isEnabled());
    EXPECT_FALSE (w->saveButton.isEnabled());

    auto library = std::make_unique<ListedSongs>();
    // setSongs takes the library over, so this plain pointer is good only while the editor lives
    // and must not be used after the reset at the end.
    auto* songs = library.get();
    songs->listed = { row ("a"), row ("b") };
    {
        // songId is written under settingsLock, and the scope ends so that the lock is free again
        // before setSongs runs.
        const juce::ScopedLock sl (w.processor->settingsLock);
        w.processor->songId = "b";
    }
    w->setSongs (std::move (library));
    EXPECT_EQ (songs->keepsNow, 1);
    EXPECT_TRUE (w->prevSongButton.isEnabled());
    EXPECT_FALSE (w->nextSongButton.isEnabled());
    EXPECT_TRUE (w->saveButton.isEnabled());

    // The text editor tells its listeners through a posted message, so the keep is counted only
    // after pumping. It is an ordinary keep: keepsNow was for the library's arrival.
    w->fieldEditors[0]->setText ("Kept", true);
    pumpMessages();
    EXPECT_EQ (songs->keeps, 1);

    // The rebuild is the same work as after an edit, but with the capture armed the count must
    // stay at 1.
    w.processor->capture.arm (true);
    w->rebuild();
    EXPECT_EQ (songs->keeps, 1);
    w.processor->capture.arm (false);

    // The shared counter is copied out first, since songs dangles once the editor and its library
    // are gone.
    const auto closings = songs->closings;
    w.editor.reset();
    EXPECT_EQ (*closings, 1);
}

TEST (Window, AnEmptySongOrARecordingTakeIsNotKeptWhenTheLibraryArrives)
{
    // Each pass leaves a single reason not to keep: the first has no song and is not armed, the
    // second has a song and is armed.
    for (const bool recording : { false, true })
    {
        const auto song = fourPartSong();
        Window w (true, recording ? &song : nullptr);
        w.processor->capture.arm (recording);
        auto library = std::make_unique<ListedSongs>();
        auto* songs = library.get();
        w->setSongs (std::move (library));
        EXPECT_EQ (songs->keepsNow, 0) << recording;
        w.processor->capture.arm (false);
    }
}

TEST (Window, DropsHearAudioElseOpenTheFirstMidiOrSongFileUnlessASheetIsUp)
{
    Window w (true);
    // Interest goes by file names alone, as none of these paths need exist. One fitting name among
    // several is enough, case is ignored, and only the last extension counts, so a.wav.txt is
    // refused.
    EXPECT_TRUE (w->isInterestedInFileDrag ({ "/x/a.wav", "/x/b.MID" }));
    EXPECT_TRUE (w->isInterestedInFileDrag ({ "/x/song.quorbel" }));
    EXPECT_TRUE (w->isInterestedInFileDrag ({ "/x/notes.txt", "/x/take.AIFF" }));
    EXPECT_FALSE (w->isInterestedInFileDrag ({ "/x/notes.txt", "/x/a.wav.txt" }));

    // TemporaryFile only picks a free name, so the files have to be written before they can be
    // dropped as existing ones.
    juce::TemporaryFile audio (".wav"), midi (".mid"), song (".quorbel");
    for (auto* file : { &audio, &midi, &song })
        ASSERT_TRUE (file->getFile().replaceWithText ("x"));

    auto library = std::make_unique<ListedSongs>();
    auto* songs = library.get();
    w->setSongs (std::move (library));
    // The first path does not exist and is passed over, the song file is opened, and the MIDI file
    // after it is left alone: one drop opens one file.
    const juce::StringArray dropped { "/no/such.mid", song.getFile().getFullPathName(), midi.getFile().getFullPathName() };
    w->filesDropped (dropped, 10, 10);
    EXPECT_EQ (songs->opened, juce::Array<juce::File> ({ song.getFile() }));

    // An audio file among them is heard instead; while its sheet is up nothing else opens.
    w->filesDropped ({ midi.getFile().getFullPathName(), audio.getFile().getFullPathName() }, 10, 10);
    ASSERT_NE (w->audioSheet, nullptr);
    // The MIDI file dropped along with the audio gets no row.
    EXPECT_EQ (w->audioSheet->rows.size(), 1);
    EXPECT_EQ (w->audioSheet->getBounds(), w->getLocalBounds());
    w->filesDropped ({ midi.getFile().getFullPathName() }, 10, 10);
    EXPECT_EQ (songs->opened.size(), 1);
}

TEST (Window, LicencesAreLookedForBesideTheProgramAndAMissingOneIsSaid)
{
    // The path is worked out from the program's name alone: up from x86_64-linux to Contents, then
    // down into Resources.
    const auto program = juce::File ("/opt/q/QUORBEL.vst3/Contents/x86_64-linux/QUORBEL.so");
    EXPECT_EQ (Licences::noticesFor (program).getFullPathName(), "/opt/q/QUORBEL.vst3/Contents/Resources/THIRD-PARTY-NOTICES.txt");

    const auto folder = juce::File::createTempFile ("notices");
    ASSERT_TRUE (folder.createDirectory());

    // The opener is looked up in absolute folders only, and must be executable.
    const auto bin = folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    ASSERT_TRUE (bin.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\n"));
    // Written but not yet executable, the file is not taken as an opener, and an empty File is the
    // answer for none found.
    EXPECT_EQ (DesktopOpener::onPath ("xdg-open", bin.getFullPathName()), juce::File());
    ASSERT_TRUE (bin.getChildFile ("xdg-open").setExecutePermission (true));
    EXPECT_EQ (DesktopOpener::onPath ("xdg-open", "relative/bin:" + bin.getFullPathName()), bin.getChildFile ("xdg-open"));
    EXPECT_EQ (DesktopOpener::onPath ("xdg-open", "bin"), juce::File());
    folder.deleteRecursively();
}

// The sentence Licences::open gave for a file, once its opener has been waited for.
juce::String licenceFailure (const juce::File& notices)
{
    // Empty until the callback comes, which keeps no answer apart from success, whose sentence is
    // an empty string.
    std::optional<juce::String> said;
    Licences::open (notices, [&] (const juce::String& failure) { said = failure; });
    for (int i = 0; i < 1000 && ! said.has_value(); ++i)
        pumpMessages (10);
    return said.value_or ("(never answered)");
}

TEST (Window, TheLicenceOpenerIsCheckedAndReaped)
{
    const auto folder = juce::File::createTempFile ("openers");
    ASSERT_TRUE (folder.createDirectory());
    // A name a shell would act on: it must reach the opener as it stands.
    const auto notices = folder.getChildFile ("notes \"$(touch pwned)\" `id`.txt");
    ASSERT_TRUE (notices.replaceWithText ("licences"));
    const auto record = folder.getChildFile ("record");
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const auto where = " - IT IS " + notices.getFullPathName();

    // The cases go from no opener, through one that cannot start and one that exits with 3, to one
    // that works. Both scripts write their process id and argument count to the record, one folder
    // above their own. The "\x7f" stands in a literal of its own because the E of ELF would
    // otherwise be read as another hex digit.
    const struct
    {
        const char* name;
        const char* opener;   // the xdg-open put first on PATH; none when null
        juce::String said;
        bool ran;
    } cases[] = {
        { "missing", nullptr, "NO XDG-OPEN TO SHOW THE LICENCE NOTICE" + where, false },
        { "not a program", "\x7f" "ELF garbage", "XDG-OPEN COULD NOT START" + where, false },
        { "failing", "#!/bin/sh\necho \"$$ $#\" > \"$(dirname \"$0\")/../record\"\nexit 3\n",
          "XDG-OPEN COULD NOT SHOW THE LICENCE NOTICE" + where, true },
        { "succeeding", "#!/bin/sh\necho \"$$ $#\" > \"$(dirname \"$0\")/../record\"\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/../argument\"\n",
          "", true },
    };

    for (const auto& c : cases)
    {
        const auto bin = folder.getChildFile (juce::String ("bin-") + c.name);
        ASSERT_TRUE (bin.createDirectory());
        if (c.opener != nullptr)
        {
            // JUCE ends lines with a carriage return and a newline unless told otherwise, and the
            // stray carriage return would become part of the interpreter's name in the script's
            // first line.
            ASSERT_TRUE (bin.getChildFile ("xdg-open").replaceWithText (c.opener, false, false, "\n"));
            ASSERT_TRUE (bin.getChildFile ("xdg-open").setExecutePermission (true));
        }
        // Removed before each case, so that a record found afterwards proves this case's opener
        // ran.
        record.deleteFile();
        // A relative folder on PATH is never searched.
        setenv ("PATH", ("bin:" + bin.getFullPathName() + ":/usr/bin:/bin").toRawUTF8(), 1);
        // The system folders are left out here, or an xdg-open installed on the machine would be
        // found. The other cases keep them because the scripts call dirname.
        if (c.opener == nullptr)
            setenv ("PATH", ("bin:" + bin.getFullPathName()).toRawUTF8(), 1);

        EXPECT_EQ (licenceFailure (notices), c.said) << c.name;
        // Put back before the checks, so a failed assertion cannot leave the changed PATH to later
        // tests.
        setenv ("PATH", oldPath.toRawUTF8(), 1);

        EXPECT_EQ (record.existsAsFile(), c.ran) << c.name;
        if (c.ran)
        {
            // One argument, and the opener was reaped before the answer came.
            const auto words = juce::StringArray::fromTokens (record.loadFileAsString().trim(), " ", "");
            ASSERT_EQ (words.size(), 2) << c.name;
            // The name holds spaces and quotes; a count of 1 shows that it was not split on the
            // way.
            EXPECT_EQ (words[1], "1") << c.name;
            // A child that has exited but was not waited for keeps its entry in /proc, so a
            // missing entry shows it was reaped.
            EXPECT_FALSE (juce::File ("/proc/" + words[0]).exists()) << c.name;
        }
    }

    // Only the succeeding script writes this file, and its printf adds no newline, so the whole
    // text can be compared.
    EXPECT_EQ (folder.getChildFile ("argument").loadFileAsString(), notices.getFullPathName());
    // Had a shell expanded the name, touch would have left this file in its working folder.
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_EQ (licenceFailure (folder.getChildFile ("missing.txt")), "THE LICENCE NOTICE IS NOT IN THIS COPY - REINSTALL QUORBEL.");
    // A folder exists too but does not count as a notice.
    EXPECT_EQ (licenceFailure (folder), "THE LICENCE NOTICE IS NOT IN THIS COPY - REINSTALL QUORBEL.");
    folder.deleteRecursively();
}

} // namespace

namespace
{

bool unistemTicked (QuorbelEditor& editor)
{
    // The menu is built anew on each call, so the tick shows the song's present state.
    const auto menu = editor.toolsMenu();
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (items.getItem().itemID == 1)
            return items.getItem().isTicked;
    // ASSERT macros need a function returning void, so the failure is recorded by hand and a value
    // still returned.
    ADD_FAILURE() << "no UNISTEM item";
    return false;
}

TEST (Window, UnistemTogglesTheDrumStemsAndItsTickFollows)
{
    const auto song = fourPartSong();
    Window w (false, &song);
    EXPECT_FALSE (unistemTicked (*w));

    // The second argument is the tick the item had when it was chosen: unticked turns joined stems
    // on, ticked clears them.
    w->toolsChosen (1, false);
    EXPECT_EQ (w->metaCopy().drumStems, "joined");
    EXPECT_TRUE (unistemTicked (*w));

    w->toolsChosen (1, true);
    EXPECT_EQ (w->metaCopy().drumStems, "");
    EXPECT_FALSE (unistemTicked (*w));

    // A popup menu gives 0 when it is dismissed without a choice, which must change nothing.
    w->toolsChosen (0, false);
    EXPECT_EQ (w->metaCopy().drumStems, "");
}

TEST (Window, LicencesMissingBesideTheProgramIsANotice)
{
    Window w (true);
    // The test means something only where no notice lies beside the test program itself.
    ASSERT_FALSE (Licences::notices().exists());
    w->toolsChosen (2, false);
    EXPECT_EQ (w->statusLabel.getText(), "THE LICENCE NOTICE IS NOT IN THIS COPY - REINSTALL QUORBEL.");
    // A tick of the window's timer must not wipe the notice before it can be read.
    w->timerCallback();
    EXPECT_EQ (w->statusLabel.getText(), "THE LICENCE NOTICE IS NOT IN THIS COPY - REINSTALL QUORBEL.");
}

TEST (Window, DialogsStartInTheXdgFolderOnlyWhenItExists)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Guards the deletion below: a documents folder that is home itself, or lies outside it, ends
    // the test here.
    ASSERT_TRUE (documents.isAChildOf (home));

    documents.deleteRecursively();
    // The same argument gives home now and the documents folder once it is created, so the disk
    // has to be looked at on each call.
    EXPECT_EQ (startFolder (juce::File::userDocumentsDirectory), home);
    ASSERT_TRUE (documents.createDirectory());
    EXPECT_EQ (startFolder (juce::File::userDocumentsDirectory), documents);
    documents.deleteRecursively();
}

} // namespace
