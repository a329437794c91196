// The corrections a band makes by hand: the bar picked on the page, the song panel's key, meters and
// horn, the chord palette's per-bar overrides and the rhythm editor's bar notes. Every handler writes the
// processor's settings under its lock and ends in a rebuild, which feeds the panels again.

#include "QuorbelEditor.h"

#include "ChartKinds.h"
#include "ChartOverrides.h"
#include "ChartRhythmEditor.h"
#include "ChordPalette.h"
#include "PageView.h"
#include "SongPanel.h"

namespace
{

// An override is a child of this type whose "n" holds its bar number. Both writeOverride and
// barAction look for that pair.
const juce::Identifier kBar { "BAR" }, kN { "n" };

} // namespace

void QuorbelEditor::barPicked (int bar)
{
    // Worked out before selectedBar is overwritten, because it compares with the old pick. Picking
    // bar 5 twice sets it the first time and clears it the second.
    pageView->revealPending = bar >= 1 && bar != pageView->selectedBar;
    selectedBar = bar;
    pageView->selectedBar = bar;
    pageView->repaint();

    // The palette starts from the picked bar's first chord. A bar without chords leaves the
    // palette as it was.
    if (bar >= 1 && palette != nullptr)
        for (const auto& chordBar : shownChart.bars)
            if (chordBar.bar == bar && ! chordBar.chords.isEmpty())
            {
                const auto& chord = chordBar.chords.getReference (0);
                // The root is split after its first character: "Bb" gives "B" and "b", while "C"
                // gives "C" and an empty accidental.
                palette->letter = chord.root.substring (0, 1);
                palette->accidental = chord.root.substring (1);
                palette->quality = chord.quality;
            }

    feedRhythmEditor();
    syncSongPanel();
    repaint();
}

// Works on its own copies of the song and meta, then hands the panel one complete State. Without
// notes the key and meter fields keep their defaults.
void QuorbelEditor::syncSongPanel()
{
    if (songPanel == nullptr)
        return;

    const auto song = processorRef.currentSong();
    const auto meta = metaCopy();

    SongPanel::State state;
    state.hasSong = ChartKinds::hasNotes (song);
    state.transpose = juce::jlimit (-11, 11, meta.transpose);
    state.bar = selectedBar;
    state.horn = meta.horn;
    state.barMeters = ! meta.meters.empty();
    state.showTranspose = state.showMeter = shownKind != OstrelChart::sampleChop;
    state.showHorn = shownKind == OstrelChart::melodyPart;

    if (state.hasSong)
    {
        juce::String key, numbersFrom;
        // songKey is asked twice, once with the transposition set to 0, so the panel has the key
        // before and after transposing. When it answers false, that key keeps its default.
        auto untransposed = meta;
        untransposed.transpose = 0;
        if (OstrelChart::songKey (song, untransposed, key, numbersFrom))
            state.untransposedKey = key;
        if (OstrelChart::songKey (song, meta, key, numbersFrom))
            state.currentKey = key;

        // With no bar picked, the song's meter: after a pickup, the one of bar 2.
        const auto songBars = OstrelChart::barsOf (song, meta);
        const auto& seg = songBars.segOf (selectedBar >= 1 ? selectedBar : songBars.opensWithPickup() ? 2 : 1);
        state.meter = juce::String (seg.num) + "/" + juce::String (seg.den);
    }

    songPanel->show (state);
}

// Opens the rhythm editor on the picked bar or puts it away, then lays the window out again where
// that matters.
void QuorbelEditor::feedRhythmEditor()
{
    if (rhythmEditor == nullptr)
        return;

    // Three things must hold: a kind that uses this editor, a picked bar, and a chart that shows
    // music rather than a notice.
    const bool editing = ChartKinds::usesRhythmEditor (shownKind) && selectedBar >= 1 && shownChart.notice.isEmpty();
    if (editing)
        rhythmEditor->feed (shownChart, metaCopy(), shownKind, selectedBar);
    else
    {
        rhythmEditor->bar = -1;
        rhythmEditor->refreshButtons();
        rhythmEditor->relayoutGrid();
        rhythmEditor->resized();
    }

    // Read before setVisible changes it. The window is laid out on each feed while editing and
    // once when the editor disappears, but not while it stays hidden.
    const bool wasVisible = rhythmEditor->isVisible();
    rhythmEditor->setVisible (editing);
    if (editing || wasVisible)
        resized();
}

// Sets one property of a bar's override, or removes it when the value is void. It takes the lock
// itself and leaves the rebuild to the caller, so several writes can share one.
void QuorbelEditor::writeOverride (int bar, const juce::Identifier& property, const juce::var& value)
{
    const juce::ScopedLock sl (processorRef.settingsLock);
    auto& tree = processorRef.overrides;

    auto child = juce::ValueTree();
    for (const auto& each : tree)
        if (each.hasType (kBar) && each[kN] == juce::var (bar))
        {
            // A ValueTree is a handle to shared data, so writing through this copy changes the
            // child inside the processor's tree.
            child = each;
            break;
        }

    if (! child.isValid())
    {
        // Reached for a removal too, which then leaves a child holding just its bar number.
        child = juce::ValueTree (kBar);
        child.setProperty (kN, bar, nullptr);
        tree.appendChild (child, nullptr);
    }

    if (value.isVoid())
        child.removeProperty (property, nullptr);
    else
        child.setProperty (property, value, nullptr);
}

void QuorbelEditor::chordPicked (const juce::String& root, const juce::String& quality)
{
    if (selectedBar < 1)
        return;
    writeOverride (selectedBar, "root", root);
    writeOverride (selectedBar, "quality", quality);
    // A void value removes the mark. Otherwise a bar emptied with CLEAR would keep it beside the
    // newly picked chord.
    writeOverride (selectedBar, "cleared", juce::var());
    rebuild();
}

// Handles the palette's buttons by their caption. A caption not named here changes no setting but
// still rebuilds.
void QuorbelEditor::barAction (const juce::String& caption)
{
    if (selectedBar < 1)
        return;

    // Reads a flag of the picked bar, false when the bar or the property is missing. The first
    // HOLD therefore writes true and the next one false.
    const auto current = [this] (const juce::Identifier& property)
    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        for (const auto& each : processorRef.overrides)
            if (each.hasType (kBar) && each[kN] == juce::var (selectedBar))
                return (bool) each.getProperty (property, false);
        return false;
    };

    if (caption == "RESET BAR")
    {
        // Every child of the bar goes, so a file holding two for one bar is reset too.
        const juce::ScopedLock sl (processorRef.settingsLock);
        auto& tree = processorRef.overrides;
        // Counts down because removing a child moves the later ones forward, and counting up would
        // skip one.
        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            const auto child = tree.getChild (i);
            if (child.hasType (kBar) && child[kN] == juce::var (selectedBar))
                tree.removeChild (i, nullptr);
        }
    }
    else if (caption == "CLEAR")
        writeOverride (selectedBar, "cleared", true);
    else if (caption == "HOLD" || caption == "PUSH")
    {
        // The lower-cased caption is the property's name: "HOLD" is stored as "hold".
        const juce::Identifier property (caption.toLowerCase());
        writeOverride (selectedBar, property, ! current (property));
    }

    rebuild();
}

void QuorbelEditor::transposeTo (int semitones)
{
    // The chords picked in the palette move with the chart, as every other chord does.
    const auto song = processorRef.currentSong();
    {
        // One lock covers both writes, so no other holder of it finds moved chords beside the old
        // transposition.
        const juce::ScopedLock sl (processorRef.settingsLock);
        auto meta = processorRef.meta;
        // The old value is needed to know how far the chords move. Going from 2 to 5, from is 2
        // and meta.transpose is 5; a request for 14 is held at 11.
        const int from = meta.transpose;
        meta.transpose = juce::jlimit (-11, 11, semitones);
        processorRef.overrides = ChartProject::transposedOverrides (processorRef.overrides.createCopy(), song, meta, from);
        processorRef.meta.transpose = meta.transpose;
    }
    rebuild();
}

void QuorbelEditor::hornChosen (const juce::String& id)
{
    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        processorRef.meta.horn = id;
    }
    rebuild();
}

void QuorbelEditor::fileMeter()
{
    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        // With no meter changes left, the rebuilt panel gets barMeters as false.
        processorRef.meta.meters.clear();
    }
    rebuild();
}

void QuorbelEditor::meterChosen (const juce::String& text, bool thisBarOnly)
{
    const auto song = processorRef.currentSong();
    if (! ChartKinds::hasNotes (song))
        return;

    // "7/8" gives 7 and 8. Text that cannot be parsed leaves the settings alone and skips the
    // rebuild.
    int num = 0, den = 0;
    if (! OstrelChart::Rhythm::parseMeter (text, num, den))
    {
        notify ("A METER IS A NUMBER OVER 2, 4, 8 OR 16 - LIKE 7/8.");
        return;
    }

    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        auto& meta = processorRef.meta;
        // The bars are worked out from the meters still in force, before the assignment replaces
        // them.
        meta.meters = songpanel::meterChanges (meta.meters, OstrelChart::barsOf (song, meta), selectedBar, thisBarOnly,
                                               num, den);
    }
    rebuild();
}

// Creates the three panels and ties their callbacks to the handlers above. The song panel shows at
// once, while the other two are added hidden.
void QuorbelEditor::buildCorrections()
{
    songPanel = std::make_unique<SongPanel>();
    songPanel->onTranspose = [this] (int semitones) { transposeTo (semitones); };
    songPanel->onMeter = [this] (const juce::String& text, bool thisBarOnly) { meterChosen (text, thisBarOnly); };
    songPanel->onFileMeter = [this] { fileMeter(); };
    songPanel->onHorn = [this] (const juce::String& id) { hornChosen (id); };
    addAndMakeVisible (*songPanel);

    palette = std::make_unique<Palette>();
    palette->onPick = [this] (const juce::String& root, const juce::String& quality) { chordPicked (root, quality); };
    palette->onAction = [this] (const juce::String& caption) { barAction (caption); };
    addChildComponent (*palette);

    rhythmEditor = std::make_unique<ChartRhythmEditor>();
    rhythmEditor->onNotes = [this] (int kind, int bar, const juce::Array<OstrelChart::EditNote>& notes)
    {
        {
            const juce::ScopedLock sl (processorRef.settingsLock);
            // An empty list is stored as well, so the bar still counts as edited; onClear is what
            // removes the entry.
            processorRef.meta.edits[(OstrelChart::Type) kind][bar] = notes;
        }
        rebuild();
    };
    rhythmEditor->onClear = [this] (int kind, int bar)
    {
        {
            const juce::ScopedLock sl (processorRef.settingsLock);
            auto& edits = processorRef.meta.edits;
            const auto found = edits.find ((OstrelChart::Type) kind);
            if (found != edits.end())
            {
                found->second.erase (bar);
                // A kind whose last bar is cleared goes too, so clearing leaves no empty entry
                // behind.
                if (found->second.empty())
                    edits.erase (found);
            }
        }
        rebuild();
    };
    rhythmEditor->onGrid = [this] (int kind, int grid)
    {
        {
            const juce::ScopedLock sl (processorRef.settingsLock);
            auto& grids = processorRef.meta.grid;
            // Any other number removes the kind's own grid instead of storing it.
            if (grid == 8 || grid == 16 || grid == 32)
                grids[(OstrelChart::Type) kind] = grid;
            else
                grids.erase ((OstrelChart::Type) kind);
        }
        rebuild();
    };
    addChildComponent (*rhythmEditor);
}
