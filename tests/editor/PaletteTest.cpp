/*
 * Presses the chord palette's buttons in a real editor window and checks the result in two places:
 * the overrides stored in the processor and the chart the window shows. The usual order is
 * barPicked to choose a bar, press to click buttons by caption, then barChild and shownBar to read
 * what was stored and what is drawn. Without a picked bar, or on a tab that does not take chords,
 * nothing may be stored. The layout test uses a bare palette, and the last test changes key
 * through the song panel to see that corrections move along.
 */
#include "ChordPalette.h"
#include "EditorFixtures.h"
#include "SongPanel.h"

#include <gtest/gtest.h>

namespace
{

// The window on CHORDS over four bars of C, Am, F, G a bar.
struct ChordsWindow
{
    // The window is given this song's address while it is built, so song has to be declared first.
    OstrelChart::Song song = fourPartSong (4);
    Window w { true, &song };

    ChordsWindow() { w->selectType (OstrelChart::chordChart); }

    // Presses palette buttons by caption, in order.
    void press (std::initializer_list<const char*> captions)
    {
        // The four rows are searched by the caption shown, so the musical signs have to be given
        // as the buttons print them. An unknown caption ends press at the assertion, but the
        // calling test goes on.
        auto& palette = *w->palette;
        for (const auto* caption : captions)
        {
            const auto wanted = juce::String::fromUTF8 (caption);
            juce::TextButton* found = nullptr;
            for (auto* row : { &palette.rootButtons, &palette.accidentalButtons, &palette.qualityButtons, &palette.actionButtons })
                for (auto* button : *row)
                    if (button->getButtonText() == wanted)
                        found = button;
            ASSERT_NE (found, nullptr) << caption;
            // The click arrives as a message, so pumping after each press keeps the presses in
            // order. JUCE drops the click if the button is disabled by then.
            found->triggerClick();
            pumpMessages();
        }
    }

    juce::ValueTree overrides() const
    {
        const juce::ScopedLock sl (w.processor->settingsLock);
        // A ValueTree is a handle to shared data, so a deep copy is made while the lock is held
        // and can be read freely afterwards.
        return w.processor->overrides.createCopy();
    }

    juce::ValueTree barChild (int bar) const
    {
        // Gives an invalid tree when the bar has no override, which is how the tests see that
        // nothing was stored.
        return overrides().getChildWithProperty ("n", bar);
    }

    // Bars count from 1 and the array from 0. The reference points into the chart now shown, so
    // fetch it again after a press.
    const OstrelChart::Bar& shownBar (int bar) { return w->shownChart.bars.getReference (bar - 1); }
};

TEST (Palette, PicksStoreTheChordAndTheChartShowsIt)
{
    struct Case
    {
        std::initializer_list<const char*> presses;
        const char* root;
        const char* quality;
    };
    // A second press on the same accidental takes it off, and the other accidental replaces it. A
    // new letter drops the accidental but keeps the quality, so E, flat, 7, D gives D7. Major is
    // stored as an empty quality.
    const Case cases[] = {
        { { "F", "m7" }, "F", "m7" },
        { { "C", "♭", "♭" }, "C", "" },
        { { "C", "♭", "♯" }, "C#", "" },
        { { "E", "♭", "7", "D" }, "D", "7" },
        { { "G", "m", "maj" }, "G", "" },
    };

    for (const auto& c : cases)
    {
        ChordsWindow win;
        win.w->barPicked (3);
        win.press (c.presses);

        const auto child = win.barChild (3);
        ASSERT_TRUE (child.isValid()) << c.root;
        EXPECT_EQ (child["root"].toString(), c.root);
        // A missing property also reads as an empty string, so its presence is checked apart from
        // its value. This matters in the rows that expect major.
        EXPECT_TRUE (child.hasProperty ("quality")) << c.root;
        EXPECT_EQ (child["quality"].toString(), c.quality);

        const auto& bar = win.shownBar (3);
        ASSERT_EQ (bar.chords.size(), 1);
        EXPECT_EQ (bar.chords[0].root, c.root);
        EXPECT_EQ (bar.chords[0].quality, c.quality);
    }

    ChordsWindow win;
    win.w->barPicked (3);
    win.press ({ "F", "m7" });
    // The song is in C, so the stored F has to appear as the 4 once the chart is built as numbers.
    win.w->selectType (OstrelChart::nashville);
    const auto& numbers = win.shownBar (3).chords;
    ASSERT_EQ (numbers.size(), 1);
    EXPECT_EQ (numbers[0].number, "4");
}

TEST (Palette, ActionsOnABar)
{
    ChordsWindow win;
    win.w->barPicked (2);

    // Clearing is stored as a flag on the bar, which differs from having no override: the bar
    // shows no chord, not the written one. The next chord picked removes the flag.
    win.press ({ "CLEAR" });
    EXPECT_TRUE ((bool) win.barChild (2)["cleared"]);
    EXPECT_TRUE (win.shownBar (2).chords.isEmpty());

    win.press ({ "G" });
    EXPECT_FALSE (win.barChild (2).hasProperty ("cleared"));
    EXPECT_EQ (win.shownBar (2).chords[0].root, "G");

    win.press ({ "HOLD" });
    EXPECT_TRUE (win.shownBar (2).chords[0].hold);
    // The second HOLD stores an explicit false and leaves the property in place, so the bar still
    // has an override afterwards.
    win.press ({ "HOLD" });
    EXPECT_TRUE (win.barChild (2).hasProperty ("hold"));
    EXPECT_FALSE ((bool) win.barChild (2)["hold"]);
    EXPECT_FALSE (win.shownBar (2).chords[0].hold);

    win.press ({ "PUSH" });
    EXPECT_TRUE (win.shownBar (2).chords[0].push);

    // The reset removes the bar's whole entry, so the written Am comes back and the push goes with
    // it.
    win.press ({ "RESET BAR" });
    EXPECT_FALSE (win.barChild (2).isValid());
    EXPECT_EQ (win.shownBar (2).chords[0].root, "A");
    EXPECT_EQ (win.shownBar (2).chords[0].quality, "m");
    EXPECT_FALSE (win.shownBar (2).chords[0].push);

    // HOLD on a bar without a chord override holds the written chord.
    win.w->barPicked (4);
    win.press ({ "HOLD" });
    // HOLD stores no root here, so the G in the chart still comes from the song.
    EXPECT_FALSE (win.barChild (4).hasProperty ("root"));
    EXPECT_EQ (win.shownBar (4).chords[0].root, "G");
    EXPECT_TRUE (win.shownBar (4).chords[0].hold);
}

TEST (Palette, TheChordShowsOnEveryChartThatPrintsChordSymbols)
{
    ChordsWindow win;
    win.w->barPicked (2);
    win.press ({ "G", "7" });
    win.w->barPicked (3);
    win.press ({ "PUSH" });
    win.w->barPicked (4);
    win.press ({ "CLEAR" });

    for (const auto kind : { OstrelChart::nashville, OstrelChart::bassPart, OstrelChart::melodyPart, OstrelChart::mdScore })
    {
        SCOPED_TRACE (OstrelChart::typeKey (kind));
        win.w->selectType (kind);
        const auto& chart = win.w->shownChart;

        // The chords of each bar wherever the shown kind prints them: the score's keys staff, over a
        // bass or melody staff, or the chart's own bars.
        juce::Array<juce::Array<OstrelChart::ChordHit>> printed;
        if (kind == OstrelChart::mdScore)
            for (const auto& bar : chart.parts.getReference (0).bars)
                printed.add (bar.chords);
        else if (kind == OstrelChart::nashville)
            for (const auto& bar : chart.bars)
                printed.add (bar.chords);
        else
            for (const auto& bar : chart.noteBars)
                printed.add (bar.chords);

        // Sizes are asserted before indexing, and printed[1] is bar 2. The three edits cover a
        // replaced chord, a mark on a written chord and a cleared bar.
        ASSERT_EQ (printed.size(), 4);
        ASSERT_EQ (printed[1].size(), 1);
        EXPECT_EQ (printed[1][0].root + printed[1][0].quality, "G7");
        ASSERT_FALSE (printed[2].isEmpty());
        EXPECT_EQ (printed[2][0].root, "F");            // the song's chord, pushed
        EXPECT_TRUE (printed[2][0].push);
        EXPECT_TRUE (printed[3].isEmpty());
    }
}

TEST (Palette, WithoutABarNothingIsWritten)
{
    ChordsWindow win;
    // The palette still remembers the letter and quality pressed, though there is no bar to write
    // them to.
    win.press ({ "C", "m7", "HOLD", "CLEAR", "RESET BAR" });
    EXPECT_EQ (win.overrides().getNumChildren(), 0);
    EXPECT_EQ (win.w->palette->letter, "C");
    EXPECT_EQ (win.w->palette->quality, "m7");
}

TEST (Palette, OnlyThePagesWrittenFromChordBarsTakeItsClicks)
{
    // By tab: ROAD MAP, CHORDS, NUMBERS, DRUMS, BASS, MELODY, CHOPS, MD.
    const bool takes[] = { false, true, true, false, false, false, false, false };

    ChordsWindow win;
    for (int tab = 0; tab < 8; ++tab)
    {
        win.w->selectType (tab);
        auto& palette = *win.w->palette;
        for (auto* row : { &palette.rootButtons, &palette.accidentalButtons, &palette.qualityButtons, &palette.actionButtons })
            for (auto* button : *row)
                EXPECT_EQ (button->isEnabled(), takes[tab]) << tab << " " << button->getButtonText();

        win.w->barPicked (2);
        // On tabs where the buttons are disabled these clicks do nothing, so no entry may appear
        // for the bar.
        win.press ({ "F", "m7", "HOLD" });
        const auto child = win.barChild (2);
        EXPECT_EQ (child.isValid(), takes[tab]) << tab;
        if (child.isValid())
        {
            EXPECT_EQ (child["root"].toString(), "F");
            EXPECT_EQ (child["quality"].toString(), "m7");
            EXPECT_TRUE ((bool) child["hold"]);
        }
        win.w->barPicked (2);
        // The window is shared by all tabs, so the entry is removed before the next one. Left in
        // place, its hold would be switched off by the next HOLD, which toggles.
        win.press ({ "RESET BAR" });
        EXPECT_FALSE (win.barChild (2).isValid()) << tab;
    }
}

TEST (Palette, APickTakesTheBarsChord)
{
    ChordsWindow win;
    // Up one semitone, the Am of bar 2 becomes Bbm. Picking the bar splits that into letter,
    // accidental and quality, with the flat kept as a plain b and not as the sign on the button.
    win.w->transposeTo (1);                     // Db, Bbm, Gb, Ab
    win.w->barPicked (2);
    auto& palette = *win.w->palette;
    EXPECT_EQ (palette.letter, "B");
    EXPECT_EQ (palette.accidental, "b");
    EXPECT_EQ (palette.quality, "m");
    // Picking a bar reads its chord into the palette but stores nothing.
    EXPECT_FALSE (win.barChild (2).isValid());

    // One press on a quality stores a whole chord, with the root taken over from the pick.
    win.press ({ "7" });
    EXPECT_EQ (win.barChild (2)["root"].toString(), "Bb");
    EXPECT_EQ (win.barChild (2)["quality"].toString(), "7");
}

TEST (Palette, TheFlatCaptionHasInk)
{
    ChordsWindow win;
    auto& flat = *win.w->palette->accidentalButtons[0];
    ASSERT_EQ (flat.getButtonText(), juce::String::fromUTF8 ("♭"));
    // A button without width would give an empty picture, and the ink count below would say
    // nothing about the caption.
    ASSERT_GT (flat.getWidth(), 0);

    const auto shot = flat.createComponentSnapshot (flat.getLocalBounds(), true, 1.0f);
    // Inside the outline: only the caption differs from the button's colour.
    EXPECT_GT (inkIn (shot, flat.getLocalBounds().reduced (6), skin::raised), 15);
}

TEST (Palette, EveryLineFitsTheRoomTheWindowGives)
{
    QuorbelEditor::Palette palette;
    struct Case { int height, line; };
    // Lines are 32 high when there is room and do not grow beyond that, as the height of 400
    // shows; at 150 they shrink to 27. Buttons are 2 smaller than their cell, so the last one is
    // 30 or 25 high and 280 / 4 - 2 = 68 wide.
    for (const auto& c : { Case { 172, 32 }, Case { 150, 27 }, Case { 400, 32 } })
    {
        palette.setSize (280, c.height);
        const auto& last = *palette.actionButtons.getLast();
        EXPECT_EQ (last.getHeight(), c.line - 2) << c.height;
        EXPECT_EQ (last.getWidth(), 280 / 4 - 2) << c.height;
        EXPECT_LE (last.getBottom(), c.height) << c.height;
        // The seventh quality button starts the second line of qualities, exactly one line below
        // the first.
        EXPECT_EQ (palette.qualityButtons[6]->getY(), palette.qualityButtons[0]->getY() + c.line) << c.height;
    }
}

} // namespace

TEST (Palette, CorrectionsMoveWithTheTransposeAndTheOriginalKeyBringsThemBack)
{
    ChordsWindow win;
    win.w->barPicked (2);
    win.press ({ "D", "m7" });                  // the ii chord of C major over the Am bar
    auto& panel = *win.w->songPanel;

    struct Step
    {
        const char* what;
        juce::TextButton* button;
        int presses, transpose;
        const char* root;                       // the ii chord of the key the chart is in
    };
    // The steps build on one another in the same window, so transpose is the running total: 1,
    // then 2, then 2 - 3 = -1, then 0. The root follows from D by that many semitones: Eb, E, C#
    // and D again.
    const Step steps[] = {
        { "+1/2 into D flat major", &panel.upButton, 1, 1, "Eb" },
        { "+1/2 into D major", &panel.upButton, 1, 2, "E" },
        { "-1/2 three times into B major", &panel.downButton, 3, -1, "C#" },
        { "ORIGINAL KEY", &panel.keyResetButton, 1, 0, "D" },
    };
    for (const auto& s : steps)
    {
        for (int i = 0; i < s.presses; ++i)
        {
            s.button->triggerClick();
            pumpMessages();
        }
        ASSERT_EQ (win.w->metaCopy().transpose, s.transpose) << s.what;

        // The step before ended on the numbers chart, so the chord chart is chosen again before
        // its roots are read.
        win.w->selectType (OstrelChart::chordChart);
        ASSERT_EQ (win.shownBar (2).chords.size(), 1) << s.what;
        EXPECT_EQ (win.shownBar (2).chords[0].root, s.root) << s.what;
        EXPECT_EQ (win.shownBar (2).chords[0].quality, "m7") << s.what;

        // The numbers keep their meaning: still the 2 chord, minor seventh, beside the 1, 6, 4 and 5.
        win.w->selectType (OstrelChart::nashville);
        juce::StringArray numbers;
        for (const auto& bar : win.w->shownChart.bars)
            for (const auto& chord : bar.chords)
                numbers.add (chord.number + chord.numberQuality);
        // The numbers are the same in every key. Bar 2 reads 2-7, where the m7 is printed as -7
        // and the override replaces the written 6 chord.
        EXPECT_EQ (numbers.joinIntoString (" "), "1 2-7 4 5") << s.what;
    }
    // The stored entry itself reads D again as well, so going through three other keys has not
    // changed its spelling.
    EXPECT_EQ (win.barChild (2)["root"].toString(), "D");
    EXPECT_EQ (win.barChild (2)["quality"].toString(), "m7");
}
