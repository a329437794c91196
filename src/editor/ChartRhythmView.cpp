// How the bar rhythm editor looks: its buttons and their states, its layout, its painting, and the grid
// canvas that draws the cells and turns a press into a cell click.

#include "ChartRhythmEditor.h"

#include "EditorStyle.h"
#include "Theme.h"

#include <cmath>

namespace
{

// relayoutGrid hands the canvas the same 20 and 78 as plain numbers, while preferredHeight
// computes from these. The two must change together.
constexpr int kCell = 20, kLabelWidth = 78;
// Everything above and below the grid: margins, title, labels, button rows and their gaps.
constexpr int kChrome = 6 + 22 + 12 + 24 + 4 + 12 + 24 + 4 + 24 + 6 + 6;
// Kept out of kChrome because the DRUMS and BASS row takes up height on the score alone.
constexpr int kMdRow = 24 + 4;
constexpr int kScrollBar = 8;

void styleRhythmButton (juce::TextButton& button, juce::Colour accent)
{
    editorstyle::styleToggle (button, accent, theme::panelRaised, 0x59, theme::textActive);
}

// The inset of 2 is capped at half the size, so a cell squeezed to 3 pixels keeps 1 and an empty
// one does not turn negative.
void place (juce::Component& button, juce::Rectangle<int> cell)
{
    button.setBounds (cell.reduced (juce::jmin (2, cell.getWidth() / 2), juce::jmin (2, cell.getHeight() / 2)));
}

juce::String typeLabel (const ChartRhythmEditor& editor)
{
    if (editor.kind == OstrelChart::drumChart)
        return "DRUMS";
    if (editor.kind == OstrelChart::melodyPart)
        return "MELODY";
    if (editor.kind == OstrelChart::mdScore)
        return editor.drums ? "DRUMS" : "BASS";
    return "BASS";
}

// steps() ignores the triplet choice in such a bar, so its buttons and caption are hidden on this
// answer.
bool compoundBar (const ChartRhythmEditor& editor)
{
    int num = 4, den = 4;
    editor.barMeter (num, den);
    return OstrelChart::Rhythm::meterFor (num, den).compound;
}

} // namespace

ChartRhythmEditor::ChartRhythmEditor()
{
    // AUTO sends 0, which gridInUse does not accept as a grid, so the chart's own grid applies
    // again.
    const std::pair<const char*, int> grids[] = { { "AUTO", 0 }, { "8", 8 }, { "16", 16 }, { "32", 32 } };
    for (const auto& [caption, value] : grids)
    {
        auto* button = gridButtons.add (new juce::TextButton (caption));
        styleRhythmButton (*button, theme::cyan);
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by name. The click leaves the button's state to refreshButtons, which shows the
        // stored grid after the next feed.
        button->onClick = [this, value = value]
        {
            if (onGrid && bar >= 1)
                onGrid (editedKind(), value);
        };
    }

    const std::pair<const char*, int> values[] = { { "WHOLE", 1 }, { "HALF", 2 }, { "QUARTER", 4 },
                                                   { "8TH", 8 },   { "16TH", 16 }, { "32ND", 32 } };
    for (const auto& [caption, value] : values)
    {
        auto* button = noteValueButtons.add (new juce::TextButton (caption));
        styleRhythmButton (*button, theme::gold);
        // Sets the length of notes added from now on. Columns and existing notes do not depend on
        // it, so the grid needs no new layout.
        button->onClick = [this, value = value]
        {
            noteValue = value;
            refreshButtons();
        };
    }

    for (const bool tripletSteps : { false, true })
    {
        auto* button = stepButtons.add (new juce::TextButton (tripletSteps ? "TRIPLET" : "STRAIGHT"));
        styleRhythmButton (*button, theme::cyan);
        button->onClick = [this, tripletSteps]
        {
            // Kept in the editor and not sent out. It changes the number and length of the steps,
            // so the canvas has to be rebuilt as well as the buttons.
            triplet = tripletSteps;
            refreshButtons();
            relayoutGrid();
        };
    }

    styleRhythmButton (dotButton, theme::gold);
    styleRhythmButton (accentButton, theme::gold);
    styleRhythmButton (graceButton, theme::gold);
    styleRhythmButton (resetButton, theme::record);
    styleRhythmButton (drumsButton, theme::violetBright);
    styleRhythmButton (bassButton, theme::violetBright);

    dotButton.onClick = [this] { dotted = ! dotted; refreshButtons(); };
    accentButton.onClick = [this]
    {
        // Accent and grace exclude each other, because each gives a tap on a lit cell another
        // meaning. Both may be off, and then the tap removes the hit.
        accent = ! accent;
        if (accent)
            grace = false;
        refreshButtons();
    };
    graceButton.onClick = [this]
    {
        grace = ! grace;
        if (grace)
            accent = false;
        refreshButtons();
    };
    resetButton.onClick = [this]
    {
        if (onClear && bar >= 1)
            onClear (editedKind(), bar);
    };
    // Switching the staff changes editedKind, and with it the edits, grid, rows and button set.
    // That is why buttons, canvas and layout are all renewed.
    for (const bool drumStaff : { true, false })
        (drumStaff ? drumsButton : bassButton).onClick = [this, drumStaff]
        {
            drums = drumStaff;
            refreshButtons();
            relayoutGrid();
            resized();
        };

    // Added without being shown, since refreshButtons decides which of them the current kind and
    // bar need.
    for (auto* row : { &gridButtons, &noteValueButtons, &stepButtons })
        for (auto* button : *row)
            addChildComponent (button);
    for (auto* button : { &dotButton, &accentButton, &graceButton, &resetButton, &drumsButton, &bassButton })
        addChildComponent (button);

    // The false leaves ownership here: the canvas is a member and must not be deleted by the
    // viewport. It is declared before the viewport, so it also outlives it.
    viewport.setViewedComponent (&canvas, false);
    viewport.setScrollBarsShown (true, true, true, true);
    viewport.setScrollBarThickness (kScrollBar);
    addAndMakeVisible (viewport);

    // With no bar picked yet, this leaves the buttons disabled and the canvas empty until the
    // first feed.
    refreshButtons();
    relayoutGrid();
}

void ChartRhythmEditor::refreshButtons()
{
    const bool picked = bar >= 1;
    const bool drumsMode = drumMode();
    const auto stored = meta.grid.find ((OstrelChart::Type) editedKind());
    // No entry reads as 0, which lights AUTO. The stored value is compared, not the grid in use,
    // so AUTO stays lit while the chart's grid happens to be 16.
    const int storedGrid = stored != meta.grid.end() ? stored->second : 0;
    // Both arrays are matched to the buttons by index and must keep the order in which the
    // constructor adds them.
    const int gridValues[] = { 0, 8, 16, 32 };
    const int noteValues[] = { 1, 2, 4, 8, 16, 32 };

    for (int i = 0; i < gridButtons.size(); ++i)
    {
        gridButtons[i]->setVisible (true);
        gridButtons[i]->setEnabled (picked);
        gridButtons[i]->setToggleState (gridValues[i] == storedGrid, juce::dontSendNotification);
    }
    for (int i = 0; i < noteValueButtons.size(); ++i)
    {
        noteValueButtons[i]->setVisible (! drumsMode);
        noteValueButtons[i]->setEnabled (picked);
        // Without notification, setting a state here is not passed on as if the user had made the
        // choice.
        noteValueButtons[i]->setToggleState (noteValues[i] == noteValue, juce::dontSendNotification);
    }
    dotButton.setVisible (! drumsMode);
    dotButton.setEnabled (picked);
    dotButton.setToggleState (dotted, juce::dontSendNotification);

    accentButton.setVisible (drumsMode);
    graceButton.setVisible (drumsMode);
    accentButton.setEnabled (picked);
    graceButton.setEnabled (picked);
    accentButton.setToggleState (accent, juce::dontSendNotification);
    graceButton.setToggleState (grace, juce::dontSendNotification);

    // Hiding the pair in a compound bar does not clear triplet, so the choice is back in force at
    // the next simple bar.
    const bool steppable = picked && ! compoundBar (*this);
    for (int i = 0; i < stepButtons.size(); ++i)
    {
        stepButtons[i]->setVisible (steppable);
        stepButtons[i]->setEnabled (picked);
        stepButtons[i]->setToggleState ((i == 1) == triplet, juce::dontSendNotification);
    }

    resetButton.setVisible (true);
    // There is something to reset only when the settings hold an entry for this bar, even one with
    // no notes.
    resetButton.setEnabled (picked && hasEdits());

    const bool score = kind == OstrelChart::mdScore;
    drumsButton.setVisible (score);
    bassButton.setVisible (score);
    drumsButton.setToggleState (drums, juce::dontSendNotification);
    bassButton.setToggleState (! drums, juce::dontSendNotification);

    repaint();
}

int ChartRhythmEditor::preferredHeight (int width) const
{
    int rowCount = 12, columns = 16;
    if (bar >= 1)
    {
        rowCount = rows().size();
        columns = steps().total;
    }
    // 16 columns need 78 + 320 + 2 = 400 pixels beside the margins of 20, so a width below 420
    // adds the scroll bar.
    const bool overflow = kLabelWidth + kCell * columns + 2 > width - 20;
    return kChrome + (kind == OstrelChart::mdScore ? kMdRow : 0) + kCell * rowCount + 2 + (overflow ? kScrollBar : 0);
}

void ChartRhythmEditor::resized()
{
    const int x = 10, W = juce::jmax (0, getWidth() - 20);
    // Starts without the two margins of 6, and whatever the rows leave becomes the viewport's
    // height. The rows below add up to 132, which with the margins makes kChrome's 144; a changed
    // row height must be changed there too.
    int left = juce::jmax (0, getHeight() - 12);
    int y = 6;
    const auto row = [&] (int nominal)
    {
        const int got = editorstyle::take (left, nominal);
        const juce::Rectangle<int> area (x, y, W, got);
        y += got;
        return area;
    };

    row (22);
    if (kind == OstrelChart::mdScore)
    {
        const auto area = row (24);
        place (drumsButton, area.withWidth (W / 2));
        place (bassButton, area.withTrimmedLeft (W / 2));
        row (4);
    }

    // The right part gets two fifths, at least 120, but never more than there is: a W of 400 gives
    // 160, and 200 gives 120.
    const int R = juce::jmin (W, juce::jmax (120, 2 * W / 5));
    const auto labels = row (12);
    gridLabelArea = labels.withWidth (W - R);
    stepsLabelArea = labels.withTrimmedLeft (W - R);

    auto buttons = row (24);
    {
        auto gridPart = buttons.withWidth (W - R);
        for (int i = 0; i < gridButtons.size(); ++i)
        {
            // Dividing what is left by the buttons still to place spreads the rounding: 103 pixels
            // for four become 25, 26, 26 and 26, with none left over.
            const int share = gridPart.getWidth() / (gridButtons.size() - i);
            place (*gridButtons[i], gridPart.removeFromLeft (share));
        }
        auto stepPart = buttons.withTrimmedLeft (W - R + 6);
        place (*stepButtons[0], stepPart.removeFromLeft ((R - 6) / 2));
        place (*stepButtons[1], stepPart);
    }

    row (4);
    helpArea = row (12);

    auto values = row (24);
    {
        // Accent and grace lie over the note values in the same row. refreshButtons shows one set
        // or the other, so they do not meet on screen. rest is a copy, which leaves values whole
        // for the second set.
        const int accentWidth = juce::jmin (W, juce::jmax (90, W / 3));
        auto rest = values;
        place (accentButton, rest.removeFromLeft (accentWidth));
        place (graceButton, rest.removeFromLeft (juce::jmin (rest.getWidth(), juce::jmax (90, rest.getWidth() / 2))));

        juce::Array<juce::Component*> shares;
        for (auto* button : noteValueButtons)
            shares.add (button);
        shares.add (&dotButton);
        for (int i = 0; i < shares.size(); ++i)
            place (*shares[i], values.removeFromLeft (values.getWidth() / (shares.size() - i)));
    }

    row (4);
    place (resetButton, row (24).withWidth (juce::jmin (W, juce::jmax (110, W / 3))));
    row (6);
    // The grid takes the remaining height and scrolls when that is less than the canvas needs.
    viewport.setBounds (x, y, W, left);
}

void ChartRhythmEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (theme::panelBase);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (theme::panelStroke);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);

    juce::String title = "RHYTHM  -  PICK A BAR ON THE PAGE";
    if (bar >= 1)
    {
        const auto stored = meta.grid.find ((OstrelChart::Type) editedKind());
        // The number in the title is the grid in use, and AUTO marks that it was not chosen in the
        // settings.
        const bool storedGrid = stored != meta.grid.end() && stored->second != 0;
        title = "RHYTHM  -  BAR " + juce::String (bar) + "  -  " + typeLabel (*this) + "  -  GRID "
              + juce::String (gridInUse()) + (storedGrid ? "" : " (AUTO)");
    }
    g.setColour (theme::textSecondary);
    g.setFont (theme::fontWithFallback ({ "DIN Condensed", "Avenir Next", "Helvetica Neue" }, 11.5f, juce::Font::bold)
                   .withExtraKerningFactor (0.08f));
    g.drawText (title, 12, 0, getWidth() - 24, juce::jmin (getHeight(), 26), juce::Justification::centredLeft, true);

    g.setColour (theme::textMuted);
    g.setFont (theme::labelFont (8.0f));
    g.drawText ("GRID", gridLabelArea, juce::Justification::centredLeft, true);
    // Follows the same condition as the step buttons, so the caption does not stand over an empty
    // space.
    if (bar >= 1 && ! compoundBar (*this))
        g.drawText ("STEPS", stepsLabelArea, juce::Justification::centredLeft, true);
    g.drawText (drumMode() ? "ACCENT: TAP A LIT CELL TO ACCENT IT  -  GRACE: TAP A LIT CELL TO FLAM IT"
                           : "VALUE OF THE NEXT NOTE",
                helpArea, juce::Justification::centredLeft, true);
}

void ChartRhythmEditor::GridCanvas::update (const juce::Array<Row>& newRows, int newColumns, int perBeat,
                                            int newCellSize, int newLabelWidth,
                                            const juce::Array<OstrelChart::EditNote>& notes, double stepLength,
                                            bool drumMode)
{
    rows = newRows;
    columns = newColumns;
    stepsPerBeat = juce::jmax (1, perBeat);
    cellSize = newCellSize;
    labelWidth = newLabelWidth;

    cells.clear();
    for (const auto& note : notes)
    {
        // A note is drawn only where it falls on a step. One at 1/3 beat is nearest to step 1 of a
        // 0.25 grid but 0.083 away, so it is skipped; triplet steps show it. It stays in the note
        // list, so a click elsewhere does not lose it.
        const int step = (int) std::lround (note.beatInBar / stepLength);
        if (step < 0 || step >= columns || std::abs (step * stepLength - note.beatInBar) >= 0.001)
            continue;
        // A pitch without a row gets no cell, such as a drum note outside kDrumRows. The accent
        // limit of 112 is the one cellClicked toggles around.
        for (int row = 0; row < rows.size(); ++row)
            if (rows.getReference (row).pitch == note.pitch)
                cells.add ({ row, step, drumMode && ! note.grace && note.velocity >= 112, note.grace });
    }

    // The viewport scrolls by this size. The repaint is separate because setting an unchanged size
    // does not redraw the new cells.
    setSize (labelWidth + cellSize * columns + 2, cellSize * rows.size() + 2);
    repaint();
}

void ChartRhythmEditor::GridCanvas::mouseDown (const juce::MouseEvent& e)
{
    const int c = juce::jmax (1, cellSize);
    // Presses left of the grid must go before the division, which rounds towards zero: -5 / 20
    // would count as step 0. Positions are relative to the canvas, so scrolling needs no
    // correction.
    if (e.x < labelWidth || e.y < 0)
        return;
    const int step = (e.x - labelWidth) / c, row = e.y / c;
    if (step >= columns || row >= rows.size())
        return;
    owner.cellClicked (row, step);
}

void ChartRhythmEditor::GridCanvas::paint (juce::Graphics& g)
{
    const int c = cellSize, L = labelWidth;
    const float cf = (float) c;
    g.fillAll (theme::panelBase);

    g.setFont (theme::labelFont (juce::jlimit (8.0f, 11.0f, cf * 0.42f)));
    for (int i = 0; i < rows.size(); ++i)
    {
        const int y = i * c;
        if (i % 2 == 1)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));
            g.fillRect (0, y, getWidth(), c);
        }
        g.setColour (theme::textSecondary);
        g.drawText (rows.getReference (i).label, 6, y, L - 10, c, juce::Justification::centredLeft, true);

        g.setColour (theme::panelRaised);
        for (int j = 0; j < columns; ++j)
            g.fillRoundedRectangle ((float) (L + j * c) + 1.5f, (float) y + 1.5f, cf - 3.0f, cf - 3.0f, 2.5f);
    }

    const auto accentFont = theme::labelFont (juce::jlimit (8.0f, 12.0f, cf * 0.5f));
    for (const auto& cell : cells)
    {
        // Graces wait for the second pass, because a hit on the same cell would cover their dot.
        if (cell.grace)
            continue;
        g.setColour (cell.accent ? theme::gold : theme::cyan);
        g.fillRoundedRectangle ((float) (L + cell.step * c) + 2.0f, (float) (cell.row * c) + 2.0f, cf - 4.0f, cf - 4.0f, 3.0f);
        if (cell.accent)
        {
            g.setColour (theme::appBackground);
            g.setFont (accentFont);
            g.drawText (">", L + cell.step * c, cell.row * c, c, c, juce::Justification::centred, false);
        }
    }

    g.setColour (theme::textActive);
    // At a cell size of 20 the dot has a radius of 2.8 and sits 5.6 pixels from the cell's left
    // edge, leaving the hit's colour visible around it.
    const float radius = juce::jmax (2.0f, cf * 0.14f);
    for (const auto& cell : cells)
        if (cell.grace)
            g.fillEllipse ((float) (L + cell.step * c) + cf * 0.28f - radius, (float) (cell.row * c) + cf * 0.5f - radius,
                           2.0f * radius, 2.0f * radius);

    const float bottom = cf * (float) rows.size();
    for (int j = 0; j <= columns; ++j)
    {
        const bool beat = j % stepsPerBeat == 0;
        g.setColour (beat ? theme::strongStroke : theme::panelStroke);
        g.drawLine ((float) (L + j * c), 0.0f, (float) (L + j * c), bottom, beat ? 1.6f : 0.6f);
    }
}
