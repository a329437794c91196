// Writing the shown chart again and everything that hangs on it: the tabs, the part choice, the song
// fields and the tempo field.

#include "QuorbelEditor.h"

#include "BeatBoxRun.h"
#include "ChartKinds.h"
#include "ChartOverrides.h"
#include "ChordPalette.h"
#include "PageView.h"
#include "Skin.h"

// The copy is complete before the lock is released, so callers can read it without holding
// settingsLock.
OstrelChart::Meta QuorbelEditor::metaCopy() const
{
    const juce::ScopedLock sl (processorRef.settingsLock);
    return processorRef.meta;
}

// Redraws from the processor's current state, so callers store their change first and then call
// this. It ends by offering the song to the keeper, except while a take is armed.
void QuorbelEditor::rebuild()
{
    // A take shows its own chart while it runs and while it is being named.
    if (beatBoxRun != nullptr && (! beatBoxRun->ended || beatBoxNameSheet != nullptr))
    {
        drawBeatBoxPreview();
        return;
    }
    const auto song = processorRef.currentSong();
    const auto kind = (OstrelChart::Type) shownKind;
    const auto found = partChoice.find (kind);
    // -1 stands for the automatic part choice, kept separately for each chart type.
    const int choice = found != partChoice.end() ? found->second : -1;

    OstrelChart::Meta meta;
    juce::ValueTree overrides;
    {
        // One lock covers both, so the credits and the overrides belong to the same moment. A
        // ValueTree shares its data when assigned, hence createCopy.
        const juce::ScopedLock sl (processorRef.settingsLock);
        meta = processorRef.meta;
        overrides = processorRef.overrides.createCopy();
    }

    shownChart = ChartProject::chartOf (song, meta, overrides, kind, choice);
    pageView->setChart (shownChart);

    const int suggestion = OstrelChart::suggestPart (song, kind);
    // The list is refilled silently, so it does not count as the user choosing a part.
    partCombo.clear (juce::dontSendNotification);
    for (const auto& item : ChartKinds::partItems (song, suggestion))
        partCombo.addItem (item.text, item.id);
    // A combo box id cannot be 0, so 1 is automatic and part n has id n + 2: part 3 is id 5, which
    // partChosen turns back into 3.
    partCombo.setSelectedId (choice >= 0 ? choice + 2 : 1, juce::dontSendNotification);
    partCombo.setEnabled (! beatBoxLockOn && ChartKinds::partChoiceEnabled (song, shownKind));
    partHint.setText (ChartKinds::partHint (song, shownKind, choice, suggestion, processorRef.isApp()), juce::dontSendNotification);

    updatePageLabel();
    // bars and shownHasNotes must be fresh before showBeat below, which uses both to place the
    // playhead.
    bars = OstrelChart::barsOf (song, meta);
    shownHasNotes = ChartKinds::hasNotes (song);

    auto& player = processorRef.player;
    // A tempo edit reaches the player without restarting it, held between 20 and 400: a song at
    // 500 with no header tempo is stored as 400.
    if (processorRef.isApp() && player.mode.load() == 2)
    {
        const double tempo = shownChart.header.bpm > 0.0 ? shownChart.header.bpm : song.bpm > 0.0 ? song.bpm : 120.0;
        player.bpm.store (juce::jlimit (20.0, 400.0, tempo));
    }

    // The new chart may put the current bar on another page, so the playhead is placed again, also
    // when paused after a play.
    if (player.playing.load() || (playStarted && pausedBeat.has_value()))
        showBeat (nowBeat());
    syncPlayButton();

    feedRhythmEditor();
    syncSongPanel();

    if (songs != nullptr && ChartKinds::hasNotes (song) && ! processorRef.capture.armed.load())
        songs->keepSong (false);
}

// Takes a position in kTypes, not a type value; out-of-range positions go to the nearest end.
void QuorbelEditor::selectType (int index)
{
    index = juce::jlimit (0, ChartKinds::kKinds - 1, index);
    shownKind = ChartKinds::kTypes[index];
    selectedBar = -1;
    pageView->selectedBar = -1;

    for (int i = 0; i < kindButtons.size(); ++i)
    {
        const bool shown = i == index;
        kindButtons[i]->setColour (juce::TextButton::textColourOffId, shown ? skin::gold : skin::text3);
        kindButtons[i]->setColour (juce::TextButton::buttonColourId, shown ? skin::raised : skin::panel);
    }

    kindTitle.setText (OstrelChart::typeName ((OstrelChart::Type) shownKind), juce::dontSendNotification);
    kindText.setText (ChartKinds::kindText (shownKind), juce::dontSendNotification);
    palette->setButtonsEnabled (ChartKinds::editsChords (shownKind));

    // The page goes back to the start before rebuild, which reads it for the page label and may
    // turn it again to follow the playhead.
    pageView->page = 0;
    pageView->scroll.y = 0.0f;
    pageView->settle();

    rebuild();
    resized();
    repaint();
}

// Pages count from 0 inside and from 1 on the label. With no pages it reads "1 / 1" and both
// buttons are off.
void QuorbelEditor::updatePageLabel()
{
    const int p = pageView->page, n = pageView->pageCount;
    pageLabel.setText (juce::String (p + 1) + " / " + juce::String (juce::jmax (1, n)), juce::dontSendNotification);
    prevPageButton.setEnabled (p > 0);
    nextPageButton.setEnabled (p < n - 1);
}

void QuorbelEditor::updateZoomLabel()
{
    const float zoom = pageView->zoom;
    zoomLabel.setText (juce::String (juce::roundToInt (100.0f * zoom)) + "%", juce::dontSendNotification);
    // The small margins absorb rounding in the float: a zoom of 1.0005 counts as fitted, and
    // 3.9995 as fully zoomed in.
    zoomOutButton.setEnabled (zoom > 1.001f);
    fitButton.setEnabled (zoom > 1.001f);
    zoomInButton.setEnabled (zoom < 3.999f);
}

void QuorbelEditor::loadFields()
{
    const auto meta = metaCopy();
    // The order must match fieldEditors and the targets in fieldsEdited, or a text would be saved
    // into another field. Setting without a change message keeps loading from counting as an edit.
    const juce::String texts[] = { meta.title, meta.forWhom, meta.composer, meta.arranger, meta.producer, meta.feel };
    for (int i = 0; i < ChartKinds::kFields; ++i)
        fieldEditors[i]->setText (texts[i], false);

    tempoEditor.setText (ChartKinds::tempoText (meta.bpm), false);

    const auto song = processorRef.currentSong();
    // The empty tempo field shows the song's own tempo as a hint, rounded: 97.6 appears as 98.
    tempoEditor.setTextToShowWhenEmpty (ChartKinds::hasNotes (song) ? juce::String ((int) std::nearbyint (song.bpm))
                                                                    : juce::String(),
                                        skin::text3);
    tempoEditor.repaint();
}

// The lock ends before rebuild, so other users of the settings do not wait for the whole chart to
// be written.
void QuorbelEditor::fieldsEdited()
{
    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        auto& meta = processorRef.meta;
        juce::String* targets[] = { &meta.title, &meta.forWhom, &meta.composer, &meta.arranger, &meta.producer, &meta.feel };
        for (int i = 0; i < ChartKinds::kFields; ++i)
            *targets[i] = fieldEditors[i]->getText();
    }
    rebuild();
}

void QuorbelEditor::tempoEdited()
{
    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        processorRef.meta.bpm = ChartKinds::tempoOf (tempoEditor.getText());
    }
    rebuild();
}

void QuorbelEditor::partChosen()
{
    const int id = partCombo.getSelectedId();
    // Ids below 2 cover both automatic (1) and no selection (0).
    partChoice[(OstrelChart::Type) shownKind] = id < 2 ? -1 : id - 2;
    rebuild();
}

// The old state is cleared before attachRecording, which may set recordingLoading to 1; clearing
// it afterwards would let PLAY start while the file is still opening.
void QuorbelEditor::songChanged()
{
    processorRef.player.playing.store (false);
    processorRef.player.reset.store (true);

    recordingLoading = 0;
    pausedBeat.reset();
    playStarted = false;
    recordingMissing = false;
    missingToldOnce = false;
    shownBar = -1;
    clearPlayhead ({});
    attachRecording();
    syncPlayButton();
}
