/*
 * Checks how the page's part list, hints, guide text, tempo field and tabs behave, in the app and
 * in the plug-in. The first tests call the ChartKinds functions directly with a song or a number
 * and compare the returned text. The rest build a real Window, act on its controls or its state,
 * and then read back both what it shows and what it stored. Control changes arrive as messages, so
 * a test pumps the queue between the action and the check. The Window's first argument picks the
 * app when true and the plug-in when false.
 */
#include "ChartKinds.h"
#include "EditorFixtures.h"
#include "SongPanel.h"

#include <gtest/gtest.h>

namespace
{

TEST (Fields, PartItemsNameTheSuggestionAndEachPartsNotes)
{
    const auto song = fourPartSong (2);
    const auto items = ChartKinds::partItems (song, 2);
    // One AUTO entry comes before the four parts. AUTO has id 1 and part n has id n + 2, so DRUMS
    // at index 0 is id 2 and LEAD at index 3 is id 5.
    ASSERT_EQ (items.size(), 5);
    EXPECT_EQ (items[0].text, "AUTO - KEYS");
    EXPECT_EQ (items[1].id, 2);
    EXPECT_EQ (items[1].text, "DRUMS  (24 notes, kit)");
    EXPECT_EQ (items[2].text, "BASS  (4 notes)");
    EXPECT_EQ (items[4].id, 5);

    // A suggestion outside 0 to 3 names no part here: both -1 and 4 (one past the last) leave the
    // bare AUTO.
    EXPECT_EQ (ChartKinds::partItems (song, -1)[0].text, "AUTO");
    EXPECT_EQ (ChartKinds::partItems (song, 4)[0].text, "AUTO");
    EXPECT_EQ (ChartKinds::partItems (OstrelChart::Song(), -1).size(), 1);

    auto one = song;
    // The range is cut off at the end of the array, so 100 simply means the rest. One note stays,
    // which brings out the singular "1 note".
    one.tracks.getReference (3).notes.removeRange (1, 100);
    EXPECT_EQ (ChartKinds::partItems (one, -1)[4].text, "LEAD  (1 note)");
}

TEST (Fields, PartHintsByKindChoiceAndSuggestion)
{
    const auto song = fourPartSong (2);
    const OstrelChart::Song empty;
    // A choice of -1 means AUTO and lets the suggestion decide. A real choice wins over it: choice
    // 1 with suggestion 2 gives BASS, not KEYS. The MD row ignores both numbers.
    struct Case { const OstrelChart::Song* song; int kind, choice, suggestion; const char* plugIn; const char* app; };
    const Case cases[] = {
        { &song, OstrelChart::mdScore, 1, 1, "The MD page picks its own three parts - keys, bass and drums.",
          "The MD page picks its own three parts - keys, bass and drums." },
        { &empty, OstrelChart::roadMap, -1, -1, "The road map reads your host's markers, and takes its chords from the harmony part.",
          "The road map reads a MIDI file's markers, and takes its chords from the harmony part." },
        { &empty, OstrelChart::chordChart, -1, -1, "Nothing recorded yet. Press RECORD, then play.",
          "Nothing played in yet. Press PLAY IN, or OPEN MIDI for a file." },
        { &song, OstrelChart::chordChart, -1, 2, "Writing \"KEYS\".", "Writing \"KEYS\"." },
        { &song, OstrelChart::bassPart, 1, 2, "Writing \"BASS\".", "Writing \"BASS\"." },
        { &song, OstrelChart::drumChart, -1, 0, "Writing \"DRUMS\".", "Writing \"DRUMS\"." },
        { &song, OstrelChart::melodyPart, 9, 3, "Writing \"LEAD\".", "Writing \"LEAD\"." },
        // AUTO with nothing to suggest writes no part, so the remark names none.
        { &song, OstrelChart::chordChart, -1, -1, "No part suits this page. Pick the part to write above.",
          "No part suits this page. Pick the part to write above." },
        { &song, OstrelChart::melodyPart, -1, -1, "No melody line found. Pick the part to write above.",
          "No melody line found. Pick the part to write above." },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ChartKinds::partHint (*c.song, c.kind, c.choice, c.suggestion, false), c.plugIn) << c.kind << " " << c.choice;
        EXPECT_EQ (ChartKinds::partHint (*c.song, c.kind, c.choice, c.suggestion, true), c.app) << c.kind << " " << c.choice;
    }
}

TEST (Fields, AMelodyPageWithoutAMelodyLineClaimsNoPart)
{
    // Drums and a low bass line only: AUTO finds no melody line on MELODY.
    auto song = fourPartSong (2);
    // Takes out indexes 2 and 3, KEYS and LEAD, which leaves DRUMS at 0 and BASS at 1.
    song.tracks.removeRange (2, 2);
    for (const bool app : { true, false })
    {
        Window w (app, &song);
        w->selectType (5);
        EXPECT_EQ (w->shownChart.notice, "No melody line found. Choose the part to write under PART TO WRITE.");
        EXPECT_EQ (w->partHint.getText(), "No melody line found. Pick the part to write above.");
        // Moving on to the bass page must replace the melody remark, since that page does have a
        // part to suggest.
        w->selectType (4);
        EXPECT_EQ (w->partHint.getText(), "Writing \"BASS\".");
    }
}

TEST (Fields, TheGuideNamesTheAppsOwnControlsAndThePlugInsHost)
{
    const auto app = ChartKinds::guide (true), plugIn = ChartKinds::guide (false);
    for (const auto* word : { "PLAY IN", "OPEN MIDI", "the space bar", "Markers in a MIDI file" })
        EXPECT_TRUE (app.contains (word)) << word;
    // The search is case-sensitive and also matches inside longer words, so a lower-case "host"
    // anywhere in the app's guide fails this.
    for (const auto* word : { "RECORD", "host", "In the QUORBEL app" })
        EXPECT_FALSE (app.contains (word)) << word;

    for (const auto* word : { "Press RECORD here, then play in your host", "FOLLOW follows its playhead",
                              "In the QUORBEL app, BEAT BOX", "Markers in your host become the road map." })
        EXPECT_TRUE (plugIn.contains (word)) << word;
    EXPECT_FALSE (plugIn.contains ("PLAY IN"));
    EXPECT_TRUE (plugIn.startsWith ("Eight documents off one song, each written for a different person in the room.\n\n1. GET"));

    // Every line fits the box as the plug-in's does: none is longer than the longest there.
    int longest = 0;
    for (const auto& line : juce::StringArray::fromLines (plugIn))
        longest = juce::jmax (longest, line.length());
    for (const auto& line : juce::StringArray::fromLines (app))
        EXPECT_LE (line.length(), longest) << line;
}

TEST (Fields, TempoTextAndReading)
{
    struct Shown { double bpm; const char* text; };
    // At most two decimals are shown and trailing zeros go, so 100.004 becomes "100". Zero and
    // negative tempos give empty text, which stands for no tempo set.
    for (const auto& c : { Shown { 92.5, "92.5" }, Shown { 120.0, "120" }, Shown { 92.25, "92.25" },
                           Shown { 100.004, "100" }, Shown { 0.0, "" }, Shown { -3.0, "" } })
        EXPECT_EQ (ChartKinds::tempoText (c.bpm), c.text) << c.bpm;

    struct Read { const char* text; double bpm; };
    // Text without a number reads as 0, and reading stops at a second point: "1.2.3" gives 1.2.
    // Half-typed text such as "88." still has to give a usable tempo.
    for (const auto& c : { Read { "0", 0.0 }, Read { ".", 0.0 }, Read { "", 0.0 }, Read { "92.50", 92.5 },
                           Read { "88.", 88.0 }, Read { "1.2.3", 1.2 } })
        EXPECT_DOUBLE_EQ (ChartKinds::tempoOf (c.text), c.bpm) << c.text;
}

TEST (Fields, TheWindowsPartChoiceIsKeptPerKindAndAutoDropsIt)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);

    EXPECT_EQ (w->partCombo.getText(), "AUTO - KEYS");
    EXPECT_TRUE (w->partCombo.isEnabled());

    w->partCombo.setSelectedId (3);            // BASS on CHORDS
    // The combo box reports a new selection asynchronously, so partChoice and the hint are only up
    // to date once the messages have run.
    pumpMessages();
    EXPECT_EQ (w->partChoice[OstrelChart::chordChart], 1);
    EXPECT_EQ (w->partHint.getText(), "Writing \"BASS\".");

    w->selectType (3);                         // DRUMS keeps its own choice
    w->partCombo.setSelectedId (2);
    pumpMessages();
    // Returning to CHORDS must bring back id 3, part 1 plus 2, although DRUMS was given another
    // choice in the meantime.
    w->selectType (1);
    EXPECT_EQ (w->partCombo.getSelectedId(), 3);

    w->partCombo.setSelectedId (1);            // AUTO on CHORDS only
    pumpMessages();
    EXPECT_EQ (w->partChoice[OstrelChart::chordChart], -1);
    EXPECT_EQ (w->partChoice[OstrelChart::drumChart], 0);

    w->partChoice[OstrelChart::bassPart] = 9;  // beyond the parts: no item, the last part named
    // Writing to partChoice tells no control; selecting the page is what makes the combo and hint
    // read the stored 9.
    w->selectType (4);
    EXPECT_EQ (w->partCombo.getSelectedId(), 0);
    EXPECT_EQ (w->partHint.getText(), "Writing \"LEAD\".");

    // Pages 0 and 7 take no part choice, so the combo is switched off even though the song has
    // parts.
    w->selectType (0);
    EXPECT_FALSE (w->partCombo.isEnabled());
    w->selectType (7);
    EXPECT_FALSE (w->partCombo.isEnabled());
}

TEST (Fields, AnEmptySongOffersOnlyAuto)
{
    Window w (false);
    EXPECT_EQ (w->partCombo.getNumItems(), 1);
    EXPECT_EQ (w->partCombo.getText(), "AUTO");
    EXPECT_FALSE (w->partCombo.isEnabled());
    EXPECT_EQ (w->partHint.getText(), "Nothing recorded yet. Press RECORD, then play.");
    EXPECT_EQ (w->tempoEditor.getTextToShowWhenEmpty(), "");
}

TEST (Fields, SongFieldsAndTempoWriteTheSettingsAndTheHeader)
{
    auto song = fourPartSong (4, 92.4);
    Window w (true, &song);
    // The placeholder rounds the song's 92.4 to a whole number, while a tempo set in the settings
    // keeps its decimals, as 92.5 does below.
    EXPECT_EQ (w->tempoEditor.getTextToShowWhenEmpty(), "92");

    w->fieldEditors[0]->setText ("Night Train", true);
    w->fieldEditors[5]->setText ("Shuffle", true);
    pumpMessages();
    auto meta = w->metaCopy();
    EXPECT_EQ (meta.title, "Night Train");
    EXPECT_EQ (meta.feel, "Shuffle");
    EXPECT_EQ (w->shownChart.header.title, "Night Train");

    struct Typed { const char* text; double bpm; };
    // The order matters: the last entry, ".", leaves the typed tempo at 0, and the header then
    // falls back to the song's own 92.4, checked after the loop.
    for (const auto& c : { Typed { "92.50", 92.5 }, Typed { "0", 0.0 }, Typed { "140", 140.0 }, Typed { ".", 0.0 } })
    {
        w->tempoEditor.setText (c.text, true);
        pumpMessages();
        EXPECT_DOUBLE_EQ (w->metaCopy().bpm, c.bpm) << c.text;
    }
    EXPECT_NEAR (w->shownChart.header.bpm, 92.4, 1e-9);

    // The field takes at most six digits and points.
    w->tempoEditor.setText ({}, false);
    // Inserting at the caret goes through the input filter, as typing does. The "a" is dropped,
    // giving "123.4567", and the first six characters are kept.
    w->tempoEditor.insertTextAtCaret ("12a3.4567");
    EXPECT_EQ (w->tempoEditor.getText(), "123.45");

    // Cleared without a change message, so the settings don't hear of it and only loadFields can
    // fill the title again.
    w->fieldEditors[0]->setText ({}, false);
    {
        // The lock guards meta while it is written, and the inner scope releases it before
        // loadFields runs.
        const juce::ScopedLock sl (w.processor->settingsLock);
        w.processor->meta.bpm = 92.5;
        w.processor->meta.title = "Loaded";
    }
    w->loadFields();
    EXPECT_EQ (w->tempoEditor.getText(), "92.5");
    EXPECT_EQ (w->fieldEditors[0]->getText(), "Loaded");
    // Filling the fields must not send their earlier text back over the loaded settings.
    EXPECT_EQ (w->metaCopy().title, "Loaded");
}

// Keys reach a field as a hand types them: in a burst before any rebuild runs, or one at a time with the
// rebuild, the status tick and the due library save between them. Nothing the window does in between
// writes the field back (a tempo written back as the settings show it would turn "100." into "100" and
// the typed "100.5" into "1005"), so every key stays and the chart follows the last one.
TEST (Fields, EveryTypedKeyStaysInTheFieldAndTheChartFollowsIt)
{
    const auto song = fourPartSong (16, 92.0);
    Window w (true, &song);

    const auto typeInto = [&w] (juce::TextEditor& field, const juce::String& text, bool burst)
    {
        for (const auto c : text)
        {
            EXPECT_TRUE (field.keyPressed (juce::KeyPress ((int) c, {}, c))) << text;
            // In a burst the keys pile up with no message handled between them; the pump and tick
            // after the loop then deal with them together.
            if (burst)
                continue;
            pumpMessages();
            // The clock moves before the tick, so the tick finds the library save due while the
            // text is still half typed.
            w.time.advance (800);
            w->timerCallback();
        }
        pumpMessages();
        w->timerCallback();
    };

    for (const bool burst : { true, false })
    {
        // Emptied with a change message, so the second round also starts with the settings cleared
        // of the first round's text.
        w->tempoEditor.setText ({}, true);
        w->fieldEditors[0]->setText ({}, true);
        pumpMessages();

        typeInto (w->tempoEditor, "100.5", burst);
        EXPECT_EQ (w->tempoEditor.getText(), "100.5") << burst;
        EXPECT_DOUBLE_EQ (w->metaCopy().bpm, 100.5) << burst;
        EXPECT_DOUBLE_EQ (w->shownChart.header.bpm, 100.5) << burst;
        // The status line shows whole beats, 100 for 100.5, while the field, settings and header
        // keep the half.
        EXPECT_TRUE (w->statusLabel.getText().contains ("   100 BPM   ")) << w->statusLabel.getText();

        typeInto (*w->fieldEditors[0], "Night Train", burst);
        EXPECT_EQ (w->fieldEditors[0]->getText(), "Night Train") << burst;
        EXPECT_EQ (w->shownChart.header.title, "Night Train") << burst;
        EXPECT_EQ (w->tempoEditor.getText(), "100.5") << burst;
        EXPECT_TRUE (w->statusLabel.getText().startsWith ("NIGHT TRAIN   ")) << w->statusLabel.getText();

        // The song panel's meter field is filled after every rebuild and keeps what is being typed.
        auto& numerator = w->songPanel->numerator;
        // The test empties this field silently, so no rebuild can refill it before the first key
        // arrives.
        numerator.setText ({}, false);
        typeInto (numerator, "12", burst);
        w->rebuild();
        EXPECT_EQ (numerator.getText(), "12") << burst;
    }
}

TEST (Fields, TabsShowTheirKindAndDropThePickedBar)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);
    EXPECT_EQ (w->shownKind, OstrelChart::chordChart);
    EXPECT_EQ (w->kindTitle.getText(), "CHORD CHART");

    // Set by hand to stand for a picked bar; changing the page must put it back to -1, no bar.
    w->selectedBar = 3;
    w->selectType (3);
    EXPECT_EQ (w->selectedBar, -1);
    EXPECT_EQ (w->kindTitle.getText(), "DRUM CHART");
    EXPECT_EQ (w->kindText.getText(), ChartKinds::kindText (3));
    EXPECT_EQ (w->kindButtons[3]->findColour (juce::TextButton::textColourOffId), skin::gold);
    EXPECT_EQ (w->kindButtons[1]->findColour (juce::TextButton::textColourOffId), skin::text3);
    EXPECT_EQ (w->shownChart.type, OstrelChart::drumChart);

    // A number past the last page lands on the MD page. The limit lies in selectType: kindText
    // itself answers 8 with empty text.
    w->selectType (12);
    EXPECT_EQ (w->shownKind, OstrelChart::mdScore);
    EXPECT_EQ (w->kindTitle.getText(), "MD CHART");
    EXPECT_EQ (ChartKinds::kindText (8), "");
}

} // namespace
