/*
 * Checks how a song's key, meters and horn are set from the editor's panel and shown again in its
 * labels, in the status line and in the chart. A test opens a Window on a generated song, acts
 * through a button or a direct editor call, and then compares what the song settings, the panel
 * and the shown chart hold. Button clicks travel through the message queue, so it has to be pumped
 * before a result is read. The wording of the transpose and key labels is tested as plain
 * functions, without a window.
 */
#include "ChartKinds.h"
#include "EditorFixtures.h"
#include "SongPanel.h"

#include <gtest/gtest.h>

namespace
{

// triggerClick only posts the click; pumping the queue delivers it, so the caller can check the
// result on its next line.
void press (juce::Button& button)
{
    button.triggerClick();
    pumpMessages();
}

// Returns a copy taken at the time of the call. A later press does not change it, so ask again
// after each action.
OstrelChart::Meta settingsOf (QuorbelEditor& editor)
{
    return editor.metaCopy();
}

// Puts a map of bar number to meter straight into the settings, past the panel, so that a case can
// start from any state. The inner scope gives the lock back before rebuild runs.
void setMeters (Window& w, std::map<int, juce::String> meters)
{
    {
        const juce::ScopedLock sl (w.processor->settingsLock);
        w.processor->meta.meters = std::move (meters);
    }
    w->rebuild();
}

// The caption must match a button's text exactly. Without a match the first button is returned, so
// the panel needs at least one meter button.
juce::TextButton& meterButton (QuorbelEditor& editor, const juce::String& caption)
{
    for (auto* button : editor.songPanel->meterButtons)
        if (button->getButtonText() == caption)
            return *button;
    return *editor.songPanel->meterButtons.getFirst();
}

TEST (SongPanel, TransposeTextAndKeyLabel)
{
    // Having no song wins over any transposition. One and two half steps have words of their own
    // in both directions; from three on they are counted, so -11 reads DOWN 11 HALF STEPS.
    struct Shift { bool song; int transpose; const char* text; };
    for (const auto& c : { Shift { false, 3, "OPEN A SONG FIRST" }, Shift { true, 0, "ORIGINAL KEY" },
                           Shift { true, 1, "UP A HALF STEP" }, Shift { true, -1, "DOWN A HALF STEP" },
                           Shift { true, 2, "UP A TONE" }, Shift { true, -2, "DOWN A TONE" },
                           Shift { true, 3, "UP 3 HALF STEPS" }, Shift { true, -11, "DOWN 11 HALF STEPS" } })
        EXPECT_EQ (songpanel::transposeText (c.song, c.transpose), c.text) << c.transpose;

    const auto dash = juce::String::fromUTF8 ("—");
    // The dash stands for no song, and also for a song with neither key name. Equal names are
    // written once, and a missing first name leaves the second alone without an arrow.
    struct Key { bool song; int transpose; const char* from; const char* to; juce::String label; };
    for (const auto& c : { Key { false, 2, "C major", "D major", dash }, Key { true, 0, "", "", dash },
                           Key { true, 2, "C major", "D major", juce::String::fromUTF8 ("C major → D major") },
                           Key { true, 0, "A minor", "A minor", "A minor" }, Key { true, 2, "", "D major", "D major" } })
        EXPECT_EQ (songpanel::keyLabel (c.song, c.transpose, c.from, c.to), c.label) << c.transpose << c.from;
}

TEST (SongPanel, TransposeButtonsStopAtElevenHalfSteps)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);
    auto& panel = *w->songPanel;

    // "enabled" is the button's state at "from", before any press. At 10 the up button still works
    // and leads to 11; at 11 it is disabled, no press is made and the value stays.
    struct Case { int from; bool up; bool enabled; int to; };
    for (const auto& c : { Case { 10, true, true, 11 }, Case { 11, true, false, 11 }, Case { -10, false, true, -11 },
                           Case { -11, false, false, -11 } })
    {
        w->transposeTo (c.from);
        auto& button = c.up ? panel.upButton : panel.downButton;
        EXPECT_EQ (button.isEnabled(), c.enabled) << c.from;
        if (c.enabled)
            press (button);
        EXPECT_EQ (settingsOf (*w).transpose, c.to) << c.from;
    }

    // The last case left the song at -11, so the reset has something to undo. At 0 the reset
    // button disables itself.
    press (panel.keyResetButton);
    EXPECT_EQ (settingsOf (*w).transpose, 0);
    EXPECT_FALSE (panel.keyResetButton.isEnabled());
    EXPECT_EQ (panel.keyLabel.getText(), "C major");

    // One half step up from C is spelled Db rather than C#, and the chord root in the chart has to
    // follow the label's spelling.
    press (panel.upButton);
    EXPECT_EQ (panel.transposeText.getText(), "UP A HALF STEP");
    EXPECT_EQ (panel.keyLabel.getText(), juce::String::fromUTF8 ("C major → Db major"));
    EXPECT_EQ (w->shownChart.bars[0].chords[0].root, "Db");

    Window empty (true);
    EXPECT_EQ (empty->songPanel->transposeText.getText(), "OPEN A SONG FIRST");
    EXPECT_EQ (empty->songPanel->meterText.getText(), "OPEN A SONG FIRST");
    EXPECT_FALSE (empty->songPanel->upButton.isEnabled());
}

TEST (SongPanel, MetersFromThePanel)
{
    const auto song = fourPartSong (8);
    const juce::String message = "A METER IS A NUMBER OVER 2, 4, 8 OR 16 - LIKE 7/8.";
    using Meters = std::map<int, juce::String>;

    // One edit of the meters. The maps go from a bar number, counted from 1, to the meter that
    // starts there; a bar of -1 means the whole song. The typed numerator and denominator are used
    // only when "button" is nullptr.
    struct Case
    {
        const char* name;
        Meters before;
        int bar;
        bool thisBarOnly;
        const char* numerator;
        const char* denominator;
        const char* button;     // a meter button, or nullptr for SET
        Meters after;
        bool refused;
    };
    // A meter holds until the next entry, so changing bar 5 alone needs an entry at bar 6 that
    // brings the old meter back: 4/4 by default, or 3/4 when bar 3 had set that. An entry already
    // at bar 6 is kept. "From here on" writes bar 5 only and lasts until the change at bar 7. A
    // whole-song meter drops the other entries and leaves one at bar 1.
    const Case cases[] = {
        { "nothing typed", {}, -1, true, "", "4", nullptr, {}, true },
        { "33 over 4", {}, -1, true, "33", "4", nullptr, {}, true },
        { "12 over 8, whole song", { { 5, "3/4" } }, -1, true, "12", "8", nullptr, { { 1, "12/8" } }, false },
        { "this bar only", {}, 5, true, "", "", "7/8", { { 5, "7/8" }, { 6, "4/4" } }, false },
        { "this bar only keeps the next bar's own", { { 6, "3/4" } }, 5, true, "", "", "7/8",
          { { 5, "7/8" }, { 6, "3/4" } }, false },
        { "from here on", { { 7, "3/4" } }, 5, false, "", "", "7/8", { { 5, "7/8" }, { 7, "3/4" } }, false },
        { "this bar only after an earlier change", { { 3, "3/4" } }, 5, true, "", "", "5/4",
          { { 3, "3/4" }, { 5, "5/4" }, { 6, "3/4" } }, false },
    };

    for (const auto& c : cases)
    {
        Window w (true, &song);
        auto& panel = *w->songPanel;
        setMeters (w, c.before);
        w->barPicked (c.bar);

        // The scope button is pressed even with no bar picked, when it is hidden. The 12/8 case
        // shows that the scope then has no effect: the meter still goes to the whole song.
        press (c.thisBarOnly ? panel.thisBarButton : panel.fromHereButton);
        EXPECT_EQ (panel.thisBarOnly, c.thisBarOnly);
        EXPECT_EQ (panel.thisBarButton.isVisible(), c.bar >= 1) << c.name;

        if (c.button != nullptr)
            press (meterButton (*w, c.button));
        else
        {
            panel.numerator.setText (c.numerator);
            // Set without notifying listeners, so that the press on SET is what applies the typed
            // pair.
            panel.denominator.setText (c.denominator, juce::dontSendNotification);
            press (panel.setButton);
        }

        EXPECT_EQ (settingsOf (*w).meters, c.after) << c.name;
        // Compares two truth values: the message must appear for a refused entry and must be
        // absent after an accepted one.
        EXPECT_EQ (w->statusLabel.getText() == message, c.refused) << c.name;
    }

    // The same edit seen in the chart, where meters are numbers and the list begins with the
    // song's opening meter: that one, 7/8 at bar 5 and 4/4 again at bar 6 make three. No scope
    // button is pressed here, so a new window starts with "this bar only".
    Window w (true, &song);
    w->barPicked (5);
    press (meterButton (*w, "7/8"));
    const auto& meters = w->shownChart.meters;
    ASSERT_EQ (meters.size(), 3);
    EXPECT_EQ (meters[1].bar, 5);
    EXPECT_EQ (meters[1].num, 7);
    EXPECT_EQ (meters[1].den, 8);
    EXPECT_EQ (meters[2].bar, 6);
    EXPECT_EQ (meters[2].num, 4);
    EXPECT_EQ (w->songPanel->meterText.getText(), juce::String::fromUTF8 ("BAR 5  ·  7/8"));
    EXPECT_TRUE (meterButton (*w, "7/8").getToggleState());

    // The button is enabled only while the settings hold meters of their own. Pressing it empties
    // the map, and the whole song reads 4/4 again.
    EXPECT_TRUE (w->songPanel->fileMeterButton.isEnabled());
    press (w->songPanel->fileMeterButton);
    EXPECT_TRUE (settingsOf (*w).meters.empty());
    EXPECT_FALSE (w->songPanel->fileMeterButton.isEnabled());

    w->barPicked (-1);
    EXPECT_EQ (w->songPanel->meterText.getText(), juce::String::fromUTF8 ("WHOLE SONG  ·  4/4"));
}

TEST (SongPanel, ASongThatOpensWithAPickupIsInTheMeterAfterIt)
{
    // A waltz after a pickup of one beat (a bar of 1/4, then 3/4): the whole song is in 3/4, the pickup
    // bar alone in 1/4.
    auto song = fourPartSong (8);
    song.timeSigNum = 1;
    // The change lies at beat 1.0, exactly where the one-beat pickup ends, so 3/4 begins with bar
    // 2.
    song.meters.add ({ 1.0, 3, 4 });
    Window w (true, &song);
    w->barPicked (-1);
    EXPECT_EQ (w->songPanel->meterText.getText(), juce::String::fromUTF8 ("WHOLE SONG  ·  3/4"));
    EXPECT_TRUE (meterButton (*w, "3/4").getToggleState());
    w->barPicked (1);
    EXPECT_EQ (w->songPanel->meterText.getText(), juce::String::fromUTF8 ("BAR 1  ·  1/4"));
    w->barPicked (2);
    EXPECT_EQ (w->songPanel->meterText.getText(), juce::String::fromUTF8 ("BAR 2  ·  3/4"));
}

// The key of the status line's summary (second item).
juce::String statusKey (Window& w)
{
    // Runs a tick by hand to refresh the line. Items are parted by three spaces, so the single
    // spaces inside a title or key do not split it: "BLUE IN GREEN   A MINOR   6/8" gives "A
    // MINOR".
    w->timerCallback();
    return w->statusLabel.getText().fromFirstOccurrenceOf ("   ", false, false).upToFirstOccurrenceOf ("   ", false, false);
}

// The status line names the shown chart's key and the panel the song's: one key, after the transposition,
// wherever the chart is written from the song's chord part. A chord or numbers chart written from another
// part reads its key from that part, and a horn's part is written in the horn's key, as their pages say.
TEST (SongPanel, TheStatusLineAndThePanelNameOneKeyUnlessThePageReadsAnother)
{
    auto song = fourPartSong (8);
    // A part whose notes suggest another key than the song's C major; without it the page's key
    // and the song's key could not be told apart.
    OstrelChart::SongPart horns;
    horns.name = "HORNS";
    horns.channel = 4;
    for (int bar = 0; bar < 8; ++bar)
        for (const int pitch : { 63, 67, 70 })  // an E flat chord held throughout
            horns.notes.add ({ pitch, 80, bar * 4.0, 4.0 });
    song.tracks.add (horns);

    Window w (true, &song);
    w->transposeTo (2);
    EXPECT_EQ (w->songPanel->keyLabel.getText(), juce::String::fromUTF8 ("C major → D major"));

    // The panel's current key is the transposed one by itself, while its label also shows where it
    // came from.
    for (int kind = 0; kind < ChartKinds::kKinds; ++kind)
    {
        w->selectType (kind);
        EXPECT_EQ (statusKey (w), "D MAJOR") << kind;
        EXPECT_EQ (w->songPanel->state.currentKey, "D major") << kind;
    }

    for (const int kind : { (int) OstrelChart::chordChart, (int) OstrelChart::nashville })
    {
        w->selectType (kind);
        w->partCombo.setSelectedId (4 + 2);  // HORNS
        pumpMessages();
        // Confirms that the combo id really chose the horn part before the keys are compared.
        EXPECT_EQ (w->shownChart.header.source, "HORNS") << kind;
        EXPECT_EQ (statusKey (w), w->shownChart.header.key.toUpperCase()) << kind;
        EXPECT_EQ (w->songPanel->state.currentKey, "D major") << kind;
    }

    w->selectType (OstrelChart::melodyPart);
    w->hornChosen (OstrelChart::horns()[1].id);  // B flat: written a tone up
    // Three keys meet here: the page is written in E major, it sounds in D major, and the panel
    // goes on naming the song's move from C to D.
    EXPECT_EQ (statusKey (w), "E MAJOR");
    EXPECT_EQ (w->shownChart.header.soundingKey, "D major");
    EXPECT_EQ (w->songPanel->keyLabel.getText(), juce::String::fromUTF8 ("C major → D major"));
}

TEST (SongPanel, SectionsFollowTheShownKindAndTheHorn)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);
    auto& panel = *w->songPanel;

    // One control stands for each section of the panel: the up button, SET and the second horn
    // button. The sample chop hides all three, and of these kinds only the melody part shows the
    // horns.
    struct Case { int kind; bool transpose, meter, horn; };
    for (const auto& c : { Case { OstrelChart::chordChart, true, true, false }, Case { OstrelChart::sampleChop, false, false, false },
                           Case { OstrelChart::melodyPart, true, true, true }, Case { OstrelChart::drumChart, true, true, false } })
    {
        w->selectType (c.kind);
        EXPECT_EQ (panel.upButton.isVisible(), c.transpose) << c.kind;
        EXPECT_EQ (panel.setButton.isVisible(), c.meter) << c.kind;
        EXPECT_EQ (panel.hornButtons[1]->isVisible(), c.horn) << c.kind;
    }

    w->selectType (OstrelChart::melodyPart);
    // The panel's horn buttons are in the order of horns(), so index 1 names the same horn in
    // both.
    const auto& bflat = OstrelChart::horns()[1];
    press (*panel.hornButtons[1]);
    EXPECT_EQ (settingsOf (*w).horn, bflat.id);
    EXPECT_TRUE (panel.hornButtons[1]->getToggleState());
    EXPECT_EQ (panel.hornText.getText(), bflat.instruments + ".");
    EXPECT_TRUE (w->shownChart.header.writtenFor.startsWith (bflat.label));

    // An id that no horn has falls back to the text of the default horn and leaves every horn
    // button unlit.
    w->hornChosen ("zz");
    EXPECT_EQ (panel.hornText.getText(), OstrelChart::hornFor ({}).instruments + ".");
    for (auto* button : panel.hornButtons)
        EXPECT_FALSE (button->getToggleState());
}

TEST (SongPanel, TheHornButtonDrawsItsFlat)
{
    const auto song = fourPartSong (2);
    Window w (true, &song);
    w->selectType (OstrelChart::melodyPart);
    auto& button = *w->songPanel->hornButtons[1];
    ASSERT_TRUE (button.getButtonText().contains (juce::String::fromUTF8 ("♭")));

    // At scale 1.0 one image pixel equals one unit of the button's bounds, so the areas below can
    // be used on the image directly.
    const auto shot = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    // The letter lies left of the centre and the drawn flat right of it.
    const auto inner = button.getLocalBounds().reduced (6);
    // Each half is measured by itself; otherwise the letter alone could satisfy the check while
    // the flat was missing.
    EXPECT_GT (inkIn (shot, inner.withWidth (inner.getWidth() / 2), skin::raised), 15);
    EXPECT_GT (inkIn (shot, inner.withTrimmedLeft (inner.getWidth() / 2), skin::raised), 15);
}

} // namespace
