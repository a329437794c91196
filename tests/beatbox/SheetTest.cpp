// The settings sheet, the naming rules and sheet, and the strip, in-process without a window.

#include "BeatBoxNameSheet.h"
#include "BeatBoxSheet.h"
#include "BeatBoxStrip.h"
#include "../editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// The bytes are UTF-8 for a middle dot and need CharPointer_UTF8, because a juce::String built
// from plain char text expects ASCII.
const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

struct SheetRig
{
    explicit SheetRig (const char* meter, std::optional<juce::String> locked = std::nullopt, const juce::String& title = {})
    {
        BeatBoxTake::Settings s;
        s.meter = meter;
        sheet = std::make_unique<BeatBoxSheet> (s, std::move (locked), title);
        sheet->setSize (900, 900);
        sheet->onGo = [this] (const BeatBoxTake::Settings& chosen) { went.push_back (chosen); };
        sheet->onClose = [this] { ++closes; };
    }

    // Declared first so that it is built before the sheet and destroyed after it; JUCE components
    // need it alive all that time.
    const juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<BeatBoxSheet> sheet;
    std::vector<BeatBoxTake::Settings> went;
    int closes = 0;
};

} // namespace

TEST (Sheet, TempoUnitFollowsTheMetersPulse)
{
    // The meters over 4 count quarters, those over 8 with a numerator divisible by three count
    // dotted quarters, and 5/8 and 7/8 count single eighths.
    const std::pair<const char*, juce::String> cases[] {
        { "4/4", "BPM" }, { "2/4", "BPM" }, { "7/4", "BPM" }, { "6/8", "BPM" + dot + "DOTTED QUARTERS" },
        { "9/8", "BPM" + dot + "DOTTED QUARTERS" }, { "12/8", "BPM" + dot + "DOTTED QUARTERS" },
        { "5/8", "BPM" + dot + "EIGHTHS" }, { "7/8", "BPM" + dot + "EIGHTHS" },
    };
    for (const auto& [meter, unit] : cases)
        EXPECT_EQ (beatBoxUnit (meter), unit) << meter;
    // A trailing .0 goes, but the zeros of a whole number such as 100 stay.
    EXPECT_EQ (tempoText (90.0), "90");
    EXPECT_EQ (tempoText (92.5), "92.5");
    EXPECT_EQ (tempoText (100.0), "100");
}

TEST (Sheet, GoAcceptsTempiWithinTheMetersBounds)
{
    struct Case
    {
        const char* meter;
        const char* typed;
        bool accepted;
        const char* error;
    };
    // Both bounds are inclusive, and the upper one rises to 480 for 7/8, whose pulse is an eighth.
    // An empty field fails with the same sentence as a tempo out of range.
    const Case cases[] {
        { "4/4", "20", true, "" },
        { "4/4", "300", true, "" },
        { "4/4", "19.99", false, "Tempo has to be between 20 and 300." },
        { "4/4", "300.5", false, "Tempo has to be between 20 and 300." },
        { "4/4", "", false, "Tempo has to be between 20 and 300." },
        { "7/8", "480", true, "" },
        { "7/8", "480.5", false, "Tempo has to be between 20 and 480." },
        { "6/8", "301", false, "Tempo has to be between 20 and 300." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.meter) + " " + c.typed);
        SheetRig rig (c.meter);
        const int before = rig.sheet->card.getHeight();
        rig.sheet->tempoField.setText (c.typed, false);
        rig.sheet->go();
        ASSERT_EQ (rig.went.size(), c.accepted ? 1u : 0u);
        if (c.accepted)
        {
            EXPECT_EQ (rig.went[0].bpm, juce::String (c.typed).getDoubleValue());
            EXPECT_EQ (rig.went[0].meter, c.meter);
        }
        EXPECT_EQ (rig.sheet->error.getText(), c.error);
        // The card grows to hold the error line and must not grow when the tempo is accepted.
        EXPECT_EQ (rig.sheet->card.getHeight() > before, ! c.accepted);
    }
}

TEST (Sheet, ChoicesKeysAndTheTempoField)
{
    SheetRig rig ("4/4");
    auto& s = *rig.sheet;
    EXPECT_EQ (s.meterButtons.size(), 10);
    EXPECT_FALSE (s.intoSong.isVisible());
    s.tempoField.setText ("123", false);
    // triggerClick posts the click to the message queue, so nothing has changed until pumpMessages
    // below has run.
    s.meterButtons[6]->triggerClick();   // 6/8
    s.tableButton.triggerClick();
    s.twoBars.triggerClick();
    pumpMessages();
    EXPECT_EQ (s.settings.meter, "6/8");
    EXPECT_EQ (s.tempoCaption.getText(), "TEMPO (BPM" + dot + "DOTTED QUARTERS)");
    EXPECT_EQ (s.tempoField.getText(), "123");
    EXPECT_TRUE (s.tableButton.getToggleState());
    EXPECT_FALSE (s.beatBoxButton.getToggleState());
    EXPECT_EQ (s.modeHelp.getText(), "TABLE: a low knock is the kick, a high one the snare.");
    EXPECT_TRUE (s.twoBars.getToggleState());

    s.tempoField.setText ({}, false);
    // insertTextAtCaret passes the input filter, which setText skips: the letter is dropped and
    // the third decimal cut.
    s.tempoField.insertTextAtCaret ("12a3.456");
    EXPECT_EQ (s.tempoField.getText(), "123.45");

    // The sheet answers true for every key tried here, so none of them travels on to a parent; of
    // these, plain Return starts the take and Escape closes the sheet.
    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (rig.went.empty());
    EXPECT_TRUE (s.keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_EQ (rig.went.size(), 1u);
    EXPECT_EQ (rig.went[0].mode, BeatBoxTake::Settings::table);
    EXPECT_EQ (rig.went[0].countInBars, 2);
    EXPECT_EQ (rig.went[0].bpm, 123.45);
    EXPECT_EQ (rig.closes, 0);
    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (rig.closes, 1);
}

TEST (Sheet, ALockedMeterOffersOnlyTheSongsMeter)
{
    // The locked meter wins over the one in the settings, 6/8 over 4/4, and with an empty title
    // the sentence says "this song".
    SheetRig rig ("4/4", juce::String ("6/8"), {});
    auto& s = *rig.sheet;
    ASSERT_EQ (s.meterButtons.size(), 1);
    EXPECT_EQ (s.settings.meter, "6/8");
    s.meterButtons[0]->triggerClick();
    pumpMessages();
    EXPECT_EQ (s.settings.meter, "6/8");
    EXPECT_TRUE (s.intoSong.isVisible());
    EXPECT_EQ (s.intoSong.getText(), "Goes into this song as a new drum track, in its time. Its own DRUMS stay as they are.");

    // In a window 300 high the card is held to 270, and the go button must still lie inside.
    s.setSize (600, 300);
    EXPECT_EQ (s.card.getHeight(), 270);
    EXPECT_EQ (s.card.getWidth(), 500);
    EXPECT_TRUE (s.getLocalBounds().contains (s.goButton.getBounds()));
}

TEST (Naming, DefaultNamesTidyingAndPartNames)
{
    // The lowest free number is taken, ignoring case: with 2 alone in use the answer is 1, and
    // with 1 and 2 in use it is 3.
    EXPECT_EQ (beatBoxDefaultName ({}), "Beat box 1");
    EXPECT_EQ (beatBoxDefaultName ({ "Beat box 1", "beat box 2" }), "Beat box 3");
    EXPECT_EQ (beatBoxDefaultName ({ "BEAT BOX 1", "Groove" }), "Beat box 2");
    EXPECT_EQ (beatBoxDefaultName ({ "beat box 2" }), "Beat box 1");

    EXPECT_EQ (tidyBeatBoxName ("  Funky   one\t"), "Funky one");
    EXPECT_EQ (tidyBeatBoxName ("a\r\nb"), "a b");
    // Blank input becomes empty, and for a blank name the name sheet saves its default instead.
    EXPECT_EQ (tidyBeatBoxName (" \t "), "");

    OstrelChart::Song song;
    for (const char* name : { "DRUMS", "DRUMS (2)", "drums" })
    {
        OstrelChart::SongPart p;
        p.name = name;
        song.tracks.add (p);
    }
    // Unlike the default names, this compares with case, so Drums is free beside DRUMS and drums.
    // Taken numbers are skipped: DRUMS and DRUMS (2) exist, hence (3).
    EXPECT_EQ (uniquePartName ("DRUMS", song), "DRUMS (3)");
    EXPECT_EQ (uniquePartName ("Drums", song), "Drums");
    EXPECT_EQ (uniquePartName ("drums", song), "drums (2)");
}

TEST (Naming, SummaryCountsBarsFromTheLastHit)
{
    BeatBoxTake::Settings s;
    s.meter = "6/8";
    s.bpm = 80;
    BeatBoxTake take (s, 44100.0);
    take.notes.add ({ 36, 100, 2.75, 0.25 });   // last sixteenth of bar 1 (3 quarters a bar)
    // The bar comes from where the last hit starts: 2.75 / 3 still lies in bar 1, and 3.0 / 3
    // opens bar 2. The first note ends at 2.75 + 0.25 = 3.0, yet its length doesn't add a bar.
    EXPECT_EQ (beatBoxSummary (take), "Take done: 1 bar, 6/8, 80 BPM" + dot + "DOTTED QUARTERS.");
    take.notes.add ({ 38, 100, 3.0, 0.25 });
    EXPECT_EQ (beatBoxSummary (take), "Take done: 2 bars, 6/8, 80 BPM" + dot + "DOTTED QUARTERS.");
}

TEST (Naming, TheSheetSavesTheTidyNameOrTheDefault)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    BeatBoxNameSheet into ("Beat box 2", "Song A", "Take done: 1 bar, 4/4, 90 BPM.");
    EXPECT_EQ (into.hint.getText(), "Goes into Song A as a new drum track called this. The song's own DRUMS stay as they are.");
    BeatBoxNameSheet sheet ("Beat box 1", {}, "Take done: 1 bar, 4/4, 90 BPM.");
    EXPECT_EQ (sheet.hint.getText(), "Starts a new song with this name.");
    EXPECT_EQ (sheet.nameField.getText(), "Beat box 1");
    juce::StringArray saved;
    sheet.onSave = [&saved] (const juce::String& n) { saved.add (n); };
    sheet.nameField.setText ("  Night   run\t", false);
    sheet.save();
    sheet.nameField.setText ("   ", false);
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    sheet.nameField.setText (juce::String::repeatedString ("x", 50), false);
    sheet.nameField.setText ({}, false);
    // Inserting applies the field's limit of 40 characters, so the 50 put in here are saved as 40.
    sheet.nameField.insertTextAtCaret (juce::String::repeatedString ("x", 50));
    sheet.saveButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (saved, juce::StringArray (juce::String ("Night run"), juce::String ("Beat box 1"), juce::String::repeatedString ("x", 40)));
}

TEST (Strip, CellsAndTheirGlow)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    BeatBoxStrip table (true), mouth (false);
    EXPECT_EQ (table.sounds, (std::vector<beatbox::Sound> { beatbox::Sound::Kick, beatbox::Sound::Snare }));
    EXPECT_EQ (mouth.sounds.size(), 8u);
    table.setSize (1000, 78);
    // The button keeps 14 free to the right, 1000 - 870 - 116, and 14 below, 78 - 16 - 48.
    EXPECT_EQ (table.stop.getBounds(), juce::Rectangle<int> (870, 16, 116, 48));

    table.update ("COUNT-IN   2", { beatbox::Sound::Snare }, 5000.0);
    EXPECT_EQ (table.state.getText(), "COUNT-IN   2");
    // A cell's glow falls in a straight line from 1 to 0 over 400 ms, so 200 ms leaves half. Index
    // 1 is the snare in table.sounds; the kick was not in the update and stays dark.
    EXPECT_EQ (table.glow (1, 5000.0), 1.0);
    EXPECT_EQ (table.glow (1, 5200.0), 0.5);
    EXPECT_EQ (table.glow (1, 5400.0), 0.0);
    EXPECT_EQ (table.glow (0, 5000.0), 0.0);
    int stops = 0;
    table.onStop = [&stops] { ++stops; };
    table.stop.triggerClick();
    pumpMessages();
    EXPECT_EQ (stops, 1);
}
