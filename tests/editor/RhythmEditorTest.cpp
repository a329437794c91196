/*
 * Checks the step grid on which one bar of a chart is edited, first on its own and then inside the
 * window. A chart is built from a song and its settings and fed to the editor, which turns it into
 * rows, steps and cells. A click on a cell makes the editor report the bar's notes, and these
 * count as an edit once they are stored in the settings by chart kind and bar number and the chart
 * is fed again. Bars are numbered from 1, rows and steps from 0, and positions are in quarter
 * notes from the start of the bar. Button clicks are delivered through the message queue, so
 * messages are pumped before the result is used.
 */
#include "ChartRhythmEditor.h"
#include "EditorFixtures.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{

using OstrelChart::EditNote;

// Gives the lists in these tests a type, as a braced list alone would not do for assigning to an
// edit or passing to the canvas. The fields run: beat in bar, length in beats, pitch, velocity,
// grace.
juce::Array<EditNote> notesOf (std::initializer_list<EditNote> notes)
{
    juce::Array<EditNote> result;
    for (const auto& note : notes)
        result.add (note);
    return result;
}

// A song of one part over two bars of the meter: a drum kit (kick on every quarter) or a pitched line.
OstrelChart::Song oneLine (int num, int den, bool drums, std::initializer_list<int> pitches = { 36 })
{
    OstrelChart::Song song;
    song.timeSigNum = num;
    song.timeSigDen = den;
    OstrelChart::SongPart part;
    part.name = drums ? "DRUMS" : "LINE";
    part.channel = drums ? 9 : 1;
    part.isDrums = drums;
    double beat = 0.0;
    // Four rounds over the pitches, one quarter per note whatever the meter. With one pitch the
    // notes fall on beats 0, 1, 2 and 3, a full bar of 4/4. Several pitches would follow one
    // another and not sound together.
    for (int i = 0; i < 4; ++i)
        for (const int pitch : pitches)
        {
            part.notes.add ({ pitch, 100, beat, 1.0 });
            beat += 1.0;
        }
    song.tracks.add (part);
    return song;
}

// A rhythm editor fed like the window feeds it: a chart written from the song and the settings.
struct Fed
{
    // The tests write edits into this and call feed() again, since a chart already built does not
    // change with it.
    OstrelChart::Meta meta;
    ChartRhythmEditor editor;
    juce::Array<EditNote> reported;
    int reportedKind = -1, reports = 0;

    Fed (const OstrelChart::Song& song, OstrelChart::Type kind, int bar, bool triplet = false)
    {
        // The grid is fixed at sixteenths so that step numbers are known: step 4 is beat 1.0. The
        // score has no entry of its own here and uses the drum chart's.
        meta.grid[kind == OstrelChart::mdScore ? OstrelChart::drumChart : kind] = 16;
        editor.triplet = triplet;
        // The callback captures this object's address, so a Fed has to stay where it was made. It
        // keeps the last report and counts them, which lets a test tell that a click reported
        // nothing.
        editor.onNotes = [this] (int k, int, const juce::Array<EditNote>& notes)
        {
            reportedKind = k;
            reported = notes;
            ++reports;
        };
        feed (song, kind, bar);
    }

    void feed (const OstrelChart::Song& song, OstrelChart::Type kind, int bar)
    {
        // Builds the chart anew from meta as it stands, so edits stored there since the last feed
        // show up in the bar.
        editor.feed (OstrelChart::buildChart (song, kind, -1, meta), meta, kind, bar);
    }
};

// Finds the row by pitch because the pitched rows move with the music. It returns -1 for a pitch
// outside the twelve rows; the tests hand the result straight on, so they have to pick pitches
// that are shown.
int rowOf (const ChartRhythmEditor& editor, int pitch)
{
    const auto rows = editor.rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].pitch == pitch)
            return i;
    return -1;
}

TEST (RhythmEditor, StepsOfTheBar)
{
    struct Case { int num, den; bool triplet; int perBeat, beats, total; double length; bool stepButtons; };
    // Steps times length gives the bar in quarters: 12 x 0.25 = 3 for 6/8, 12 x 1/3 = 4 for 4/4 in
    // triplets. 5/8 has 10 sixteenths in beats of 4, 4 and 2, so three beats although the last is
    // half as long. Triplets change the steps in 4/4 and 3/4 but not in the two eighth-note
    // meters.
    const Case cases[] = {
        { 6, 8, false, 6, 2, 12, 0.25, false },
        { 6, 8, true, 6, 2, 12, 0.25, false },
        { 4, 4, false, 4, 4, 16, 0.25, true },
        { 4, 4, true, 3, 4, 12, 1.0 / 3.0, true },
        { 5, 8, false, 4, 3, 10, 0.25, true },
        { 5, 8, true, 4, 3, 10, 0.25, true },
        { 3, 4, true, 3, 3, 9, 1.0 / 3.0, true },
    };
    for (const auto& c : cases)
    {
        Fed fed (oneLine (c.num, c.den, true), OstrelChart::drumChart, 1, c.triplet);
        const auto steps = fed.editor.steps();
        EXPECT_EQ (steps.perBeat, c.perBeat) << c.num << "/" << c.den << " " << c.triplet;
        EXPECT_EQ (steps.beats, c.beats) << c.num << "/" << c.den;
        EXPECT_EQ (steps.total, c.total) << c.num << "/" << c.den;
        EXPECT_NEAR (steps.length, c.length, 1e-9) << c.num << "/" << c.den;
        EXPECT_EQ (fed.editor.stepButtons[1]->isVisible(), c.stepButtons) << c.num << "/" << c.den;
        EXPECT_EQ (fed.editor.canvas.columns, c.total);
    }
}

TEST (RhythmEditor, RowsOfTheBar)
{
    {
        Fed fed (oneLine (4, 4, false, { 40 }), OstrelChart::bassPart, 1);
        const auto rows = fed.editor.rows();
        ASSERT_EQ (rows.size(), 12);
        // Twelve semitones from high to low, 46 down to 35, with the bar's one pitch, 40, near the
        // middle.
        EXPECT_EQ (rows.getFirst().pitch, 46);
        EXPECT_EQ (rows.getLast().pitch, 35);
        // The bass reads an octave above sounding: E at 40 is written E2 (pitch 52, with 60 as C3).
        EXPECT_EQ (rows[rowOf (fed.editor, 40)].label, "E2");
    }

    ChartRhythmEditor empty;
    // An empty chart still gets twelve rows, from a default range for the melody.
    empty.feed ({}, {}, OstrelChart::melodyPart, 1);
    const auto rows = empty.rows();
    ASSERT_EQ (rows.size(), 12);
    EXPECT_EQ (rows.getFirst().pitch, 74);
    EXPECT_EQ (rows.getLast().pitch, 63);

    Fed drums (oneLine (4, 4, true), OstrelChart::drumChart, 1);
    const auto kit = drums.editor.rows();
    ASSERT_EQ (kit.size(), 12);
    EXPECT_EQ (kit.getFirst().label, "CRASH");
    // Kit rows have a fixed order that does not follow pitch: the kick, 36, is row 9 and 56 comes
    // last, below it.
    EXPECT_EQ (kit[9].pitch, 36);
    EXPECT_EQ (kit.getLast().pitch, 56);
}

TEST (RhythmEditor, TheScoresBassStaffSitsInItsOctave)
{
    // fourPartSong's bass plays 36 then 43 in bar 1 (C and G under C).
    const auto song = fourPartSong (4);
    Fed fed (song, OstrelChart::mdScore, 1);
    // triggerClick() only posts the click. Without pumping messages the editor would still be on
    // the drum staff at the check below.
    fed.editor.bassButton.triggerClick();
    pumpMessages();
    ASSERT_FALSE (fed.editor.drums);

    const auto notes = fed.editor.currentEvents();
    ASSERT_EQ (notes.size(), 2);
    EXPECT_EQ (notes[0].pitch, 36);
    EXPECT_EQ (notes[1].pitch, 43);
    EXPECT_DOUBLE_EQ (notes[1].beatInBar, 2.0);
    EXPECT_DOUBLE_EQ (notes[1].lengthBeats, 2.0);
    // The label is the written pitch, an octave above the sounding one: 36 is written at 48, which
    // is C2 when 60 is C3.
    EXPECT_EQ (fed.editor.rows()[rowOf (fed.editor, 36)].label, "C2");

    // A click on the row of 31 (G under the bass's lowest C) stores 31, not an octave higher.
    fed.editor.cellClicked (rowOf (fed.editor, 31), 4);
    // The report names the part that was edited, not the score it was edited on, so the same edit
    // serves the bass part's own chart.
    EXPECT_EQ (fed.reportedKind, OstrelChart::bassPart);
    ASSERT_EQ (fed.reported.size(), 3);
    // Step 4 is beat 1.0, so the new note is sorted in between those on beats 0 and 2.
    EXPECT_EQ (fed.reported[1].pitch, 31);
    EXPECT_DOUBLE_EQ (fed.reported[1].beatInBar, 1.0);
    EXPECT_EQ (fed.reported[1].velocity, 100);
}

TEST (RhythmEditor, Clicks)
{
    const auto song = oneLine (4, 4, true);
    // Row numbers in the fixed kit order, used directly in place of rowOf().
    const int kick = 9, snare = 6;

    // GRACE needs a plain hit in the step; a second click takes the grace away.
    {
        Fed fed (song, OstrelChart::drumChart, 1);
        fed.editor.graceButton.triggerClick();
        pumpMessages();
        fed.editor.cellClicked (snare, 2);              // no hit on the second sixteenth
        EXPECT_EQ (fed.reports, 0);
        // Step 4 is beat 1.0. The hit there is a kick while the click is on the snare row, so a
        // plain hit on another drum is enough for a grace.
        fed.editor.cellClicked (snare, 4);              // the kick on beat 2
        ASSERT_EQ (fed.reports, 1);
        // Four kicks and the new grace: a report holds the whole bar, not just the change.
        ASSERT_EQ (fed.reported.size(), 5);
        EXPECT_TRUE (fed.reported[1].grace);            // before the plain hit of its beat
        EXPECT_EQ (fed.reported[1].pitch, 38);
        EXPECT_EQ (fed.reported[1].velocity, 80);
        EXPECT_DOUBLE_EQ (fed.reported[1].beatInBar, 1.0);

        // Stored and fed back as the window would do, so that the second click finds the grace in
        // the bar.
        fed.meta.edits[OstrelChart::drumChart][1] = fed.reported;
        fed.feed (song, OstrelChart::drumChart, 1);
        fed.editor.cellClicked (snare, 4);
        EXPECT_EQ (fed.reported.size(), 4);
    }

    // ACCENT: 111 becomes an accent, 112 and above go back to a plain hit; an empty cell gets 120.
    {
        Fed fed (song, OstrelChart::drumChart, 1);
        // A stored edit replaces the song's notes for that bar, so the bar now holds these two
        // kicks and not the four of the song. The two velocities lie on either side of the accent
        // limit.
        fed.meta.edits[OstrelChart::drumChart][1] = notesOf ({ { 0.0, 0.25, 36, 111, false }, { 1.0, 0.25, 36, 112, false } });
        fed.feed (song, OstrelChart::drumChart, 1);
        fed.editor.accentButton.triggerClick();
        pumpMessages();
        fed.editor.cellClicked (kick, 0);
        EXPECT_EQ (fed.reported[0].velocity, 120);
        fed.editor.cellClicked (kick, 4);
        EXPECT_EQ (fed.reported[1].velocity, 96);
        fed.editor.cellClicked (snare, 8);
        ASSERT_EQ (fed.reported.size(), 3);
        // Step 8 is beat 2.0, so the new snare sorts after the kicks on 0 and 1.
        EXPECT_EQ (fed.reported[2].velocity, 120);
        EXPECT_EQ (fed.reported[2].pitch, 38);
    }

    // A note off the grid is not shown, stays stored and is reported again; the last note removed
    // leaves an empty list.
    {
        Fed fed (song, OstrelChart::drumChart, 1);
        // With steps of 0.25, beat 0.1 falls on no step, so this note gets no cell and cannot be
        // clicked. It still has to be in the report, or editing its neighbours would delete it.
        fed.meta.edits[OstrelChart::drumChart][1] = notesOf ({ { 0.1, 0.25, 42, 96, false }, { 0.0, 0.25, 36, 96, false } });
        fed.feed (song, OstrelChart::drumChart, 1);
        EXPECT_EQ (fed.editor.canvas.cells.size(), 1);
        fed.editor.cellClicked (kick, 0);
        ASSERT_EQ (fed.reported.size(), 1);
        EXPECT_EQ (fed.reported[0].pitch, 42);
        EXPECT_DOUBLE_EQ (fed.reported[0].beatInBar, 0.1);
    }

    // Bass notes take the chosen value, dotted.
    {
        Fed fed (oneLine (4, 4, false, { 40 }), OstrelChart::bassPart, 1);
        fed.editor.noteValueButtons[3]->triggerClick();  // 8TH
        fed.editor.dotButton.triggerClick();
        pumpMessages();
        fed.editor.cellClicked (rowOf (fed.editor, 43), 2);
        // Step 2 is beat 0.5, between the notes on 0 and 1, which both stay. An eighth is 0.5 and
        // the dot makes it 0.75.
        ASSERT_EQ (fed.reported.size(), 5);
        EXPECT_EQ (fed.reported[1].pitch, 43);
        EXPECT_DOUBLE_EQ (fed.reported[1].lengthBeats, 0.75);
    }
}

TEST (RhythmEditor, TheWindowStoresEditsByKindAndResetsThem)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);
    auto& editor = *w->rhythmEditor;
    // Fetches a fresh copy on each call, so a lookup with [] that adds a missing key changes the
    // copy and not the stored settings.
    const auto edits = [&w] { return w->metaCopy().edits; };

    // Tall enough that half the centre holds the whole grid.
    w->setSize (1320, 1000);
    w->selectType (OstrelChart::drumChart);
    EXPECT_FALSE (editor.isVisible());
    w->barPicked (2);
    ASSERT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getHeight(), editor.preferredHeight (editor.getWidth()));
    EXPECT_FALSE (editor.viewport.getVerticalScrollBar().isVisible());

    // Every hit of bar 2 taken away: the bar stays empty until RESET BAR.
    while (! editor.currentEvents().isEmpty())
    {
        const auto first = editor.currentEvents().getFirst();
        editor.cellClicked (rowOf (editor, first.pitch), juce::roundToInt (first.beatInBar / editor.steps().length));
    }
    // An emptied bar is an entry with an empty list; no entry means the song's own notes. The
    // count has to be checked first, since [] on a missing bar would also give an empty list.
    ASSERT_EQ (edits()[OstrelChart::drumChart].count (2), 1u);
    EXPECT_TRUE (edits()[OstrelChart::drumChart][2].isEmpty());
    // Drawn bars are indexed from 0, so bar 2 is at 1. This refers into the shown chart, so it is
    // read before RESET BAR has the chart built again.
    const auto& emptied = w->shownChart.drumBars[1];
    for (const auto& hit : emptied.hits)
        EXPECT_TRUE (hit.rest || hit.wholeBar);

    EXPECT_TRUE (editor.resetButton.isEnabled());
    editor.resetButton.triggerClick();
    pumpMessages();
    // Bar 2 was the drum chart's only edit, so the entry for the whole kind goes with it.
    EXPECT_EQ (edits().count (OstrelChart::drumChart), 0u);
    EXPECT_FALSE (editor.currentEvents().isEmpty());

    editor.gridButtons[3]->triggerClick();
    pumpMessages();
    EXPECT_EQ (w->metaCopy().grid[OstrelChart::drumChart], 32);
    editor.gridButtons[0]->triggerClick();
    pumpMessages();
    // The first grid button removes the stored grid for this chart instead of storing a value.
    EXPECT_EQ (w->metaCopy().grid.count (OstrelChart::drumChart), 0u);

    // On MD the DRUMS and BASS staves store under the drum chart and the bass part.
    w->selectType (OstrelChart::mdScore);
    w->barPicked (1);
    EXPECT_TRUE (editor.drumsButton.isVisible());
    editor.drumsButton.triggerClick();
    pumpMessages();
    editor.cellClicked (0, 3);                          // a crash on the fourth sixteenth
    editor.bassButton.triggerClick();
    pumpMessages();
    editor.cellClicked (rowOf (editor, 38), 4);
    // Kept in a variable because at() below returns references into it.
    const auto stored = edits();
    ASSERT_EQ (stored.count (OstrelChart::drumChart), 1u);
    ASSERT_EQ (stored.count (OstrelChart::bassPart), 1u);
    const auto has = [] (const juce::Array<EditNote>& notes, int pitch, double beat)
    {
        for (const auto& note : notes)
            if (note.pitch == pitch && std::abs (note.beatInBar - beat) < 1e-9)
                return true;
        return false;
    };
    EXPECT_TRUE (has (stored.at (OstrelChart::drumChart).at (1), 49, 0.75));
    EXPECT_TRUE (has (stored.at (OstrelChart::bassPart).at (1), 38, 4 * editor.steps().length));

    w->selectType (OstrelChart::chordChart);
    EXPECT_FALSE (editor.isVisible());
}

TEST (RhythmEditor, AnEditedBarComesBackWithTheSong)
{
    const auto song = fourPartSong (4);
    // Declared outside the block so that it outlives the first window, which is gone before the
    // second one reads the state.
    juce::MemoryBlock state;
    {
        Window w (true, &song);
        w->selectType (OstrelChart::bassPart);
        w->barPicked (3);
        auto& editor = *w->rhythmEditor;
        editor.cellClicked (rowOf (editor, 36), juce::roundToInt (3.0 / editor.steps().length));
        w.processor->getStateInformation (state);
    }

    // Opened without a song, so both the song and the edit have to come out of the saved state.
    Window again (true);
    again.processor->setStateInformation (state.getData(), (int) state.getSize());
    again->rebuild();
    again->selectType (OstrelChart::bassPart);
    again->barPicked (3);
    const auto notes = again->rhythmEditor->currentEvents();
    // The bar's two own notes and the one added on beat 3.
    ASSERT_EQ (notes.size(), 3);
    EXPECT_EQ (notes[2].pitch, 36);
    EXPECT_DOUBLE_EQ (notes[2].beatInBar, 3.0);
}

TEST (RhythmEditor, CellsAsTheyAreDrawn)
{
    ChartRhythmEditor editor;
    editor.feed ({}, {}, OstrelChart::drumChart, 1);
    const auto notes = notesOf ({ { 0.0, 0.25, 36, 96, false }, { 0.25, 0.25, 36, 112, false },
                                          { 0.5, 0.25, 36, 111, false }, { 0.75, 0.25, 38, 80, true },
                                          { 0.75, 0.25, 38, 96, false } });
    auto& canvas = editor.canvas;
    // 16 steps, 4 to a beat, cells of 20 pixels and a label column of 78. The width is 78 + 16 x
    // 20 + 2 = 400 and the height 12 x 20 + 2 = 242.
    canvas.update (editor.rows(), 16, 4, 20, 78, notes, 0.25, true);
    ASSERT_EQ (canvas.getWidth(), 78 + 320 + 2);
    ASSERT_EQ (canvas.getHeight(), 242);

    const auto shot = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    const int kick = 9 * 20, snare = 6 * 20;
    // Takes a pixel at an offset from the cell's top left corner. The default of 5 by 5 misses
    // both the cell's edge and the accent mark in its middle.
    const auto cellPixel = [&] (int step, int rowTop, int dx = 5, int dy = 5) { return shot.getPixelAt (78 + step * 20 + dx, rowTop + dy); };

    EXPECT_TRUE (near (cellPixel (0, kick), theme::cyan, 8));
    EXPECT_TRUE (near (cellPixel (1, kick), theme::gold, 8));
    EXPECT_TRUE (near (cellPixel (2, kick), theme::cyan, 8));
    EXPECT_TRUE (near (cellPixel (4, kick), theme::panelRaised, 8));
    EXPECT_GT (inkIn (shot, { 78 + 20 + 5, kick + 5, 10, 10 }, theme::gold, 60), 4);   // the ">"
    // This cell holds a grace and a plain hit at once, so it is probed twice: the dot on the left
    // and the hit's own colour to the right of it.
    EXPECT_TRUE (near (cellPixel (3, snare, 6, 10), theme::textActive, 20));             // the grace dot over the hit
    EXPECT_TRUE (near (cellPixel (3, snare, 14, 10), theme::cyan, 8));
}

TEST (RhythmEditor, TwelveRowsFitWithoutAVerticalScrollBar)
{
    for (const auto kind : { OstrelChart::drumChart, OstrelChart::mdScore })
    {
        ChartRhythmEditor editor;
        editor.feed ({}, {}, kind, 1);
        const int width = 600;
        // The preferred height depends on the width: when the columns do not fit, it has to
        // include the horizontal scroll bar, which would otherwise cover part of the last row and
        // bring up a vertical one.
        editor.setSize (width, editor.preferredHeight (width));
        EXPECT_EQ (editor.viewport.getHeight(), editor.canvas.getHeight()) << kind;
        EXPECT_FALSE (editor.viewport.getVerticalScrollBar().isVisible()) << kind;
        EXPECT_FALSE (editor.viewport.getHorizontalScrollBar().isVisible()) << kind;

        // Columns beyond the width: room for the scroll bar under them, still no vertical one.
        editor.setSize (300, editor.preferredHeight (300));
        EXPECT_TRUE (editor.viewport.getHorizontalScrollBar().isVisible()) << kind;
        EXPECT_FALSE (editor.viewport.getVerticalScrollBar().isVisible()) << kind;
    }
}

} // namespace
