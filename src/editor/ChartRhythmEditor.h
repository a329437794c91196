#pragma once

// The bar rhythm editor under the page: the one picked bar of the drum chart, bass part, melody part or
// the MD score's drum or bass staff as a step grid whose cells switch notes on and off. It works on
// copies of the shown chart and the chart settings and stores nothing: the bar's whole note list, a
// reset and the grid go out through callbacks whose handlers write the chart settings and feed it again.
// Message thread only.

#include "ChartBuild.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ChartRhythmEditor : public juce::Component
{
public:
    struct Row
    {
        int pitch = 36;
        juce::String label;
    };

    // The drum rows, top to bottom: label and General MIDI note.
    struct DrumRow
    {
        const char* label;
        int note;
    };
    static constexpr DrumRow kDrumRows[] = { { "CRASH", 49 },     { "RIDE", 51 },       { "OPEN HAT", 46 },
                                             { "CLOSED HAT", 42 }, { "HIGH TOM", 48 },  { "MID TOM", 45 },
                                             { "SNARE", 38 },      { "SIDE STICK", 37 }, { "FLOOR TOM", 41 },
                                             { "KICK", 36 },       { "HAT PEDAL", 44 }, { "COWBELL", 56 } };

    struct Steps
    {
        int perBeat = 4;
        int beats = 4;
        int total = 16;
        double length = 0.25;
    };

    class GridCanvas : public juce::Component
    {
    public:
        struct Cell
        {
            int row = 0, step = 0;
            bool accent = false, grace = false;
        };

        explicit GridCanvas (ChartRhythmEditor& editor) : owner (editor) {}

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        void update (const juce::Array<Row>& newRows, int newColumns, int perBeat, int newCellSize, int newLabelWidth,
                     const juce::Array<OstrelChart::EditNote>& notes, double stepLength, bool drumMode);

        ChartRhythmEditor& owner;
        juce::Array<Row> rows;
        juce::Array<Cell> cells;
        int columns = 16;
        int stepsPerBeat = 4;
        int cellSize = 20;
        int labelWidth = 78;
    };

    ChartRhythmEditor();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Takes the shown chart, the chart settings, the shown kind and the picked bar (-1 for none), then
    // brings buttons and grid up to date.
    void feed (const OstrelChart::Chart& shown, const OstrelChart::Meta& settings, int shownKind, int pickedBar);

    // The kind edits are stored under: the shown kind, or on the MD page the drum chart or bass part.
    int editedKind() const;
    bool drumMode() const;

    void barMeter (int& num, int& den) const;
    Steps steps() const;
    // The grid in use (8, 16 or 32), and whether the chart settings store it.
    int gridInUse() const;
    juce::Array<Row> rows() const;
    juce::Array<OstrelChart::EditNote> currentEvents() const;
    void cellClicked (int row, int step);
    void refreshButtons();
    void relayoutGrid();
    // The height that holds the buttons and every row of the grid, plus a scroll bar when the columns
    // overflow the width.
    int preferredHeight (int width) const;

    std::function<void (int kind, int bar, const juce::Array<OstrelChart::EditNote>& notes)> onNotes;
    std::function<void (int kind, int bar)> onClear;
    std::function<void (int kind, int grid)> onGrid;

    GridCanvas canvas { *this };
    juce::Viewport viewport;
    juce::OwnedArray<juce::TextButton> gridButtons, noteValueButtons, stepButtons;
    juce::TextButton dotButton { "DOT" }, accentButton { "ACCENT" }, graceButton { "GRACE" };
    juce::TextButton resetButton { "RESET BAR" }, drumsButton { "DRUMS" }, bassButton { "BASS" };
    juce::Rectangle<int> gridLabelArea, stepsLabelArea, helpArea;

    OstrelChart::Chart chart;
    OstrelChart::Meta meta;
    int kind = OstrelChart::drumChart;
    bool drums = true;
    int bar = -1;
    int noteValue = 4;
    bool dotted = false, accent = false, grace = false, triplet = false;

private:
    // Written minus sounding pitch of the edited pitched staff.
    int shift() const;
    const juce::Array<OstrelChart::NoteBar>* noteBars() const;
    const juce::Array<OstrelChart::DrumBar>* drumBars() const;
    bool hasEdits() const;
};
