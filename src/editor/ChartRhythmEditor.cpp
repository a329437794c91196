/*
 * Shows the picked bar as rows of pitches by steps and turns a cell click into the bar's new note
 * list. feed copies in the chart, settings, kind and bar; the grid, the meter and the notes are
 * then worked out afresh from those copies. currentEvents supplies both the drawing and the click,
 * and prefers stored edits to the written notes. Pitches in the grid are sounding ones: shift
 * comes off when written notes are read and goes back on for the row labels. A click changes no
 * copy here, so the grid shows it after the onNotes handler feeds the result back.
 */
#include "ChartRhythmEditor.h"

#include <algorithm>
#include <cmath>

namespace
{

// Step positions are doubles and thirds are inexact, so beats are matched with a tolerance. The
// finest step is 0.125 beat, so two neighbouring steps cannot match.
constexpr double kSameBeat = 0.001;

const OstrelChart::Part* scorePart (const OstrelChart::Chart& chart, OstrelChart::Type type)
{
    for (const auto& part : chart.parts)
        if (part.type == type)
            return &part;
    return nullptr;
}

template <typename BarType>
const BarType* barNumbered (const juce::Array<BarType>* bars, int number)
{
    if (bars != nullptr)
        for (const auto& bar : *bars)
            if (bar.bar == number)
                return &bar;
    return nullptr;
}

bool isRestBar (const OstrelChart::DrumBar& bar)
{
    return bar.hits.size() == 1 && bar.hits.getReference (0).wholeBar;
}

} // namespace

int ChartRhythmEditor::editedKind() const
{
    // The score's staves use the keys of the drum chart and the bass part, so edits and grid are
    // looked up under the same kind from either page.
    if (kind == OstrelChart::mdScore)
        return drums ? OstrelChart::drumChart : OstrelChart::bassPart;
    return kind;
}

bool ChartRhythmEditor::drumMode() const
{
    return editedKind() == OstrelChart::drumChart;
}

// On the score the result runs from 1 to 23: a transpose of 2 gives 14, and a written 54 sounds as
// 40.
int ChartRhythmEditor::shift() const
{
    // The score writes its bass staff an octave above sounding, as the bass part does; its parts carry
    // no shift of their own.
    if (kind == OstrelChart::mdScore)
        return juce::jlimit (-11, 11, meta.transpose) + 12;
    return chart.shift;
}

const juce::Array<OstrelChart::NoteBar>* ChartRhythmEditor::noteBars() const
{
    if (kind != OstrelChart::mdScore)
        return &chart.noteBars;
    const auto* part = scorePart (chart, OstrelChart::bassPart);
    return part != nullptr ? &part->noteBars : nullptr;
}

const juce::Array<OstrelChart::DrumBar>* ChartRhythmEditor::drumBars() const
{
    if (kind != OstrelChart::mdScore)
        return &chart.drumBars;
    const auto* part = scorePart (chart, OstrelChart::drumChart);
    return part != nullptr ? &part->drumBars : nullptr;
}

bool ChartRhythmEditor::hasEdits() const
{
    const auto& edits = meta.editsFor ((OstrelChart::Type) editedKind());
    return edits.find (bar) != edits.end();
}

void ChartRhythmEditor::feed (const OstrelChart::Chart& shown, const OstrelChart::Meta& settings, int shownKind,
                              int pickedBar)
{
    chart = shown;
    meta = settings;
    kind = shownKind;
    bar = pickedBar;
    // Other kinds leave the flag alone, so the staff picked on the score survives being fed again.
    if (kind == OstrelChart::drumChart)
        drums = true;
    else if (kind == OstrelChart::bassPart || kind == OstrelChart::melodyPart)
        drums = false;

    refreshButtons();
    relayoutGrid();
    resized();
}

void ChartRhythmEditor::barMeter (int& num, int& den) const
{
    num = chart.header.num;
    den = chart.header.den;
    // The last change at or before the bar wins. The loop stops at the first later one, so it
    // relies on the changes being in bar order.
    for (const auto& change : chart.meters)
    {
        if (change.bar > bar)
            break;
        num = change.num;
        den = change.den;
    }

    // A meter carried by the written bar itself overrides the header and the changes, provided
    // both numbers are above 0.
    const auto own = [&] (int n, int d)
    {
        if (n > 0 && d > 0)
        {
            num = n;
            den = d;
        }
    };
    if (drumMode())
    {
        if (const auto* written = barNumbered (drumBars(), bar))
            own (written->num, written->den);
    }
    else if (const auto* written = barNumbered (noteBars(), bar))
        own (written->num, written->den);
}

int ChartRhythmEditor::gridInUse() const
{
    // A stored 0, which AUTO sends, is no usable grid and falls through to the chart's own, then
    // to 16.
    const auto usable = [] (int grid) { return grid == 8 || grid == 16 || grid == 32; };
    const auto stored = meta.grid.find ((OstrelChart::Type) editedKind());
    if (stored != meta.grid.end() && usable (stored->second))
        return stored->second;
    return usable (chart.grid) ? chart.grid : 16;
}

ChartRhythmEditor::Steps ChartRhythmEditor::steps() const
{
    int num = 4, den = 4;
    barMeter (num, den);
    const auto meter = OstrelChart::Rhythm::meterFor (num, den);
    const int grid = gridInUse();

    Steps result;
    double beatsInBar = meter.beats, beatLength = 1.0;
    if (meter.compound)
    {
        // A compound beat lasts 1.5 quarters: grid 16 gives 6 steps of 0.25, so two groups make 12
        // columns.
        result.perBeat = grid / 8 * 3;
        beatsInBar = meter.groups.size();
        beatLength = 1.5;
    }
    else
    {
        result.perBeat = grid / 4;
        if (triplet)
        {
            const int perBeat = grid == 32 ? 6 : 3;
            // Triplets are taken only when they fill the bar with whole steps. A bar of 3.5 beats
            // would need 10.5 steps at 3 per beat and stays straight, while at grid 32 it gets 21.
            const double steps = perBeat * meter.beats;
            if (std::abs (steps - std::round (steps)) <= 1e-9)
                result.perBeat = perBeat;
        }
    }

    // The small subtraction keeps a rounding error just above a whole number from adding a column.
    // At 3.5 beats and 4 steps per beat this gives 4 beats and 14 steps.
    result.beats = (int) std::ceil (beatsInBar - 1e-9);
    result.total = (int) std::ceil (beatsInBar * result.perBeat - 1e-9);
    result.length = beatLength / result.perBeat;
    return result;
}

juce::Array<ChartRhythmEditor::Row> ChartRhythmEditor::rows() const
{
    juce::Array<Row> result;
    if (drumMode())
    {
        for (const auto& row : kDrumRows)
            result.add ({ row.note, row.label });
        return result;
    }

    const int written = shift();
    int low = 128, high = -1;
    const auto take = [&] (int pitch)
    {
        low = juce::jmin (low, pitch);
        high = juce::jmax (high, pitch);
    };

    // The range spans all bars of the staff, not just the picked one, so the rows largely stay put
    // from bar to bar.
    if (const auto* bars = noteBars())
        for (const auto& noteBar : *bars)
            for (const auto& note : noteBar.notes)
                if (! note.rest && note.pitch >= 0)
                    take (note.pitch - written);

    const auto& edits = meta.editsFor ((OstrelChart::Type) editedKind());
    const auto stored = edits.find (bar);
    if (stored != edits.end())
        for (const auto& note : stored->second)
            take (note.pitch);

    // No pitch was found. These defaults give exactly 12 rows once the margin of 2 is added on
    // both sides.
    if (high < 0)
    {
        const bool melody = editedKind() == OstrelChart::melodyPart;
        low = melody ? 65 : 41;
        high = melody ? 72 : 48;
    }

    low = low < 3 ? 0 : low - 2;
    high = high >= 125 ? 127 : high + 2;
    // Grows upwards and downwards in turn to at least 12 rows, within 0 to 127. A lone 60 becomes
    // 58 to 62 with its margin and ends as 55 to 66.
    while (high - low <= 10 && ! (high == 127 && low == 0))
    {
        if (high < 127)
            ++high;
        if (high - low < 11 && low > 0)
            --low;
    }

    for (int pitch = high; pitch >= low; --pitch)
        result.add ({ pitch, OstrelChart::noteNameWithOctave (juce::jlimit (0, 127, pitch + written), true) });
    return result;
}

juce::Array<OstrelChart::EditNote> ChartRhythmEditor::currentEvents() const
{
    juce::Array<OstrelChart::EditNote> notes;
    const auto& edits = meta.editsFor ((OstrelChart::Type) editedKind());
    const auto stored = edits.find (bar);
    // An entry with an empty list counts too: a bar whose notes were all switched off stays empty
    // instead of falling back to the written ones.
    if (stored != edits.end())
        return stored->second;

    if (! drumMode())
    {
        const auto* written = barNumbered (noteBars(), bar);
        if (written == nullptr)
            return notes;

        const int move = shift();
        const auto& bars = written->notes;
        for (int i = 0; i < bars.size(); ++i)
        {
            const auto& note = bars.getReference (i);
            // Tied pieces are counted in the length of the note that starts them; one held over
            // from the bar before has no start here and is left out.
            if (note.rest || note.tiedFromPrev || note.pitch < 0)
                continue;

            double length = note.length;
            bool tiedOn = note.tieToNext;
            // Follows the tie through later pieces of the same pitch, passing over other chord
            // notes: 1.0 tied to 0.5 becomes one event of 1.5.
            for (int j = i + 1; j < bars.size() && tiedOn; ++j)
            {
                const auto& piece = bars.getReference (j);
                if (! piece.tiedFromPrev || piece.pitch != note.pitch || piece.rest)
                    continue;
                length += piece.length;
                tiedOn = piece.tieToNext;
            }
            notes.add ({ note.start, length, note.pitch - move, 100, false });
        }
        return notes;
    }

    const auto* all = drumBars();
    const auto* written = barNumbered (all, bar);
    if (written == nullptr)
        return notes;

    const auto* source = written;
    // A simile bar borrows the hits of the last earlier bar that is neither a simile nor a
    // whole-bar rest, so the first click on it edits a copy of that pattern.
    if (written->simile)
    {
        const OstrelChart::DrumBar* found = nullptr;
        for (const auto& earlier : *all)
            if (earlier.bar < bar && ! earlier.simile && ! isRestBar (earlier))
                found = &earlier;
        if (found != nullptr)
            source = found;
    }

    const double length = 4.0 / gridInUse();
    for (const auto& hit : source->hits)
    {
        if (hit.rest || hit.wholeBar)
            continue;
        // Grace outranks accent, and accent outranks ghost. Of these values just 120 reaches the
        // 112 from which a hit counts as accented.
        const int velocity = hit.grace ? 80 : hit.accent ? 120 : hit.ghost ? 50 : 96;
        notes.add ({ hit.start, length, hit.pitch, velocity, hit.grace });
    }
    return notes;
}

void ChartRhythmEditor::cellClicked (int row, int step)
{
    const auto shownRows = rows();
    if (bar < 1 || ! onNotes || ! juce::isPositiveAndBelow (row, shownRows.size()))
        return;

    const auto layout = steps();
    const int pitch = shownRows.getReference (row).pitch;
    const double beat = step * layout.length;
    auto notes = currentEvents();

    // Plain hit and grace of one pitch may share a step and are looked up apart. stepHasHit takes
    // a plain hit of any pitch.
    int plainIndex = -1, graceIndex = -1;
    bool stepHasHit = false;
    for (int i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes.getReference (i);
        if (std::abs (note.beatInBar - beat) >= kSameBeat)
            continue;
        if (! note.grace)
        {
            stepHasHit = true;
            if (note.pitch == pitch && plainIndex < 0)
                plainIndex = i;
        }
        else if (note.pitch == pitch && graceIndex < 0)
            graceIndex = i;
    }

    const bool drumsMode = drumMode();
    if (drumsMode && grace)
    {
        // A grace needs a plain hit on its step, so a tap on an empty step leaves without sending
        // anything.
        if (graceIndex >= 0)
            notes.remove (graceIndex);
        else if (stepHasHit)
            notes.add ({ beat, layout.length, pitch, 80, true });
        else
            return;
    }
    else if (drumsMode && accent && plainIndex >= 0)
    {
        // In accent mode a lit cell changes its velocity instead of going out: 96 becomes 120, and
        // 120 becomes 96.
        auto& note = notes.getReference (plainIndex);
        note.velocity = note.velocity >= 112 ? 96 : 120;
    }
    else if (plainIndex >= 0)
        notes.remove (plainIndex);
    else
    {
        // Lengths are in quarters: a dotted HALF is 4 / 2 * 1.5 = 3. Drum hits last one step.
        const double length = drumsMode ? layout.length : 4.0 / noteValue * (dotted ? 1.5 : 1.0);
        const int velocity = drumsMode ? (accent ? 120 : 96) : 100;
        notes.add ({ beat, length, pitch, velocity, false });
    }

    // A grace comes before the hit it leads into. Beats are compared exactly because a tolerance
    // would not give the sort a consistent order.
    std::stable_sort (notes.begin(), notes.end(), [] (const OstrelChart::EditNote& a, const OstrelChart::EditNote& b)
    {
        if (a.beatInBar != b.beatInBar)
            return a.beatInBar < b.beatInBar;
        if (a.grace != b.grace)
            return a.grace;
        return a.pitch < b.pitch;
    });

    onNotes (editedKind(), bar, notes);
}

void ChartRhythmEditor::relayoutGrid()
{
    if (bar < 1)
    {
        canvas.update ({}, 0, 4, 20, 78, {}, 1.0, drumMode());
        return;
    }
    const auto layout = steps();
    canvas.update (rows(), layout.total, layout.perBeat, 20, 78, currentEvents(), layout.length, drumMode());
}
